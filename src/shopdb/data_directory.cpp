/*
 * Builds the path of QxECF.ini in the program folder, reads the [QX] Diretorio value passed
 * through TiraEspacos, and formats the message shown when that value comes out empty, naming the
 * file with native separators.
 */
#include "shopdb/data_directory.h"

#include <QDir>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "util/eFuncoes.h"

namespace shopdb {

QString settingsFile() { return platform::programFolder() + QStringLiteral("/QxECF.ini"); }

QString dataDirectory(const platform::IniFile& settings) {
  return TiraEspacos(settings.readString(QStringLiteral("QX"), QStringLiteral("Diretorio")));
}

QString missingDataDirectoryText(const QString& settingsFile) {
  return QStringLiteral(
             "A pasta de dados da loja não está configurada: preencha a chave Diretorio da seção [QX] do "
             "arquivo QxECF.ini (%1). Sem ela as vendas não podem ser consultadas.")
      .arg(QDir::toNativeSeparators(settingsFile));
}

}  // namespace shopdb
