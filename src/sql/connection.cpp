/*
 * Runs the read-only SQL connection. Prepare rewrites the shop dialect, drops any attached table
 * whose files were replaced, then prepares in a loop. Each "no such table" error makes Attach find
 * the DBF file, create a temp virtual table over it with the xbase module and try again. Attach
 * and DetachReplaced set internal_ around their own CREATE and DROP, the only window in which
 * Authorize lets SQLite do more than read. attached_ keeps the device and inode of every file a
 * table was attached with, and DetachReplaced compares them before each statement.
 */
#include "sql/connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

#include "sql/dialect.h"
#include "sql/xbase_module.h"
#include "xbase/index_files.h"

namespace sql {
namespace {

// Upper-cases byte by byte; the unsigned char cast keeps bytes of 0x80 and above from reaching
// std::toupper as negative values. Table names, file names and map keys all pass through it, so
// "sigrupo" and "SIGRUPO" compare equal.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Builds every error the same way: lead "Erro no comando SQL" with engine "no such column: X"
// gives "Erro no comando SQL: no such column: X\nComando: SELECT X FROM ITEM". The engine text and
// the statement also stay apart in Error, for callers that test them.
[[noreturn]] void Fail(const std::string& lead, const std::string& engine, const std::string& statement) {
  throw Error(lead + ": " + engine + "\nComando: " + statement, engine, statement);
}

// A prefix longer than s is compared against all of s and so never matches.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Doubles each single quote, so a path O'BRIEN.DBF becomes 'O''BRIEN.DBF' as a module argument.
std::string QuoteLiteral(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out + "'";
}

std::string QuoteIdentifier(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

}  // namespace

// --- Statement --------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_), text_(std::move(other.text_)) {
  // The moved-from statement is left null, so its destructor finalizes nothing.
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // Finalizes the statement held before taking the other's; the self-check keeps a self-move
    // from finalizing the statement it keeps.
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    text_ = std::move(other.text_);
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Any code but SQLITE_ROW or SQLITE_DONE throws, with the message of the statement's own
// connection and the caller's text.
bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail("Erro ao executar o comando SQL", sqlite3_errmsg(sqlite3_db_handle(stmt_)), text_);
}

void Statement::Reset() { sqlite3_reset(stmt_); }

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int i) const {
  const char* name = sqlite3_column_name(stmt_, i);
  return name == nullptr ? std::string() : std::string(name);
}

ValueType Statement::ColumnType(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
      return ValueType::kInteger;
    case SQLITE_FLOAT:
      return ValueType::kReal;
    case SQLITE_TEXT:
      return ValueType::kText;
    case SQLITE_BLOB:
      return ValueType::kBlob;
    default:
      return ValueType::kNull;
  }
}

int64_t Statement::ColumnInt64(int i) const { return sqlite3_column_int64(stmt_, i); }
double Statement::ColumnDouble(int i) const { return sqlite3_column_double(stmt_, i); }

std::string Statement::ColumnText(int i) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  if (text == nullptr) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
}

// Reads decimals from a declared type of the form REAL(width,decimals): "REAL(12,2)" gives 2, as
// atoi stops at the closing parenthesis. An expression column with no declared type, or any other
// type, gives -1.
int Statement::ColumnDecimals(int i) const {
  const char* declared = sqlite3_column_decltype(stmt_, i);
  if (declared == nullptr) return -1;
  const std::string_view d(declared);
  const size_t comma = d.find(',');
  if (!d.starts_with("REAL(") || comma == std::string_view::npos) return -1;
  return std::atoi(d.data() + comma + 1);
}

std::string_view Statement::ColumnTextView(int i) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  if (text == nullptr) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))};
}

// --- Connection -------------------------------------------------------------

Connection::Connection(std::string directory) : directory_(std::move(directory)) {
  // One connection, one thread: SQLite's per-call connection mutex would only
  // cost time on every column read.
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // sqlite3_open_v2 can fail and still return a handle whose message says why; a null handle
    // means none could be allocated. The handle is closed before the throw, since no destructor
    // runs for a constructor that throws.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "sem memória";
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error("Não foi possível abrir a conexão SQL: " + message, message, "");
  }
  // The module must be registered before any Attach names it. The authorizer keeps this pointer,
  // so the Connection must stay where it was built; its deleted copy operations leave it with no
  // move either.
  RegisterXbaseModule(db_);
  sqlite3_set_authorizer(db_, &Connection::Authorize, this);
}

Connection::~Connection() { sqlite3_close_v2(db_); }

// Keyed in upper case because Attach looks the list up by the upper-case stem of the table name; a
// second call for the same table replaces the first list.
void Connection::SetIndexFiles(std::string_view table, std::vector<std::string> index_files) {
  index_files_[UpperAscii(table)] = std::move(index_files);
}

// SQLite calls this while a statement is prepared. While internal_ is set every action passes, for
// Attach's CREATE VIRTUAL TABLE and DetachReplaced's DROP. Otherwise only reading actions pass,
// and a denial makes sqlite3_prepare_v2 fail with SQLITE_AUTH, which Prepare reports as a refusal.
int Connection::Authorize(void* self, int action, const char*, const char*, const char*, const char*) {
  if (static_cast<Connection*>(self)->internal_) return SQLITE_OK;
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

// Scans the directory comparing upper-cased names, so stem "sidescit" with ".CDX" finds
// sidescit.cdx. A missing or unreadable directory sets ec and yields no entries, so the result is
// empty; when names differ only by case, the first in iteration order wins.
std::string Connection::FindFile(std::string_view stem, std::string_view extension) const {
  const std::string wanted = UpperAscii(stem) + UpperAscii(extension);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
    if (UpperAscii(entry.path().filename().string()) == wanted && entry.is_regular_file(ec))
      return entry.path().string();
  }
  return {};
}

std::string Connection::FindTableFile(std::string_view table) const {
  const std::string upper = UpperAscii(table);
  // A name that already ends in .DBF is searched as given; the length test keeps a bare ".DBF"
  // from counting as one.
  if (upper.size() > 4 && upper.ends_with(".DBF")) return FindFile(table, "");
  return FindFile(table, ".DBF");
}

// A path stat cannot read keeps device and inode at 0, which DetachReplaced counts as a changed
// file.
Connection::FileId Connection::Identify(const std::string& path) {
  FileId id;
  id.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
  }
  return id;
}

// A table stays attached only while each of its files keeps the device and inode it had when
// attached. A file renamed over it (new inode) or removed (inode 0) detaches it, and the next
// Prepare attaches the current files.
void Connection::DetachReplaced() {
  for (auto it = attached_.begin(); it != attached_.end();) {
    bool same = true;
    for (const FileId& file : it->second) {
      const FileId now = Identify(file.path);
      same = same && now.inode != 0 && now.inode == file.inode && now.device == file.device;
    }
    if (same) {
      ++it;
      continue;
    }
    internal_ = true;
    const int rc = sqlite3_exec(db_, ("DROP TABLE temp." + QuoteIdentifier(it->first)).c_str(), nullptr, nullptr, nullptr);
    internal_ = false;
    if (rc == SQLITE_OK)
      it = attached_.erase(it);
    else
      ++it;  // still in use by an open statement: tried again with the next one
  }
}

// Builds CREATE VIRTUAL TABLE temp."NAME" USING xbase('table path', 'index path', ...). files
// records the table, a structural .CDX of the same stem when present, and each index file passed,
// all for DetachReplaced; the structural .CDX is watched but not passed as an argument.
void Connection::Attach(const std::string& table, const std::string& text) {
  const std::string path = FindTableFile(table);
  // With no file, a missing directory is told apart from a missing table; both keep "no such
  // table: NAME" as the engine message, the text SQLite gives for an unknown table.
  if (path.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(directory_, ec))
      Fail("Diretório de dados \"" + directory_ + "\" não encontrado; a tabela " + table + " não pode ser aberta",
           "no such table: " + table, text);
    Fail("Tabela " + table + " não encontrada no diretório " + directory_, "no such table: " + table, text);
  }
  std::string sql = "CREATE VIRTUAL TABLE temp." + QuoteIdentifier(table) + " USING xbase(" + QuoteLiteral(path);
  std::vector<FileId> files{Identify(path)};
  std::string stem = UpperAscii(table);
  // "ECFMOVIM.dbf" becomes ECFMOVIM, the key SetIndexFiles stored and the stem of its .CDX.
  if (stem.ends_with(".DBF")) stem.resize(stem.size() - 4);
  if (std::string structural = FindFile(stem, ".CDX"); !structural.empty()) files.push_back(Identify(structural));
  std::vector<std::string> index_paths;
  // Listed index files are searched as given, then with .CDX, and one not found is skipped. The
  // directory's own index files are looked for only when no list was set and the search is
  // switched on.
  if (auto it = index_files_.find(stem); it != index_files_.end()) {
    for (const auto& index : it->second) {
      std::string file = FindFile(index, "");
      if (file.empty()) file = FindFile(index, ".CDX");
      if (!file.empty()) index_paths.push_back(file);
    }
  } else if (find_index_files_) {
    try {
      index_paths = xbase::FindIndexFilesOf(path);
    } catch (const std::exception&) {
      // the table's own fault is reported when it is attached below
    }
  }
  for (const auto& file : index_paths) {
    sql += ", " + QuoteLiteral(file);
    files.push_back(Identify(file));
  }
  sql += ")";
  internal_ = true;
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  internal_ = false;
  if (rc != SQLITE_OK) {
    const std::string message = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    Fail("Não foi possível abrir a tabela " + table, message, text);
  }
  // Keyed by the name as SQLite reported it, which DetachReplaced's DROP uses again.
  attached_[table] = std::move(files);
}

// Each pass returns a checked statement, throws, or attaches one table SQLite reported missing and
// prepares again, so a join of three unattached tables takes four passes.
Statement Connection::Prepare(std::string_view text_view) {
  const std::string text(text_view);
  const std::string sql = RewriteDialect(text);
  DetachReplaced();
  std::set<std::string> attached;
  while (true) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc == SQLITE_OK) {
      // Wrapped before the checks, so a Fail below finalizes it in the destructor; stmt is null
      // when the text held only blanks or comments.
      Statement statement(stmt, text);
      if (stmt == nullptr) Fail("Comando SQL vazio", "empty statement", text);
      sqlite3_stmt* next = nullptr;
      // Prepares the rest of the text to see whether another statement follows. For "SELECT 1;
      // SELECT 2" next is not null; for a trailing comment it is null and rc_tail is SQLITE_OK.
      const int rc_tail = sqlite3_prepare_v2(db_, tail, -1, &next, nullptr);
      sqlite3_finalize(next);
      if (rc_tail != SQLITE_OK || next != nullptr)
        Fail("Só um comando SQL pode ser executado por vez", "multiple statements", text);
      // A second guard after the authorizer: a statement SQLite does not call read-only is refused
      // even when every action it reported passed.
      if (!sqlite3_stmt_readonly(stmt))
        Fail("Comando SQL recusado: a conexão só lê as tabelas", "not a read-only statement", text);
      return statement;
    }
    const std::string message = sqlite3_errmsg(db_);
    constexpr std::string_view kNoSuchTable = "no such table: ";
    if (rc == SQLITE_AUTH || message == "not authorized" || message.ends_with("may not be modified"))
      Fail("Comando SQL recusado: a conexão só lê as tabelas", message, text);
    if (!StartsWith(message, kNoSuchTable)) Fail("Erro no comando SQL", message, text);
    std::string table = message.substr(kNoSuchTable.size());
    // A schema prefix is dropped, so "no such table: main.ITEM" attaches ITEM.
    if (StartsWith(table, "temp.")) table = table.substr(5);
    if (StartsWith(table, "main.")) table = table.substr(5);
    // A table reported missing a second time in one call ends the loop with the error instead of
    // attaching it again forever.
    if (!attached.insert(UpperAscii(table)).second) Fail("Erro no comando SQL", message, text);
    Attach(table, text);
  }
}

}  // namespace sql
