/*
 * Cancels a Farmácia Popular sale from its 19-character authorization number and a list of items,
 * each a product code with a quantity in pills. The first tab builds that list in one of two ways.
 * Button1Click finds the authorization in ECFMOVIM and feeds each movement row of the sale's
 * coupon through the same confirmation an operator's typed item takes. The operator can also open
 * the entry panel with Insert, or search with F8. eBitBtn1Click packs the settings' credentials,
 * the seller's credentials, the CNPJ, the number and the items into an exchange::Cancelamento and
 * runs the exchange; it archives the answer when its header reports a cancellation and shows it on
 * the second tab, where it can be copied or printed. An application-wide event filter gives the
 * window first sight of each key and turns focus loss into field-exit handlers, while PodeInserir
 * and confirmando_ decide when leaving the product field confirms an item.
 */
#include "cancel/fpCancelaVenda.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include "cancel/impressao_texto.h"
#include "controls/eBotoes.h"
#include "controls/ebotoes2.h"
#include "controls/string_grid.h"
#include "controls/window_placement.h"
#include "exchange/arquivamento.h"
#include "exchange/registros.h"
#include "exchange/troca.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "search/utiPesquisaGeral.h"
#include "shopdb/catalogue.h"
#include "shopdb/data_directory.h"
#include "shopdb/query_texts.h"
#include "shopdb/sql_handle.h"
#include "shopdb/table_handle.h"
#include "util/eFuncoes.h"

namespace {

// Fifteen digits in five groups of three with literal dots between them, and '_' shown for each
// empty position; with the four dots the display is 19 characters long.
const QString kMascara = QStringLiteral("000.000.000.000.000;_");
// Length of a full authorization as Autorizacao returns it; eBitBtn1Click refuses to send any
// number whose TiraEspacos form has another length.
constexpr int kTamanhoAutorizacao = 19;

// The parent owns the label, so callers may drop the returned pointer, as the two field captions
// on Panel6 do.
QLabel* rotulo(QWidget* parent, const QString& text, int x, int y, int w, int h = 17) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  return l;
}

// A command button of either family with a preset kind; the second family
// draws the picture beside the caption, which long captions need.
template <class Botao>
Botao* botao(QWidget* parent, TKindPersonalizado kind, const char* nome) {
  auto* b = new Botao(parent);
  b->setKindPersonalizado(kind);
  b->setObjectName(nome);
  return b;
}

// Only valid for FocusOut events; eventFilter checks the type before calling it.
bool saidaDoCampo(const QEvent* event) {
  // Losing the window's activation (a message box) or opening a popup is no
  // leaving of the field on the original platform.
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

// The layout must exist before FormCreate, which writes the grid titles and reads PGCancelFP. Each
// cursor is a separate handle on the catalogue's table definition, so opening, filtering and
// closing it here leaves other users of those tables alone.
TfrmCancelaVendaFP::TfrmCancelaVendaFP(QWidget* owner, shopdb::SqlHandle* consulta)
    : QDialog(owner),
      consulta_(consulta),
      ibdProdutos_(std::make_unique<shopdb::TableHandle>(shopdb::ibdProdutos())),
      ibdECFMOVIM_(std::make_unique<shopdb::TableHandle>(shopdb::ibdECFMOVIM())),
      ibdVendedor_(std::make_unique<shopdb::TableHandle>(shopdb::ibdVendedor())),
      ibdMovimento_(std::make_unique<shopdb::TableHandle>(shopdb::ibdMovimento())) {
  impressoraPadrao = cancel::ImpressoraPadrao;
  createLayout();
  // Installed on qApp, so eventFilter sees events for every object in the application; it passes
  // on everything outside this window untouched.
  qApp->installEventFilter(this);
  platform::runGuarded([this] { FormCreate(); });
}

// Removes the application-wide filter so qApp stops calling into the window once it is gone.
TfrmCancelaVendaFP::~TfrmCancelaVendaFP() { qApp->removeEventFilter(this); }

void TfrmCancelaVendaFP::guarded(const std::function<void()>& handler) { platform::runGuarded(handler); }

// --- Layout -----------------------------------------------------------------

void TfrmCancelaVendaFP::createLayout() {
  setObjectName("frmCancelaVendaFP");
  setWindowTitle(QStringLiteral("Cancelamento - Farmácia Popular"));
  setFont(QFont("Tahoma", 8));
  // Every control has absolute geometry inside this fixed size, and the tab widget fills the whole
  // window.
  setFixedSize(607, 437);

  PGCancelFP = new QTabWidget(this);
  PGCancelFP->setObjectName("PGCancelFP");
  PGCancelFP->setGeometry(0, 0, 607, 437);
  createPageDados();
  createPageRetorno();
  PGCancelFP->setCurrentWidget(TSDados);
  // Coming back to the first tab, for example from the answer page, puts the cursor back in the
  // authorization field.
  connect(PGCancelFP, &QTabWidget::currentChanged, this, [this] {
    if (PGCancelFP->currentWidget() == TSDados) MaskEdit1->setFocus(Qt::OtherFocusReason);
  });
}

void TfrmCancelaVendaFP::createPageDados() {
  TSDados = new QWidget;
  TSDados->setObjectName("TSDados");
  PGCancelFP->addTab(TSDados, QStringLiteral("Dados do Cancelamento"));

  Label1 = rotulo(TSDados, QStringLiteral("Código da autorizaçao do DATASUS:"), 10, 10, 220);
  MaskEdit1 = new QLineEdit(TSDados);
  MaskEdit1->setObjectName("MaskEdit1");
  MaskEdit1->setInputMask(kMascara);
  MaskEdit1->setGeometry(10, 29, 170, 21);
  Button1 = new QPushButton(QStringLiteral("Buscar Produtos"), TSDados);
  Button1->setObjectName("Button1");
  Button1->setGeometry(190, 27, 120, 25);
  Label3 = rotulo(TSDados,
                  QStringLiteral("Pressione <INSERT> para inserir os produtos da venda que será Cancelada, "
                                 "ou clique no botão acima."),
                  10, 58, 585);
  Label3->setObjectName("Label3");

  // Row 0 holds the titles FormCreate writes; row 1 always exists and is left blank when there are
  // no items, which is why QuantidadeItens and the Delete key skip rows whose code is blank.
  StringGrid1 = new TStringGrid(TSDados, 3);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setGeometry(10, 78, 582, 254);
  StringGrid1->setEditable(false);
  const int larguras[] = {95, 350, 130};
  // 95 + 350 + 130 = 575 pixels, which fits inside the grid's 582-pixel width.
  for (int c = 0; c < 3; ++c) StringGrid1->setColWidths(c, larguras[c]);

  // Entry panel, drawn over the grid while an item is typed in.
  Panel6 = new QFrame(TSDados);
  Panel6->setObjectName("Panel6");
  Panel6->setFrameShape(QFrame::Panel);
  Panel6->setFrameShadow(QFrame::Raised);
  Panel6->setAutoFillBackground(true);
  Panel6->setGeometry(131, 130, 340, 112);
  Label2 = rotulo(Panel6, QStringLiteral("Informe a quantidade e o produto a ser cancelado:"), 12, 10, 316);
  Label2->setObjectName("Label2");
  QFont negrito = Label2->font();
  negrito.setBold(true);
  Label2->setFont(negrito);
  rotulo(Panel6, QStringLiteral("Quantidade (Caixa)...:"), 12, 42, 130);
  EdtQtde = new QLineEdit(Panel6);
  EdtQtde->setObjectName("EdtQtde");
  // A comma is the decimal separator here, the same one FiltraTeclaQtde inserts when a dot is
  // typed.
  EdtQtde->setText(QStringLiteral("1,00"));
  EdtQtde->setGeometry(146, 38, 80, 21);
  rotulo(Panel6, QStringLiteral("Código Produto........:"), 12, 74, 130);
  edtProduto = new QLineEdit(Panel6);
  edtProduto->setObjectName("edtProduto");
  edtProduto->setGeometry(146, 70, 150, 21);
  SpeedButton1 = new QPushButton(QStringLiteral("..."), Panel6);
  SpeedButton1->setObjectName("SpeedButton1");
  // A speed button never takes the focus: clicking it must not count as
  // leaving the product field.
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  SpeedButton1->setGeometry(300, 70, 24, 21);
  // Hidden until Insert in the grid opens it or a failed confirmation shows it again.
  Panel6->hide();

  eBitBtn1 = botao<TeBitBtn2>(TSDados, TKindPersonalizado::eCancelar, "eBitBtn1");
  eBitBtn1->setCaption(QStringLiteral("Cancelar Venda - F2"));
  eBitBtn1->setHint(QStringLiteral("Realiza o cancelamento da venda no Programa Farmácia Popular"));
  eBitBtn1->setGeometry(10, 346, 190, 44);
  eBitBtn2 = botao<TeBitBtn2>(TSDados, TKindPersonalizado::eFechar, "eBitBtn2");
  eBitBtn2->setGeometry(482, 346, 110, 44);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(eBitBtn1, &QPushButton::clicked, this, [this] { eBitBtn1Click(); });
  // Both close buttons only close the window; keyPressEvent keeps Escape from doing so.
  connect(eBitBtn2, &QPushButton::clicked, this, [this] { close(); });
  setTabOrder(MaskEdit1, Button1);
  setTabOrder(Button1, StringGrid1);
  setTabOrder(StringGrid1, EdtQtde);
  setTabOrder(EdtQtde, edtProduto);
}

void TfrmCancelaVendaFP::createPageRetorno() {
  TSRetorno = new QWidget;
  TSRetorno->setObjectName("TSRetorno");
  PGCancelFP->addTab(TSRetorno, QStringLiteral("Retorno"));

  MemoRetorno = new QPlainTextEdit(TSRetorno);
  MemoRetorno->setObjectName("MemoRetorno");
  MemoRetorno->setReadOnly(true);
  // No wrapping and a fixed-pitch font keep each answer line on one line, with its columns
  // aligned.
  MemoRetorno->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixa(QStringLiteral("Courier New"), 9);
  fixa.setStyleHint(QFont::TypeWriter);
  MemoRetorno->setFont(fixa);
  MemoRetorno->setGeometry(10, 10, 582, 322);
  // Right-click shows only the "Copiar" action, which goes through CopiarClick and its selection
  // check.
  MemoRetorno->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copiar = new QAction(QStringLiteral("Copiar"), MemoRetorno);
  copiar->setObjectName("Copiar");
  MemoRetorno->addAction(copiar);
  connect(copiar, &QAction::triggered, this, [this] { CopiarClick(); });

  eBitBtn4 = botao<TeBitBtn>(TSRetorno, TKindPersonalizado::eImprimir, "eBitBtn4");
  eBitBtn4->setCaption(QStringLiteral("Im&primir Relatório"));
  eBitBtn4->setGeometry(10, 346, 170, 44);
  eBitBtn3 = botao<TeBitBtn2>(TSRetorno, TKindPersonalizado::eFechar, "eBitBtn3");
  eBitBtn3->setGeometry(482, 346, 110, 44);

  connect(eBitBtn4, &QPushButton::clicked, this, [this] { eBitBtn4Click(); });
  connect(eBitBtn3, &QPushButton::clicked, this, [this] { close(); });
}

// --- Creation -----------------------------------------------------------------

void TfrmCancelaVendaFP::FormCreate() {
  const QStringList titulos = {QStringLiteral(" Código"), QStringLiteral(" Descrição"),
                               QStringLiteral(" Qtde (Comp.)")};
  for (int c = 0; c < titulos.size(); ++c) StringGrid1->setCells(c, 0, titulos[c]);

  platform::IniFile ini(shopdb::settingsFile());
  // Operator credentials and the CNPJ come from the settings file's FP section, passed through
  // TiraEspacos; eBitBtn1Click sends them with every cancellation.
  Login = TiraEspacos(ini.readString("FP", "LOGIN"));
  Senha = TiraEspacos(ini.readString("FP", "SENHA"));
  CNPJ = TiraEspacos(ini.readString("FP", "CNPJ"));

  // The main window has said so at start when it is missing; each lookup
  // says it again.
  diretorio_ = shopdb::dataDirectory(ini);
  // All four cursors open on the same data directory.
  for (shopdb::TableHandle* t : {ibdProdutos_.get(), ibdECFMOVIM_.get(), ibdVendedor_.get(), ibdMovimento_.get()})
    t->setDirectory(diretorio_);
  // Without a caller's handle, the window creates one, and consultaPropria_ keeps it alive for the
  // window's lifetime. From here on consulta_ is never null, which SpeedButton1Click relies on
  // when it dereferences it.
  if (consulta_ == nullptr) {
    consultaPropria_ = std::make_unique<shopdb::SqlHandle>();
    consultaPropria_->setDirectory(diretorio_);
    consulta_ = consultaPropria_.get();
  }
  PGCancelFP->setCurrentWidget(TSDados);
  // No item entry is pending, so leaving the product field only hides the panel.
  PodeInserir = false;
}

void TfrmCancelaVendaFP::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window is centred again every time it is shown.
  controls::centreOnScreen(this);
  if (PGCancelFP->currentWidget() == TSDados) MaskEdit1->setFocus(Qt::OtherFocusReason);
}

void TfrmCancelaVendaFP::keyPressEvent(QKeyEvent* event) {
  // Escape would reject the dialog and Enter would press a default button; ignoring them leaves
  // the window open.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- Keys and focus -------------------------------------------------------------

bool TfrmCancelaVendaFP::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only widgets whose top-level window is this dialog are handled; events for other windows go on
  // unchanged.
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
    return QDialog::eventFilter(watched, event);
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    // Key preview: the window sees the key once, before the focused control,
    // and the key goes on; a press a child ignores comes back for each parent.
    if (type == QEvent::KeyRelease) {
      lastKeyEvent_ = nullptr;
      return false;
    }
    // When a child ignores a press, the same QKeyEvent object comes back through the filter for
    // each parent. Comparing pointers makes FormKeyDown run once per press, and the release clears
    // the pointer for the next press.
    if (event == lastKeyEvent_) return false;
    lastKeyEvent_ = event;
    auto* tecla = static_cast<QKeyEvent*>(event);
    // FormKeyDown may run the whole cancellation, with its modal dialogs; if the target widget is
    // gone by then, the event is consumed rather than delivered.
    QPointer<QObject> alvo = watched;
    FormKeyDown(tecla->key());
    if (!alvo) return true;
    // The grid still gets the key afterwards, because the filter returns false below, so its own
    // navigation keeps working.
    if (alvo == StringGrid1) StringGrid1KeyDown(tecla->key());
    if (alvo == edtProduto && tecla->key() == Qt::Key_F8) {
      SpeedButton1Click();
      return true;
    }
    // The filter's result decides whether the quantity field sees the key at all.
    if (alvo == EdtQtde) return FiltraTeclaQtde(tecla);
    return false;
  }
  // A focus loss that counts as leaving the field runs the exit handlers.
  if (type == QEvent::FocusOut && saidaDoCampo(event)) {
    if (watched == EdtQtde) EdtQtdeExit();
    if (watched == edtProduto) edtProdutoExit();
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmCancelaVendaFP::FormKeyDown(int key) {
  // F2 starts the cancellation only from the first tab; on the answer page it does nothing.
  if (key == Qt::Key_F2 && PGCancelFP->currentWidget() == TSDados) eBitBtn1Click();
}

bool TfrmCancelaVendaFP::FiltraTeclaQtde(QKeyEvent* key) {
  const QString texto = key->text();
  if (texto.size() != 1) return false;  // keys without a character: arrows, F keys
  const QChar c = texto.at(0);
  // A typed dot becomes a comma, so typing "1.5" leaves "1,5" in the field.
  if (c == u'.') {
    EdtQtde->insert(QStringLiteral(","));
    return true;
  }
  // Backspace, Tab, Enter, Escape and copy / paste / cut go through, as do
  // digits and the comma; Tab and Enter only move between the fields.
  static const QString passam = QStringLiteral("0123456789,") + QChar(8) + QChar(9) + QChar(13) +
                                QChar(27) + QChar(3) + QChar(22) + QChar(24);
  if (passam.contains(c)) return false;
  // Any other character is beeped and dropped; a letter or a minus sign never reaches the field.
  platform::dialogs().beep();
  return true;
}

// Normalizes the quantity on exit. Empty text gives 0, and text LeNumero cannot read gives 1. Any
// value that is not above zero, NaN included, also becomes 1. So "0" and "abc" both end as 1,
// while "2,5" is rewritten with two decimals.
void TfrmCancelaVendaFP::EdtQtdeExit() {
  const QString texto = TiraEspacos(EdtQtde->text());
  double caixas = 0;
  try {
    caixas = texto.isEmpty() ? 0 : LeNumero(texto);
  } catch (const platform::ConvertError&) {
    caixas = 1;
  }
  if (!(caixas > 0)) caixas = 1;
  EdtQtde->setText(FormataDuasCasas(caixas));
}

void TfrmCancelaVendaFP::edtProdutoExit() {
  // ConfirmaNaTela moves the focus away from edtProduto, which comes back here. Without this check
  // that focus move would confirm the same item a second time.
  if (confirmando_) return;
  // With an entry pending, leaving the field confirms it; otherwise leaving just closes the panel.
  if (PodeInserir)
    ebConfirmaProClick();
  else
    Panel6->hide();
}

// --- Item list --------------------------------------------------------------------

int TfrmCancelaVendaFP::QuantidadeItens() const {
  int n = 0;
  for (int r = 1; r < StringGrid1->RowCount(); ++r)
    if (!TiraEspacos(StringGrid1->Cells(0, r)).isEmpty()) ++n;
  return n;
}

void TfrmCancelaVendaFP::StringGrid1KeyDown(int key) {
  // Insert opens the entry panel and marks an entry as pending, so a later exit from the product
  // field confirms the item.
  if (key == Qt::Key_Insert) {
    PodeInserir = true;
    Panel6->show();
    Panel6->raise();
    EdtQtde->setFocus(Qt::OtherFocusReason);
    EdtQtde->selectAll();
    return;
  }
  if (key != Qt::Key_Delete) return;
  const int linha = StringGrid1->Row();
  // Row 0 is the titles; the empty row the grid keeps below them is no item.
  if (linha < 1 || TiraEspacos(StringGrid1->Cells(0, linha)).isEmpty()) return;
  if (platform::dialogs().messageBox(QStringLiteral("Deseja realmente excluir este item?"),
                                     QStringLiteral("Exclusão de Item"), platform::DialogIcon::Question,
                                     platform::DialogButtons::YesNo) != platform::DialogResult::Yes)
    return;
  // With more than the title row and one item row, the grid loses a row. Otherwise row 1 is only
  // cleared, so the grid always keeps its title row plus one row.
  if (StringGrid1->RowCount() > 2)
    StringGrid1->removeRow(linha - 1);
  else
    StringGrid1->ClearRow(1);
}

void TfrmCancelaVendaFP::InserirItens() {
  // Row 1 is reused while it is blank; otherwise a new row is added at the bottom. ibdProdutos_
  // must still be on the located product, which ConfirmaProduto ensures by closing it only after
  // this returns.
  if (!TiraEspacos(StringGrid1->Cells(0, 1)).isEmpty()) StringGrid1->setRowCount(StringGrid1->RowCount() + 1);
  const int r = StringGrid1->RowCount() - 1;
  // Pills = boxes × QTDE_COMP; for example, 2 boxes of a product with QTDE_COMP 30 gives 60 in the
  // third column. The box count is read from EdtQtde as it stands, which Button1Click fills
  // straight from the movement's QTDE.
  const double comprimidos = LeNumero(EdtQtde->text()) * ibdProdutos_->fieldAsFloat("QTDE_COMP");
  StringGrid1->setCells(0, r, ibdProdutos_->fieldAsString("CODITEM"));
  StringGrid1->setCells(1, r, ibdProdutos_->fieldAsString("DESCRICAO"));
  StringGrid1->setCells(2, r, FormataDuasCasas(comprimidos));
}

bool TfrmCancelaVendaFP::ConfirmaProduto() {
  const QString codigo = TiraEspacos(edtProduto->text());
  // With nothing pending, this reports success so the caller just hides the panel.
  if (!PodeInserir) return true;
  QString aviso;
  ibdProdutos_->open();
  // Closes the products cursor on every way out, including after InserirItens has read the located
  // row.
  struct Fecha {
    shopdb::TableHandle& t;
    ~Fecha() { t.close(); }
  } fecha{*ibdProdutos_};
  // The checks run in order, and the first failure's message is the one shown.
  if (codigo.isEmpty())
    aviso = QStringLiteral("Informe o código do produto");
  else if (!ibdProdutos_->locate("CODITEM", codigo))
    aviso = QStringLiteral("Produto não encontrado!");
  else if (ibdProdutos_->fieldAsInteger("QTDE_COMP") <= 0)
    aviso = QStringLiteral("Quantidade de Comprimidos deve ser maior que 0!");
  if (!aviso.isEmpty()) {
    platform::dialogs().message(aviso);
    return false;
  }
  InserirItens();
  // PodeInserir is cleared only on success; after a failure the entry stays pending and the panel
  // reopens on the product field.
  PodeInserir = false;
  return true;
}

void TfrmCancelaVendaFP::ebConfirmaProClick() {
  guarded([this] { ConfirmaNaTela(); });
}

void TfrmCancelaVendaFP::ConfirmaNaTela() {
  // Moving the focus below leaves the product field again; that is no new
  // confirmation.
  confirmando_ = true;
  // Clears confirmando_ even when ConfirmaProduto throws, so later exits from the field are
  // handled again.
  struct Fim {
    bool& b;
    ~Fim() { b = false; }
  } fim{confirmando_};
  if (ConfirmaProduto()) {
    Panel6->hide();
    // This focus move raises the product field's exit, which confirmando_ suppresses.
    StringGrid1->setFocus(Qt::OtherFocusReason);
  } else {
    Panel6->show();
    Panel6->raise();
    edtProduto->setFocus(Qt::OtherFocusReason);
  }
}

void TfrmCancelaVendaFP::SpeedButton1Click() {
  guarded([this] {
    // An empty key means the search was left without a choice, and nothing changes. A chosen code
    // is confirmed at once, with whatever quantity EdtQtde holds.
    const QString chave = AbrePesquisaItem(false, *consulta_);
    if (chave.isEmpty()) return;
    edtProduto->setText(chave);
    PodeInserir = true;
    ConfirmaNaTela();
  });
}

// --- Authorization lookup ---------------------------------------------------------

QString TfrmCancelaVendaFP::Autorizacao() const {
  // The display keeps every position of the mask; the text Qt returns drops
  // the empty ones, the original kept them as blanks.
  QString texto = MaskEdit1->displayText();
  // A partly typed number such as "123.45_.___.___.___" becomes "123.45 .   .   .   ".
  // leftJustified then pads or cuts the text to exactly 19 characters.
  texto.replace(u'_', u' ');
  return texto.leftJustified(kTamanhoAutorizacao, u' ', true);
}

void TfrmCancelaVendaFP::Button1Click() {
  guarded([this] {
    // Each lookup starts from an empty list: the title row plus a cleared row 1.
    StringGrid1->setRowCount(2);
    StringGrid1->ClearRow(1);

    // Whatever happens below, MOVIM's filter is cleared and every cursor closed.
    struct Fecha {
      TfrmCancelaVendaFP& f;
      ~Fecha() {
        // The filter is cleared before closing, so the next opening of this cursor is unfiltered.
        f.ibdMovimento_->setFiltered(false);
        f.ibdMovimento_->setFilter(QString());
        f.ibdMovimento_->close();
        f.ibdVendedor_->close();
        f.ibdECFMOVIM_->close();
      }
    } fecha{*this};

    ibdECFMOVIM_->open();
    // The authorization is matched in COD_DSUS in its padded 19-character form.
    if (!ibdECFMOVIM_->locate("COD_DSUS", Autorizacao())) {
      platform::dialogs().message(
          QStringLiteral("Autorização não encontrada na Base de Dados, insira os produtos manualmente."));
      return;
    }
    // Coupon, printer and date pick out the sale's movement rows; the seller code leads to the
    // credentials sent with the cancellation.
    const QString cupom = ibdECFMOVIM_->fieldAsString("CUPOM");
    const QString impressora = ibdECFMOVIM_->fieldAsString("IMPRESSORA");
    const QDate data = ibdECFMOVIM_->fieldAsDate("DATA");
    const QString vendedor = ibdECFMOVIM_->fieldAsString("VENDEDOR");

    ibdVendedor_->open();
    if (ibdVendedor_->locate("CODIGO_VEN", vendedor)) {
      loginVendedor = ibdVendedor_->fieldAsString("USUARIO_FP");
      SenhaVendedor = ibdVendedor_->fieldAsString("SENHA_FP");
    } else {
      // Cleared so a previous lookup's seller credentials do not carry over to this sale.
      loginVendedor.clear();
      SenhaVendedor.clear();
    }
    // Only a warning: the lookup goes on, and a later cancellation would send the empty values.
    if (loginVendedor.isEmpty() || SenhaVendedor.isEmpty())
      platform::dialogs().messageDlg(QStringLiteral("Vendedor sem Senha \"%1\" ou sem usuario \"%2\", codigo \"%3\"")
                                         .arg(SenhaVendedor, loginVendedor, vendedor),
                                     platform::DialogIcon::Warning, platform::DialogButtons::Ok);

    ibdMovimento_->setFilter(shopdb::movementFilter(cupom, impressora, data));
    ibdMovimento_->setFiltered(true);
    ibdMovimento_->open();
    // Each movement row is entered as if typed: QTDE into the box quantity and CODITM_MOV into the
    // product field. A row whose product fails its checks shows a message, and the loop goes on
    // with the next row.
    for (ibdMovimento_->first(); !ibdMovimento_->eof(); ibdMovimento_->next()) {
      EdtQtde->setText(ibdMovimento_->fieldAsString("QTDE"));
      edtProduto->setText(ibdMovimento_->fieldAsString("CODITM_MOV"));
      PodeInserir = true;
      ConfirmaNaTela();
    }
  });
}

// --- Cancellation exchange ----------------------------------------------------------

void TfrmCancelaVendaFP::eBitBtn1Click() {
  guarded([this] {
    const QString autorizacao = Autorizacao();
    if (TiraEspacos(autorizacao).size() != kTamanhoAutorizacao) {
      platform::dialogs().message(QStringLiteral("Numero da autorização do DATASUS inválido!"));
      return;
    }
    if (QuantidadeItens() == 0) {
      platform::dialogs().message(QStringLiteral("Insira os itens da Farmácia Popular que serão cancelados."));
      return;
    }
    if (platform::dialogs().messageBox(QStringLiteral("Confirma o cancelamento desta venda?"),
                                       QStringLiteral("Confirmação"), platform::DialogIcon::Question,
                                       platform::DialogButtons::YesNo) != platform::DialogResult::Yes)
      return;
    // Cleared before the exchange so an unanswered attempt leaves no earlier answer on the page.
    MemoRetorno->clear();

    exchange::Cancelamento dados;
    dados.acesso = {Login, loginVendedor, Senha, SenhaVendedor};
    dados.cnpj = CNPJ;
    dados.autorizacao = autorizacao;
    // Each row with a code sends its code and its pill quantity from column 2, as the grid shows
    // it.
    for (int r = 1; r < StringGrid1->RowCount(); ++r)
      if (!TiraEspacos(StringGrid1->Cells(0, r)).isEmpty())
        dados.itens << exchange::ItemCancelado{StringGrid1->Cells(0, r), StringGrid1->Cells(2, r)};
    // Cleared so a failed exchange leaves no earlier answer in FP_REQ.
    FP_REQ.clear();
    const exchange::ResultadoTroca troca = exchange::runExchange(
        exchange::TipoTroca::Cancelamento,
        [&] {
          // The request is built inside the exchange, and a copy is kept in FP_ENV.
          FP_ENV = exchange::MontaRequisicao(dados);
          return FP_ENV;
        },
        this);
    // Without an answer, nothing is shown or archived.
    if (!troca.respondida()) return;

    FP_REQ = troca.linhas();
    if (FP_REQ.isEmpty()) {
      // Nothing says the sale was cancelled: nothing is archived.
      platform::dialogs().message(QStringLiteral(
          "O Autorizador devolveu um arquivo de retorno vazio. O cancelamento não foi confirmado; "
          "tente novamente."));
      return;
    }
    // The first answer line is the header; its message is shown whatever its code.
    const exchange::CabecalhoCancelamento cab = exchange::LeCabecalhoCancelamento(FP_REQ.first());
    platform::dialogs().messageBox(cab.msg, exchange::kCaptionFP, platform::DialogIcon::Information,
                                   platform::DialogButtons::Ok);
    // Only the two cancellation codes are archived; any other code is still shown on the answer
    // page below.
    if (cab.codretorno == exchange::kCancelado || cab.codretorno == exchange::kCanceladoParcial) {
      try {
        exchange::ArquivaCancelamento(FP_REQ, autorizacao);
      } catch (const std::exception& e) {
        platform::dialogs().message(
            QStringLiteral("O cancelamento foi aceito pelo DATASUS, mas a cópia da resposta não pôde ser "
                           "gravada em %1.\n%2")
                .arg(exchange::CaminhoArquivoCancelamento(autorizacao), platform::errorText(e)));
      }
    }
    MostraRetorno(autorizacao);
  });
}

void TfrmCancelaVendaFP::MostraRetorno(const QString& autorizacao) {
  // Remembered so CaminhoPdf names the file after the answered number, even if the authorization
  // field is edited later.
  autorizacaoRetorno_ = autorizacao;
  // A heading, a blank line, then the answer lines unchanged.
  QStringList linhas{QStringLiteral("Arquivo de Retorno do Cancelamento da Venda: ") + autorizacao, QString()};
  linhas << FP_REQ;
  MemoRetorno->setPlainText(linhas.join(u'\n'));
  PGCancelFP->setCurrentWidget(TSRetorno);
  MemoRetorno->setFocus(Qt::OtherFocusReason);
  MemoRetorno->selectAll();
}

// --- Answer page --------------------------------------------------------------------

void TfrmCancelaVendaFP::CopiarClick() {
  // MostraRetorno selects everything, so right after an answer, "Copiar" copies the whole text.
  if (!MemoRetorno->textCursor().hasSelection()) {
    platform::dialogs().message(QStringLiteral("Selecione o texto a ser copiado."));
    return;
  }
  MemoRetorno->copy();
}

QString TfrmCancelaVendaFP::CaminhoPdf() const {
  // Before any answer has been shown, the field's current number is used instead.
  const QString autorizacao = autorizacaoRetorno_.isEmpty() ? Autorizacao() : autorizacaoRetorno_;
  // The name joins the authorization and a yyyyMMdd-hhmmss timestamp, so each printout gets a new
  // file under the cancellation directory.
  return platform::localPath(exchange::kDiretorioCancelados + QStringLiteral("\\Impressao-C") +
                             TiraEspacos(autorizacao) + u'-' +
                             platform::now().toString(QStringLiteral("yyyyMMdd-hhmmss")) +
                             QStringLiteral(".pdf"));
}

void TfrmCancelaVendaFP::eBitBtn4Click() {
  guarded([this] {
    const QString texto = MemoRetorno->toPlainText();
    // A blank memo prints nothing.
    if (TiraEspacos(texto).isEmpty()) return;
    // Reset first, so a failed print leaves ultimaImpressao empty.
    ultimaImpressao = {};
    try {
      const cancel::ResultadoImpressao r =
          cancel::ImpStrings(texto.split(u'\n'), impressoraPadrao ? impressoraPadrao() : QString(), CaminhoPdf());
      ultimaImpressao = r;
      // An empty arquivoPdf means the text went to a printer; otherwise it was written to the PDF
      // path.
      if (r.arquivoPdf.isEmpty()) {
        platform::dialogs().message(QStringLiteral("O relatório está sendo impresso!"));
      } else {
        platform::dialogs().message(
            QStringLiteral("Nenhuma impressora configurada: o relatório foi gravado em %1").arg(r.arquivoPdf));
      }
    } catch (const cancel::ErroImpressao& e) {
      platform::dialogs().message(QStringLiteral("Erro na impressão do texto.\n") + e.motivo());
    }
  });
}
