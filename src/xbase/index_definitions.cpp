#include "xbase/index_definitions.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>

#include "xbase/cdx_index.h"
#include "xbase/error.h"
#include "xbase/index_files.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

// Windows-1252, as all the text of the file.
constexpr char kHeader[] = "# tabela | arquivo | tag | chave | FOR | op\xE7\xF5" "es | mai\xFAsculas";

// Folds each byte with std::toupper; the cast through unsigned char keeps bytes above 0x7F from
// reaching toupper as negative values.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Strips whitespace from both ends; a string of only spaces gives an empty result.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Always yields at least one field, because the first pass appends before it looks for the end.
// For example, "a|b|" gives "a", "b" and "", and an empty text gives one empty field. Callers
// index [0] on this guarantee.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Final path component through std::filesystem, so "dir/MOVIM.DBF" gives "MOVIM.DBF".
std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// Blank lines, lines of only whitespace and lines whose first non-space character is '#' are all
// skipped by the parser and the merger.
bool IsComment(const std::string& line) {
  const std::string t = Trim(line);
  return t.empty() || t[0] == '#';
}

// Emits the seven fields in the header's order, with "unique descending" when both options are
// set. The final Trim drops the trailing space left after the last '|' when there is no
// convention, and ParseDefinitions still splits that line into seven fields with an empty last
// one.
std::string FormatLine(const TagDefinition& d) {
  std::string options;
  if (d.unique) options = "unique";
  if (d.descending) options += options.empty() ? "descending" : " descending";
  std::string line = d.table + " | " + d.index_file + " | " + d.tag + " | " + d.key + " | " + d.condition + " | " +
                     options + " | " + (d.convention ? ConventionName(*d.convention) : "");
  return Trim(line);
}

// Shared, read only, without the structural index: enough to compile and
// evaluate expressions against the table's fields.
std::unique_ptr<Table> OpenForReading(const std::string& path, std::vector<std::string> index_files = {}) {
  // Only the files passed in are opened, since the structural index is turned off. With wait set,
  // a table another program holds exclusively is retried under the lock retry policy before Open
  // gives up.
  OpenOptions options;
  options.read_only = true;
  options.wait = true;
  options.structural_index = false;
  options.index_files = std::move(index_files);
  return Table::Open(path, options);
}

// Whether the index file opens and every tag passes the structural check.
bool Sound(const std::string& path) {
  // A file with no tags counts as unsound, and so does one that fails to open with xbase::Error.
  // Exceptions of other types are not caught here.
  try {
    auto file = CdxFile::Open(path, false);
    for (size_t i = 0; i < file->tags().size(); ++i)
      if (!file->CheckTag(static_cast<int>(i)).empty()) return false;
    return !file->tags().empty();
  } catch (const Error&) {
    return false;
  }
}

// A name beside `path` that no file has yet, for the copy of a damaged file.
std::string CopyName(const std::string& path) {
  // Tries "NAME.danificado", then "NAME.danificado2", "NAME.danificado3" and so on, until a name
  // is found that nothing uses.
  std::string name = path + ".danificado";
  for (int n = 2; fs::exists(name); ++n) name = path + ".danificado" + std::to_string(n);
  return name;
}

}  // namespace

// Gives one definition per tag, in the table's tag order, with table and index file reduced to
// base names so the text stays portable across directories.
std::vector<TagDefinition> DefinitionsOf(const Table& table) {
  std::vector<TagDefinition> out;
  for (const Table::Tag& tag : table.tags()) {
    const TagInfo& info = tag.info();
    TagDefinition d;
    d.table = BaseName(table.path());
    d.index_file = BaseName(tag.file->path());
    d.tag = info.name;
    d.key = info.key_expression;
    d.condition = info.for_expression;
    d.unique = info.unique;
    d.descending = info.descending;
    const UpperRule rule = table.UpperRuleOf(tag);
    // A convention is written only when the tag folds case and its stored keys showed which way.
    // Otherwise it stays empty, and a rebuild then uses the data directory's default.
    if (rule.applies && rule.decided) d.convention = rule.convention;
    out.push_back(std::move(d));
  }
  return out;
}

// Works in two passes: first it learns which tables claim each index file, then it reads each file
// through the one table that claims it. A failure in either pass goes to `problems` and does not
// stop the other files.
std::vector<TagDefinition> CollectDefinitions(const std::string& dir, std::vector<std::string>* problems) {
  std::vector<std::string> tables, indexes;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    // Extensions are compared in upper case, so ".dbf" and ".Cdx" count as well.
    const std::string ext = Upper(e.path().extension().string());
    if (ext == ".DBF") tables.push_back(e.path().string());
    if (ext == ".CDX") indexes.push_back(e.path().string());
  }
  // Sorting fixes the order of the output and of the problem lines, whatever order the directory
  // listing had.
  std::sort(tables.begin(), tables.end());
  std::sort(indexes.begin(), indexes.end());
  std::map<std::string, std::vector<std::string>> owners;  // index file -> tables it belongs to
  for (const std::string& table : tables) {
    try {
      // FindIndexFilesOf throws when the table itself cannot be opened. That table then claims
      // nothing, so its index files later show up as having no candidate.
      for (const std::string& index : FindIndexFilesOf(table)) owners[index].push_back(table);
      // The structural index is claimed by name: the table's stem plus ".cdx", matched without
      // regard to case.
      const std::string structural = FindFileInsensitive(dir, fs::path(table).stem().string() + ".cdx");
      if (!structural.empty()) owners[structural].push_back(table);
    } catch (const Error& e) {
      problems->push_back(BaseName(table) + ": " + e.what());
    }
  }

  std::vector<TagDefinition> out;
  for (const std::string& index : indexes) {
    const std::string name = BaseName(index);
    // operator[] creates an empty list for a file no table claimed. That file is then reported
    // with "0 candidatas", and a file two tables claim is reported with 2.
    const std::vector<std::string>& candidates = owners[index];
    if (candidates.size() != 1) {
      problems->push_back(name + ": não foi possível identificar a tabela (" + std::to_string(candidates.size()) +
                          " candidatas)");
      continue;
    }
    try {
      // Only this file is opened, and the structural index is switched off, so DefinitionsOf
      // returns exactly this file's tags.
      auto table = OpenForReading(candidates[0], {index});
      auto defs = DefinitionsOf(*table);
      out.insert(out.end(), defs.begin(), defs.end());
      // A damaged tag still contributes its definition, because it was added just above. The
      // structural fault is only reported.
      for (const Table::Tag& tag : table->tags()) {
        const std::string fault = tag.file->CheckTag(tag.index);
        if (!fault.empty()) problems->push_back(name + ": danificado (" + fault + ")");
      }
    } catch (const Error& e) {
      problems->push_back(name + ": " + e.what());
    }
  }
  return out;
}

std::string FormatDefinitions(const std::vector<TagDefinition>& definitions) {
  std::string out = std::string(kHeader) + "\n";
  for (const TagDefinition& d : definitions) out += FormatLine(d) + "\n";
  return out;
}

// Parses the definition text line by line. `number` counts every physical line, including comments
// and blank lines, so error messages and TagDefinition::line match what an editor shows.
std::vector<TagDefinition> ParseDefinitions(std::string_view text) {
  std::vector<TagDefinition> out;
  int number = 0;
  for (std::string line : Split(text, '\n')) {
    ++number;
    // Strips the '\r' of CRLF line endings from files saved on Windows.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsComment(line)) continue;
    auto fail = [&](const std::string& why) {
      throw Error("Definições de índices, linha " + std::to_string(number) + ": " + why);
    };
    // Exactly seven fields are required, which means exactly six '|' separators.
    const std::vector<std::string> f = Split(line, '|');
    if (f.size() != 7) fail("esperados 7 campos separados por | (tabela | arquivo | tag | chave | FOR | opções | maiúsculas)");
    TagDefinition d;
    d.line = number;
    d.table = Trim(f[0]);
    d.index_file = Trim(f[1]);
    // Only the tag name is upper-cased; table, file and expressions keep the case they were
    // written in.
    d.tag = Upper(Trim(f[2]));
    d.key = Trim(f[3]);
    d.condition = Trim(f[4]);
    if (d.table.empty() || d.index_file.empty() || d.tag.empty() || d.key.empty())
      fail("tabela, arquivo, tag e chave são obrigatórios");
    // Splitting on single spaces gives empty words for runs of spaces, and those are skipped. For
    // example, " DESCENDING  unique " gives "DESCENDING", "" and "unique", which sets both
    // options.
    for (const std::string& word : Split(Trim(f[5]), ' ')) {
      const std::string w = Upper(Trim(word));
      if (w == "UNIQUE") d.unique = true;
      else if (w == "DESCENDING") d.descending = true;
      else if (!w.empty()) fail("opção desconhecida \"" + Trim(word) + "\" (use unique, descending)");
    }
    // ParseConvention accepts "a-z", "ascii", "Windows-1252" or "1252" in any case. An empty field
    // leaves `convention` unset.
    const std::string convention = Trim(f[6]);
    if (!convention.empty()) {
      UpperConvention c;
      if (!ParseConvention(convention, &c)) fail("maiúsculas \"" + convention + "\" inválido (use a-z ou Windows-1252)");
      d.convention = c;
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Every line whose first field names `table`, compared case-insensitively, is removed. The new
// definitions go where the first such line stood, or at the end when there was none. The output
// always starts with exactly one header, since any existing header line is dropped.
std::string MergeDefinitions(std::string_view text, const std::string& table,
                             const std::vector<TagDefinition>& definitions) {
  std::vector<std::string> lines;
  bool placed = false;
  auto place = [&]() {
    for (const TagDefinition& d : definitions) lines.push_back(FormatLine(d));
    placed = true;
  };
  for (std::string line : Split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line) == kHeader) continue;
    // Split always yields at least one field, so [0] exists even on a line with no '|'.
    if (!IsComment(line) && Upper(Trim(Split(line, '|')[0])) == Upper(table)) {
      if (!placed) place();
      continue;
    }
    // Only completely empty lines are dropped; comment lines and lines of other tables are kept as
    // written.
    if (!line.empty()) lines.push_back(line);
  }
  if (!placed) place();
  std::string out = std::string(kHeader) + "\n";
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

void BuildIndexFile(const std::string& table_path, const std::string& index_path,
                    const std::vector<TagDefinition>& tags) {
  // Key lengths come from a shared read-only open, which this block closes before the exclusive
  // open below.
  std::vector<TagInfo> infos;
  {
    auto table = OpenForReading(table_path);
    for (const TagDefinition& d : tags) {
      TagInfo info;
      info.name = d.tag;
      info.key_expression = d.key;
      info.for_expression = d.condition;
      // NewKeyLength throws for an expression that does not compile against the table, before any
      // file has been created.
      info.key_length = table->NewKeyLength(d.key, d.condition);
      info.unique = d.unique;
      info.descending = d.descending;
      infos.push_back(std::move(info));
    }
  }
  // The new file is built under a temporary name so the existing index stays whole until the
  // rename.
  const std::string temp = index_path + ".novo";
  // The tags are created empty here and filled by Reindex below.
  CdxFile::Create(temp, infos);
  try {
    OpenOptions options;
    options.exclusive = true;
    options.wait = true;
    options.structural_index = false;
    // Only the temporary file is opened, so each Reindex below writes into the new file and
    // nowhere else.
    options.index_files = {temp};
    auto table = Table::Open(table_path, options);
    // A definition without a convention reindexes in the convention Open decided for the empty
    // tag, which is the directory default.
    for (const TagDefinition& d : tags) table->Reindex(*table->FindTag(d.tag), d.convention);
    // Renamed while the table is still ours alone.
    std::error_code ec;
    // The rename happens while the exclusive open still holds the table.
    fs::rename(temp, index_path, ec);
    if (ec) throw Error("Não foi possível gravar o índice " + index_path + ": " + ec.message());
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

// Adds one tag to an index file. The existing file is found case-insensitively in its directory,
// or in "." when the path has none. Its tags are read back as definitions so the rebuild recreates
// them unchanged. A name that clashes with an existing tag, ignoring case, is refused before
// anything is written.
void CreateTag(const std::string& table_path, const std::string& index_path, const TagDefinition& tag) {
  std::vector<TagDefinition> tags;
  const std::string existing = FindFileInsensitive(fs::path(index_path).parent_path().string().empty()
                                                       ? "."
                                                       : fs::path(index_path).parent_path().string(),
                                                   BaseName(index_path));
  if (!existing.empty()) {
    // The table opened here is destroyed at the end of this statement, so it no longer holds the
    // table when BuildIndexFile opens it exclusively.
    tags = DefinitionsOf(*OpenForReading(table_path, {existing}));
    for (const TagDefinition& d : tags)
      if (Upper(d.tag) == Upper(tag.tag)) throw Error("Índice " + existing + ": a tag " + d.tag + " já existe");
  }
  tags.push_back(tag);
  BuildIndexFile(table_path, existing.empty() ? index_path : existing, tags);
}

// Repairs in two phases. The first checks every definition against its table and throws on the
// first problem, so nothing has been written yet. The second handles one index file at a time, and
// a failure there is recorded in `result` while the other files go on.
RepairResult RepairIndexFiles(const std::string& dir, const std::vector<TagDefinition>& definitions) {
  // Every line is checked against its table before anything is written.
  std::map<std::string, std::string> table_of;  // upper-case index file name -> table path
  for (const TagDefinition& d : definitions) {
    const std::string where = "Definições de índices, linha " + std::to_string(d.line) + ": ";
    // Tables are looked up case-insensitively in `dir`.
    const std::string path = FindFileInsensitive(dir, d.table);
    if (path.empty()) throw Error(where + "tabela " + d.table + " não encontrada em " + dir);
    try {
      // Compiles key and FOR against the table and sizes the key, purely as a check; the result is
      // discarded.
      OpenForReading(path)->NewKeyLength(d.key, d.condition);
    } catch (const Error& e) {
      throw Error(where + d.table + ", tag " + d.tag + ": " + e.what());
    }
    // Keyed by the upper-cased file name, so "pnome.cdx" and "PNOME.CDX" are one file. Repeated
    // lines for the same file and the same table are accepted.
    auto [it, inserted] = table_of.emplace(Upper(d.index_file), path);
    if (!inserted && it->second != path)
      throw Error(where + "o índice " + d.index_file + " aparece com mais de uma tabela");
  }

  RepairResult result;
  // The map is ordered by upper-cased file name, which sets the order of the result lines.
  for (const auto& [index_upper, table_path] : table_of) {
    std::vector<TagDefinition> tags;
    for (const TagDefinition& d : definitions)
      if (Upper(d.index_file) == index_upper) tags.push_back(d);
    // The file is named as its first definition spells it, both in messages and when it has to be
    // created.
    const std::string name = tags.front().index_file;
    std::string path = FindFileInsensitive(dir, name);
    std::string copy;
    if (!path.empty()) {
      // A sound file is left alone even if its tags differ from the definitions.
      if (Sound(path)) {
        result.lines.push_back(name + ": íntegro, não alterado");
        continue;
      }
      copy = CopyName(path);
      std::error_code ec;
      // The damaged file is copied before the rebuild replaces it. If the copy fails, the file is
      // left unchanged and the run is marked failed.
      fs::copy_file(path, copy, ec);
      if (ec) {
        result.lines.push_back(name + ": danificado, mas não foi possível guardar uma cópia (" + ec.message() +
                               "); não alterado");
        result.failed = true;
        continue;
      }
    } else {
      // A missing file is created in `dir` under the name as written in the definitions.
      path = (fs::path(dir) / name).string();
    }
    try {
      // Only xbase::Error is caught here, so each such failure marks this file failed and moves on
      // to the next.
      BuildIndexFile(table_path, path, tags);
      std::string names;
      for (const TagDefinition& d : tags) names += (names.empty() ? "" : ", ") + d.tag;
      result.lines.push_back(name + ": recriado (" + names + ")" +
                             (copy.empty() ? "" : "; o danificado foi guardado em " + BaseName(copy)));
    } catch (const Error& e) {
      result.lines.push_back(name + ": não foi possível recriar: " + e.what());
      result.failed = true;
    }
  }
  return result;
}

}  // namespace xbase
