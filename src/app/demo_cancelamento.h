// Drives the cancellation window after the headless demo's sale: the
// authorization number the confirmation recorded in ECFMOVIM is typed in, the
// sale is looked up, cancelled through the exchange, and the answer printed.
// A PNG per step; each step says whether it did what it should.
#ifndef QX_APP_DEMO_CANCELAMENTO_H_
#define QX_APP_DEMO_CANCELAMENTO_H_

#include <QDate>
#include <QString>

#include "app/demo_robo.h"

class TfrmCancelaVendaFP;

class DemoCancelamento : public RoboDemo {
 public:
  // cupom: the coupon the sale was registered with, on `dia`.
  DemoCancelamento(TfrmCancelaVendaFP& janela, QString cupom, QDate dia, QString pastaCapturas,
                   int capturasAntes, std::FILE* out = stdout);

  // 0 when the sale was found, cancelled ("00E" or "01E"), archived and
  // printed; 1 when a step failed.
  int executa();

 private:
  TfrmCancelaVendaFP& janela_;
  QString cupom_;
  QDate dia_;
};

#endif  // QX_APP_DEMO_CANCELAMENTO_H_
