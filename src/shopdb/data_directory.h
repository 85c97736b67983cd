// Where the shop's tables are: the key Diretorio of section [QX] in the
// settings file QxECF.ini beside the program, a Windows or a Linux path.
// Every part of the program that reads the tables takes it from here under
// one rule: a missing or blank key is said, naming the key and the file, and
// nothing stands in for it. The current folder of a point-of-sale program is
// wherever it was started from: tables found there would be some other
// shop's, or none.
#ifndef QX_SHOPDB_DATA_DIRECTORY_H_
#define QX_SHOPDB_DATA_DIRECTORY_H_

#include <QString>

namespace platform {
class IniFile;
}

namespace shopdb {

// QxECF.ini in the program folder.
QString settingsFile();

// [QX] Diretorio of `settings`, outer blanks dropped; empty when the key is
// missing or blank (and when the file is missing).
QString dataDirectory(const platform::IniFile& settings);

// What is said when the data directory is empty, naming the key and
// `settingsFile` (a local path).
QString missingDataDirectoryText(const QString& settingsFile);

}  // namespace shopdb

#endif  // QX_SHOPDB_DATA_DIRECTORY_H_
