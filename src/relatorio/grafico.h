// The report's pictures: a bar chart of what the Ministry and the patients
// paid per day, drawn with QPainter so that the window and the PDF share one
// drawing (no charting module to install for two bar series), and the PDF.
#ifndef QX_RELATORIO_GRAFICO_H_
#define QX_RELATORIO_GRAFICO_H_

#include <QRectF>
#include <QWidget>

#include "relatorio/relatorio.h"

class QPainter;

namespace relatorio {

// Two bars a day from r.de to r.ate, a value axis, a legend.
void DesenhaGrafico(QPainter& p, const QRectF& area, const Relatorio& r);

class Grafico : public QWidget {
 public:
  explicit Grafico(QWidget* parent = nullptr);
  void mostra(const Relatorio& r);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Relatorio relatorio_;
};

// A4 portrait: title with the shop's CNPJ and the period, the chart, the
// totals per day and of the period, what does not match and what could not
// be read; further pages when the lists need them. Throws platform::Error
// naming the file when it cannot be written.
void GravaPdf(const Relatorio& r, const QString& arquivo);

}  // namespace relatorio

#endif  // QX_RELATORIO_GRAFICO_H_
