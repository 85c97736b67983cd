// Plain-text printing of a list of lines: one printed line per line, in
// order, in a fixed-pitch font, a new page whenever the page is full. The
// system's default printer (CUPS) takes it; where no printer is configured the
// same document goes into a PDF file, so a printout is never silently lost.
#ifndef QX_CANCEL_IMPRESSAO_TEXTO_H_
#define QX_CANCEL_IMPRESSAO_TEXTO_H_

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace cancel {

// An input/output failure of the printing itself: the printer is not usable,
// the PDF file cannot be written, the document could not be opened or closed.
class ErroImpressao : public std::runtime_error {
 public:
  explicit ErroImpressao(const QString& motivo)
      : std::runtime_error(motivo.toStdString()), motivo_(motivo) {}
  const QString& motivo() const { return motivo_; }

 private:
  QString motivo_;
};

// The name of the system's default printer; empty when none is configured.
QString ImpressoraPadrao();

struct ResultadoImpressao {
  QString impressora;  // the printer that took the document; empty for a PDF
  QString arquivoPdf;  // the PDF written (local path); empty for a printer
};

// Prints `linhas` on `impressora`; when it is empty, writes them as a PDF to
// `caminhoPdf` (a local path; missing folders are created, an older file is
// replaced). Throws ErroImpressao when the document could not be written and
// closed whole.
ResultadoImpressao ImpStrings(const QStringList& linhas, const QString& impressora,
                              const QString& caminhoPdf);

}  // namespace cancel

#endif  // QX_CANCEL_IMPRESSAO_TEXTO_H_
