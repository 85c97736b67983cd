/*
 * Registers the regular and bold Tahoma files from a folder with Qt's application font database.
 * It reports success only when the regular file yields a family named Tahoma.
 */
#include "controls/fontes.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace controls {

bool CarregaTahoma(QString* aviso, const QString& pasta) {
  const QDir dir(pasta);
  const int regular = QFontDatabase::addApplicationFont(dir.filePath(QStringLiteral("tahoma.ttf")));
  // The bold file's result is ignored, so a missing bold face never makes the load fail.
  QFontDatabase::addApplicationFont(dir.filePath(QStringLiteral("tahomabd.ttf")));
  if (regular >= 0 && QFontDatabase::applicationFontFamilies(regular).contains(QStringLiteral("Tahoma")))
    return true;
  if (aviso != nullptr) {
    *aviso = QStringLiteral("Fonte Tahoma não encontrada em %1 (pacote fonts-wine); as janelas usam %2, "
                            "mais larga.")
                 .arg(QDir::toNativeSeparators(pasta), QFontInfo(QFont(QStringLiteral("Tahoma"), 8)).family());
  }
  return false;
}

}  // namespace controls
