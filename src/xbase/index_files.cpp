#include "xbase/index_files.h"

#include <algorithm>
#include <filesystem>

#include "xbase/cdx_index.h"
#include "xbase/table.h"

namespace xbase {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A tag belongs when its keys compute against the table and its first entry
// is the key of the record it points at; an empty tag belongs only to a table
// whose records its FOR condition leaves out.
bool Belongs(Table& table, const Table::Tag& tag) {
  if (!table.CanComputeKeys(tag, nullptr)) return false;
  auto cursor = tag.file->First(tag.index);
  if (!cursor->Valid()) {
    for (uint32_t r = 1; r <= table.RecordCount(); ++r) {
      table.Go(r);
      if (table.BelongsTo(tag)) return false;
    }
    return true;
  }
  const uint32_t r = cursor->recno();
  if (r == 0 || r > table.RecordCount()) return false;
  table.Go(r);
  return table.BelongsTo(tag) && table.KeyFor(tag) == cursor->key();
}

}  // namespace

std::vector<std::string> FindIndexFilesOf(const std::string& table_path) {
  namespace fs = std::filesystem;
  const fs::path table(table_path);
  const std::string structural = Upper(table.stem().string());
  OpenOptions options;
  options.read_only = true;
  Table::Open(table_path, options);  // the table's own faults are the caller's

  std::vector<std::string> found;
  std::error_code ec;
  const fs::path folder = table.has_parent_path() ? table.parent_path() : fs::path(".");
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const fs::path& p = entry.path();
    if (Upper(p.extension().string()) != ".CDX" || Upper(p.stem().string()) == structural) continue;
    try {
      options.index_files = {p.string()};
      auto t = Table::Open(table_path, options);
      bool all = false;
      for (const auto& tag : t->tags()) {
        if (Upper(fs::path(tag.file->path()).stem().string()) == structural) continue;
        all = Belongs(*t, tag);
        if (!all) break;
      }
      if (all) found.push_back(p.string());
    } catch (const std::exception&) {
      // unreadable or not this table's
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace xbase
