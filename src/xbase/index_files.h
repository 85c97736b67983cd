// Which index files of a folder belong to a table, for the support tools that
// are given a table alone: the shop's system opens its index files by name,
// and nothing in a CDX file names its table.
#ifndef QX_XBASE_INDEX_FILES_H_
#define QX_XBASE_INDEX_FILES_H_

#include <string>
#include <vector>

namespace xbase {

// The paths of the index files in the table's folder (besides its structural
// index, which Table::Open takes by itself) whose every tag compiles against
// the table and whose first entry holds the key its record computes; sorted.
// A file that cannot be read is not the table's. Never throws for an index
// file; throws xbase::Error when the table itself cannot be opened.
std::vector<std::string> FindIndexFilesOf(const std::string& table_path);

}  // namespace xbase

#endif  // QX_XBASE_INDEX_FILES_H_
