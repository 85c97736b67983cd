/*
 * Draws a bar chart of two per-day amounts, ministerio and paciente, over a report's date range,
 * for both an on-screen widget and an A4 PDF. DesenhaGrafico works on any painter and rectangle
 * and restores the painter afterwards, so paintEvent and GravaPdf share it. GravaPdf moves one
 * vertical cursor down the page through the title, chart, per-day table, inconsistencies and
 * unreadable files. It starts a new page when a line or paragraph would not fit.
 */
#include "relatorio/grafico.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>

#include <cmath>

#include "platform/error.h"

namespace relatorio {

namespace {

const QColor kCorMinisterio(0x1f, 0x5f, 0xa8);
const QColor kCorPaciente(0xe0, 0x8a, 0x1e);

// 1, 2 or 5 times a power of ten, so that about five lines divide the axis.
qint64 PassoEixo(qint64 maximo) {
  // A fifth of the maximum, at least 1, is rounded up to the next 1, 2 or 5 step of its power of
  // ten. For example, 730 gives 146, power 100, step 200.
  const double bruto = std::max<double>(maximo / 5.0, 1);
  const double potencia = std::pow(10.0, std::floor(std::log10(bruto)));
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * potencia >= bruto) return qint64(f * potencia);
  return qint64(10 * potencia);
}

QString Cnpj(const QString& c) {
  if (c.size() != 14) return c;
  return QStringLiteral("%1.%2.%3/%4-%5").arg(c.left(2), c.mid(2, 3), c.mid(5, 3), c.mid(8, 4), c.mid(12));
}

QString Data(QDate d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

}  // namespace

void DesenhaGrafico(QPainter& p, const QRectF& area, const Relatorio& r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(area, Qt::white);
  const QFontMetricsF fm(p.font());
  const double linha = fm.height();
  qint64 maximo = 0;
  // maximo is the largest single bar across both series, not their sum.
  for (const TotalDia& t : r.porDia) maximo = std::max({maximo, t.ministerio, t.paciente});
  // The floor of 100 gives an empty period a scale: PassoEixo(100) is 20, so topo becomes 20.
  const qint64 passo = PassoEixo(std::max<qint64>(maximo, 100));
  // topo is the next step strictly above maximo. For example, maximo 730 with step 200 gives 800,
  // and maximo 800 gives 1000 (step 200, 4 + 1 steps). topo is never 0, so the divisions below are
  // defined.
  const qint64 topo = (maximo / passo + 1) * passo;
  const double margemEsq = fm.horizontalAdvance(Valor(topo)) + linha * 0.6;
  // Two lines are left above the plot for legend and title, and 1.6 below it for day labels.
  const QRectF plot(area.left() + margemEsq, area.top() + linha * 2, area.width() - margemEsq - linha * 0.5,
                    area.height() - linha * 3.6);

  // Legend above the plot.
  double x = plot.left();
  for (const auto& [cor, texto] : {std::pair{kCorMinisterio, QStringLiteral("Ministério da Saúde")},
                                   std::pair{kCorPaciente, QStringLiteral("Paciente")}}) {
    p.fillRect(QRectF(x, area.top() + linha * 0.3, linha * 0.8, linha * 0.8), cor);
    p.setPen(Qt::black);
    p.drawText(QPointF(x + linha, area.top() + linha * 1.0), texto);
    x += linha * 1.6 + fm.horizontalAdvance(texto);
  }
  const QString titulo = QStringLiteral("Valores por dia (R$)");
  p.drawText(QPointF(plot.right() - fm.horizontalAdvance(titulo), area.top() + linha * 1.0), titulo);

  // Value axis and grid.
  p.setPen(QColor(0xd0, 0xd0, 0xd0));
  for (qint64 v = 0; v <= topo; v += passo) {
    const double y = plot.bottom() - plot.height() * double(v) / double(topo);
    p.setPen(QColor(0xd8, 0xd8, 0xd8));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(Qt::black);
    const QString rotulo = Valor(v);
    p.drawText(QPointF(plot.left() - linha * 0.3 - fm.horizontalAdvance(rotulo), y + fm.ascent() / 2 - 1), rotulo);
  }

  // Two bars a day; day labels as room allows.
  const int dias = std::max<qint64>(1, r.de.daysTo(r.ate) + 1);
  // dias counts both ends of the range, with at least one day even if ate precedes de. Each day
  // gets an equal slot.
  const double largura = plot.width() / dias;
  // Labels are drawn every cada days so that a "00/00 " label fits. For example, a 30-pixel label
  // over 8-pixel slots gives ceil(3.75) = 4.
  const int cada = std::max(1, int(std::ceil(fm.horizontalAdvance(QStringLiteral("00/00 ")) / largura)));
  for (int k = 0; k < dias; ++k) {
    const QDate dia = r.de.addDays(k);
    const double x0 = plot.left() + k * largura;
    const auto it = r.porDia.constFind(dia);
    // Days with no entry in porDia get no bars but keep their slot and label.
    if (it != r.porDia.constEnd()) {
      // Each bar is 38% of the slot, at least half a unit wide, after a 12% gap. In a wide enough
      // slot the pair spans 12% to 88% of it.
      const double barra = std::max(largura * 0.38, 0.5);
      const double folga = largura * 0.12;
      const double hM = plot.height() * double(it->ministerio) / double(topo);
      const double hP = plot.height() * double(it->paciente) / double(topo);
      p.fillRect(QRectF(x0 + folga, plot.bottom() - hM, barra, hM), kCorMinisterio);
      p.fillRect(QRectF(x0 + folga + barra, plot.bottom() - hP, barra, hP), kCorPaciente);
    }
    if (k % cada == 0) {
      // Ranges over 62 days show day and month; shorter ones show the day alone.
      const QString rotulo = dia.toString(dias > 62 ? QStringLiteral("dd/MM") : QStringLiteral("dd"));
      p.setPen(Qt::black);
      p.drawText(QPointF(x0 + largura / 2 - fm.horizontalAdvance(rotulo) / 2, plot.bottom() + linha * 1.1), rotulo);
    }
  }
  p.setPen(Qt::black);
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  p.drawLine(plot.bottomLeft(), plot.topLeft());
  if (r.porDia.isEmpty()) {
    const QString nada = QStringLiteral("Nenhuma autorização no período.");
    p.drawText(plot, Qt::AlignCenter, nada);
  }
  p.restore();
}

Grafico::Grafico(QWidget* parent) : QWidget(parent) { setMinimumHeight(180); }

void Grafico::mostra(const Relatorio& r) {
  relatorio_ = r;
  update();
}

void Grafico::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!relatorio_.de.isValid()) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  DesenhaGrafico(p, QRectF(rect()).adjusted(4, 4, -4, -4), relatorio_);
}

void GravaPdf(const Relatorio& r, const QString& arquivo) {
  QPrinter impressora(QPrinter::HighResolution);
  impressora.setOutputFormat(QPrinter::PdfFormat);
  impressora.setOutputFileName(arquivo);
  impressora.setPageSize(QPageSize(QPageSize::A4));
  impressora.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  impressora.setDocName(QStringLiteral("Farmácia Popular - autorizações"));
  QPainter p;
  if (!p.begin(&impressora))
    throw platform::Error(QStringLiteral("O arquivo %1 não pôde ser gravado.").arg(arquivo));
  // The painter's origin is the printable area's corner.
  const QRectF pagina(QPointF(0, 0), impressora.pageLayout().paintRectPixels(impressora.resolution()).size());
  QFont fonte(QStringLiteral("Tahoma"));
  fonte.setPointSizeF(9);
  p.setFont(fonte);
  // Line height is measured against the printer device, so it is in the same high-resolution
  // pixels as pagina, with 15% extra spacing.
  const double linha = QFontMetricsF(p.font(), &impressora).height() * 1.15;
  double y = pagina.top();

  auto novaPagina = [&] {
    impressora.newPage();
    y = pagina.top();
  };
  // Advances n lines and starts a new page when one more full line would pass the bottom.
  auto proxima = [&](double n = 1) {
    y += linha * n;
    if (y + linha > pagina.bottom()) novaPagina();
  };
  // A paragraph wrapped to the page's width; the next one goes below it.
  auto escreve = [&](const QString& texto, double x = 0, bool negrito = false) {
    QFont f = fonte;
    f.setBold(negrito);
    p.setFont(f);
    const QRectF caixa(pagina.left() + x, y, pagina.width() - x, pagina.height());
    const QRectF ocupa = p.boundingRect(caixa, Qt::AlignLeft | Qt::TextWordWrap, texto);
    // A paragraph that would cross the bottom moves whole to a new page.
    if (y + ocupa.height() > pagina.bottom()) novaPagina();
    p.drawText(QRectF(pagina.left() + x, y, pagina.width() - x, ocupa.height()), Qt::AlignLeft | Qt::TextWordWrap,
               texto);
    p.setFont(fonte);
    proxima(ocupa.height() / linha);
  };

  QFont grande = fonte;
  grande.setPointSizeF(14);
  grande.setBold(true);
  p.setFont(grande);
  p.drawText(QRectF(pagina.left(), y, pagina.width(), linha * 2), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Farmácia Popular - autorizações do período"));
  p.setFont(fonte);
  y += linha * 2;
  escreve(QStringLiteral("Estabelecimento: CNPJ %1    Período: %2 a %3")
              .arg(Cnpj(r.cnpj), Data(r.de), Data(r.ate)));
  proxima(0.5);

  // The chart takes 32% of the page height at the current y, and y then resumes one line below it.
  const QRectF areaGrafico(pagina.left(), y, pagina.width(), pagina.height() * 0.32);
  DesenhaGrafico(p, areaGrafico, r);
  y = areaGrafico.bottom() + linha;

  // Columns: date, authorizations, cancellations, Ministry, patient.
  const double w = pagina.width();
  // Columns start at 0, 22, 42, 62 and 82% of the width. Each cell ends one line-height before the
  // next column, and the last ends at the right margin.
  const QList<double> col{0, w * 0.22, w * 0.42, w * 0.62, w * 0.82};
  auto linhaTabela = [&](const QStringList& c, bool negrito) {
    QFont f = fonte;
    f.setBold(negrito);
    p.setFont(f);
    for (int k = 0; k < c.size(); ++k) {
      const double x0 = pagina.left() + col.at(k);
      const double x1 = k + 1 < col.size() ? pagina.left() + col.at(k + 1) - linha : pagina.right();
      p.drawText(QRectF(x0, y, x1 - x0, linha), (k == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, c.at(k));
    }
    p.setFont(fonte);
    proxima();
  };
  const QStringList cabecalho{QStringLiteral("Dia"), QStringLiteral("Autorizações"), QStringLiteral("Cancelamentos"),
                              QStringLiteral("Ministério (R$)"), QStringLiteral("Paciente (R$)")};
  linhaTabela(cabecalho, true);
  p.drawLine(QPointF(pagina.left(), y - linha * 0.1), QPointF(pagina.right(), y - linha * 0.1));
  for (auto it = r.porDia.constBegin(); it != r.porDia.constEnd(); ++it)
    linhaTabela({Data(it.key()), QString::number(it->autorizacoes), QString::number(it->cancelamentos),
                 Valor(it->ministerio), Valor(it->paciente)},
                false);
  p.drawLine(QPointF(pagina.left(), y - linha * 0.1), QPointF(pagina.right(), y - linha * 0.1));
  linhaTabela({QStringLiteral("Total do período"), QString::number(r.total.autorizacoes),
               QString::number(r.total.cancelamentos), Valor(r.total.ministerio), Valor(r.total.paciente)},
              true);
  proxima(0.5);

  // inconsistencias() gives the count shown in the heading. Each case below prints its date, kind
  // and detail, then the advice from OQueFazer indented further.
  escreve(QStringLiteral("O que não confere (%1)").arg(r.inconsistencias()), 0, true);
  if (r.inconsistencias() == 0)
    escreve(QStringLiteral("Nada: cada autorização tem seu registro e sua cópia no arquivo."), linha);
  for (const Linha& l : r.linhas) {
    for (const Inconsistencia& i : l.inconsistencias) {
      escreve(QStringLiteral("%1 - %2: %3").arg(Data(l.data), TextoCaso(i.caso), i.detalhe), linha);
      escreve(OQueFazer(i.caso), linha * 2.5);
    }
  }
  if (!r.ilegiveis.isEmpty()) {
    proxima(0.5);
    escreve(QStringLiteral("Arquivos que não puderam ser lidos (%1)").arg(r.ilegiveis.size()), 0, true);
    for (const QString& i : r.ilegiveis) escreve(i, linha);
  }
  // Both a failing end() and a file that does not exist afterwards are reported as an unwritten
  // file.
  if (!p.end() || !QFile::exists(arquivo))
    throw platform::Error(QStringLiteral("O arquivo %1 não pôde ser gravado.").arg(arquivo));
}

}  // namespace relatorio
