/*
 * Opens a DBF table and gives it a record cursor, typed field reads and writes, and keeps every
 * open CDX tag in step with each write. All state lives in Table::Impl: the file descriptor,
 * parsed header, visible fields, current record, a read-ahead chunk, the edit buffer, and one
 * TagExpressions per tag kept at the same position as `tags`. Open resolves the path
 * case-insensitively, takes a whole-file lock (retried when asked to wait), reads the header and
 * opens the structural and named index files. It then compiles each tag, decides its UPPER()
 * convention from stored keys and repairs tags an interrupted writer left. Edit or Append fill
 * `buffer`, the Set* methods change it, and Post passes it to WriteRecord. WriteRecord locks,
 * stages index changes, writes the record and commits the index files in opening order, undoing
 * what it can when a step fails.
 */
#include "xbase/table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "xbase/dbf_format.h"
#include "xbase/expression.h"
#include "xbase/locks.h"
#include "xbase/tag_check.h"

namespace xbase {
namespace {

// Byte budget of one read-ahead chunk. With 200-byte records it holds 65536 / 200 = 327 records; a
// record longer than 64 KiB is still read one at a time.
constexpr uint32_t kReadAheadBytes = 64 * 1024;

// Byte-wise upper case; the cast through unsigned char keeps bytes above 0x7F from becoming
// negative arguments.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Splits on '/' only: "dir/A.DBF" gives "A.DBF", and a name without a slash is returned whole.
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
// "A.DBF" gives ".", "/A.DBF" gives "/", and "d/A.DBF" gives "d", so the result can always be
// opened as a directory path.
std::string DirName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
// Cuts at the last dot, so "A.B.DBF" gives "A.B"; a name without a dot is returned whole.
std::string Stem(const std::string& name) {
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The file of that name in `dir`, matched without regard to case as on
// Windows; empty when there is none.
std::string FindInsensitive(const std::string& dir, const std::string& name) {
  // The exact name is tried first with stat, which avoids scanning the directory. Only otherwise
  // is the first entry in readdir order whose upper-cased name matches taken.
  const std::string exact = dir + "/" + name;
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(dir.c_str());
  // An unreadable directory is treated like a missing file: an empty result.
  if (d == nullptr) return {};
  std::string found;
  const std::string want = Upper(name);
  while (dirent* e = ::readdir(d)) {
    if (Upper(e->d_name) == want) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Keeps the path when it exists as written; otherwise looks in its directory for the same name in
// another case.
std::string ResolveExisting(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;
  return FindInsensitive(DirName(path), BaseName(path));
}

// Loops over short reads and retries on EINTR. End of file before `len` bytes counts as failure,
// so callers can treat false as a truncated file. pread leaves the file offset untouched.
bool ReadFully(int fd, char* buf, size_t len, uint64_t offset) {
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pread(fd, buf + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Mirror of ReadFully; a write of zero bytes is a failure so the loop cannot spin.
bool WriteFully(int fd, const char* buf, size_t len, uint64_t offset) {
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pwrite(fd, buf + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A one-byte lock of a write; the message is made only when the lock is not
// free at once.
template <typename Message>
void LockByte(ByteRangeLock& lock, int fd, uint64_t offset, const std::string& file, const Message& message) {
  // Takes an exclusive one-byte lock at `offset`, waiting in Acquire with the built message only
  // when the immediate attempt fails.
  if (!lock.TryAcquire(fd, offset, 1, true, file)) lock.Acquire(fd, offset, 1, true, message(), file);
}

// Local calendar date; tm_year counts from 1900 and tm_mon from 0, hence the adjustments.
void Today(int* y, int* m, int* d) {
  const std::time_t now = std::time(nullptr);
  std::tm tm;
  localtime_r(&now, &tm);
  *y = tm.tm_year + 1900;
  *m = tm.tm_mon + 1;
  *d = tm.tm_mday;
}

// Drops trailing spaces and NUL bytes, since binary-blank fields are NUL-filled; "AB \0" gives
// "AB".
std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(0, e));
}

// Builds the 64 bits with p[0] as the lowest byte, so the result does not depend on the host's
// byte order; memcpy then reinterprets them as a double.
double LoadLeDouble(const char* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(p[i]);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
// Same little-endian assembly as LoadLeDouble, returned as a signed integer.
int64_t LoadLe64(const char* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(p[i]);
  return static_cast<int64_t>(bits);
}
// Writes the lowest byte first, the inverse of LoadLe64.
void StoreLe64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Whitespace trim on both ends, used for the ini file's lines, sections and values.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// [Indices] Maiusculas= of the data directory's QxECF.ini; Windows-1252
// without one.
UpperConvention DirectoryConvention(const std::string& dir) {
  // The ini file is found case-insensitively. Without one the convention is Windows-1252.
  const std::string ini = FindInsensitive(dir, "QxECF.ini");
  UpperConvention convention = UpperConvention::kWindows1252;
  if (ini.empty()) return convention;
  std::ifstream in(ini);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    // Section names are trimmed and upper-cased, so "[ indices ]" also selects the section.
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      section = Upper(Trim(std::string_view(line).substr(1, line.size() - 2)));
      continue;
    }
    const auto eq = line.find('=');
    // Only a Maiusculas key inside [Indices] counts. A later such line overrides an earlier one.
    if (section != "INDICES" || eq == std::string::npos || Upper(Trim(line.substr(0, eq))) != "MAIUSCULAS") continue;
    const std::string value = Trim(line.substr(eq + 1));
    // An unknown value makes the whole Table::Open fail, since Open calls this.
    if (!ParseConvention(value, &convention))
      throw Error(ini + ": valor \"" + value + "\" inválido em [Indices] Maiusculas (use a-z ou Windows-1252)");
  }
  return convention;
}

}  // namespace

// Public name for the case-insensitive lookup, used by the index tools.
std::string FindFileInsensitive(const std::string& dir, const std::string& name) {
  return FindInsensitive(dir, name);
}

// Returns exactly the spellings ParseConvention accepts back; any value other than kAscii is named
// Windows-1252.
const char* ConventionName(UpperConvention convention) {
  return convention == UpperConvention::kAscii ? "a-z" : "Windows-1252";
}

// Trimmed and case-insensitive, two spellings for each convention. On false, *convention is left
// as it was.
bool ParseConvention(std::string_view text, UpperConvention* convention) {
  const std::string u = Upper(Trim(text));
  if (u == "A-Z" || u == "ASCII") {
    *convention = UpperConvention::kAscii;
    return true;
  }
  if (u == "WINDOWS-1252" || u == "1252") {
    *convention = UpperConvention::kWindows1252;
    return true;
  }
  return false;
}

// The compiled state of one tag, at the same position in tag_exprs as the tag in `tags`. A
// non-empty `error` means its keys cannot be computed: writes are then refused and KeyFor,
// BelongsTo and Reindex fail for that tag.
struct TagExpressions {
  std::unique_ptr<Expression> key;
  std::unique_ptr<Expression> condition;  // null when the tag has none
  // The key's value kind, which decides whether a key is encoded as 8 bytes (number, date) or as
  // key_length bytes of text.
  Value::Kind kind = Value::Kind::kString;
  std::string error;                      // why keys cannot be computed
  // Whether the tag folds case, whether stored keys decided the convention, and which convention
  // keys are built in.
  UpperRule rule;
  // The key's parts when it is a run of character fields, DTOS(date field)
  // and UPPER(character field): then built from the record's bytes.
  std::vector<Expression::FieldPart> run;

  // Keeps the rule and both compiled expressions in one convention, so evaluated keys and FOR
  // tests fold case the way the tag was built.
  void SetConvention(UpperConvention convention) {
    rule.convention = convention;
    key->set_convention(convention);
    if (condition) condition->set_convention(convention);
  }
};

// Everything a Table holds. Table's public methods are thin wrappers over this struct.
struct Table::Impl {
  std::string path;
  std::string name;   // file name, for messages
  std::string alias;  // upper-case stem, accepted before "->"
  // Table file descriptor; its whole-file lock, taken in Open, lasts as long as the descriptor.
  int fd = -1;
  bool read_only = false;
  DbfHeader header;
  std::vector<FieldInfo> fields;  // visible fields (no system fields)
  // Maps a visible field to its position in header.all_fields, which also lists system fields.
  std::vector<int> all_index;     // visible -> header.all_fields
  // For each visible field, its bit in the _NullFlags field, or -1 when it cannot be null.
  std::vector<int> null_bit;      // visible -> bit in _NullFlags, -1
  LockLayout layout;
  // Record count last read from the header; RefreshCount updates it.
  uint32_t count = 0;

  // Current record number; at end of file it is count + 1.
  uint32_t recno = 0;
  bool eof = true;
  std::string record;  // current record, record_length bytes

  // Holds records chunk_first to chunk_first + chunk_records - 1. Setting chunk_records to 0
  // invalidates it, which every write and count change does.
  std::string chunk;  // read-ahead of consecutive records
  uint32_t chunk_first = 0;
  uint32_t chunk_records = 0;

  std::string filter_text;
  // From the directory's QxECF.ini; every tag starts in this convention until its stored keys show
  // otherwise.
  UpperConvention default_convention = UpperConvention::kWindows1252;
  std::unique_ptr<Expression> filter;

  // In kBrowse getters read `record`; in kEdit and kAppend they read `buffer`, and only Post or
  // Cancel return to kBrowse.
  enum class Mode { kBrowse, kEdit, kAppend } mode = Mode::kBrowse;
  std::string buffer;
  // Fields a Set* call changed. WriteRecord copies only these over a fresh read of the record, so
  // others' changes to other fields survive.
  std::vector<bool> touched;  // per visible field
  // Whether the deletion byte was changed; WriteRecord copies it only then.
  bool touched_flag = false;

  // Owns the open index files. `tags` holds raw pointers into them, so recompiling tags must
  // follow any change to this list.
  std::vector<std::unique_ptr<CdxFile>> indexes;
  std::vector<Tag> tags;
  std::vector<TagExpressions> tag_exprs;

  // Memo file, opened on the first GetMemo and kept open; memo_block is its block size.
  int memo_fd = -1;
  uint32_t memo_block = 0;

  // Lets expressions read a record's fields without copying it. The viewed bytes must outlive the
  // view.
  class RecordView : public RecordContext {
   public:
    RecordView(const Impl& t, std::string_view rec, uint32_t recno) : t_(t), rec_(rec), recno_(recno) {}
    Value Field(int i) const override { return t_.ValueOf(rec_, i, recno_); }
    // Byte 0 of a record is its deletion mark.
    bool Deleted() const override { return !rec_.empty() && rec_[0] == kDbfDeletedMark; }
    uint32_t RecNo() const override { return recno_; }

   private:
    const Impl& t_;
    std::string_view rec_;
    uint32_t recno_;
  };

  // The record getters work on: the edit buffer while a record is being edited or appended.
  const std::string& Current() const { return mode == Mode::kBrowse ? record : buffer; }

  // A tag is identified by its file pointer and index, so a Tag from another Table is refused
  // rather than misread.
  size_t TagSlot(const Tag& tag) const {
    for (size_t i = 0; i < tags.size(); ++i)
      if (tags[i].file == tag.file && tags[i].index == tag.index) return i;
    Fail("tag " + tag.info().name + " não pertence a esta tabela");
  }

  // Closes the memo file, destroys the index files, then closes the table descriptor.
  ~Impl() {
    if (memo_fd >= 0) ::close(memo_fd);
    indexes.clear();
    if (fd >= 0) ::close(fd);
  }

  // Every error names the table file, so messages from deep calls still say which table.
  [[noreturn]] void Fail(const std::string& what) const { throw Error("Tabela " + name + ": " + what); }

  // Field names are stored upper case, so only the asked name is folded: "nome" finds NOME. The
  // search is linear and gives -1 when absent.
  int Field(std::string_view field_name) const {
    auto same = [&](const std::string& name) {  // names are stored upper case
      if (name.size() != field_name.size()) return false;
      for (size_t c = 0; c < name.size(); ++c)
        if (name[c] != static_cast<char>(std::toupper(static_cast<unsigned char>(field_name[c])))) return false;
      return true;
    };
    for (size_t i = 0; i < fields.size(); ++i)
      if (same(fields[i].name)) return static_cast<int>(i);
    return -1;
  }
  // Like Field but fails with the missing name in upper case.
  int RequireField(std::string_view field_name) const {
    const int i = Field(field_name);
    if (i < 0) Fail("campo " + Upper(field_name) + " inexistente");
    return i;
  }

  // Field offsets count from after the deletion byte. A field at offset 0 with length 10 occupies
  // record bytes 1 to 10.
  std::string_view RawOf(std::string_view rec, int i) const {
    const FieldInfo& f = fields[static_cast<size_t>(i)];
    return rec.substr(static_cast<size_t>(1 + f.offset), static_cast<size_t>(f.length));
  }

  // Reads the field's bit from the _NullFlags system field: bit 9 is byte 1, bit 1. A bit past
  // that field's length, or a table without the field, means not null.
  bool IsNull(std::string_view rec, int i) const {
    const int bit = null_bit[static_cast<size_t>(i)];
    if (bit < 0 || header.null_flags_field < 0) return false;
    const FieldInfo& nf = header.all_fields[static_cast<size_t>(header.null_flags_field)];
    if (bit / 8 >= nf.length) return false;
    const auto byte = static_cast<unsigned char>(rec[static_cast<size_t>(1 + nf.offset + bit / 8)]);
    return (byte >> (bit % 8)) & 1;
  }

  std::string Where(uint32_t r) const { return " do registro " + std::to_string(r); }

  // Null fields give nullopt. Text types ('N', 'F', also 'C') are decoded and must be well formed,
  // and binary types need their exact length. 'Y' stores ten-thousandths, so a stored 123450 reads
  // as 12.345.
  std::optional<double> NumberOf(std::string_view rec, int i, uint32_t r) const {
    const FieldInfo& f = fields[static_cast<size_t>(i)];
    if (IsNull(rec, i)) return std::nullopt;
    const std::string_view raw = RawOf(rec, i);
    switch (f.type) {
      case 'N':
      case 'F':
      case 'C': {
        bool malformed = false;
        auto v = DecodeNumericText(raw, &malformed);
        if (malformed) Fail("campo " + f.name + Where(r) + " não contém um número válido");
        return v;
      }
      case 'I':
        // A wrong length breaks out to the size error after the switch.
        if (f.length != 4) break;
        return static_cast<double>(LoadLe32(raw.data()));
      case 'B':
        if (f.length != 8) break;
        return LoadLeDouble(raw.data());
      case 'Y':
        if (f.length != 8) break;
        return static_cast<double>(LoadLe64(raw.data())) / 10000.0;
      default:
        Fail("campo " + f.name + " não é numérico");
    }
    Fail("campo " + f.name + " com tamanho inválido para o tipo");
  }

  // A null field or a negative datetime day gives 0, the blank date. An unreadable 'D' text fails,
  // naming the record.
  JulianDay DateOf(std::string_view rec, int i, uint32_t r) const {
    const FieldInfo& f = fields[static_cast<size_t>(i)];
    if (IsNull(rec, i)) return 0;
    const std::string_view raw = RawOf(rec, i);
    if (f.type == 'D') {
      const JulianDay d = DecodeDateText(raw);
      if (d < 0) Fail("campo " + f.name + Where(r) + " não contém uma data válida");
      return d;
    }
    if (f.type == 'T' && f.length == 8) {
      const int32_t d = LoadLe32(raw.data());
      return d < 0 ? 0 : d;
    }
    Fail("campo " + f.name + " não é uma data");
  }

  // The value expressions see. Null numbers become 0, a logical field is true only for T, t, Y or
  // y, and any other type is its raw bytes as text.
  Value ValueOf(std::string_view rec, int i, uint32_t r) const {
    const FieldInfo& f = fields[static_cast<size_t>(i)];
    switch (f.type) {
      case 'N': case 'F': case 'I': case 'B': case 'Y': {
        auto v = NumberOf(rec, i, r);
        return Value::Number(v ? *v : 0);
      }
      case 'D': case 'T': return Value::Date(DateOf(rec, i, r));
      case 'L': {
        const char c = RawOf(rec, i)[0];
        return Value::Logical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
      }
      default: return Value::String(std::string(RawOf(rec, i)));
    }
  }

  // --- Reading ---------------------------------------------------------------

  // `head`: the header's first 8 bytes when the caller has just read them.
  uint32_t RefreshCount(const char* head = nullptr) {
    // Reads the record count from header bytes 4 to 7, reusing the bytes the caller just read when
    // given. A changed count is accepted only if the file is long enough to hold that many
    // records. For example, with a 296-byte header, 100-byte records and a 1296-byte file, 10
    // records fit and 11 fail as truncated.
    char buf[8];
    if (head == nullptr) {
      if (!ReadFully(fd, buf, sizeof buf, 0)) Fail("falha ao ler o cabeçalho");
      head = buf;
    }
    const uint32_t c = LoadLeU32(head + 4);
    if (c != count) {
      struct stat st;
      if (::fstat(fd, &st) != 0) Fail("falha ao ler o tamanho do arquivo");
      const uint64_t have = static_cast<uint64_t>(st.st_size) - header.header_length;
      if (uint64_t(c) * header.record_length > have) Fail("arquivo truncado: faltam registros");
      count = c;
      // The read-ahead may hold records read under the old count, so it is dropped.
      chunk_records = 0;
    }
    return count;
  }

  // Reads a record through the read-ahead; `fresh` goes to the disk.
  void ReadRecord(uint32_t r, std::string* out, bool fresh) {
    // Three paths: a hit in the read-ahead is copied out, `fresh` reads exactly one record from
    // disk without touching the chunk, and otherwise the chunk is refilled from `r`.
    const uint32_t len = header.record_length;
    if (!fresh && r >= chunk_first && r < chunk_first + chunk_records) {
      out->assign(chunk, size_t(r - chunk_first) * len, len);
      return;
    }
    // Records are numbered from 1 and stored back to back after the header.
    const uint64_t at = header.header_length + uint64_t(r - 1) * len;
    if (fresh) {
      out->resize(len);
      if (!ReadFully(fd, out->data(), len, at)) Fail("registro " + std::to_string(r) + " ilegível (arquivo truncado)");
      return;
    }
    // Never reads past the last counted record. With 100-byte records, 655 fit the budget, but at
    // r = 3800 of 3801 only 2 are read.
    uint32_t n = std::max<uint32_t>(1, kReadAheadBytes / len);
    n = std::min(n, count - r + 1);
    chunk.resize(size_t(n) * len);
    if (!ReadFully(fd, chunk.data(), chunk.size(), at)) {
      chunk_records = 0;
      // A failed read leaves no partial chunk to be served later.
      Fail("registro " + std::to_string(r) + " ilegível (arquivo truncado)");
    }
    chunk_first = r;
    chunk_records = n;
    out->assign(chunk, 0, len);
  }

  void MoveTo(uint32_t r, bool fresh) {
    RequireBrowse("mover");
    // Beyond the cached count the header is re-read, so records others appended since are
    // reachable; record 0 or one past the last gives end of file.
    if (r == 0 || (r > count && RefreshCount() < r)) {
      SetEof();
      return;
    }
    // A forward pass restarting at record 1 rereads from disk instead of trusting an old chunk.
    if (!fresh && r == 1) chunk_records = 0;  // a pass starts from the disk
    ReadRecord(r, &record, fresh);
    recno = r;
    eof = false;
  }

  // At end of file the current record is blank, so getters give blank values rather than the last
  // record's.
  void SetEof() {
    eof = true;
    recno = count + 1;
    record = BlankRecord();
  }

  // Text fields are spaces. Binary ones (I, B, Y, T, the null flags and 4-byte memo pointers) are
  // zero bytes. The deletion byte is a space, meaning a live record.
  std::string BlankRecord() const {
    std::string rec(header.record_length, ' ');
    for (size_t i = 0; i < header.all_fields.size(); ++i) {
      const FieldInfo& f = header.all_fields[i];
      const bool binary = f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T' ||
                          static_cast<int>(i) == header.null_flags_field ||
                          ((f.type == 'M' || f.type == 'G') && f.length == 4);
      if (binary) std::fill_n(rec.begin() + 1 + f.offset, f.length, '\0');
    }
    return rec;
  }

  // Whether the record just read into `record` is shown: not deleted and passing the filter.
  bool Visible(uint32_t r);

  // Scans forward from `from`, skipping hidden records and using the read-ahead. Past the cached
  // count it refreshes, so a pass also sees records appended meanwhile.
  void Seek(uint32_t from) {
    for (uint32_t r = from;; ++r) {
      if (r > count && RefreshCount() < r) {
        SetEof();
        return;
      }
      ReadRecord(r, &record, false);
      if (Visible(r)) {
        recno = r;
        eof = false;
        return;
      }
    }
  }

  void RequireBrowse(const char* what) const {
    if (mode != Mode::kBrowse) Fail(std::string("registro em edição; confirme ou cancele antes de ") + what);
  }
  void RequireEditing() const {
    if (mode == Mode::kBrowse) Fail("registro não está em edição");
  }

  // --- Indexes ---------------------------------------------------------------

  void OpenIndex(const std::string& name, bool writable);
  // Builds tag_exprs for every open tag and decides each one's convention.
  void CompileTags();
  void DecideConvention(size_t slot);
  std::optional<UpperConvention> ConventionShown(const TagExpressions& e, int key_length, std::string_view stored,
                                                 std::string_view rec, uint32_t r) const;
  UpperConvention FilterConvention() const;
  // Encodes in the tag's current convention.
  std::string EncodeKey(const TagExpressions& e, int key_length, std::string_view rec, uint32_t r) const {
    return EncodeKey(e, key_length, rec, r, e.rule.convention);
  }
  std::string EncodeKey(const TagExpressions& e, int key_length, std::string_view rec, uint32_t r,
                        UpperConvention convention) const;
  bool Belongs(const TagExpressions& e, std::string_view rec, uint32_t r) const;
  void StageChanges(const std::string* old_rec, const std::string* new_rec, uint32_t r,
                    std::vector<CdxFile*>* begun, size_t only_first_files = SIZE_MAX);
  void RequireWritableIndexes() const;
  void WriteRecord(bool append);
};


// Deleted records are always hidden, whatever the filter.
bool Table::Impl::Visible(uint32_t r) {
  if (record[0] == kDbfDeletedMark) return false;
  if (!filter) return true;
  return filter->Test(RecordView(*this, record, r));
}

// A base name without a dot gets ".CDX", so "PNOME" opens PNOME.CDX. A bare name is looked up
// beside the table, and a name with a '/' in its own directory. A file already open is skipped,
// even under another spelling, so it is never opened twice.
void Table::Impl::OpenIndex(const std::string& name, bool writable) {
  std::string file = name;
  const std::string base = BaseName(file);
  if (base.find('.') == std::string::npos) file += ".CDX";
  const std::string dir = name.find('/') == std::string::npos ? DirName(path) : DirName(file);
  const std::string found = FindInsensitive(dir, BaseName(file));
  if (found.empty()) Fail("índice " + BaseName(file) + " não encontrado");
  for (const auto& open : indexes) {
    if (std::filesystem::equivalent(open->path(), found)) return;  // named twice
  }
  indexes.push_back(CdxFile::Open(found, writable));
}

// Compiles each tag's key and FOR in the open files' order, structural file first. Failures are
// kept in `error` instead of thrown, so a table whose tags cannot be computed still opens for
// reading.
void Table::Impl::CompileTags() {
  tags.clear();
  tag_exprs.clear();
  for (const auto& file : indexes) {
    for (size_t i = 0; i < file->tags().size(); ++i) {
      tags.push_back(Tag{file.get(), static_cast<int>(i)});
      const TagInfo& info = file->tags()[i];
      TagExpressions e;
      try {
        e.key = Expression::Compile(info.key_expression, fields, alias);
        if (!info.for_expression.empty())
          e.condition = Expression::Compile(info.for_expression, fields, alias);
        // The key's type, from a blank record; an expression that cannot
        // take blanks (a division by a field) is typed by its first record.
        const std::string blank = BlankRecord();
        bool typed = true;
        try {
          // The key's kind comes from evaluating it on a blank record.
          e.kind = e.key->Evaluate(RecordView(*this, blank, 1)).kind;
        } catch (const Error&) {
          // An empty table cannot type such a key: it stays a string and the file is not told a
          // key type.
          typed = count > 0;
          if (typed) {
            std::string rec;
            ReadRecord(1, &rec, true);
            e.kind = e.key->Evaluate(RecordView(*this, rec, 1)).kind;
          }
        }
        // Logical keys are refused, and numeric or date keys must be 8 bytes, the only size
        // EncodeKey produces for them.
        if (e.kind == Value::Kind::kLogical) e.error = "chave lógica não suportada";
        const bool eight_bytes = e.kind == Value::Kind::kNumber || e.kind == Value::Kind::kDate;
        if (eight_bytes && info.key_length != 8)
          e.error = "chave numérica ou data de " + std::to_string(info.key_length) + " bytes";
        // The file does not record the key type and guessing it from stored
        // keys can misread another engine's tag: tell it what we know.
        if (typed && e.error.empty())
          file->SetKeyType(static_cast<int>(i), e.kind == Value::Kind::kString ? 'C'
                                                  : e.kind == Value::Kind::kNumber ? 'N' : 'D');
      } catch (const Error& err) {
        e.error = err.what();
      }
      // The byte-copy fast path is only for string keys of a table without null flags. DTOS parts
      // must name 'D' fields and every other part a 'C' field; any mismatch clears the run so keys
      // are evaluated instead.
      if (e.error.empty() && e.kind == Value::Kind::kString && header.null_flags_field < 0) {
        e.run = e.key->FieldRun();
        for (const Expression::FieldPart& part : e.run) {
          const char type = fields[static_cast<size_t>(part.field)].type;
          if (type != (part.kind == Expression::FieldPart::Kind::kDtos ? 'D' : 'C')) {
            e.run.clear();
            break;
          }
        }
      }
      tag_exprs.push_back(std::move(e));
      // Called right after the push, so tags[slot] and tag_exprs[slot] are this same tag.
      DecideConvention(tag_exprs.size() - 1);
    }
  }
}

// Walks the stored keys until one shows the convention. Only a key holding a
// byte above 0x7F can: without one, UPPER() gave the same in both.
void Table::Impl::DecideConvention(size_t slot) {
  TagExpressions& e = tag_exprs[slot];
  // A tag that cannot compute keys keeps the default rule untouched.
  if (!e.error.empty()) return;
  // The rule applies when the key or the FOR condition folds case.
  e.rule.applies = e.key->FoldsCase() || (e.condition && e.condition->FoldsCase());
  // The directory default is set first, so a tag its keys never decide still has a convention.
  e.SetConvention(default_convention);
  if (!e.rule.applies || e.kind != Value::Kind::kString) return;
  const Tag& tag = tags[slot];
  std::string rec;
  try {
    for (auto c = tag.file->First(tag.index); c->Valid(); c->Next()) {
      const std::string_view key = c->key();
      // All-ASCII keys are skipped without reading their records; a tag with only such keys is
      // walked to its end and stays undecided.
      if (std::all_of(key.begin(), key.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        continue;
      const uint32_t r = c->recno();
      // Entries pointing outside the table are skipped; the check reports them.
      if (r == 0 || r > count) continue;
      ReadRecord(r, &rec, true);
      if (const auto shown = ConventionShown(e, tag.info().key_length, key, rec, r)) {
        e.SetConvention(*shown);
        e.rule.decided = true;
        return;
      }
    }
  } catch (const Error&) {
    // A damaged tag: the default stands, and check says what is wrong.
  }
}

// Rebuilds the record's key both ways. Equal results say nothing. Otherwise the stored key must
// match one of them exactly, and a key matching neither, or one whose evaluation fails, gives
// nullopt.
std::optional<UpperConvention> Table::Impl::ConventionShown(const TagExpressions& e, int key_length,
                                                            std::string_view stored, std::string_view rec,
                                                            uint32_t r) const {
  try {
    const std::string ascii = EncodeKey(e, key_length, rec, r, UpperConvention::kAscii);
    const std::string ansi = EncodeKey(e, key_length, rec, r, UpperConvention::kWindows1252);
    if (ascii == ansi) return std::nullopt;
    if (stored == ascii) return UpperConvention::kAscii;
    if (stored == ansi) return UpperConvention::kWindows1252;
  } catch (const Error&) {
  }
  return std::nullopt;
}

// The tags' convention when those that showed one agree, else the default.
UpperConvention Table::Impl::FilterConvention() const {
  // For example, tags decided as a-z alone give a-z; one a-z and one Windows-1252 give the
  // default; no decided tag gives the default.
  std::optional<UpperConvention> seen;
  for (const TagExpressions& e : tag_exprs) {
    if (!e.rule.applies || !e.rule.decided) continue;
    if (seen && *seen != e.rule.convention) return default_convention;
    seen = e.rule.convention;
  }
  return seen.value_or(default_convention);
}

std::string Table::Impl::EncodeKey(const TagExpressions& e, int key_length, std::string_view rec, uint32_t r,
                                   UpperConvention convention) const {
  // Fast path: copies raw field bytes, upper-cases UPPER parts in the given convention and uses a
  // date field's own 8 bytes for DTOS. A blank date gives 8 spaces, and the result is padded or
  // cut to key_length.
  if (!e.run.empty()) {
    std::string k;
    k.reserve(static_cast<size_t>(key_length) + 16);
    bool plain = true;
    for (const Expression::FieldPart& part : e.run) {
      const std::string_view raw = RawOf(rec, part.field);
      if (part.kind == Expression::FieldPart::Kind::kField) {
        k += raw;
      } else if (part.kind == Expression::FieldPart::Kind::kUpper) {
        k += UpperText(raw, convention);
      } else {
        const JulianDay day = DecodeDateText(raw);
        if (day < 0) {
          // An unreadable date falls through to full evaluation, whose error names the field and
          // record.
          plain = false;  // the evaluation below says what is wrong
          break;
        }
        k.append(day == 0 ? std::string_view("        ") : raw);
      }
    }
    if (plain) {
      k.resize(static_cast<size_t>(key_length), ' ');
      return k;
    }
  }
  // Full evaluation: numbers and dates get their 8-byte encodings, and text is cut or space-padded
  // to key_length.
  const Value v = e.key->Evaluate(RecordView(*this, rec, r), convention);
  switch (v.kind) {
    case Value::Kind::kNumber: return EncodeNumericKey(v.number);
    case Value::Kind::kDate: return EncodeDateKey(v.date);
    case Value::Kind::kString: {
      std::string k = v.text.substr(0, static_cast<size_t>(key_length));
      k.resize(static_cast<size_t>(key_length), ' ');
      return k;
    }
    case Value::Kind::kLogical: break;
  }
  return std::string(v.logical ? "T" : "F");
}

// Without a FOR condition every record belongs, deleted ones included.
bool Table::Impl::Belongs(const TagExpressions& e, std::string_view rec, uint32_t r) const {
  return !e.condition || e.condition->Test(RecordView(*this, rec, r));
}

void Table::Impl::RequireWritableIndexes() const {
  // Runs before any lock is taken, so a table with a tag this code cannot keep refuses every write
  // and changes nothing.
  for (size_t i = 0; i < tags.size(); ++i) {
    const TagInfo& info = tags[i].info();
    if (!tag_exprs[i].error.empty())
      Fail("a tag " + info.name + " do índice " + BaseName(tags[i].file->path()) +
           " não pode ser mantida (" + tag_exprs[i].error + "); nada foi gravado");
    if (!info.machine_collation)
      Fail("a tag " + info.name + " do índice " + BaseName(tags[i].file->path()) +
           " usa uma ordenação que este programa não grava; nada foi gravado");
  }
}

// Computes each tag's old and new key and hands the differences to the index
// files, each inside its Begin (recorded in `begun`, in opening order) but not
// committed. Lookups a unique tag needs are made under that exclusive lock,
// so they see every other program's committed keys and our own staged ones.
void Table::Impl::StageChanges(const std::string* old_rec, const std::string* new_rec, uint32_t r,
                               std::vector<CdxFile*>* begun, size_t only_first_files) {
  // Stages the index changes for one record. A null old_rec means an append and a null new_rec a
  // removal (the undo path). only_first_files limits the work to the first N files in opening
  // order.
  auto allowed = [&](CdxFile* file) {
    for (size_t f = 0; f < indexes.size() && f < only_first_files; ++f)
      if (indexes[f].get() == file) return true;
    return false;
  };
  auto begin = [&](CdxFile* file) {
    if (std::find(begun->begin(), begun->end(), file) != begun->end()) return;
    file->Begin();
    begun->push_back(file);
  };
  for (size_t t = 0; t < tags.size(); ++t) {
    const Tag& tag = tags[t];
    if (!allowed(tag.file)) continue;
    const TagExpressions& e = tag_exprs[t];
    const TagInfo& info = tag.info();
    // A key made of fields none of which changed is the same key.
    if (old_rec != nullptr && new_rec != nullptr && !e.run.empty() && !e.condition &&
        !(e.rule.applies && !e.rule.decided) &&
        std::none_of(e.run.begin(), e.run.end(), [&](const Expression::FieldPart& part) {
          return RawOf(*old_rec, part.field) != RawOf(*new_rec, part.field);
        }))
      continue;
    const bool old_in = old_rec != nullptr && Belongs(e, *old_rec, r);
    const bool new_in = new_rec != nullptr && Belongs(e, *new_rec, r);
    const std::string old_key = old_in ? EncodeKey(e, info.key_length, *old_rec, r) : std::string();
    const std::string new_key = new_in ? EncodeKey(e, info.key_length, *new_rec, r) : std::string();
    // A new key that differs between conventions marks the tag decided in its current convention.
    if (new_in && e.rule.applies && !e.rule.decided && ConventionShown(e, info.key_length, new_key, *new_rec, r))
      tag_exprs[t].rule.decided = true;
    if (old_in && new_in && old_key == new_key) continue;
    if (!old_in && !new_in) continue;
    // Each file is begun once, before its first change, and recorded in `begun`.
    begin(tag.file);
    CdxFile& file = *tag.file;
    // Ordinary tags: the old entry goes and the new one comes in.
    if (!info.unique && !info.candidate) {
      if (old_in) file.Remove(tag.index, old_key, r);
      if (new_in) file.Insert(tag.index, new_key, r);
      continue;
    }
    // Unique: the tag holds, of every key, only its first record.
    auto holder = [&](const std::string& key) -> uint32_t {
      auto c = file.Seek(tag.index, key);
      if (c->Valid() && c->key() == key) return c->recno();
      return 0;
    };
    // Only the holder's entry is removed. The lowest-numbered other record with the same key then
    // takes its place, read fresh from disk. For example, records 4 and 9 share a key and 4 holds
    // it; when 4 changes, 9 is inserted.
    if (old_in && holder(old_key) == r) {
      file.Remove(tag.index, old_key, r);
      // The next record with that key takes its place.
      std::string rec;
      for (uint32_t o = 1; o <= count; ++o) {
        if (o == r) continue;
        ReadRecord(o, &rec, true);
        if (Belongs(e, rec, o) && EncodeKey(e, info.key_length, rec, o) == old_key) {
          file.Insert(tag.index, old_key, o);
          break;
        }
      }
    }
    // A free key is taken. A key held by a later record moves to this lower-numbered one, and one
    // held by an earlier record stays there. A candidate tag instead refuses any other holder.
    if (new_in) {
      const uint32_t h = holder(new_key);
      if (h != 0 && h != r && info.candidate)
        Fail("chave duplicada na tag candidata " + info.name + "; nada foi gravado");
      if (h == 0) {
        file.Insert(tag.index, new_key, r);
      } else if (h > r) {
        file.Remove(tag.index, new_key, h);
        file.Insert(tag.index, new_key, r);
      }
    }
  }
  // Files committed in opening order: keep `begun` in that order.
  std::vector<CdxFile*> ordered;
  // Reorders `begun` to the files' opening order, whatever order the tags began them in.
  for (const auto& f : indexes)
    if (std::find(begun->begin(), begun->end(), f.get()) != begun->end()) ordered.push_back(f.get());
  *begun = std::move(ordered);
}

// Writes the edit or append buffer with every index, as one step: locks,
// staged index changes, the record (and header), then the commits. Anything
// that fails before the commits leaves table and indexes as they were.
void Table::Impl::WriteRecord(bool append) {
  // Writes one record and its index changes.
  if (read_only) Fail("aberta somente para leitura; nada foi gravado");
  RequireWritableIndexes();
  ByteRangeLock header_lock;
  ByteRangeLock record_lock;
  uint32_t r = recno;
  std::string old_rec;
  std::string new_rec;
  char old_header[8];
  const uint32_t len = header.record_length;
  if (append) {
    // Appenders serialise on the header byte. The count is re-read from disk under that lock, so
    // `r` follows any record another program appended.
    LockByte(header_lock, fd, layout.HeaderOffset(), name,
             [&] { return "Tabela " + name + ": inclusão bloqueada por outro usuário; tente novamente"; });
    if (!ReadFully(fd, old_header, sizeof old_header, 0)) Fail("falha ao ler o cabeçalho");
    RefreshCount(old_header);
    r = count + 1;
    // count + 1 wraps to 0 at the largest 32-bit count.
    if (r == 0) Fail("número máximo de registros atingido");
    LockByte(record_lock, fd, layout.RecordOffset(r), name,
             [&] { return "Tabela " + name + ": registro " + std::to_string(r) + " bloqueado por outro usuário"; });
    new_rec = buffer;
  } else {
    LockByte(record_lock, fd, layout.RecordOffset(r), name,
             [&] { return "Tabela " + name + ": registro " + std::to_string(r) + " bloqueado por outro usuário"; });
    // What is on disk now: another program may have changed other fields
    // since Edit(); only the fields set here are replaced.
    ReadRecord(r, &old_rec, true);
    new_rec = old_rec;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!touched[i]) continue;
      const FieldInfo& f = fields[i];
      new_rec.replace(static_cast<size_t>(1 + f.offset), static_cast<size_t>(f.length), buffer,
                      static_cast<size_t>(1 + f.offset), static_cast<size_t>(f.length));
    }
    if (touched_flag) new_rec[0] = buffer[0];
    // Nothing changed: no write and no index work, only the current record refreshed from disk.
    if (new_rec == old_rec) {
      record = new_rec;
      return;
    }
  }

  std::vector<CdxFile*> begun;
  // Rolls back staged files from `from` on, swallowing rollback errors so the original error is
  // what propagates.
  auto rollback_staged = [&](size_t from) {
    for (size_t i = from; i < begun.size(); ++i) {
      try {
        begun[i]->Rollback();
      } catch (...) {
      }
    }
  };
  try {
    StageChanges(append ? nullptr : &old_rec, &new_rec, r, &begun);
  } catch (...) {
    rollback_staged(0);
    throw;
  }

  const uint64_t at = header.header_length + uint64_t(r - 1) * len;
  // An append restores the old header bytes and truncates the file back to where the record began,
  // rewriting the end mark there. An edit rewrites the old record.
  auto undo_table = [&]() {
    if (append) {
      WriteFully(fd, old_header, sizeof old_header, 0);
      if (::ftruncate(fd, static_cast<off_t>(at)) == 0) WriteFully(fd, &kDbfEofMark, 1, at);
    } else {
      WriteFully(fd, old_rec.data(), len, at);
    }
  };
  bool ok;
  if (append) {
    // The record and the end mark are written before the count, so a reader that sees the new
    // count finds the record already present.
    std::string out = new_rec;
    out.push_back(kDbfEofMark);
    ok = WriteFully(fd, out.data(), out.size(), at);
    if (ok) {
      char h[8];
      std::memcpy(h, old_header, sizeof h);
      int y, m, d;
      Today(&y, &m, &d);
      PutCountAndDate(h, r, y, m, d);
      // Header byte 0 is left alone; only bytes 1 to 7 (date and count) are rewritten.
      ok = WriteFully(fd, h + 1, 7, 1);
    }
  } else {
    ok = WriteFully(fd, new_rec.data(), len, at);
  }
  if (!ok) {
    // errno is saved before undo_table can change it.
    const std::string why = std::strerror(errno);
    undo_table();
    rollback_staged(0);
    Fail("falha ao gravar o registro " + std::to_string(r) + " (" + why + "); nada foi gravado");
  }

  size_t committed = 0;
  try {
    // Commits in opening order. If one throws, the files after it are rolled back and the table is
    // restored.
    for (; committed < begun.size(); ++committed) begun[committed]->Commit();
  } catch (const std::exception& e) {
    rollback_staged(committed + 1);
    undo_table();
    // Files already committed get the reverse change.
    if (committed > 0) {
      // `files` counts the index files up to the last committed one. The swapped StageChanges
      // computes the reverse change for just those files and commits it.
      size_t files = 0;
      for (size_t f = 0; f < indexes.size(); ++f)
        if (indexes[f].get() == begun[committed - 1]) files = f + 1;
      std::vector<CdxFile*> undo;
      try {
        StageChanges(&new_rec, append ? nullptr : &old_rec, r, &undo, files);
        for (CdxFile* f : undo) f->Commit();
      } catch (...) {
        for (CdxFile* f : undo) {
          try { f->Rollback(); } catch (...) {}
        }
      }
    }
    Fail(std::string("falha ao gravar os índices: ") + e.what() + "; nada foi gravado");
  }
  // The disk changed, so the read-ahead is dropped; the cursor ends on the written record.
  chunk_records = 0;
  if (append) count = r;
  recno = r;
  eof = false;
  record = new_rec;
}

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Table::~Table() = default;

std::unique_ptr<Table> Table::Open(const std::string& path, const OpenOptions& options) {
  auto t = std::make_unique<Impl>();
  // The path may differ from the file's case; messages use the resolved name.
  const std::string resolved = ResolveExisting(path);
  t->name = BaseName(resolved.empty() ? path : resolved);
  if (resolved.empty()) throw Error("Tabela " + BaseName(path) + " não encontrada (" + path + ")");
  t->path = resolved;
  t->alias = Upper(Stem(t->name));
  t->read_only = options.read_only;
  t->fd = ::open(resolved.c_str(), (options.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (t->fd < 0) t->Fail(std::string("não pode ser aberta (") + std::strerror(errno) + ")");
  // Takes a whole-file lock, exclusive or shared. When it is not free and `wait` is set, it
  // retries policy.attempts times, pause_ms apart, before failing with a message for the mode.
  if (!TryFlock(t->fd, options.exclusive)) {
    const LockRetryPolicy policy = GetLockRetryPolicy();
    bool got = false;
    for (int i = 0; options.wait && !got && i < policy.attempts; ++i) {
      ::usleep(static_cast<useconds_t>(policy.pause_ms) * 1000);
      got = TryFlock(t->fd, options.exclusive);
    }
    if (!got)
      t->Fail(options.exclusive ? "em uso por outro programa; não pode ser aberta em modo exclusivo"
                                : "em uso exclusivo por outro programa");
  }
  struct stat st;
  if (::fstat(t->fd, &st) != 0) t->Fail("falha ao ler o tamanho do arquivo");
  if (!S_ISREG(st.st_mode)) t->Fail("não é um arquivo comum");
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // Reads up to 32 bytes, takes the header length from bytes 8 and 9, then rereads the whole
  // header; with a length of 296, 296 bytes are read. A file under 32 bytes is passed to
  // ParseDbfHeader as it is.
  std::string head(static_cast<size_t>(std::min<uint64_t>(size, 32)), '\0');
  if (!ReadFully(t->fd, head.data(), head.size(), 0)) t->Fail("falha ao ler o cabeçalho");
  if (head.size() >= 32) {
    const uint32_t hl = LoadLeU16(head.data() + 8);
    head.resize(static_cast<size_t>(std::min<uint64_t>(size, hl)));
    if (head.size() > 32 && !ReadFully(t->fd, head.data(), head.size(), 0)) t->Fail("falha ao ler o cabeçalho");
  }
  // The size after the header: another program appends the record before
  // the count, so a count read first is always covered by the size read next.
  if (::fstat(t->fd, &st) != 0) t->Fail("falha ao ler o tamanho do arquivo");
  size = std::max(size, static_cast<uint64_t>(st.st_size));
  t->header = ParseDbfHeader(head, size, t->name);
  // Hides system fields (flag 0x01) and the null flags field. A nullable field (flag 0x02) takes
  // the next null bit, and a 'V' or 'Q' field takes one more. For example, nullable C, plain V,
  // nullable N give bits 0, -1 and 2.
  int bit = 0;
  for (size_t i = 0; i < t->header.all_fields.size(); ++i) {
    const FieldInfo& f = t->header.all_fields[i];
    const uint8_t flags = t->header.field_flags[i];
    if ((flags & 0x01) != 0 || static_cast<int>(i) == t->header.null_flags_field) continue;
    t->fields.push_back(f);
    t->all_index.push_back(static_cast<int>(i));
    const bool uses_bit = (flags & 0x02) != 0;
    t->null_bit.push_back(uses_bit ? bit : -1);
    if (uses_bit) ++bit;
    if (f.type == 'V' || f.type == 'Q') ++bit;
  }
  // Byte offsets for the record, header and whole-file locks are derived from this layout.
  t->layout.structural = t->header.has_structural_index();
  t->layout.header_length = t->header.header_length;
  t->layout.record_length = t->header.record_length;
  t->count = t->header.record_count;
  const bool writable = !options.read_only;
  // Read before the tags are compiled, since DecideConvention starts every tag from it.
  t->default_convention = DirectoryConvention(DirName(resolved));
  // The structural index opens only when the header flags one and the options ask for it; a
  // flagged but missing file fails Open.
  if (t->header.has_structural_index() && options.structural_index) {
    const std::string cdx = FindInsensitive(DirName(resolved), Stem(t->name) + ".cdx");
    if (cdx.empty()) t->Fail("índice estrutural " + Stem(t->name) + ".CDX não encontrado");
    t->indexes.push_back(CdxFile::Open(cdx, writable));
  }
  // Named files come after the structural one, so structural tags lead `tags`.
  for (const std::string& name : options.index_files) t->OpenIndex(name, writable);
  t->CompileTags();
  std::unique_ptr<Table> table(new Table(std::move(t)));
  // Only a writable open repairs tags, since repair rewrites them.
  if (writable) table->RepairLeftByInterruptedWriters();
  // Opens positioned on the first visible record, or at end of file.
  table->First();
  return table;
}

void Table::Create(const std::string& path, const std::vector<FieldInfo>& fields) {
  // Creates a new empty table: a header and the end mark, with today's date.
  const std::string name = BaseName(path);
  DbfHeader h = MakeDbfHeader(fields, name);
  Today(&h.update_year, &h.update_month, &h.update_day);
  std::string bytes = EncodeDbfHeader(h);
  bytes.push_back(kDbfEofMark);
  struct stat st;
  // Refused when a file of that name exists in any case.
  if (::stat(path.c_str(), &st) == 0 || !FindInsensitive(DirName(path), name).empty())
    throw Error("Tabela " + name + " já existe");
  std::string tmp = path + ".XXXXXX";
  // Writes and syncs a unique temporary file first, so the table name never points at a partial
  // file.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw Error("Tabela " + name + ": não pode ser criada (" + std::strerror(errno) + ")");
  const bool ok = WriteFully(fd, bytes.data(), bytes.size(), 0) && ::fsync(fd) == 0;
  ::close(fd);
  // link() refuses to replace a file another program made meanwhile.
  if (!ok || ::link(tmp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    // link fails rather than replace a file another program created meanwhile; the temporary is
    // removed either way.
    throw Error("Tabela " + name + ": não pode ser criada (" + why + ")");
  }
  ::unlink(tmp.c_str());
  ::chmod(path.c_str(), 0644);
}

const std::string& Table::path() const { return impl_->path; }
const std::vector<FieldInfo>& Table::fields() const { return impl_->fields; }
int Table::FieldIndex(std::string_view name) const { return impl_->Field(name); }
// Re-reads the header, so it counts records others appended.
uint32_t Table::RecordCount() { return impl_->RefreshCount(); }

// Starts a pass from disk: refreshed count, no read-ahead.
void Table::First() {
  impl_->RequireBrowse("mover");
  impl_->RefreshCount();
  impl_->chunk_records = 0;
  impl_->Seek(1);
}

// Does nothing at end of file.
void Table::Next() {
  impl_->RequireBrowse("mover");
  if (impl_->eof) return;
  impl_->Seek(impl_->recno + 1);
}

bool Table::Eof() const { return impl_->eof; }

// Go reads exactly one record from disk and GoAhead goes through the read-ahead. Neither applies
// the filter or skips deleted records.
void Table::Go(uint32_t r) { impl_->MoveTo(r, true); }
void Table::GoAhead(uint32_t r) { impl_->MoveTo(r, false); }

uint32_t Table::RecNo() const { return impl_->recno; }

// Reads the edit buffer while editing, so a pending deletion mark shows.
bool Table::Deleted() const {
  const Impl& t = *impl_;
  const std::string& rec = t.mode == Impl::Mode::kBrowse ? t.record : t.buffer;
  return rec[0] == kDbfDeletedMark;
}

// Scans from First, honouring the filter, and compares the right-trimmed raw bytes exactly, case
// included. The cursor is left on the match, or at end of file.
bool Table::Locate(std::string_view field, std::string_view value) {
  Impl& t = *impl_;
  t.RequireBrowse("localizar");
  const int i = t.RequireField(field);
  for (First(); !t.eof; Next()) {
    if (TrimRight(t.RawOf(t.record, i)) == value) return true;
  }
  return false;
}

void Table::SetFilter(std::string_view expression) {
  Impl& t = *impl_;
  size_t b = 0;
  while (b < expression.size() && std::isspace(static_cast<unsigned char>(expression[b]))) ++b;
  // A blank expression removes the filter.
  if (b == expression.size()) {
    t.filter.reset();
    t.filter_text.clear();
    return;
  }
  try {
    // If compilation throws, the previous filter and its text stay in place.
    t.filter = Expression::Compile(expression, t.fields, t.alias);
    // The filter folds case the way the tags do when they agree.
    t.filter->set_convention(t.FilterConvention());
  } catch (const Error& e) {
    t.Fail(std::string("filtro inválido: ") + e.what());
  }
  t.filter_text = std::string(expression);
}

const std::string& Table::filter() const { return impl_->filter_text; }


// Text of a field as shown to a person. Null gives empty. C is right-trimmed, N and F are trimmed
// on both sides, a blank date is empty, and a logical gives "T", "F" or empty.
std::string Table::GetString(std::string_view field) const {
  const Impl& t = *impl_;
  const int i = t.RequireField(field);
  const std::string& rec = t.Current();
  const FieldInfo& f = t.fields[static_cast<size_t>(i)];
  if (t.IsNull(rec, i)) return {};
  const std::string_view raw = t.RawOf(rec, i);
  char buf[64];
  switch (f.type) {
    case 'C': return TrimRight(raw);
    case 'N': case 'F': {
      std::string s = TrimRight(raw);
      s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
      return s;
    }
    case 'D': {
      const JulianDay d = t.DateOf(rec, i, t.recno);
      return d == 0 ? std::string() : FormatBritishDate(d);
    }
    case 'L': {
      const char c = raw[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "T";
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "F";
      return {};
    }
    case 'I': case 'B': case 'Y': {
      const auto v = t.NumberOf(rec, i, t.recno);
      if (!v) return {};
      if (f.type == 'I') std::snprintf(buf, sizeof buf, "%.0f", *v);
      else if (f.type == 'Y') std::snprintf(buf, sizeof buf, "%.4f", *v);
      else std::snprintf(buf, sizeof buf, "%.*f", f.decimals, *v);
      return buf;
    }
    case 'T': {
      if (f.length != 8) return std::string(raw);
      const int32_t day = LoadLe32(raw.data());
      if (day <= 0) return {};
      const int32_t ms = LoadLe32(raw.data() + 4);
      // Milliseconds are rounded to the nearest second: 45296499 ms gives 45296 s, shown as
      // 12:34:56.
      const int secs = ms < 0 ? 0 : (ms + 500) / 1000;
      std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", secs / 3600 % 24, secs / 60 % 60, secs % 60);
      return FormatBritishDate(day) + buf;
    }
    case 'M': return GetMemo(field);
    default: return TrimRight(raw);
  }
}

// Null gives nullopt; a value that is not a number fails.
std::optional<double> Table::GetNumber(std::string_view field) const {
  const Impl& t = *impl_;
  return t.NumberOf(t.Current(), t.RequireField(field), t.recno);
}

JulianDay Table::GetDate(std::string_view field) const {
  const Impl& t = *impl_;
  return t.DateOf(t.Current(), t.RequireField(field), t.recno);
}

bool Table::GetLogical(std::string_view field) const {
  const Impl& t = *impl_;
  const int i = t.RequireField(field);
  if (t.fields[static_cast<size_t>(i)].type != 'L')
    t.Fail("campo " + t.fields[static_cast<size_t>(i)].name + " não é lógico");
  const char c = t.RawOf(t.Current(), i)[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Raw bytes by field position, bounds-checked; they live in the current record or buffer.
std::string_view Table::RawField(int field_index) const {
  const Impl& t = *impl_;
  if (field_index < 0 || static_cast<size_t>(field_index) >= t.fields.size())
    t.Fail("campo número " + std::to_string(field_index) + " inexistente");
  return t.RawOf(t.Current(), field_index);
}

std::string Table::GetMemo(std::string_view field) const {
  Impl& t = *impl_;
  // Reads the text of a memo field from the table's .FPT file.
  const int i = t.RequireField(field);
  const FieldInfo& f = t.fields[static_cast<size_t>(i)];
  if (f.type != 'M' && f.type != 'G') t.Fail("campo " + f.name + " não é memo");
  const std::string_view raw = t.RawOf(t.Current(), i);
  uint32_t block = 0;
  // The block number is either 4 binary bytes or decimal text. The 100000000 guard runs before
  // each multiply, so the number stays under 10^9 + 10 and cannot overflow.
  if (f.length == 4) {
    block = LoadLeU32(raw.data());
  } else {
    for (char c : raw) {
      if (c == ' ' || c == '\0') continue;
      if (!std::isdigit(static_cast<unsigned char>(c)) || block > 100000000u)
        t.Fail("campo " + f.name + t.Where(t.recno) + ": referência de memo inválida");
      block = block * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  // Block 0 means no memo.
  if (block == 0) return {};
  const std::string memo_name = Stem(t.name) + ".FPT";
  if (t.memo_fd < 0) {
    const std::string p = FindInsensitive(DirName(t.path), memo_name);
    if (p.empty()) t.Fail("arquivo de memos " + memo_name + " não encontrado");
    t.memo_fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (t.memo_fd < 0) t.Fail("arquivo de memos " + memo_name + " não pode ser aberto");
    char h[8];
    if (!ReadFully(t.memo_fd, h, sizeof h, 0)) t.Fail("arquivo de memos " + memo_name + " danificado");
    // Block size is the big-endian value in header bytes 6 and 7, and 0 means 64.
    t.memo_block = static_cast<uint32_t>(static_cast<unsigned char>(h[6]) << 8 | static_cast<unsigned char>(h[7]));
    if (t.memo_block == 0) t.memo_block = 64;
  }
  struct stat st;
  if (::fstat(t.memo_fd, &st) != 0) t.Fail("arquivo de memos " + memo_name + " ilegível");
  // With 64-byte blocks, block 5 starts at byte 320. Its 8-byte header holds the big-endian text
  // length at offset 4, and both header and text are checked against the file size.
  const uint64_t at = uint64_t(block) * t.memo_block;
  char h[8];
  if (at + 8 > static_cast<uint64_t>(st.st_size) || !ReadFully(t.memo_fd, h, sizeof h, at))
    t.Fail("arquivo de memos " + memo_name + " danificado (bloco " + std::to_string(block) + ")");
  const uint32_t n = LoadBe32(h + 4);
  if (at + 8 + n > static_cast<uint64_t>(st.st_size))
    t.Fail("arquivo de memos " + memo_name + " danificado (bloco " + std::to_string(block) + ")");
  std::string out(n, '\0');
  if (n > 0 && !ReadFully(t.memo_fd, out.data(), n, at + 8))
    t.Fail("arquivo de memos " + memo_name + " ilegível");
  return out;
}

// --- Writing ---------------------------------------------------------------

void Table::Edit() {
  // Starts an edit of the current record: the buffer is a copy and no field is marked touched yet.
  Impl& t = *impl_;
  t.RequireBrowse("editar");
  if (t.read_only) t.Fail("aberta somente para leitura");
  if (t.eof) t.Fail("nenhum registro corrente para alterar");
  t.mode = Impl::Mode::kEdit;
  t.buffer = t.record;
  t.touched.assign(t.fields.size(), false);
  t.touched_flag = false;
}

// Starts a blank record with every field marked touched, so the whole buffer is written.
void Table::Append() {
  Impl& t = *impl_;
  t.RequireBrowse("incluir");
  if (t.read_only) t.Fail("aberta somente para leitura");
  t.mode = Impl::Mode::kAppend;
  t.buffer = t.BlankRecord();
  t.touched.assign(t.fields.size(), true);
  t.touched_flag = true;
}

void Table::SetString(std::string_view field, std::string_view value) {
  Impl& t = *impl_;
  t.RequireEditing();
  const int i = t.RequireField(field);
  const FieldInfo& f = t.fields[static_cast<size_t>(i)];
  // A non-character field is parsed from text instead.
  if (f.type != 'C') {
    SetFromText(field, value);
    return;
  }
  // Text longer than the field is cut and shorter text is space-padded, without error.
  std::string v(value.substr(0, static_cast<size_t>(f.length)));
  v.resize(static_cast<size_t>(f.length), ' ');
  t.buffer.replace(static_cast<size_t>(1 + f.offset), v.size(), v);
  t.touched[static_cast<size_t>(i)] = true;
}

void Table::SetNumber(std::string_view field, double value) {
  Impl& t = *impl_;
  t.RequireEditing();
  const int i = t.RequireField(field);
  const FieldInfo& f = t.fields[static_cast<size_t>(i)];
  char* p = t.buffer.data() + 1 + f.offset;
  // Fails with the value and the field's type, length and decimals; decimals shown are capped at
  // 18.
  auto refuse = [&]() {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.*f", std::min(f.decimals, 18), value);
    t.Fail(std::string("valor ") + shown + " não cabe no campo " + f.name + " (" + f.type + " " +
           std::to_string(f.length) + "," + std::to_string(f.decimals) + "); nada foi gravado");
  };
  switch (f.type) {
    case 'N':
    case 'F': {
      const auto text = EncodeNumericText(value, f.length, f.decimals);
      if (!text) refuse();
      std::memcpy(p, text->data(), text->size());
      break;
    }
    case 'I':
      if (f.length != 4 || !(value >= -2147483648.0 && value <= 2147483647.0)) refuse();
      StoreLe32(p, static_cast<uint32_t>(static_cast<int32_t>(std::llround(value))));
      break;
    case 'B': {
      if (f.length != 8 || !std::isfinite(value)) refuse();
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      StoreLe64(p, bits);
      break;
    }
    case 'Y':
      // The bound keeps value × 10000 within a signed 64-bit integer: 9.2e14 × 10000 is 9.2e18.
      if (f.length != 8 || !(std::fabs(value) < 9.2e14)) refuse();
      StoreLe64(p, static_cast<uint64_t>(std::llround(value * 10000.0)));
      break;
    default: t.Fail("campo " + f.name + " não é numérico");
  }
  t.touched[static_cast<size_t>(i)] = true;
}

void Table::SetDate(std::string_view field, JulianDay day) {
  Impl& t = *impl_;
  t.RequireEditing();
  const int i = t.RequireField(field);
  const FieldInfo& f = t.fields[static_cast<size_t>(i)];
  char* p = t.buffer.data() + 1 + f.offset;
  // 0 is the blank date and is always accepted; any other day must fall in years 1 to 9999.
  if (day != 0) {
    int y, m, d;
    YmdFromJulian(day, &y, &m, &d);
    if (day < 0 || y < 1 || y > 9999) t.Fail("data inválida para o campo " + f.name);
  }
  if (f.type == 'D') {
    std::memcpy(p, EncodeDateText(day).data(), 8);
  } else if (f.type == 'T' && f.length == 8) {
    // A datetime set from a date gets midnight: zero milliseconds.
    StoreLe32(p, static_cast<uint32_t>(day));
    StoreLe32(p + 4, 0);
  } else {
    t.Fail("campo " + f.name + " não é uma data");
  }
  t.touched[static_cast<size_t>(i)] = true;
}

void Table::SetLogical(std::string_view field, bool value) {
  Impl& t = *impl_;
  t.RequireEditing();
  const int i = t.RequireField(field);
  const FieldInfo& f = t.fields[static_cast<size_t>(i)];
  if (f.type != 'L') t.Fail("campo " + f.name + " não é lógico");
  t.buffer[static_cast<size_t>(1 + f.offset)] = value ? 'T' : 'F';
  t.touched[static_cast<size_t>(i)] = true;
}

void Table::SetFromTextWhole(std::string_view field, std::string_view text) {
  Impl& t = *impl_;
  t.RequireEditing();
  const FieldInfo& f = t.fields[static_cast<size_t>(t.RequireField(field))];
  const size_t used = text.find_last_not_of(' ') + 1;  // npos + 1 == 0
  // Only trailing spaces are allowed past the field's length, so "ABC  " fits C(3) but "ABCD" does
  // not.
  if (f.type == 'C' && used > static_cast<size_t>(f.length))
    t.Fail("texto de " + std::to_string(used) + " caracteres não cabe no campo " + f.name + " (C " +
           std::to_string(f.length) + "); nada foi gravado");
  SetFromText(field, text);
}

void Table::SetFromText(std::string_view field, std::string_view text) {
  Impl& t = *impl_;
  t.RequireEditing();
  const int i = t.RequireField(field);
  const FieldInfo& f = t.fields[static_cast<size_t>(i)];
  // Surrounding spaces are removed before parsing.
  std::string trimmed(text);
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  trimmed.erase(0, std::min(trimmed.size(), trimmed.find_first_not_of(' ')));
  auto invalid = [&]() {
    t.Fail("valor \"" + std::string(text) + "\" inválido para o campo " + f.name + "; nada foi gravado");
  };
  switch (f.type) {
    case 'C': SetString(field, text); return;
    case 'N': case 'F': case 'I': case 'B': case 'Y': {
      // Empty text blanks N and F fields with spaces; binary numeric fields, which have no blank,
      // get 0.
      if (trimmed.empty()) {
        if (f.type == 'N' || f.type == 'F') {
          std::fill_n(t.buffer.begin() + 1 + f.offset, f.length, ' ');
          t.touched[static_cast<size_t>(i)] = true;
          return;
        }
        SetNumber(field, 0);
        return;
      }
      std::string s = trimmed;
      // With a comma present, dots are thousands separators and the comma is the decimal point:
      // "1.234,56" becomes "1234.56". Without a comma, a dot is a decimal point.
      if (s.find(',') != std::string::npos) {
        s.erase(std::remove(s.begin(), s.end(), '.'), s.end());  // 1.234,56
        std::replace(s.begin(), s.end(), ',', '.');
      }
      bool malformed = false;
      const auto v = DecodeNumericText(s, &malformed);
      if (malformed || !v) {
        invalid();
        return;
      }
      SetNumber(field, *v);
      return;
    }
    case 'D': case 'T': {
      const JulianDay d = ParseBritishDate(trimmed);
      // invalid() throws, so an unparsed date never reaches SetDate.
      if (d < 0) invalid();
      SetDate(field, d);
      return;
    }
    case 'L': {
      const std::string u = Upper(trimmed);
      // Empty text leaves the logical field undecided with a space.
      if (u.empty()) {
        t.buffer[static_cast<size_t>(1 + f.offset)] = ' ';
        t.touched[static_cast<size_t>(i)] = true;
        return;
      }
      if (u == "T" || u == "Y" || u == "S" || u == ".T." || u == "SIM") { SetLogical(field, true); return; }
      if (u == "F" || u == "N" || u == ".F." || u == "NAO" || u == "NÃO") { SetLogical(field, false); return; }
      invalid();
      return;
    }
    default: t.Fail("campo " + f.name + " do tipo " + std::string(1, f.type) + " não pode ser gravado");
  }
}

void Table::Post() {
  Impl& t = *impl_;
  // Outside an edit there is nothing to write.
  if (t.mode == Impl::Mode::kBrowse) return;
  const bool append = t.mode == Impl::Mode::kAppend;
  t.WriteRecord(append);  // on failure the buffer stays, to be fixed or cancelled
  // Back to browsing only after a successful write.
  t.mode = Impl::Mode::kBrowse;
}

void Table::Cancel() {
  Impl& t = *impl_;
  // Discards the buffer; the current record is what was last read.
  t.mode = Impl::Mode::kBrowse;
  t.buffer.clear();
}

void Table::Delete() { PostDeletionMark(kDbfDeletedMark); }
void Table::Recall() { PostDeletionMark(kDbfLiveMark); }

// Sets or clears the deletion mark as an edit of the current record. A failed Post is cancelled,
// so the table returns to browsing.
void Table::PostDeletionMark(char mark) {
  Impl& t = *impl_;
  Edit();
  t.buffer[0] = mark;
  t.touched_flag = true;
  try {
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

// --- Indexes ---------------------------------------------------------------

const std::vector<Table::Tag>& Table::tags() const { return impl_->tags; }

// Case-insensitive, and the first match in tag order wins. The pointer points into the table's tag
// list.
const Table::Tag* Table::FindTag(std::string_view name) const {
  const std::string want = Upper(name);
  for (const Tag& t : impl_->tags)
    if (Upper(t.info().name) == want) return &t;
  return nullptr;
}


// Starts at the first key not below `prefix` and collects record numbers while keys begin with it.
// Shorter stored keys are space-padded first, so stored "AB" matches prefix "AB ". Filter and
// deleted marks are not applied.
std::vector<uint32_t> Table::SeekPrefix(const Tag& tag, std::string_view prefix) {
  impl_->TagSlot(tag);
  std::vector<uint32_t> out;
  for (auto c = tag.file->Seek(tag.index, prefix); c->Valid(); c->Next()) {
    const std::string_view k = c->key();
    if (k.substr(0, prefix.size()) != prefix) {
      // A short stored key is blank-padded for character tags.
      std::string padded(k);
      if (padded.size() < prefix.size()) padded.resize(prefix.size(), ' ');
      if (padded.substr(0, prefix.size()) != prefix) break;
    }
    out.push_back(c->recno());
  }
  return out;
}

// The current record's key (the buffer's while editing) in the tag's convention.
std::string Table::KeyFor(const Tag& tag) const {
  const Impl& t = *impl_;
  const size_t slot = t.TagSlot(tag);
  const TagExpressions& e = t.tag_exprs[slot];
  if (!e.error.empty()) t.Fail("tag " + tag.info().name + ": " + e.error);
  return t.EncodeKey(e, tag.info().key_length, t.Current(), t.recno);
}

// Same, but in the convention given.
std::string Table::KeyFor(const Tag& tag, UpperConvention convention) const {
  const Impl& t = *impl_;
  const TagExpressions& e = t.tag_exprs[t.TagSlot(tag)];
  if (!e.error.empty()) t.Fail("tag " + tag.info().name + ": " + e.error);
  return t.EncodeKey(e, tag.info().key_length, t.Current(), t.recno, convention);
}

// Compiles against this table's fields and evaluates on a blank record. The FOR must give a
// logical value. Numbers and dates take 8 bytes, and text its blank length, which must be 1 to
// 240: CODIGO C(6) + NOME C(40) gives 46.
int Table::NewKeyLength(std::string_view key_expression, std::string_view for_expression) const {
  const Impl& t = *impl_;
  const std::string blank = t.BlankRecord();
  const Impl::RecordView view(t, blank, 1);
  const auto key = Expression::Compile(key_expression, t.fields, t.alias);
  if (!for_expression.empty()) {
    const auto condition = Expression::Compile(for_expression, t.fields, t.alias);
    if (condition->Evaluate(view).kind != Value::Kind::kLogical)
      throw Error("Expressão \"" + std::string(for_expression) + "\" não é uma condição lógica");
  }
  const Value v = key->Evaluate(view);
  switch (v.kind) {
    case Value::Kind::kNumber:
    case Value::Kind::kDate: return 8;
    case Value::Kind::kString:
      if (v.text.empty() || v.text.size() > 240)
        throw Error("Expressão \"" + std::string(key_expression) + "\": chave de " + std::to_string(v.text.size()) +
                    " bytes (de 1 a 240)");
      return static_cast<int>(v.text.size());
    case Value::Kind::kLogical: break;
  }
  throw Error("Expressão \"" + std::string(key_expression) + "\": chave lógica não suportada");
}

// Whether the tag folds case, whether keys decided its convention, and which.
UpperRule Table::UpperRuleOf(const Tag& tag) const { return impl_->tag_exprs[impl_->TagSlot(tag)].rule; }

UpperConvention Table::DefaultConvention() const { return impl_->default_convention; }

// Whether the current record passes the tag's FOR; fails for a tag that cannot compute keys.
bool Table::BelongsTo(const Tag& tag) const {
  const Impl& t = *impl_;
  const size_t slot = t.TagSlot(tag);
  const TagExpressions& e = t.tag_exprs[slot];
  if (!e.error.empty()) t.Fail("tag " + tag.info().name + ": " + e.error);
  return t.Belongs(e, t.Current(), t.recno);
}

// Fills `why` with the reason when asked, and with empty when the keys can be computed.
bool Table::CanComputeKeys(const Tag& tag, std::string* why) const {
  const TagExpressions& e = impl_->tag_exprs[impl_->TagSlot(tag)];
  if (why != nullptr) *why = e.error;
  return e.error.empty();
}

// '?' for a tag whose keys cannot be computed; otherwise from the key's kind, with strings as 'C'.
char Table::KeyType(const Tag& tag) const {
  const TagExpressions& e = impl_->tag_exprs[impl_->TagSlot(tag)];
  if (!e.error.empty()) return '?';
  switch (e.kind) {
    case Value::Kind::kNumber: return 'N';
    case Value::Kind::kDate: return 'D';
    default: return 'C';
  }
}

// A writer of ours that was killed part way leaves its mark: the tags it
// may have been changing are checked against the records and rebuilt when
// faulty, before anything trusts them.
void Table::RepairLeftByInterruptedWriters() {
  for (const auto& index : impl_->indexes) {
    std::vector<int> suspect;
    // Only files carrying the mark are looked at, and only the tags it lists.
    if (!index->TakeLeftMark(&suspect)) continue;
    for (const Tag& tag : impl_->tags) {
      if (tag.file != index.get() || std::find(suspect.begin(), suspect.end(), tag.index) == suspect.end()) continue;
      std::string why;
      // Tags that cannot compute keys are left for the check to report.
      if (!CanComputeKeys(tag, &why)) continue;
      const std::vector<std::string> faults = CheckTag(*this, tag, 1);
      if (faults.empty()) continue;
      Reindex(tag);
      std::cerr << "Índice " << BaseName(index->path()) << ": um programa foi interrompido enquanto o alterava; tag "
                << tag.info().name << " reconstruída (" << faults[0] << ")\n";
    }
    // The mark is cleared once every suspect tag of the file has been handled.
    index->LeftMarkRepaired();
  }
}

// Rebuilds a tag from the records. A lock over the whole table file keeps writers out during the
// rebuild. Every record passing the FOR, deleted ones included, goes in in record order, and a
// unique or candidate tag keeps only the first record of each key.
void Table::Reindex(const Tag& tag, std::optional<UpperConvention> convention) {
  Impl& t = *impl_;
  t.RequireBrowse("reindexar");
  if (t.read_only) t.Fail("aberta somente para leitura");
  const size_t slot = t.TagSlot(tag);
  TagExpressions& e = t.tag_exprs[slot];
  const TagInfo& info = tag.info();
  if (!e.error.empty()) t.Fail("tag " + info.name + " não pode ser reconstruída: " + e.error);
  if (!info.machine_collation) t.Fail("tag " + info.name + " usa uma ordenação que este programa não grava");
  ByteRangeLock file_lock;
  file_lock.Acquire(t.fd, t.layout.FileOffset(), t.layout.FileLength(), true,
                    "Tabela " + t.name + ": em uso por outro usuário; não foi possível bloquear para reindexar", t.name);
  t.RefreshCount();
  std::vector<std::pair<std::string, uint32_t>> entries;
  entries.reserve(t.count);
  std::set<std::string> seen;  // unique tags: keys already taken
  std::string rec;
  const UpperConvention before = e.rule.convention;
  // An explicit convention applies before keys are built and is restored if the rebuild fails.
  if (convention) e.SetConvention(*convention);
  bool shown = false;
  try {
    t.chunk_records = 0;
    for (uint32_t r = 1; r <= t.count; ++r) {
      t.ReadRecord(r, &rec, false);
      if (!t.Belongs(e, rec, r)) continue;
      std::string key = t.EncodeKey(e, info.key_length, rec, r);
      // Stops looking once one key has shown the convention.
      if (e.rule.applies && !shown) shown = t.ConventionShown(e, info.key_length, key, rec, r).has_value();
      if (info.unique || info.candidate) {
        // Keys are seen in record order, so records 2 and 5 sharing "AB" keep record 2.
        if (!seen.insert(key).second) continue;
      }
      entries.emplace_back(std::move(key), r);
    }
    t.chunk_records = 0;
    tag.file->Rebuild(tag.index, std::move(entries));
  } catch (...) {
    t.chunk_records = 0;
    e.SetConvention(before);
    throw;
  }
  // Decided only if the data showed the convention, so all-ASCII keys leave the tag undecided even
  // after an explicit convention.
  e.rule.decided = shown;
}

}  // namespace xbase
