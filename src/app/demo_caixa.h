// Drives the main window as a cashier would, for the headless demo: keys and
// clicks only, a PNG of the window after every step, one line per step on
// standard output. The dialogs are answered by whatever Dialogs is installed
// (PrintingDialogs in the demo).
#ifndef QX_APP_DEMO_CAIXA_H_
#define QX_APP_DEMO_CAIXA_H_

#include <QString>

#include <cstdio>

#include "app/demo_robo.h"

class TForm1;
namespace platform {
class RecordingDialogs;
}

struct RoteiroCaixa {
  QString pastaCapturas;  // where the PNGs go
  QString crm = QStringLiteral("123456");
  QString uf = QStringLiteral("MG");
  int esperaMaximaMs = 60000;  // longest wait for an answer before giving up
};

class DemoCaixa : public RoboDemo {
 public:
  // dialogos: what was shown, to find error boxes (may be null).
  DemoCaixa(TForm1& form, RoteiroCaixa roteiro, const platform::RecordingDialogs* dialogos = nullptr,
            std::FILE* out = stdout);

  // Runs every step. 0 only when the sale reached what the answers allowed:
  // no error box, and for a confirmed sale ECFMOVIM's row of the coupon with
  // the number, one new ECFARQGE row, the archive copy and (simulated
  // printer) the receipt on the tape. 1, with a line "verificação NOME:
  // FALHOU - ..." naming the failed check, otherwise; also when no answer
  // came within esperaMaximaMs (the wait is then cancelled).
  int executa();

 private:
  bool verifica(const char* nome, bool ok, const QString& detalhe);
  // Runs a key that starts an exchange; false when the wait outlasted
  // esperaMaximaMs and was cancelled.
  bool teclaComEspera(int key);
  bool semCaixaDeErro();
  bool verificaVendaAutorizada(int linhasEcfarqgeAntes, qint64 bobinaAntes);
  int linhasEcfarqge() const;

  TForm1& form_;
  RoteiroCaixa roteiro_;
  const platform::RecordingDialogs* dialogos_;
  std::FILE* out_;
};

#endif  // QX_APP_DEMO_CAIXA_H_
