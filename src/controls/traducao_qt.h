// Qt's own texts on our windows in Portuguese: the message box's details
// button, the file dialog, the text fields' context menu, and the month and
// day names Qt's widgets draw. Qt's translation qtbase_pt_BR comes from the
// system (Debian: qt6-translations-l10n); where it is missing, the texts the
// windows show most are our own, which also fill what it lacks.
#ifndef QX_CONTROLS_TRADUCAO_QT_H_
#define QX_CONTROLS_TRADUCAO_QT_H_

#include <QString>

namespace controls {

// Installs the translations in the application and makes pt-BR Qt's
// default locale (QCoreApplication must exist; once is enough). True when Qt's own was found in `pasta` (default:
// Qt's translations folder); otherwise *aviso says, in Portuguese, what is
// missing and which package brings it.
bool CarregaTraducaoQt(QString* aviso = nullptr, const QString& pasta = QString());

}  // namespace controls

#endif  // QX_CONTROLS_TRADUCAO_QT_H_
