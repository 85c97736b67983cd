/*
 * Runs one read-only SQL statement through a lazily built connection over the data directory and
 * buffers its result as rows of QVariant for row-by-row reading. openPartial() prepares the
 * statement, keeps the column names and reads an initial batch. fetch() reads further batches, and
 * the cursor and field accessors read the remainder on demand. The statement object lives only
 * while rows remain, so its absence means the result is complete. Any engine failure while reading
 * clears the buffered rows and leaves the handle closed. setText(), addLine() and setDirectory()
 * all close first, so buffered rows always belong to the current statement.
 */
#include "shopdb/sql_handle.h"

#include <algorithm>
#include <cmath>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/regional.h"
#include "shopdb/catalogue.h"
#include "shopdb/data_directory.h"
#include "sql/connection.h"

namespace shopdb {

QString floatToString(double value) {
  // The 'g' format with 15 significant digits hides binary noise, so 0.1+0.2 gives "0.3" rather
  // than 0.30000000000000004. Exponents of 15 or more switch to exponent form, so 1e15 gives
  // "1e+15".
  QString text = QString::number(value, 'g', 15);
  text.replace(u'.', platform::regional::kDecimalSeparator);
  return text;
}

SqlHandle::SqlHandle() = default;
SqlHandle::~SqlHandle() = default;

void SqlHandle::setDirectory(const QString& directory) {
  close();
  // Dropping the connection makes the next open build a new one for the new directory, with its
  // index files attached again.
  connection_.reset();
  directory_ = directory;
}

QString SqlHandle::directory() const { return directory_; }

void SqlHandle::close() {
  active_ = false;
  statement_.reset();
  names_.clear();
  rows_.clear();
  row_ = 0;
  eof_ = true;
}

bool SqlHandle::active() const { return active_; }

void SqlHandle::setText(const QString& text) {
  close();
  text_ = text;
}

void SqlHandle::addLine(const QString& line) {
  close();
  // A CRLF is inserted only between lines that lack a break, so "SELECT *" then "FROM T" gives
  // "SELECT *\r\nFROM T". A line that already ends in a break gets none.
  if (!text_.isEmpty() && !text_.endsWith(u'\n') && !text_.endsWith(u'\r')) text_ += QStringLiteral("\r\n");
  text_ += line;
}

QString SqlHandle::text() const { return text_; }

namespace {

// Runs `f`, turning the SQL engine's errors into the platform's.
template <typename F>
void engineGuarded(F&& f) {
  try {
    f();
  } catch (const sql::Error& e) {
    // The cashier reads what failed; SQLite's words and the statement are
    // details for support.
    const QString texto = QString::fromUtf8(e.what());
    const QString engine = QString::fromStdString(e.engine_message());
    // The summary is the first line of what(), with a trailing ": <engine message>" cut off. For
    // example, "prepare failed: no such table: T" with engine text "no such table: T" becomes
    // "prepare failed." once the period is added.
    QString resumo = texto.section(u'\n', 0, 0);
    if (resumo.endsWith(QStringLiteral(": ") + engine)) resumo.chop(engine.size() + 2);
    throw platform::Error(resumo + u'.', engine + QStringLiteral("\nComando: ") +
                                             QString::fromStdString(e.statement()));
  } catch (const platform::Error&) {
    // A platform::Error thrown inside `f` passes through unchanged rather than being wrapped
    // again.
    throw;
  } catch (const std::exception& e) {
    throw platform::Error(QString::fromUtf8(e.what()));
  }
}

}  // namespace

void SqlHandle::open() { openPartial(-1); }

void SqlHandle::openPartial(int rows) {
  // While the handle is closed, rows_ is empty: active_ only becomes false through close() or a
  // failed read(), and both clear it.
  if (active_) return;
  if (directory_.isEmpty()) throw platform::Error(missingDataDirectoryText(settingsFile()));
  // The prepared statement and its column names are stored only after both succeed, so a rejected
  // statement leaves the handle closed with no names from an earlier statement mixed in.
  engineGuarded([&] {
    if (!connection_) {
      auto connection = std::make_unique<sql::Connection>(platform::localPath(directory_).toStdString());
      for (const auto& entry : sqlIndexFiles()) {
        std::vector<std::string> files;
        for (const auto& index : entry.indexes) files.push_back(index.toStdString());
        connection->SetIndexFiles(entry.table.toStdString(), files);
      }
      connection_ = std::move(connection);
    }
    auto statement = std::make_unique<sql::Statement>(connection_->Prepare(text_.toStdString()));
    QStringList names;
    for (int i = 0; i < statement->ColumnCount(); ++i) names << QString::fromStdString(statement->ColumnName(i));
    names_ = std::move(names);
    statement_ = std::move(statement);
  });
  active_ = true;
  // A negative count reads everything, and 0 is raised to 1, so an open handle has at least one
  // row read whenever the result has any.
  read(rows < 0 ? -1 : std::max(rows, 1));
  row_ = 0;
  eof_ = rows_.isEmpty();
}

int SqlHandle::fetch(int rows) {
  requireActive();
  // Once the result is complete there is no statement left, so this returns 0.
  return read(rows);
}

// A statement that fails part way leaves the handle closed: no half result
// passes for a whole one.
int SqlHandle::read(int rows) const {
  int lidas = 0;
  if (!statement_) return lidas;
  try {
    engineGuarded([&] {
      sql::Statement& statement = *statement_;
      const int columns = static_cast<int>(names_.size());
      // A negative `rows` loops until Step() reports no more rows. Resetting statement_ there is
      // what complete() reports, and the return only leaves the lambda.
      while (rows < 0 || lidas < rows) {
        if (!statement.Step()) {
          statement_.reset();
          return;
        }
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i) {
          switch (statement.ColumnType(i)) {
            case sql::ValueType::kInteger:
              row[i] = QVariant::fromValue<qint64>(statement.ColumnInt64(i));
              break;
            case sql::ValueType::kReal:
              row[i] = statement.ColumnDouble(i);
              break;
            case sql::ValueType::kText:
            // Blobs are read as UTF-8 text like text columns, and a NULL column keeps the default
            // null QVariant.
            case sql::ValueType::kBlob: {
              const std::string_view text = statement.ColumnTextView(i);
              row[i] = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
              break;
            }
            case sql::ValueType::kNull:
              break;
          }
        }
        rows_.push_back(std::move(row));
        ++lidas;
      }
    });
  } catch (const platform::Error&) {
    statement_.reset();
    rows_.clear();
    active_ = false;
    eof_ = true;
    throw;
  }
  return lidas;
}

// This reads any rows still pending first, so a partial open yields the whole result here.
const QVector<QVector<QVariant>>& SqlHandle::rows() const {
  read(-1);
  return rows_;
}

void SqlHandle::first() {
  requireResult();
  row_ = 0;
  eof_ = rows_.isEmpty();
}

void SqlHandle::next() {
  requireResult();
  // With 3 rows and row_ at 2, row_ stays at 2 and eof becomes true. With no rows, eof is set at
  // once and row_ stays 0.
  if (row_ + 1 < rows_.size())
    ++row_;
  else
    eof_ = true;
}

bool SqlHandle::eof() const {
  requireResult();
  return eof_;
}

int SqlHandle::recordCount() const {
  // A closed handle counts 0 rows instead of raising an error.
  if (!active_) return 0;
  read(-1);
  return static_cast<int>(rows_.size());
}

QStringList SqlHandle::fieldNames() const { return names_; }

void SqlHandle::requireActive() const {
  if (!active_) throw platform::Error(QStringLiteral("A consulta SQL não está aberta."));
}

void SqlHandle::requireResult() const {
  requireActive();
  read(-1);
}

int SqlHandle::column(const QString& field) const {
  requireActive();
  for (int i = 0; i < names_.size(); ++i)
    if (names_[i].compare(field, Qt::CaseInsensitive) == 0) return i;
  throw platform::Error(QStringLiteral("Campo %1 não encontrado no resultado da consulta SQL.").arg(field));
}

QVariant SqlHandle::value(int column) const {
  requireResult();
  // row_ stays in range because rows only grow while the handle is open, and an empty result gives
  // a null value instead of indexing.
  if (rows_.isEmpty() || column < 0 || column >= names_.size()) return {};
  return rows_[row_][column];
}

bool SqlHandle::fieldIsNull(const QString& field) const { return value(column(field)).isNull(); }

QString SqlHandle::fieldAsString(const QString& field) const {
  const QVariant v = value(column(field));
  if (v.isNull()) return {};
  // Doubles go through floatToString, so text uses the platform's decimal separator, while
  // integers and text use QVariant's own conversion.
  if (v.typeId() == QMetaType::Double) return floatToString(v.toDouble());
  return v.toString();
}

qint64 SqlHandle::fieldAsInteger(const QString& field) const {
  const QVariant v = value(column(field));
  if (v.isNull()) return 0;
  // std::nearbyint in the default rounding mode rounds halves to even: 2.5 gives 2 and 3.5 gives
  // 4.
  if (v.typeId() == QMetaType::Double) return static_cast<qint64>(std::nearbyint(v.toDouble()));
  if (v.typeId() == QMetaType::LongLong) return v.toLongLong();
  bool ok = false;
  // Surrounding spaces are ignored, so " 42 " gives 42. Text that is not a whole number, such as
  // "4.2", raises ConvertError.
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  if (!ok) throw platform::ConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(v.toString()));
  return n;
}

double SqlHandle::fieldAsFloat(const QString& field) const {
  const QVariant v = value(column(field));
  if (v.isNull()) return 0;
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong) return v.toDouble();
  QString text = v.toString().trimmed();
  // Text written with the platform's separator is turned back to a dot before parsing, the reverse
  // of floatToString. The error message shows the text as it was stored.
  text.replace(platform::regional::kDecimalSeparator, u'.');
  bool ok = false;
  const double d = text.toDouble(&ok);
  if (!ok) throw platform::ConvertError(QStringLiteral("'%1' não é um valor numérico válido").arg(v.toString()));
  return d;
}

}  // namespace shopdb
