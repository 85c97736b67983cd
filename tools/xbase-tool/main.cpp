// xbase-tool COMMAND TABLE.DBF [-i INDEX.CDX]... ARGS
//
// Looks into and repairs a shop's DBF tables and CDX indexes. Text on the
// terminal is UTF-8; the files hold Windows-1252. Exit status: 0 done,
// 1 a fault found (check), nothing found (seek) or a failure (one line names
// the file and the reason), 2 a usage error.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "shopdb/catalogue.h"
#include "platform/codepage.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_format.h"
#include "xbase/index_definitions.h"
#include "xbase/index_files.h"
#include "xbase/tag_check.h"
#include "xbase/table.h"

namespace {

// kTool gives cli::Run and cli::PrintError the tool's name and the usage text.
const cli::Tool kTool{"xbase-tool",
    "uso: xbase-tool COMANDO TABELA.DBF [-i INDICE.CDX]... ARGUMENTOS\n"
    "  info                         cabeçalho, campos e tags\n"
    "  dump [--tag TAG] [--csv]     registros (na ordem da tag)\n"
    "  seek --tag TAG VALOR         registros cuja chave começa com VALOR\n"
    "  check                        confere todas as tags abertas\n"
    "  reindex [--tag TAG]          reconstrói as tags a partir das expressões\n"
    "  set RECNO CAMPO=VALOR...     altera um registro\n"
    "  append CAMPO=VALOR...        inclui um registro\n"
    "  delete RECNO | recall RECNO  marca / desmarca a exclusão\n"
    "    [--sem-indices]            (com estes quatro) grava sem os índices separados\n"
    "  index TABELA.DBF ARQUIVO.CDX --tag NOME --key EXPR [--for EXPR] [--unique] [--descending]\n"
    "                               cria o arquivo de índice ou inclui nele a tag\n"
    "  definicoes DIR > ARQUIVO     grava as definições de todos os índices de DIR\n"
    "  reparar DIR ARQUIVO          recria os índices ausentes ou ilegíveis de DIR a partir\n"
    "                               das definições (guarda uma cópia do danificado)\n"
    "  --help                       mostra este texto\n"
    "Sem -i, set/append/delete/recall abrem sozinhos todos os índices da tabela (o estrutural, os\n"
    "do sistema e os da pasta cujas tags são dela) e não gravam se algum não abrir;\n"
    "--sem-indices grava assim mesmo e diz as tags que ficam a reconstruir.\n"
    "Um texto maior que o campo ou um número que não cabe é recusado.\n"
    "Datas como dd/mm/aaaa, números com ponto ou vírgula.\n"
    "Saída: 0 feito, 1 falha ou nada encontrado, 2 uso incorreto.\n"};

using cli::UsageError;

// Text typed or shown on the terminal is UTF-8, and table bytes are Windows-1252. Utf8 converts
// values read from the files for display, and Ansi converts user input before it reaches a table,
// an expression or a definitions parse.
std::string Utf8(std::string_view ansi) {
  return platform::fromAnsi(QByteArrayView(ansi.data(), static_cast<qsizetype>(ansi.size()))).toStdString();
}
std::string Ansi(const std::string& utf8) { return platform::toAnsi(QString::fromStdString(utf8)).toStdString(); }

// The whole string must be a base-10 number. An empty string, trailing characters, zero (records
// count from 1) or anything above 32 bits is a usage error.
uint32_t ParseRecno(const std::string& s) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v == 0 || v > 0xFFFFFFFFul) throw UsageError("número de registro inválido: " + s);
  return static_cast<uint32_t>(v);
}

// Same RFC 4180 quoting as the field itself needs: quotes only when a comma, quote, CR or LF
// appears, with inner quotes doubled.
std::string Csv(const std::string& v) {
  if (v.find_first_of(",\"\n\r") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Prints the record number, then the deletion mark (* or empty), then every field in table order,
// converted to UTF-8. The CSV and table forms differ only in separators.
void PrintRecord(xbase::Table& t, bool csv) {
  std::string line = std::to_string(t.RecNo());
  line += csv ? "," : " | ";
  line += t.Deleted() ? "*" : "";
  for (const auto& f : t.fields()) {
    const std::string v = Utf8(t.GetString(f.name));
    line += csv ? "," + Csv(v) : " | " + v;
  }
  std::cout << line << '\n';
}

// The RECNO and DEL columns match the first two values written by PrintRecord.
void PrintHeaderLine(const xbase::Table& t, bool csv) {
  std::string line = csv ? "RECNO,DEL" : "RECNO | DEL";
  for (const auto& f : t.fields()) line += (csv ? "," : " | ") + f.name;
  std::cout << line << '\n';
}

// A missing tag is an xbase::Error, not a UsageError, so it exits as a failure.
const xbase::Table::Tag& RequireTag(const xbase::Table& t, const std::string& name) {
  const xbase::Table::Tag* tag = t.FindTag(name);
  if (tag == nullptr) throw xbase::Error("tag " + name + " não encontrada nos índices abertos");
  return *tag;
}

// Each assignment is split at its first =, so a value may itself contain =. An empty field name is
// rejected. The value is converted to Windows-1252 and applied in list order through
// SetFromTextWhole. An empty list throws before any field is touched.
void SetFields(xbase::Table& t, const std::vector<std::string>& assignments) {
  if (assignments.empty()) throw UsageError("informe CAMPO=VALOR");
  for (const std::string& a : assignments) {
    const auto eq = a.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError("esperado CAMPO=VALOR: " + a);
    t.SetFromTextWhole(a.substr(0, eq), Ansi(a.substr(eq + 1)));
  }
}

// The tag's UPPER convention, for tags whose expressions apply UPPER/LOWER.
std::string UpperNote(const xbase::Table& t, const xbase::Table::Tag& tag) {
  // Returns an empty string when the tag's expressions have no UPPER or LOWER. When the convention
  // was not decided from evidence, the note says the default was used.
  const xbase::UpperRule rule = t.UpperRuleOf(tag);
  if (!rule.applies) return {};
  return std::string(" maiúsculas ") + xbase::ConventionName(rule.convention) + (rule.decided ? "" : " (padrão, sem evidência)");
}

// Reads up to the first 64 KiB as header bytes and finds the file size with fseek and ftell, then
// passes both to ParseDbfHeader. The record count shown comes from the open table. Each tag line
// gives its file's base name, its expressions and its flags. Index files in the folder with tags
// of this table are then listed for use with -i.
int Info(xbase::Table& t) {
  std::FILE* f = std::fopen(t.path().c_str(), "rb");
  if (f == nullptr) throw xbase::Error("Tabela " + t.path() + ": não pode ser lida");
  std::string head(65536, '\0');
  const size_t n = std::fread(head.data(), 1, head.size(), f);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  head.resize(n);
  const xbase::DbfHeader h = xbase::ParseDbfHeader(head, static_cast<uint64_t>(size), t.path());
  std::printf("tabela: %s\n", t.path().c_str());
  std::printf("versão: 0x%02X\n", h.version);
  std::printf("última alteração: %02d/%02d/%04d\n", h.update_day, h.update_month, h.update_year);
  std::printf("registros: %u\n", t.RecordCount());
  std::printf("cabeçalho: %u bytes; registro: %u bytes; flags 0x%02X; código de página %u\n", h.header_length,
              h.record_length, h.flags, h.codepage);
  std::printf("campos:\n");
  for (const auto& fi : t.fields())
    std::printf("  %-10s %c %3d %2d\n", fi.name.c_str(), fi.type, fi.length, fi.decimals);
  if (!t.tags().empty()) std::printf("tags:\n");
  for (const auto& tag : t.tags()) {
    const auto& i = tag.info();
    std::string flags;
    if (i.unique) flags += " unique";
    if (i.candidate) flags += " candidate";
    if (i.descending) flags += " descending";
    if (!i.machine_collation) flags += " collation-não-binária";
    flags += UpperNote(t, tag);
    // The base name is the part after the last /, or the whole path when there is no /.
    std::printf("  %-10s %s: %s%s%s (chave %d, tipo %c)%s\n", i.name.c_str(),
                tag.file->path().substr(tag.file->path().find_last_of('/') + 1).c_str(), i.key_expression.c_str(),
                i.for_expression.empty() ? "" : " FOR ", i.for_expression.c_str(), i.key_length, t.KeyType(tag),
                flags.c_str());
  }
  const auto others = xbase::FindIndexFilesOf(t.path());
  if (!others.empty()) {
    std::printf("índices da pasta com tags desta tabela (abra com -i):\n");
    for (const auto& f : others) std::printf("  %s\n", f.substr(f.find_last_of('/') + 1).c_str());
  }
  return 0;
}

// index, definicoes, reparar: what support staff need to recreate a shop's
// index files.
int IndexFiles(const std::string& command, const std::vector<std::string>& given) {
  // The arguments are copied so the helpers can erase what they consume. Whatever is left over is
  // taken as positional arguments.
  std::vector<std::string> args = given;
  // Finds the first occurrence of name at any position, takes the following argument as its value
  // and removes both. So options may come before or after the paths.
  auto take_option = [&](const char* name) -> std::optional<std::string> {
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] != name) continue;
      if (i + 1 >= args.size()) throw UsageError{std::string(name) + " precisa de um valor"};
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
    return std::nullopt;
  };
  auto take_flag = [&](const char* name) {
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return false;
    args.erase(it);
    return true;
  };
  if (command == "index") {
    xbase::TagDefinition tag;
    const auto name = take_option("--tag");
    const auto key = take_option("--key");
    const auto condition = take_option("--for");
    tag.unique = take_flag("--unique");
    tag.descending = take_flag("--descending");
    // After the options are removed, exactly two positionals must remain: the table and the CDX
    // file.
    if (!name || !key || args.size() != 2)
      throw UsageError{"uso: index TABELA.DBF ARQUIVO.CDX --tag NOME --key EXPR [--for EXPR] [--unique] [--descending]"};
    tag.tag = *name;
    // The key and FOR expressions are stored in Windows-1252, like field values.
    tag.key = Ansi(*key);
    tag.condition = condition ? Ansi(*condition) : std::string();
    xbase::CreateTag(args[0], args[1], tag);
    std::cout << "tag " << *name << ": criada em " << args[1] << '\n';
    return 0;
  }
  if (command == "definicoes") {
    if (args.size() != 1) throw UsageError{"uso: definicoes DIR > ARQUIVO"};
    std::vector<std::string> problems;
    const auto definitions = xbase::CollectDefinitions(args[0], &problems);
    // The definitions go to stdout so they can be redirected to a file. Problems are printed as
    // errors, and any problem makes the status a failure.
    std::cout << Utf8(xbase::FormatDefinitions(definitions));
    for (const auto& p : problems) cli::PrintError(kTool, p);
    return problems.empty() ? cli::kOk : cli::kFailure;
  }
  // Only reparar reaches this point, because Run sends IndexFiles just these three commands.
  if (args.size() != 2) throw UsageError{"uso: reparar DIR ARQUIVO"};
  std::ifstream in(args[1], std::ios::binary);
  if (!in) throw xbase::Error("Definições de índices " + args[1] + ": não podem ser lidas");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole file is read in binary and converted to Windows-1252 before parsing. Each result
  // line is printed, and a failure in any of them sets the status.
  const auto result = xbase::RepairIndexFiles(args[0], xbase::ParseDefinitions(Ansi(text)));
  for (const auto& line : result.lines) std::cout << line << '\n';
  return result.failed ? cli::kFailure : cli::kOk;
}

// Upper uses std::toupper on each byte, so its effect beyond ASCII depends on the C locale.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// FileName returns the whole path when it has no /.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The index files a write must keep current when none was named: those the
// shop's system opens with this table (where present) and those of the
// folder whose tags are the table's. Files that could not be read are put
// in `unreadable`: they may be the table's.
std::vector<std::string> IndexFilesToMaintain(const std::string& table_path, std::vector<std::string>* unreadable) {
  namespace fs = std::filesystem;
  // FindIndexFilesOf supplies the folder files whose tags are this table's. The files the shop's
  // system opens with the table are added below.
  std::vector<std::string> files = xbase::FindIndexFilesOf(table_path, unreadable);
  const fs::path table(table_path);
  const fs::path folder = table.has_parent_path() ? table.parent_path() : fs::path(".");
  const std::string name = Upper(table.stem().string());
  // File names are compared without case, so a file found both ways is listed once.
  auto listed = [&](const std::string& path) {
    for (const std::string& f : files)
      if (Upper(FileName(f)) == Upper(FileName(path))) return true;
    return false;
  };
  // For each system entry naming this table, the folder is scanned for INDEX.CDX without regard to
  // case. A directory error sets ec and just skips the scan.
  for (const auto& s : shopdb::sqlIndexFiles()) {
    if (Upper(s.table.toStdString()) != name) continue;
    for (const QString& index : s.indexes) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string p = entry.path().string();
        if (Upper(FileName(p)) == Upper(index.toStdString()) + ".CDX" && !listed(p)) files.push_back(p);
      }
    }
  }
  // Sorting by path gives a stable order for opening and for messages.
  std::sort(files.begin(), files.end());
  return files;
}

// Opens the table for a write with every index file of it, or refuses naming
// the one that does not open; with `without` opens none of the separate
// ones and names the tags left to rebuild.
std::unique_ptr<xbase::Table> OpenForWriting(const std::string& table_path, bool without) {
  // Each unreadable entry is "path: reason". The code below splits at the first ": " to get either
  // part.
  std::vector<std::string> unreadable;
  const std::vector<std::string> files = IndexFilesToMaintain(table_path, &unreadable);
  // With --sem-indices, each file is opened alone and read-only only to list its own tags in the
  // warning. The table is then opened with no separate index files.
  if (without) {
    std::string stale;
    xbase::OpenOptions options;
    options.read_only = true;
    for (const std::string& f : files) {
      try {
        options.index_files = {f};
        auto t = xbase::Table::Open(table_path, options);
        for (const auto& tag : t->tags())
          if (Upper(FileName(tag.file->path())) == Upper(FileName(f)))
            stale += "\n  " + FileName(f) + ": tag " + tag.info().name;
      } catch (const std::exception&) {
        // named below with the other unreadable files
      }
    }
    for (const std::string& u : unreadable)
      stale += "\n  " + FileName(u.substr(0, u.find(": "))) + ": não pôde ser lido (pode ser desta tabela)";
    if (!stale.empty())
      std::cerr << "aviso: gravado sem os índices abaixo; reconstrua-os (xbase-tool reindex " << table_path
                << " -i ÍNDICE):" << stale << '\n';
    return xbase::Table::Open(table_path, {});
  }
  // Without --sem-indices, any unreadable file refuses the write before the table is opened. Only
  // the first file's reason is given.
  if (!unreadable.empty())
    throw xbase::Error(unreadable.front().substr(unreadable.front().find(": ") + 2) +
                       "; esse índice pode ser desta tabela: nada foi gravado (corrija-o, ou use --sem-indices "
                       "e reconstrua depois as tags dele)");
  xbase::OpenOptions options;
  options.index_files = files;
  // All the files are opened together. An open failure is rethrown with a note that nothing was
  // written.
  try {
    return xbase::Table::Open(table_path, options);
  } catch (const xbase::Error& e) {
    throw xbase::Error(std::string(e.what()) +
                       "; nada foi gravado: todos os índices da tabela precisam abrir para gravação "
                       "(ou use --sem-indices e reconstrua depois)");
  }
}

// The three index-file commands take their own paths, so they are sent on before -i is parsed. For
// the other commands argv[2] is the table. Each -i and its file are pulled out wherever they
// appear, and the rest goes to args.
int Run(int argc, char** argv) {
  if (argc < 3) throw UsageError("faltam argumentos");
  const std::string command = argv[1];
  if (command == "index" || command == "definicoes" || command == "reparar")
    return IndexFiles(command, std::vector<std::string>(argv + 2, argv + argc));
  const std::string table_path = argv[2];
  xbase::OpenOptions options;
  std::vector<std::string> args;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "-i") == 0) {
      if (i + 1 >= argc) throw UsageError("-i precisa do nome do índice");
      options.index_files.push_back(argv[++i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  auto take_option = [&](const char* name) -> std::optional<std::string> {
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] != name) continue;
      if (i + 1 >= args.size()) throw UsageError(std::string(name) + " precisa de um valor");
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
    return std::nullopt;
  };
  auto take_flag = [&](const char* name) {
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i] == name) {
        args.erase(args.begin() + static_cast<long>(i));
        return true;
      }
    return false;
  };
  // Inspection commands open the table read-only. reindex and the record writes open it writable.
  const bool reads_only = command == "info" || command == "dump" || command == "seek" || command == "check";
  const bool writes_records = command == "set" || command == "append" || command == "delete" || command == "recall";
  const bool without_indexes = take_flag("--sem-indices");
  // --sem-indices is only accepted with a record write and no -i, because OpenForWriting is used
  // only in that case.
  if (without_indexes && (!writes_records || !options.index_files.empty()))
    throw UsageError("--sem-indices só vale para set, append, delete e recall sem -i");
  options.read_only = reads_only;
  // Writes without -i find their indexes through OpenForWriting. Every other case opens exactly
  // the files named with -i.
  auto t = writes_records && options.index_files.empty() ? OpenForWriting(table_path, without_indexes)
                                                        : xbase::Table::Open(table_path, options);

  if (command == "info") {
    if (!args.empty()) throw UsageError("info não leva argumentos");
    return Info(*t);
  }
  if (command == "dump") {
    const auto tag_name = take_option("--tag");
    const bool csv = take_flag("--csv");
    if (!args.empty()) throw UsageError("argumento inesperado: " + args[0]);
    PrintHeaderLine(*t, csv);
    if (tag_name) {
      const auto& tag = RequireTag(*t, *tag_name);
      std::vector<uint32_t> order;
      // The tag's record order is collected first, then each record is visited. A record number
      // the tag holds beyond the table leaves Eof set and is skipped.
      for (auto c = tag.file->First(tag.index); c->Valid(); c->Next()) order.push_back(c->recno());
      for (uint32_t r : order) {
        t->Go(r);
        if (!t->Eof()) PrintRecord(*t, csv);
      }
    } else {
      // Without a tag, records go in physical order from 1 to RecordCount, deleted ones included
      // and marked *.
      for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
        t->Go(r);
        PrintRecord(*t, csv);
      }
    }
    return 0;
  }
  if (command == "seek") {
    const auto tag_name = take_option("--tag");
    if (!tag_name || args.size() != 1) throw UsageError("uso: seek --tag TAG VALOR");
    const auto& tag = RequireTag(*t, *tag_name);
    std::string key;
    // The search key is built from the tag's key type. N accepts a decimal comma, turned into a
    // point before strtod. D expects dd/mm/aaaa, and a negative day number means invalid. C is
    // converted to Windows-1252. Any other type cannot be encoded.
    switch (t->KeyType(tag)) {
      case 'N': {
        std::string v = args[0];
        for (char& c : v)
          if (c == ',') c = '.';
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != '\0') throw UsageError("número inválido: " + args[0]);
        key = xbase::EncodeNumericKey(d);
        break;
      }
      case 'D': {
        const xbase::JulianDay d = xbase::ParseBritishDate(args[0]);
        if (d < 0) throw UsageError("data inválida: " + args[0]);
        key = xbase::EncodeDateKey(d);
        break;
      }
      case 'C': key = Ansi(args[0]); break;
      default: throw xbase::Error("as chaves da tag " + tag.info().name + " não podem ser calculadas");
    }
    // SeekPrefix returns the records whose key starts with the given key. The header is printed
    // even when none match, and then the exit status is 1.
    const auto found = t->SeekPrefix(tag, key);
    PrintHeaderLine(*t, false);
    for (uint32_t r : found) {
      t->Go(r);
      PrintRecord(*t, false);
    }
    if (found.empty()) {
      std::cerr << "nenhum registro encontrado\n";
      return 1;
    }
    return 0;
  }
  if (command == "check") {
    if (!args.empty()) throw UsageError("check não leva argumentos");
    if (t->tags().empty()) throw UsageError("nenhum índice aberto (use -i INDICE.CDX)");
    int faults = 0;
    // Every open tag is checked and reported. Each tag with at least one fault adds one to faults,
    // whatever the number of lines it prints.
    for (const auto& tag : t->tags()) {
      std::vector<std::string> found;
      try {
        found = xbase::CheckTag(*t, tag);
      } catch (const xbase::Error& e) {
        found.push_back("tag " + tag.info().name + ": " + e.what());  // the next tag is still checked
      }
      const xbase::UpperRule rule = t->UpperRuleOf(tag);
      // A clean tag whose UPPER convention was only defaulted says so, because its keys gave no
      // evidence either way.
      if (found.empty() && rule.applies && !rule.decided) {
        std::cout << "tag " << tag.info().name << ": ok (convenção de maiúsculas não determinada pelas chaves; usada a padrão "
                  << xbase::ConventionName(rule.convention) << ")\n";
      } else if (found.empty()) {
        std::cout << "tag " << tag.info().name << ": ok\n";
      } else {
        ++faults;
        for (const auto& f : found) std::cout << f << '\n';
      }
    }
    return faults == 0 ? 0 : 1;
  }
  if (command == "reindex") {
    const auto tag_name = take_option("--tag");
    if (!args.empty()) throw UsageError("argumento inesperado: " + args[0]);
    if (t->tags().empty()) throw UsageError("nenhum índice aberto (use -i INDICE.CDX)");
    // With --tag, only the tag RequireTag found is rebuilt. It is matched by file and position,
    // not by name, so a tag with the same name in another file is left alone.
    const xbase::Table::Tag* only = tag_name ? &RequireTag(*t, *tag_name) : nullptr;
    for (const auto& tag : t->tags()) {
      if (only != nullptr && (tag.file != only->file || tag.index != only->index)) continue;
      t->Reindex(tag);
      std::cout << "tag " << tag.info().name << ": reconstruída\n";
    }
    return 0;
  }
  if (command == "set") {
    if (args.empty()) throw UsageError("uso: set RECNO CAMPO=VALOR...");
    const uint32_t r = ParseRecno(args[0]);
    // The record must exist before Edit. An invalid assignment throws before Post is reached.
    t->Go(r);
    if (t->Eof()) throw xbase::Error("registro " + args[0] + " não existe");
    t->Edit();
    SetFields(*t, std::vector<std::string>(args.begin() + 1, args.end()));
    t->Post();
    return 0;
  }
  if (command == "append") {
    // Append comes before SetFields, so an empty or invalid assignment throws after Append but
    // before Post. The new record number is printed on success.
    t->Append();
    SetFields(*t, args);
    t->Post();
    std::cout << t->RecNo() << '\n';
    return 0;
  }
  if (command == "delete" || command == "recall") {
    // Exactly one record number is accepted, and that record must exist.
    if (args.size() != 1) throw UsageError("uso: " + command + " RECNO");
    const uint32_t r = ParseRecno(args[0]);
    t->Go(r);
    if (t->Eof()) throw xbase::Error("registro " + args[0] + " não existe");
    if (command == "delete") t->Delete();
    else t->Recall();
    return 0;
  }
  // The table has already been opened by this point, so a bad table path is reported before an
  // unknown command.
  throw UsageError("comando desconhecido: " + command);
}

}  // namespace

int main(int argc, char** argv) { return cli::Run(kTool, argc, argv, [&] { return Run(argc, argv); }); }
