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

struct RoteiroCaixa {
  QString pastaCapturas;  // where the PNGs go
  QString crm = QStringLiteral("123456");
  QString uf = QStringLiteral("MG");
};

class DemoCaixa : public RoboDemo {
 public:
  DemoCaixa(TForm1& form, RoteiroCaixa roteiro, std::FILE* out = stdout);

  // Runs every step. 0 when the sale went as far as the answers allowed,
  // 1 when a step failed.
  int executa();

 private:
  TForm1& form_;
  RoteiroCaixa roteiro_;
  std::FILE* out_;
};

#endif  // QX_APP_DEMO_CAIXA_H_
