// TfrmAguardeFP: the modal wait for the authorizer's answer file.
//
// While it is shown its timer looks for FP_REQ.TXT once a second; the cashier
// may give up with "Cancelar". The result is in Retorno: 0 when the dialog was
// closed any other way, 1 when the answer file was read (whole, or found
// invalid), 2 when cancelled. Which answer counts is EsperaRetorno's rule; an
// answer still being written past kAvisoEscritaMs is said on the status line,
// and the wait goes on.
#ifndef QX_EXCHANGE_AGUARDE_FP_H_
#define QX_EXCHANGE_AGUARDE_FP_H_

#include <QDateTime>
#include <QDialog>

#include "controls/eBotoes.h"
#include "exchange/troca.h"

class QLabel;
class QTimer;

namespace exchange {

class TfrmAguardeFP : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kIntervaloChecagem = 1000;  // ms between looks for the answer
  static constexpr int kAvisoEscritaMs = 30000;    // an answer in writing this long is said so

  explicit TfrmAguardeFP(QWidget* owner = nullptr);

  // Sets Label3, the kind of exchange, centred under the status line.
  void setLegenda(const QString& texto);

  QLabel* Label3 = nullptr;
  TeBitBtn* eBitBtn1 = nullptr;      // "Cancelar", kind eCustom, hint "Cancela", no tab stop
  QTimer* Checagem = nullptr;        // interval kIntervaloChecagem, started when shown
  quint8 Retorno = 0;
  LeituraRetorno Resposta;           // what the tick that set Retorno 1 read
  EsperaRetorno Espera;              // set by the exchange after its request

  QLabel* lbStatus = nullptr;        // "Aguardando retorno..."

 public slots:
  // One tick: handle the window messages already waiting, then end the wait
  // with Retorno 1 if a new answer is there whole.
  void ChecagemTimer();
  // Asks "Deseja realmente cancelar a transmissão/recebimento?"; Yes ends the
  // wait with Retorno 2 (also over an answer that arrived meanwhile).
  void eBitBtn1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Escape and Enter do nothing here, as on the original form.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QDateTime emEscritaDesde_;
};

// The wait dialog of the exchange in progress, null between exchanges.
extern TfrmAguardeFP* frmAguardeFP;

}  // namespace exchange

#endif  // QX_EXCHANGE_AGUARDE_FP_H_
