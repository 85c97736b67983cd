#include "xbase/tag_check.h"

#include <map>
#include <set>
#include <string_view>

namespace xbase {

std::vector<std::string> CheckTag(Table& table, const Table::Tag& tag, size_t max_faults) {
  std::vector<std::string> faults;
  const TagInfo& info = tag.info();
  const std::string name = "tag " + info.name;
  auto fault = [&](const std::string& text) {
    if (faults.size() < max_faults) faults.push_back(name + ": " + text);
  };
  std::string why;
  if (!table.CanComputeKeys(tag, &why)) {
    fault("chaves não podem ser calculadas (" + why + ")");
    return faults;
  }
  const uint32_t count = table.RecordCount();

  // The tree itself: order within and across pages, interior keys equal to
  // their subtree's last key, leaves linked in order. With it sound, every
  // key held seeks back to its entry.
  const std::string structure = tag.file->CheckTag(tag.index);
  if (!structure.empty() && faults.size() < max_faults) faults.push_back(structure);

  // What the tag holds, in walk order: the key of each record, in one buffer.
  const size_t length = static_cast<size_t>(info.key_length);
  std::string held((size_t(count) + 1) * length, '\0');
  std::vector<uint8_t> present(size_t(count) + 1, 0);
  std::string previous;
  bool first = true;
  // A walk that meets a damaged page ends there: the fault is named and the
  // records are still compared with what was read.
  try {
    for (auto c = tag.file->First(tag.index); c->Valid(); c->Next()) {
      const std::string key(c->key());
      const uint32_t r = c->recno();
      if (!first) {
        const int cmp = previous.compare(key);
        if (info.descending ? cmp < 0 : cmp > 0)
          fault("chaves fora de ordem no registro " + std::to_string(r));
      }
      first = false;
      previous = key;
      if (r == 0 || r > count) {
        fault("entrada aponta para o registro " + std::to_string(r) + ", que não existe");
        continue;
      }
      if (present[r]) {
        fault("registro " + std::to_string(r) + " aparece mais de uma vez");
        continue;
      }
      present[r] = 1;
      held.replace(size_t(r) * length, length, key, 0, length);
    }
  } catch (const Error& e) {
    if (structure.empty()) fault(std::string("percurso interrompido: ") + e.what());
  }

  // What it should hold. A key in the other UPPER convention is not stale:
  // the tag mixes both, which is named once with its records.
  const UpperRule rule = table.UpperRuleOf(tag);
  const UpperConvention other =
      rule.convention == UpperConvention::kAscii ? UpperConvention::kWindows1252 : UpperConvention::kAscii;
  std::vector<uint32_t> in_other;
  std::set<std::string> unique_taken;
  for (uint32_t r = 1; r <= count; ++r) {
    table.GoAhead(r);
    bool belongs = table.BelongsTo(tag);
    const std::string key = belongs ? table.KeyFor(tag) : std::string();
    if (belongs && (info.unique || info.candidate)) belongs = unique_taken.insert(key).second;
    if (!belongs) {
      if (present[r]) fault("registro " + std::to_string(r) + " não deveria estar na tag");
      continue;
    }
    if (!present[r]) {
      fault("registro " + std::to_string(r) + " falta na tag");
      continue;
    }
    const std::string_view stored = std::string_view(held).substr(size_t(r) * length, length);
    if (stored != key) {
      if (rule.applies && stored == table.KeyFor(tag, other)) in_other.push_back(r);
      else fault("registro " + std::to_string(r) + " tem chave desatualizada");
    }
  }
  if (!in_other.empty()) {
    std::string records;
    for (size_t i = 0; i < in_other.size() && i < 20; ++i) records += (i ? ", " : "") + std::to_string(in_other[i]);
    if (in_other.size() > 20) records += " e mais " + std::to_string(in_other.size() - 20);
    faults.insert(faults.begin(), name + ": danificada, mistura convenções de UPPER: segue " +
                                      ConventionName(rule.convention) + ", mas os registros " + records +
                                      " têm chaves em " + ConventionName(other));
    if (faults.size() > max_faults) faults.pop_back();
  }
  return faults;
}

}  // namespace xbase
