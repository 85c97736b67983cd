// What it takes to recreate a shop's index files: each tag's table, file,
// key and FOR expressions, options and UPPER convention, in a plain text a
// person can read and edit, one tag a line:
//
//   # tabela | arquivo | tag | chave | FOR | opções | maiúsculas
//   MOVIM.DBF | CODMOV.CDX | CODMOV | CODIGO_MOV |  |  |
//   PESSOAS.DBF | PNOME.CDX | PNOME | Upper( NOME ) |  | unique descending | a-z
//
// Options are "unique" and "descending"; the convention is "a-z",
// "Windows-1252", or empty (the tag applies no UPPER()/LOWER(), or its keys
// have not shown one: the data directory's default then). Lines starting
// with '#' and blank lines are comments. Text is bytes (Windows-1252).
#ifndef QX_XBASE_INDEX_DEFINITIONS_H_
#define QX_XBASE_INDEX_DEFINITIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/table.h"

namespace xbase {

struct TagDefinition {
  std::string table;       // file name in the data directory ("MOVIM.DBF")
  std::string index_file;  // "CODMOV.CDX"
  std::string tag;
  std::string key;
  std::string condition;   // FOR; empty when none
  bool unique = false;
  bool descending = false;
  std::optional<UpperConvention> convention;
  int line = 0;            // in the text it was read from
};

// The tags of the index files an open table maintains.
std::vector<TagDefinition> DefinitionsOf(const Table& table);

// Every index file of `dir` with the table it belongs to (the structural
// index by its name, any other as FindIndexFilesOf tells). A file that cannot
// be read, or matches no table or several, adds a Portuguese line to
// `problems` and is left out.
std::vector<TagDefinition> CollectDefinitions(const std::string& dir, std::vector<std::string>* problems);

std::string FormatDefinitions(const std::vector<TagDefinition>& definitions);
// Throws xbase::Error naming the line of the first malformed one.
std::vector<TagDefinition> ParseDefinitions(std::string_view text);
// `text` with the lines of `table` replaced by `definitions`; every other
// line stays as it was.
std::string MergeDefinitions(std::string_view text, const std::string& table,
                             const std::vector<TagDefinition>& definitions);

// Creates `index_path` with the given tags (all of one table), or replaces
// it, and builds them from the table's records. The table is opened
// exclusively, waiting for other programs as long as the lock policy says,
// then failing with an error that names it. The new file is built beside
// the old one and renamed over it only when whole.
void BuildIndexFile(const std::string& table_path, const std::string& index_path,
                    const std::vector<TagDefinition>& tags);

// Adds a tag to an index file (creating the file when there is none); the
// file's other tags are rebuilt as they are defined, in their convention.
// Throws xbase::Error when the tag exists, the expressions do not compile
// against the table, or the table is locked.
void CreateTag(const std::string& table_path, const std::string& index_path, const TagDefinition& tag);

// Recreates every index file of `definitions` that is missing or unreadable
// (does not open, or a tag fails the structural check), keeping a damaged
// one beside it as NAME.danificado; sound files are never touched. Every
// line's expressions are first compiled against its table: a line that does
// not compile stops everything (xbase::Error naming the line). One
// Portuguese line per index file says what was done; a file that could not be
// recreated is said so and the others go on.
struct RepairResult {
  std::vector<std::string> lines;
  bool failed = false;
};
RepairResult RepairIndexFiles(const std::string& dir, const std::vector<TagDefinition>& definitions);

}  // namespace xbase

#endif  // QX_XBASE_INDEX_DEFINITIONS_H_
