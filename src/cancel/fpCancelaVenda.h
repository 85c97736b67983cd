// TfrmCancelaVendaFP: cancels a sale DATASUS has already authorized.
//
// The operator types the sale's 19-character authorization number; the
// lookup fills the item list from the stock movements of the sale's coupon
// (or the operator enters the items by hand), the cancellation exchange sends
// records 01, 02, 06 and one 07 per item, and the answer is shown on the
// "Retorno" page, archived under C:\FPopular\ARQ\Cancelados when it reports a
// cancellation, and can be copied or printed. The window never writes to the
// shop's tables and does not use the fiscal printer.
//
// The tables are reached through the window's own cursors, opened for one
// lookup or one product confirmation and closed again, so the main window's
// open tables keep their place and filters. Every handler runs behind
// platform::runGuarded.
#ifndef QX_CANCEL_FPCANCELAVENDA_H_
#define QX_CANCEL_FPCANCELAVENDA_H_

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "cancel/impressao_texto.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TeBitBtn;
class TeBitBtn2;
class TStringGrid;
namespace shopdb {
class SqlHandle;
class TableHandle;
}  // namespace shopdb

class TfrmCancelaVendaFP : public QDialog {
  Q_OBJECT
 public:
  // consulta: the main window's SQL handle, handed to the item search; when
  // null the window keeps one of its own on the same data directory.
  explicit TfrmCancelaVendaFP(QWidget* owner = nullptr, shopdb::SqlHandle* consulta = nullptr);
  ~TfrmCancelaVendaFP() override;
  TfrmCancelaVendaFP(const TfrmCancelaVendaFP&) = delete;
  TfrmCancelaVendaFP& operator=(const TfrmCancelaVendaFP&) = delete;

  // --- Handlers (public so that tests and the demo call them as the key or
  // click would) ---------------------------------------------------------
  void Button1Click();         // authorization lookup
  void ebConfirmaProClick();   // product confirmation; true outcome hides the panel
  void SpeedButton1Click();    // item search (also F8 in the product field)
  void eBitBtn1Click();        // cancellation exchange
  void eBitBtn4Click();        // print the answer
  void CopiarClick();          // the memo's "Copiar"
  void StringGrid1KeyDown(int key);
  void FormKeyDown(int key);
  void EdtQtdeExit();
  void edtProdutoExit();

  // MaskEdit1's text as the original gives it: always 19 characters, the
  // dots kept and a blank for each empty position.
  QString Autorizacao() const;
  // Item rows of the list (rows 1 ... that hold a code).
  int QuantidadeItens() const;
  // The shop's data directory the window's cursors open.
  const QString& DiretorioDados() const { return diretorio_; }

  // --- State --------------------------------------------------------------
  QString Login, Senha, CNPJ;
  QString loginVendedor, SenhaVendedor;
  bool PodeInserir = false;
  QStringList FP_ENV, FP_REQ;  // the last exchange's request and answer

  // The system's default printer; tests replace it.
  std::function<QString()> impressoraPadrao;
  // Where the printout goes when there is no printer (a local path).
  QString CaminhoPdf() const;
  // Where the last printout went; empty when none was written.
  cancel::ResultadoImpressao ultimaImpressao;

  // --- Controls -------------------------------------------------------------
  QTabWidget* PGCancelFP = nullptr;
  QWidget* TSDados = nullptr;
  QWidget* TSRetorno = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* MaskEdit1 = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* Label3 = nullptr;
  TStringGrid* StringGrid1 = nullptr;
  QFrame* Panel6 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* EdtQtde = nullptr;
  QLineEdit* edtProduto = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  TeBitBtn2* eBitBtn1 = nullptr;
  TeBitBtn2* eBitBtn2 = nullptr;
  QPlainTextEdit* MemoRetorno = nullptr;
  TeBitBtn* eBitBtn4 = nullptr;
  TeBitBtn2* eBitBtn3 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A form of the original closes on neither Escape nor Enter by itself.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void createLayout();
  void createPageDados();
  void createPageRetorno();
  void FormCreate();
  // Appends the current ITEM row with EdtQtde boxes.
  void InserirItens();
  bool ConfirmaProduto();
  // ConfirmaProduto, then the panel hidden or shown again with the focus
  // where the operator goes on.
  void ConfirmaNaTela();
  // Filters a key typed into EdtQtde; true when it is eaten.
  bool FiltraTeclaQtde(QKeyEvent* key);
  void MostraRetorno(const QString& autorizacao);
  void guarded(const std::function<void()>& handler);

  QString diretorio_;  // the shop's data directory
  std::unique_ptr<shopdb::SqlHandle> consultaPropria_;
  shopdb::SqlHandle* consulta_ = nullptr;
  std::unique_ptr<shopdb::TableHandle> ibdProdutos_;
  std::unique_ptr<shopdb::TableHandle> ibdECFMOVIM_;
  std::unique_ptr<shopdb::TableHandle> ibdVendedor_;
  std::unique_ptr<shopdb::TableHandle> ibdMovimento_;
  QString autorizacaoRetorno_;       // the number the memo's answer belongs to
  const QEvent* lastKeyEvent_ = nullptr;
  bool confirmando_ = false;
};

#endif  // QX_CANCEL_FPCANCELAVENDA_H_
