// The interface font the windows were drawn for: Tahoma 8. Debian's
// fonts-wine ships a Tahoma with the same advance widths, but installs it
// outside fontconfig's search path, so the program loads it itself.
#ifndef QX_CONTROLS_FONTES_H_
#define QX_CONTROLS_FONTES_H_

#include <QString>

namespace controls {

inline const QString kPastaFontesWine = QStringLiteral("/usr/share/wine/fonts");

// Loads tahoma.ttf and tahomabd.ttf from `pasta` into the application's font
// database (QGuiApplication must exist). True when the regular face was
// loaded, so that QFont("Tahoma") selects it; otherwise *aviso says, in
// Portuguese, what is missing and what the windows fall back to.
bool CarregaTahoma(QString* aviso = nullptr, const QString& pasta = kPastaFontesWine);

}  // namespace controls

#endif  // QX_CONTROLS_FONTES_H_
