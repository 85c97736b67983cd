/*
 * Prints a list of text lines through QPrinter, either to the named system printer or, when that
 * name is empty, into a PDF file at the given path. The result records which of the two took the
 * document. Lines are drawn one below the other in a fixed-pitch 10-point font, with a new page
 * when the next line would not fit. Failures throw ErroImpressao with a message naming the
 * destination: the PDF folder cannot be made, the printer is unavailable, the painter cannot begin
 * or end, a page break fails, or the PDF is left empty.
 */
#include "cancel/impressao_texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace cancel {

// Callers can pass this name to ImpStrings; an empty result there selects the PDF branch.
QString ImpressoraPadrao() { return QPrinterInfo::defaultPrinterName(); }

ResultadoImpressao ImpStrings(const QStringList& linhas, const QString& impressora,
                              const QString& caminhoPdf) {
  // With HighResolution, coordinates are in the device's own units, so the font metrics below are
  // taken against the printer and not the screen.
  QPrinter printer(QPrinter::HighResolution);
  ResultadoImpressao resultado;
  if (impressora.isEmpty()) {
    const QFileInfo destino(caminhoPdf);
    if (!QDir().mkpath(destino.absolutePath()))
      throw ErroImpressao(QStringLiteral("Não foi possível criar a pasta %1.").arg(destino.absolutePath()));
    // Removed first, so that an empty file afterwards means the write failed.
    QFile::remove(destino.absoluteFilePath());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(destino.absoluteFilePath());
    resultado.arquivoPdf = destino.absoluteFilePath();
  } else {
    printer.setPrinterName(impressora);
    // Reading the name back rejects the case where QPrinter did not keep the requested printer, so
    // the result never reports a printer other than the one used.
    if (!printer.isValid() || printer.printerName() != impressora)
      throw ErroImpressao(QStringLiteral("A impressora %1 não está disponível.").arg(impressora));
    resultado.impressora = impressora;
  }
  printer.setDocName(QStringLiteral("Cancelamento - Farmácia Popular"));

  QPainter painter;
  if (!painter.begin(&printer)) {
    // An empty arquivoPdf means the printer branch was taken, which picks the message.
    throw ErroImpressao(resultado.arquivoPdf.isEmpty()
                            ? QStringLiteral("A impressora %1 não aceitou o documento.").arg(impressora)
                            : QStringLiteral("Não foi possível gravar %1.").arg(resultado.arquivoPdf));
  }
  QFont fonte(QStringLiteral("Courier New"), 10);
  fonte.setStyleHint(QFont::TypeWriter);
  fonte.setFixedPitch(true);
  painter.setFont(fonte);
  // The metrics are bound to the printer device, so ascent, descent and line spacing share the
  // viewport's units.
  const QFontMetrics medidas(painter.font(), &printer);
  // Only the height bounds the loop; the width is not checked, so long lines are not wrapped.
  const QRect pagina = painter.viewport();
  const int altura = medidas.lineSpacing();
  // The first baseline sits one ascent below the top, so the first line's glyphs start at the page
  // edge.
  int y = medidas.ascent();
  for (const QString& linha : linhas) {
    // With ascent 100, descent 30, spacing 140 and height 1000, the baselines run 100, 240, … 940
    // (940 + 30 ≤ 1000). The next baseline is 1080, so the eighth line starts a new page. An empty
    // list draws nothing, but the document is still opened and closed.
    if (y + medidas.descent() > pagina.height()) {
      if (!printer.newPage()) throw ErroImpressao(QStringLiteral("Falha ao começar uma nova página."));
      y = medidas.ascent();
    }
    painter.drawText(0, y, linha);
    y += altura;
  }
  if (!painter.end())
    throw ErroImpressao(resultado.arquivoPdf.isEmpty()
                            ? QStringLiteral("A impressora %1 não concluiu o documento.").arg(impressora)
                            : QStringLiteral("Não foi possível concluir %1.").arg(resultado.arquivoPdf));
  // QPdfWriter ends "successfully" also when its file could not be opened.
  if (!resultado.arquivoPdf.isEmpty() && QFileInfo(resultado.arquivoPdf).size() == 0)
    throw ErroImpressao(QStringLiteral("Não foi possível gravar %1.").arg(resultado.arquivoPdf));
  return resultado;
}

}  // namespace cancel
