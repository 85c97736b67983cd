/*
 * Wraps one xbase table file described by a TableDef. It resolves the file's path in the data
 * directory, opens it with the definition's index files and an optional filter, and converts field
 * values between Qt strings and dates and the engine's ANSI text, numbers and Julian days. Engine
 * calls run inside guarded(), so xbase::Error surfaces as platform::Error. The first open of an
 * indexed table in the process also merges that table's index definitions into a shared file in
 * the program folder, tracked by process-wide state under a mutex. Record access needs open()
 * first; writes go through edit() or insert(), the field setters, then post() or cancel().
 */
#include "shopdb/table_handle.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QtDebug>

#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/regional.h"
#include "shopdb/data_directory.h"
#include "shopdb/sql_handle.h"
#include "xbase/index_definitions.h"
#include "xbase/table.h"

namespace shopdb {
namespace {

// Text crosses into the engine in the platform's ANSI code page, and field text comes back through
// platform::fromAnsi.
std::string ansi(const QString& text) { return platform::toAnsi(text).toStdString(); }

// Engine errors become the platform's, with the engine's text.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
  // Only xbase::Error is translated; anything else propagates as thrown. The decltype return type
  // lets the same wrapper serve void lambdas and lambdas that return a value.
  try {
    return f();
  } catch (const xbase::Error& e) {
    throw platform::Error(QString::fromUtf8(e.what()));
  }
}

// What the definitions file has been told in this process: the tables
// refreshed in each file, and the files a failed write was reported for.
struct DefinitionsKept {
  std::mutex mutex;
  QSet<QString> tables;  // definitions file + '\n' + table file
  QSet<QString> warned;  // definitions files
};
DefinitionsKept& definitionsKept() {
  // A function-local static is initialised once, even with concurrent first calls, and is shared
  // by every TableHandle.
  static DefinitionsKept kept;
  return kept;
}

// This table's lines of the definitions file, refreshed at the table's first
// sound open in the process (index files do not change their definitions
// under a running program) and rewritten only when they changed. The file is
// a help for support staff: failing to write it never stops the table from
// opening, and is reported once a process (an installed program folder
// belongs to root).
void keepIndexDefinitions(const xbase::Table& table) {
  const QString path = platform::programFolder() + u'/' + QString::fromLatin1(TableHandle::kIndexDefinitionsFile);
  DefinitionsKept& kept = definitionsKept();
  // The lock is held across the file read and write, so two tables opening at once cannot
  // interleave their merges of the same file.
  const std::lock_guard<std::mutex> lock(kept.mutex);
  const QString key = path + u'\n' + QString::fromStdString(table.path());
  if (kept.tables.contains(key)) return;
  // The key is recorded before the write is attempted, so a failed write is not retried for this
  // table later in the process.
  kept.tables.insert(key);
  QByteArray old;
  // A missing or unreadable file counts as empty, so the merge starts from nothing.
  if (QFile file(path); file.open(QIODevice::ReadOnly)) old = file.readAll();
  const std::string name = std::filesystem::path(table.path()).filename().string();
  const std::string merged =
      xbase::MergeDefinitions(platform::toAnsi(QString::fromUtf8(old)).toStdString(), name, xbase::DefinitionsOf(table));
  const QByteArray text = platform::fromAnsi(QByteArrayView(merged.data(), qsizetype(merged.size()))).toUtf8();
  // Comparing the re-encoded merge with the bytes read skips the write when this table's lines are
  // already current.
  if (text == old) return;
  QSaveFile out(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
  // write leaves the previous file intact.
  if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit()) return;
  if (!kept.warned.contains(path)) {
    kept.warned.insert(path);
    qWarning("%s: %s", qPrintable(path), qPrintable(out.errorString()));
  }
}

}  // namespace

TableHandle::TableHandle(TableDef def) : def_(std::move(def)) {}
TableHandle::~TableHandle() = default;

void TableHandle::setDirectory(const QString& directory) { directory_ = directory; }

QString TableHandle::tablePath() const {
  if (directory_.isEmpty()) throw platform::Error(missingDataDirectoryText(settingsFile()));
  QString name = def_.fileName;
  // The extension check ignores case: "ITEMS" becomes "ITEMS.DBF", while "items.dbf" is kept as it
  // is.
  if (!name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) name += QStringLiteral(".DBF");
  return platform::localPath(directory_ + u'/' + name);
}

xbase::OpenOptions TableHandle::openOptions() const {
  xbase::OpenOptions options;
  for (const auto& index : def_.indexes) options.index_files.push_back(index.toStdString());
  return options;
}

void TableHandle::open() {
  if (table_) return;
  guarded([&] {
    auto table = xbase::Table::Open(tablePath().toStdString(), openOptions());
    // A filter set while the handle was closed is applied here, but only if filtering is on and
    // the expression is not empty.
    if (filtered_ && !filter_.isEmpty()) table->SetFilter(ansi(filter_));
    table->First();
    // table_ is assigned only after the open and positioning succeed, so a failure leaves the
    // handle closed.
    table_ = std::move(table);
  });
  // This runs outside guarded(); tables without index files never touch the definitions file.
  if (!def_.indexes.isEmpty()) keepIndexDefinitions(*table_);
}

void TableHandle::close() { table_.reset(); }

void TableHandle::checkWritable() const {
  // The table is opened and immediately discarded; this only reports, as a platform::Error,
  // whether an open with the current path and indexes fails.
  guarded([&] { xbase::Table::Open(tablePath().toStdString(), openOptions()); });
}

bool TableHandle::active() const { return table_ != nullptr; }

xbase::Table& TableHandle::table() const {
  if (!table_) throw platform::Error(QStringLiteral("A tabela %1 não está aberta.").arg(def_.fileName));
  return *table_;
}

bool TableHandle::locate(const QString& field, const QString& value) {
  return guarded([&] { return table().Locate(field.toStdString(), ansi(value)); });
}

void TableHandle::setFilter(const QString& expression) {
  // filter_ is updated only after the engine accepts the expression, so a rejected filter keeps
  // the old one. While closed or unfiltered, the expression is only stored for a later open() or
  // setFiltered(true).
  if (table_ && filtered_) guarded([&] { table_->SetFilter(ansi(expression)); });
  filter_ = expression;
}

QString TableHandle::filter() const { return filter_; }

void TableHandle::setFiltered(bool on) {
  // Turning filtering off passes an empty expression to the engine. Nothing is sent when the state
  // does not change.
  if (table_ && on != filtered_) guarded([&] { table_->SetFilter(on ? ansi(filter_) : std::string()); });
  filtered_ = on;
}

bool TableHandle::filtered() const { return filtered_; }

void TableHandle::first() { guarded([&] { table().First(); }); }
void TableHandle::next() { guarded([&] { table().Next(); }); }
bool TableHandle::eof() const { return table().Eof(); }
qint64 TableHandle::recordCount() const { return guarded([&] { return qint64(table().RecordCount()); }); }

QString TableHandle::fieldAsString(const QString& field) const {
  return guarded([&]() -> QString {
    xbase::Table& t = table();
    const std::string name = field.toStdString();
    const int index = t.FieldIndex(name);
    // A name the table does not list is read as character data.
    const char type = index >= 0 ? t.fields()[index].type : 'C';
    switch (type) {
      case 'N':
      case 'F':
      case 'B':
      case 'Y':
      case 'I': {
        const auto n = t.GetNumber(name);
        // A numeric field with no number reads as empty text, not "0".
        return n ? floatToString(*n) : QString();
      }
      case 'D': {
        const QDate date = fieldAsDate(field);
        return date.isValid() ? platform::regional::shortDate(date) : QString();
      }
      case 'L':
        // Logical fields read as the literal text "True" or "False".
        return t.GetLogical(name) ? QStringLiteral("True") : QStringLiteral("False");
      case 'M':
        return platform::fromAnsi(t.GetMemo(name));
      default: {
        const std::string s = t.GetString(name);
        return platform::fromAnsi(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
      }
    }
  });
}

qint64 TableHandle::fieldAsInteger(const QString& field) const {
  return guarded([&]() -> qint64 {
    xbase::Table& t = table();
    const std::string name = field.toStdString();
    const int index = t.FieldIndex(name);
    const char type = index >= 0 ? t.fields()[index].type : 'C';
    // Character and memo fields are parsed from their trimmed text, with blank text giving 0.
    // Other types come from GetNumber, rounded half to even in the default mode, with no number
    // giving 0.
    if (type == 'C' || type == 'M') {
      const QString text = fieldAsString(field).trimmed();
      if (text.isEmpty()) return 0;
      bool ok = false;
      const qint64 n = text.toLongLong(&ok);
      if (!ok) throw platform::ConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(text));
      return n;
    }
    const auto n = t.GetNumber(name);
    return n ? static_cast<qint64>(std::nearbyint(*n)) : 0;
  });
}

double TableHandle::fieldAsFloat(const QString& field) const {
  return guarded([&]() -> double {
    xbase::Table& t = table();
    const std::string name = field.toStdString();
    const int index = t.FieldIndex(name);
    const char type = index >= 0 ? t.fields()[index].type : 'C';
    if (type == 'C' || type == 'M') {
      QString text = fieldAsString(field).trimmed();
      if (text.isEmpty()) return 0.0;
      // The platform's decimal separator is turned into a dot first, so a value written by
      // floatToString parses back. A non-numeric value raises ConvertError.
      text.replace(platform::regional::kDecimalSeparator, u'.');
      bool ok = false;
      const double d = text.toDouble(&ok);
      if (!ok) throw platform::ConvertError(QStringLiteral("'%1' não é um valor numérico válido").arg(fieldAsString(field)));
      return d;
    }
    return t.GetNumber(name).value_or(0.0);
  });
}

QDate TableHandle::fieldAsDate(const QString& field) const {
  return guarded([&]() -> QDate {
    const xbase::JulianDay day = table().GetDate(field.toStdString());
    // Julian day 0 stands for an empty date and maps to an invalid QDate.
    return day == 0 ? QDate() : QDate::fromJulianDay(day);
  });
}

void TableHandle::edit() { guarded([&] { table().Edit(); }); }
void TableHandle::insert() { guarded([&] { table().Append(); }); }

void TableHandle::setFieldFromString(const QString& field, const QString& text) {
  guarded([&] { table().SetFromText(field.toStdString(), ansi(text)); });
}

void TableHandle::setFieldWhole(const QString& field, const QString& text) {
  guarded([&] { table().SetFromTextWhole(field.toStdString(), ansi(text)); });
}

void TableHandle::setFieldFromDate(const QString& field, QDate date) {
  guarded([&] {
    // An invalid QDate is stored as day 0, so it reads back through fieldAsDate as an invalid
    // date.
    table().SetDate(field.toStdString(), date.isValid() ? static_cast<xbase::JulianDay>(date.toJulianDay()) : 0);
  });
}

void TableHandle::post() { guarded([&] { table().Post(); }); }
void TableHandle::cancel() { guarded([&] { table().Cancel(); }); }

}  // namespace shopdb
