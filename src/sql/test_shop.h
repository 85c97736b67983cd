// Test and benchmark helper: writes small DBF tables with their CDX index
// files through the xbase engine, so the SQL layer is exercised on files our
// own writer made, and copies tables into native SQLite for the benchmarks.
// Header only; not part of the library's interface.
#ifndef QX_SQL_TEST_SHOP_H_
#define QX_SQL_TEST_SHOP_H_

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sql/connection.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_format.h"
#include "xbase/table.h"

#include <sqlite3.h>

namespace sqltest {

using sql::Connection;
using sql::Statement;
using sql::ValueType;

struct Field {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

struct Index {
  std::string file;  // also the tag's name
  std::string key;   // xBase key expression over the fields
};

struct Row {
  std::vector<std::string> values;  // as typed: C as is, N "1.5", D "dd/mm/yyyy", L "T"/"F"
  bool deleted = false;
};

// Width of a key expression made of fields joined by "+" and DTOS(field).
inline int KeyLength(const std::vector<Field>& fields, const std::string& key) {
  int total = 0;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('+', start);
    if (end == std::string::npos) end = key.size();
    std::string part = key.substr(start, end - start);
    std::string upper;
    for (char c : part)
      if (c != ' ') upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (upper.rfind("DTOS(", 0) == 0) {
      total += 8;
    } else {
      for (const auto& f : fields) {
        std::string name;
        for (char c : f.name) name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (name == upper) total += (f.type == 'N' || f.type == 'F' || f.type == 'D') && end == key.size() && start == 0 ? 8 : f.length;
      }
    }
    start = end + 1;
  }
  return total;
}

inline std::vector<xbase::FieldInfo> FieldInfos(const std::vector<Field>& fields) {
  std::vector<xbase::FieldInfo> infos;
  for (const auto& f : fields) {
    xbase::FieldInfo info;
    info.name = f.name;
    info.type = f.type;
    info.length = f.length;
    info.decimals = f.decimals;
    infos.push_back(info);
  }
  return infos;
}

// Creates dir/name.DBF with the index files, then appends the rows (the open
// indexes are maintained by every append) and marks the deleted ones.
inline void MakeTable(const std::filesystem::path& dir, const std::string& name, const std::vector<Field>& fields,
                      const std::vector<Row>& rows, const std::vector<Index>& indexes = {}) {
  const std::string path = (dir / (name + ".DBF")).string();
  xbase::Table::Create(path, FieldInfos(fields));
  xbase::OpenOptions options;
  for (const auto& index : indexes) {
    xbase::TagInfo tag;
    tag.name = index.file;
    tag.key_expression = index.key;
    tag.key_length = KeyLength(fields, index.key);
    const std::string file = (dir / (index.file + ".CDX")).string();
    xbase::CdxFile::Create(file, {tag});
    options.index_files.push_back(file);
  }
  auto table = xbase::Table::Open(path, options);
  for (const auto& row : rows) {
    table->Append();
    for (size_t i = 0; i < row.values.size() && i < fields.size(); ++i)
      if (!row.values[i].empty()) table->SetFromText(fields[i].name, row.values[i]);
    table->Post();
    if (row.deleted) table->Delete();
  }
}

// Writes dir/name.DBF whole, the file as the engine lays it out, for the
// benchmarks' large tables: appending through the engine takes its locks and
// rewrites the header once per record. No index files, no deleted rows; C
// values are taken as they are (Windows-1252 bytes), N as "1.5", D as
// "dd/mm/yyyy".
inline void WriteTable(const std::filesystem::path& dir, const std::string& name, const std::vector<Field>& fields,
                       const std::vector<Row>& rows) {
  const std::string file = name + ".DBF";
  xbase::DbfHeader h = xbase::MakeDbfHeader(FieldInfos(fields), file);
  h.record_count = static_cast<uint32_t>(rows.size());
  h.update_year = 2026;
  std::string bytes = xbase::EncodeDbfHeader(h);
  bytes.reserve(bytes.size() + rows.size() * h.record_length + 1);
  for (const auto& row : rows) {
    std::string r(h.record_length, ' ');
    for (size_t i = 0; i < row.values.size() && i < fields.size(); ++i) {
      const xbase::FieldInfo& f = h.all_fields[i];
      const std::string& v = row.values[i];
      if (v.empty()) continue;
      std::string raw;
      switch (f.type) {
        case 'N': raw = xbase::EncodeNumericText(std::stod(v), f.length, f.decimals).value_or(""); break;
        case 'D':
          if (const xbase::JulianDay d = xbase::ParseBritishDate(v); d > 0) raw = xbase::EncodeDateText(d);
          break;
        default: raw = v;
      }
      if (raw.empty() || raw.size() > static_cast<size_t>(f.length))
        throw std::runtime_error(file + ": " + f.name + " \"" + v + "\" não cabe no campo");
      r.replace(static_cast<size_t>(1 + f.offset), raw.size(), raw);
    }
    bytes += r;
  }
  bytes += static_cast<char>(xbase::kDbfEofMark);
  std::FILE* out = std::fopen((dir / file).string().c_str(), "wb");
  const bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out == nullptr || std::fclose(out) != 0 || !written) throw std::runtime_error(file + " não pôde ser gravado");
}

// Copies every row of `table` as `source` reads it into a new native table
// of the same name in `db` (benchmarks compare against it).
inline void CopyToNative(Connection& source, sqlite3* db, const std::string& table) {
  Statement st = source.Prepare("SELECT * FROM " + table);
  std::string create = "CREATE TABLE " + table + "(";
  std::string insert = "INSERT INTO " + table + " VALUES(";
  for (int i = 0; i < st.ColumnCount(); ++i) {
    create += (i ? ", " : "") + st.ColumnName(i);
    insert += i ? ", ?" : "?";
  }
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins, nullptr);
  while (st.Step()) {
    for (int i = 0; i < st.ColumnCount(); ++i) {
      switch (st.ColumnType(i)) {
        case ValueType::kNull:
          sqlite3_bind_null(ins, i + 1);
          break;
        case ValueType::kInteger:
          sqlite3_bind_int64(ins, i + 1, st.ColumnInt64(i));
          break;
        case ValueType::kReal:
          sqlite3_bind_double(ins, i + 1, st.ColumnDouble(i));
          break;
        default:
          sqlite3_bind_text(ins, i + 1, st.ColumnText(i).c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace sqltest

#endif  // QX_SQL_TEST_SHOP_H_
