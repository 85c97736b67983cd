// A write that meets a damaged tree is refused before anything is written,
// naming the file and tag and saying to rebuild; the check names the fault
// and still checks every other tag; a reindex mends it. A writer killed at
// any moment loses nothing it reported done, and the check finds every tag
// the kill left stale or broken; a write into each page a kill left faulty
// is refused, unless only a page off the write's path shows the fault (a
// leaf's link to a neighbour under another parent: a split at the edge of
// its parent, cut between the leaf and that neighbour); the writer's mark
// has the next open mend every one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "xbase/cdx_page.h"
#include "xbase/error.h"
#include "xbase/locks.h"
#include "xbase/tag_check.h"
#include "xbase/table.h"
#include "xbase/write_mark.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRecords = 2000;
constexpr long kFirstTagHeader = 0x600;  // where CdxFile::Create puts the first tag (by name)

std::string Code(uint32_t n) {
  std::string out(8, '0');
  for (int at = 7; at >= 0 && n > 0; --at, n /= 10) out[size_t(at)] = char('0' + n % 10);
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t Be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}

// MOV.DBF, record r with CODIGO 2r (the odd codes fall between records),
// and two index files: A.CDX (CODIGO, ITEM) and B.CDX (ITEMB).
class Shop {
 public:
  // An empty folder when not `filled`, to take another shop's files.
  explicit Shop(bool filled = true) {
    dir_ = fs::temp_directory_path() /
           ("xbase-damaged-write-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (!filled) return;
    Table::Create(dbf(), {{"CODIGO", 'C', 8, 0, 0}, {"ITEM", 'C', 14, 0, 0}});
    {
      auto t = Table::Open(dbf());
      for (uint32_t r = 1; r <= kRecords; ++r) {
        t->Append();
        t->SetString("CODIGO", Code(2 * r));
        t->SetString("ITEM", "789" + Code(r % 97));
        t->Post();
      }
    }
    CdxFile::Create(file("A.CDX"), {TagInfo{"CODIGO", "CODIGO", "", 8}, TagInfo{"ITEM", "ITEM+CODIGO", "", 22}});
    CdxFile::Create(file("B.CDX"), {TagInfo{"ITEMB", "ITEM", "", 14}});
    auto t = Open();
    for (const auto& tag : t->tags()) t->Reindex(tag);
  }
  ~Shop() { fs::remove_all(dir_); }

  // Puts back the files as `from` holds them, write marks included.
  void CopyFrom(const Shop& from) const {
    for (const char* name : {"MOV.DBF", "A.CDX", "B.CDX"})
      fs::copy_file(from.file(name), file(name), fs::copy_options::overwrite_existing);
    for (const char* index : {"A.CDX", "B.CDX"}) {
      const std::string mark = WriteMark::PathFor(file(index));
      if (fs::exists(WriteMark::PathFor(from.file(index))))
        fs::copy_file(WriteMark::PathFor(from.file(index)), mark, fs::copy_options::overwrite_existing);
      else
        fs::remove(mark);
    }
  }
  // Damage another program left has no mark of ours.
  void RemoveMarks() const {
    for (const char* index : {"A.CDX", "B.CDX"}) fs::remove(WriteMark::PathFor(file(index)));
  }

  std::string dbf() const { return file("MOV.DBF"); }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  std::unique_ptr<Table> Open(bool read_only = false) const {
    OpenOptions options;
    options.read_only = read_only;
    options.index_files = {"A", "B"};
    return Table::Open(dbf(), options);
  }
  std::string Snapshot() const { return ReadAll(dbf()) + ReadAll(file("A.CDX")) + ReadAll(file("B.CDX")); }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
};

// The interior page of tag CODIGO right above the leaves, on the leftmost
// path, and its entries: key (8 bytes), record, child.
struct Interior {
  long page;
  std::vector<std::pair<std::string, uint32_t>> entries;  // key, child
};
Interior LowestInterior(const std::string& cdx) {
  const std::string bytes = ReadAll(cdx);
  uint32_t page = Le32(bytes, kFirstTagHeader);
  for (;;) {
    Interior node{page, {}};
    const unsigned count = uint8_t(bytes[page + 2]) | uint8_t(bytes[page + 3]) << 8;
    for (unsigned i = 0; i < count; ++i) {
      const size_t at = page + 12 + i * 16;
      node.entries.emplace_back(bytes.substr(at, 8), Be32(bytes, at + 12));
    }
    const uint32_t child = node.entries.at(0).second;
    if (uint8_t(bytes[child]) & 2) return node;  // the child is a leaf
    page = child;
  }
}

void Patch(const std::string& path, long at, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}
std::string Le32Bytes(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Be32Bytes(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The offset of a tag's header, from the file's tag list (one leaf).
uint32_t TagHeader(const std::string& bytes, const std::string& tag) {
  cdx::Node list;
  std::string fault;
  const uint32_t root = Le32(bytes, 0);
  if (root + cdx::kPageSize > bytes.size() ||
      !cdx::DecodeNode(cdx::Page(reinterpret_cast<const uint8_t*>(bytes.data()) + root, cdx::kPageSize), 10, ' ',
                       &list, &fault))
    throw std::runtime_error("lista de tags ilegível");
  std::string name = tag;
  name.resize(10, ' ');
  for (const cdx::Entry& e : list.entries)
    if (std::string_view(e.key) == name) return e.recno;
  throw std::runtime_error("tag " + tag + " ausente");
}

cdx::Node ReadNode(const std::string& path, uint32_t page, int key_length) {
  const std::string bytes = ReadAll(path);
  cdx::Node node;
  std::string fault;
  if (!cdx::DecodeNode(cdx::Page(reinterpret_cast<const uint8_t*>(bytes.data()) + page, cdx::kPageSize), key_length,
                       ' ', &node, &fault))
    throw std::runtime_error(fault);
  return node;
}
void WriteNode(const std::string& path, uint32_t page, const cdx::Node& node, int key_length) {
  std::string bytes(cdx::kPageSize, '\0');
  cdx::EncodeNode(node, key_length, ' ', cdx::MutablePage(reinterpret_cast<uint8_t*>(bytes.data()), cdx::kPageSize));
  Patch(path, page, bytes);
}

// A new record whose key in `tag` is `key` (the other tags take what follows).
void SetKey(Table& t, const std::string& tag, const std::string& key) {
  if (tag == "CODIGO") {
    t.SetString("CODIGO", key);
    t.SetString("ITEM", "78900000001");
  } else if (tag == "ITEM") {
    t.SetString("ITEM", key.substr(0, 14));
    t.SetString("CODIGO", key.substr(14));
  } else {
    t.SetString("ITEM", key);
    t.SetString("CODIGO", "00000001");
  }
}

TEST(DamagedWrite, IsRefusedChangesNothingIsNamedByCheckAndReindexMendsIt) {
  struct Write {
    std::string tag, key;  // a new record whose key in the tag descends into the damage
  };
  struct Case {
    const char* name;
    const char* error;  // what the refusal names
    const char* check;  // what the check names
    // Damages tag CODIGO under its lowest interior page, on the leftmost path.
    std::function<Write(const Shop&, const Interior&)> damage;
  };
  const std::string a = "A.CDX";
  // A code that belongs under the interior page's child 1.
  auto child1 = [](const Interior& parent) {
    return Write{"CODIGO", Code(uint32_t(std::stoul(parent.entries[0].first)) + 1)};
  };
  const Case cases[] = {
      {"pointer past the end of the file", "ponteiro de página fora do arquivo", "ponteiro de página fora do arquivo",
       [&](const Shop& shop, const Interior& parent) {
         Patch(shop.file(a), parent.page + 16 + 12 + 12, Be32Bytes(0x7FFFF000));
         return child1(parent);
       }},
      {"torn interior key: child 1's first code where its last stood", "chave interna não corresponde",
       "chave interna difere",
       [&](const Shop& shop, const Interior& parent) {
         Patch(shop.file(a), parent.page + 12 + 16, Code(uint32_t(std::stoul(parent.entries[0].first)) + 2));
         return child1(parent);
       }},
      {"torn interior key: past child 1's last code", "chave interna não corresponde", "chave interna difere",
       [&](const Shop& shop, const Interior& parent) {
         Patch(shop.file(a), parent.page + 12 + 16, Code(uint32_t(std::stoul(parent.entries[1].first)) + 1));
         return child1(parent);
       }},
      {"leaf cycle: child 1 links on to child 0", "encadeamento de folhas incorreto", "encadeamento de folhas incorreto",
       [&](const Shop& shop, const Interior& parent) {
         Patch(shop.file(a), long(parent.entries[1].second) + 8, Le32Bytes(parent.entries[0].second));
         return child1(parent);
       }},
      {"a leaf marked root", "marca de raiz incorreta", "marca de raiz incorreta",
       [&](const Shop& shop, const Interior& parent) {
         Patch(shop.file(a), long(parent.entries[1].second), std::string{char(cdx::kAttrRoot | cdx::kAttrLeaf), 0});
         return child1(parent);
       }},
      // Tag ITEM, three levels: the first leaf under the root's child 1
      // starts with the root's separator before it. Only that separator,
      // two levels up, shows it.
      {"a leaf key below the bound set two levels up", "chave interna não corresponde", "chaves fora de ordem",
       [&](const Shop& shop, const Interior&) {
         const std::string cdx = shop.file(a);
         const std::string bytes = ReadAll(cdx);
         const cdx::Node root = ReadNode(cdx, Le32(bytes, TagHeader(bytes, "ITEM")), 22);
         const cdx::Node middle = ReadNode(cdx, root.entries.at(1).child, 22);
         if (middle.leaf) throw std::runtime_error("tag ITEM needs three levels");
         cdx::Node leaf = ReadNode(cdx, middle.entries.at(0).child, 22);
         leaf.entries.erase(leaf.entries.begin(), leaf.entries.begin() + 2);
         leaf.entries.insert(leaf.entries.begin(), cdx::Entry{root.entries[0].key, root.entries[0].recno, 0});
         WriteNode(cdx, middle.entries[0].child, leaf, 22);
         return Write{"ITEM", std::string(root.entries[0].key)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shop shop;
    const Interior parent = LowestInterior(shop.file(a));
    ASSERT_GE(parent.entries.size(), 3u) << "tag CODIGO needs a fuller tree";
    Write write;
    ASSERT_NO_THROW(write = c.damage(shop, parent));
    const std::string before = shop.Snapshot();

    {
      auto t = shop.Open();
      t->Append();
      SetKey(*t, write.tag, write.key);
      try {
        t->Post();
        ADD_FAILURE() << "the write went through";
      } catch (const Error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(shop.file(a)), std::string::npos) << what;
        EXPECT_NE(what.find("tag " + write.tag), std::string::npos) << what;
        EXPECT_NE(what.find(c.error), std::string::npos) << what;
        EXPECT_NE(what.find("xbase-tool reindex"), std::string::npos) << what;
      }
    }
    EXPECT_TRUE(shop.Snapshot() == before) << "the refused write changed the files";

    auto t = shop.Open();
    for (const auto& tag : t->tags()) {
      std::vector<std::string> faults;
      ASSERT_NO_THROW(faults = CheckTag(*t, tag)) << tag.info().name;
      if (tag.info().name == write.tag) {
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(faults[0].find(c.check), std::string::npos) << faults[0];
      } else {
        EXPECT_TRUE(faults.empty()) << tag.info().name << ": " << faults[0];
      }
    }
    t->Reindex(*t->FindTag(write.tag));
    EXPECT_TRUE(CheckTag(*t, *t->FindTag(write.tag)).empty());
    t->Append();
    SetKey(*t, write.tag, write.key);
    t->Post();
    const std::vector<uint32_t> found = t->SeekPrefix(*t->FindTag(write.tag), write.key);
    EXPECT_NE(std::find(found.begin(), found.end(), kRecords + 1), found.end());
    for (const auto& tag : t->tags()) EXPECT_TRUE(CheckTag(*t, tag).empty()) << tag.info().name;
  }
}

// The test's own reading of one tag's tree, apart from the engine's checks:
// each page whose content disagrees with the tree above it, and what. A
// fault at a page or at its parent's entry for it is "on the path": a write
// that descends into the page has read everything that shows it. A leaf's
// link to a neighbour under another parent, a leaf at another depth, a page
// used twice are not: only pages off the write's path show them.
class TagTree {
 public:
  struct Fault {
    std::string what;
    bool on_path;
  };

  TagTree(std::string bytes, const std::string& tag) : bytes_(std::move(bytes)) {
    const uint32_t header = TagHeader(bytes_, tag);
    key_length_ = int(uint8_t(bytes_[header + 12]) | uint8_t(bytes_[header + 13]) << 8);
    root_ = Le32(bytes_, header);
    Visit(root_, 0, nullptr, nullptr, 0);
    for (size_t i = 0; i < leaves_.size(); ++i) {
      const cdx::Node& leaf = nodes_.at(leaves_[i].page);
      const bool first = i == 0, last = i + 1 == leaves_.size();
      auto same = [](uint32_t link, uint32_t want) { return link == want || (want == cdx::kNoPage && link == 0); };
      auto sibling = [&](size_t j) { return leaves_[j].parent == leaves_[i].parent && leaves_[j].parent != 0; };
      if (!same(leaf.left, first ? cdx::kNoPage : leaves_[i - 1].page))
        Add(leaves_[i].page, "folha ligada à esquerda fora de ordem", !first && sibling(i - 1));
      if (!same(leaf.right, last ? cdx::kNoPage : leaves_[i + 1].page))
        Add(leaves_[i].page, "folha ligada à direita fora de ordem", !last && sibling(i + 1));
    }
  }

  const std::map<uint32_t, Fault>& faults() const { return faults_; }

  // A key that an entry for record `recno` (past every other) carries down
  // into `target`, as the engine descends; none when no key does.
  std::optional<std::string> KeyInto(uint32_t target, uint32_t recno) const {
    std::vector<std::string> candidates{std::string(size_t(key_length_), ' ')};
    if (auto l = lower_.find(target); l != lower_.end()) candidates.push_back(l->second);
    for (const auto& [page, node] : nodes_)
      if (page == target || std::any_of(node.entries.begin(), node.entries.end(),
                                        [&](const cdx::Entry& e) { return !node.leaf && e.child == target; }))
        for (const cdx::Entry& e : node.entries) candidates.emplace_back(e.key);
    for (const std::string& key : candidates)
      if (RoutesInto(key, recno, target)) return key;
    return std::nullopt;
  }

 private:
  struct Leaf {
    uint32_t page, parent;  // parent 0: the leaf is the root
  };

  bool Decode(uint32_t page, int key_length, cdx::Node* node) const {
    if (page % cdx::kPageSize != 0 || page < cdx::kHeaderSize || page + cdx::kPageSize > bytes_.size()) return false;
    std::string fault;
    return cdx::DecodeNode(cdx::Page(reinterpret_cast<const uint8_t*>(bytes_.data()) + page, cdx::kPageSize),
                           key_length, ' ', node, &fault);
  }
  static int Compare(const cdx::Entry& a, const cdx::Entry& b) {
    const int c = std::string_view(a.key).compare(std::string_view(b.key));
    if (c != 0) return c;
    return a.recno < b.recno ? -1 : a.recno > b.recno ? 1 : 0;
  }
  void Add(uint32_t page, const std::string& what, bool on_path) {
    auto [at, added] = faults_.emplace(page, Fault{what, on_path});
    if (!added && on_path && !at->second.on_path) at->second = Fault{what, true};
  }

  void Visit(uint32_t page, int depth, const cdx::Entry* lower, const cdx::Entry* separator, uint32_t parent) {
    if (lower != nullptr) lower_[page] = std::string(lower->key);
    if (!seen_.insert(page).second) return Add(page, "página usada duas vezes", false);
    cdx::Node node;
    if (!Decode(page, key_length_, &node)) return Add(page, "ponteiro fora do arquivo ou página ilegível", true);
    const cdx::Node& held = nodes_[page] = std::move(node);
    if (held.root != (depth == 0)) Add(page, "marca de raiz incorreta", true);
    if (depth == 0 && (!(held.left == cdx::kNoPage || held.left == 0) || !(held.right == cdx::kNoPage || held.right == 0)))
      Add(page, "raiz com vizinhas", true);
    if (held.entries.empty()) {
      if (depth > 0) Add(page, "página vazia", true);
      return;
    }
    if (separator != nullptr && Compare(held.entries.back(), *separator) != 0)
      Add(page, "última chave difere da chave interna que aponta para a página", true);
    if (lower != nullptr && Compare(held.entries.front(), *lower) <= 0)
      Add(page, "primeira chave não passa da chave interna anterior", true);
    if (held.leaf) {
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      if (depth != leaf_depth_) Add(page, "folha em outra profundidade", false);
      leaves_.push_back(Leaf{page, parent});
      return;
    }
    for (size_t i = 0; i < held.entries.size(); ++i)
      Visit(held.entries[i].child, depth + 1, i > 0 ? &held.entries[i - 1] : lower, &held.entries[i], page);
  }

  bool RoutesInto(const std::string& key, uint32_t recno, uint32_t target) const {
    const cdx::Entry entry{key, recno, 0};
    uint32_t page = root_;
    for (int depth = 0; depth < 32; ++depth) {
      if (page == target) return true;
      const auto it = nodes_.find(page);
      if (it == nodes_.end() || it->second.leaf || it->second.entries.empty()) return false;
      const std::vector<cdx::Entry>& entries = it->second.entries;
      size_t i = size_t(std::partition_point(entries.begin(), entries.end(),
                                             [&](const cdx::Entry& e) { return Compare(e, entry) < 0; }) -
                        entries.begin());
      if (i == entries.size()) --i;
      page = entries[i].child;
    }
    return false;
  }

  std::string bytes_;
  int key_length_ = 0;
  uint32_t root_ = 0;
  std::map<uint32_t, cdx::Node> nodes_;
  std::map<uint32_t, std::string> lower_;  // the key a page's first must pass, where one bounds it
  std::map<uint32_t, Fault> faults_;
  std::set<uint32_t> seen_;
  std::vector<Leaf> leaves_;
  int leaf_depth_ = -1;
};

// The record a writer appends as its n-th: a code past the others, an item
// anywhere in the ITEM trees.
std::string CrashCode(uint32_t n) { return Code(2 * (kRecords + n) + 1); }
std::string CrashItem(uint32_t n) { return "789" + Code(n * 37 % 101); }

// A writer process appending records and reporting each one done through a
// pipe, killed by itself before its `stop_at`-th page write (0: never) or by
// the parent after `kill_after`. Returns the record numbers it reported.
std::vector<uint32_t> RunWriter(const Shop& shop, uint32_t appends, uint64_t stop_at,
                                std::chrono::microseconds kill_after, bool* finished) {
  *finished = false;
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid < 0) {  // never kill(-1): that is every process we may signal
    ADD_FAILURE() << "fork";
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    try {
      auto t = shop.Open();
      StopBeforePageWriteForTesting(stop_at);
      for (uint32_t n = 1; n <= appends; ++n) {
        t->Append();
        t->SetString("CODIGO", CrashCode(n));
        t->SetString("ITEM", CrashItem(n));
        t->Post();
        const uint32_t r = t->RecNo();
        if (::write(fds[1], &r, sizeof r) != ssize_t(sizeof r)) ::_exit(3);
      }
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  if (kill_after.count() > 0) {
    std::this_thread::sleep_for(kill_after);
    ::kill(pid, SIGKILL);
  }
  std::vector<uint32_t> done;
  uint32_t r;
  while (::read(fds[0], &r, sizeof r) == ssize_t(sizeof r)) done.push_back(r);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  *finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(*finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << "writer status " << status;
  return done;
}

struct CrashFigures {
  int kills = 0;
  int faulty = 0;      // kills that left some tag faulty
  int broken = 0;      // of those, kills that left a tree the structural check fails
  int broken_tags = 0;
  int pages_on_path = 0, pages_off_path = 0;  // faulty pages, by what a write into them can see
  int unreachable = 0;  // faulty pages no new key descends into
  int only_off_path = 0;  // broken trees whose every fault only pages off a write's path show
  int refused = 0;      // writes into a faulty page refused
  int went_through = 0;  // writes into a page whose fault only pages off the path show
  int repaired_on_open = 0;
  int repaired_by_reindex = 0;
  std::map<std::string, int> kinds;  // faulty pages by fault

  void Print(const char* how) const {
    std::cout << how << ": " << kills << " kills, " << faulty << " left a tag faulty, " << broken
              << " a broken tree (" << broken_tags << " tags, " << only_off_path
              << " of them with faults seen only off a write's path; faulty pages: " << pages_on_path << " on a write's path, "
              << pages_off_path << " seen only off it, " << unreachable << " no new key reaches); writes into them: "
              << refused << " refused, " << went_through << " went through; " << repaired_on_open
              << " mended by the next open with the mark kept, " << repaired_by_reindex
              << " mended by reindex with the mark removed\n";
    for (const auto& [what, n] : kinds) std::cout << "  " << n << " x " << what << "\n";
  }
};

// After a kill, with the files as it left them in `killed`: what was
// reported done is there; a tag the check passes seeks every record; the
// check finds every broken tree, as this test reads it. Then, the mark
// removed (damage another program left), a write into each faulty page is
// refused and changes no byte, and a reindex mends every faulty tag; and,
// the mark kept, the next writable open mends them by itself.
void VerifyAfterKill(const Shop& killed, const Shop& shop, const std::vector<uint32_t>& done, CrashFigures* figures) {
  ++figures->kills;
  std::vector<std::string> faulty;
  std::map<std::string, TagTree> broken;  // by tag
  uint32_t count = 0;
  {
    auto t = killed.Open(true);
    count = t->RecordCount();
    for (size_t n = 0; n < done.size(); ++n) {
      t->Go(done[n]);
      ASSERT_EQ(t->GetString("CODIGO"), CrashCode(uint32_t(n + 1))) << "record " << done[n];
      ASSERT_EQ(t->GetString("ITEM"), CrashItem(uint32_t(n + 1))) << "record " << done[n];
    }
    for (const auto& tag : t->tags()) {
      const std::string name = tag.info().name;
      const TagTree tree(ReadAll(tag.file->path()), name);
      const bool structure = !tag.file->CheckTag(tag.index).empty();
      EXPECT_EQ(structure, !tree.faults().empty())
          << "tag " << name << ": the engine's structural check and the test's reading disagree: "
          << tag.file->CheckTag(tag.index);
      const std::vector<std::string> faults = CheckTag(*t, tag);
      if (faults.empty()) {
        for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
          t->Go(r);
          const std::vector<uint32_t> found = t->SeekPrefix(tag, t->KeyFor(tag));
          ASSERT_NE(std::find(found.begin(), found.end(), r), found.end())
              << "tag " << name << " passes the check but a seek misses record " << r;
        }
        continue;
      }
      faulty.push_back(name);
      if (structure) broken.emplace(name, tree);
    }
  }
  if (faulty.empty()) return;
  ++figures->faulty;
  if (!broken.empty()) ++figures->broken;
  figures->broken_tags += int(broken.size());
  bool any_on_path = broken.empty();
  for (const auto& [name, tree] : broken)
    for (const auto& [page, fault] : tree.faults()) any_on_path |= fault.on_path;
  figures->only_off_path += !any_on_path;

  const std::string before = killed.Snapshot();
  for (const auto& [name, tree] : broken) {
    for (const auto& [page, fault] : tree.faults()) {
      ++(fault.on_path ? figures->pages_on_path : figures->pages_off_path);
      ++figures->kinds[fault.what + (fault.on_path ? "" : " (fora do caminho)")];
      const std::optional<std::string> key = tree.KeyInto(page, count + 1);
      if (!key) {
        ++figures->unreachable;
        EXPECT_FALSE(fault.on_path) << "tag " << name << ", page " << page << ": no new key descends into it";
        continue;
      }
      shop.CopyFrom(killed);
      shop.RemoveMarks();
      auto t = shop.Open();
      t->Append();
      SetKey(*t, name, *key);
      try {
        t->Post();
        ++figures->went_through;
        EXPECT_FALSE(fault.on_path) << "tag " << name << ", page " << page << " (" << fault.what
                                    << "): a write into it went through";
      } catch (const Error& e) {
        ++figures->refused;
        t->Cancel();
        const std::string what = e.what();
        EXPECT_NE(what.find("xbase-tool reindex"), std::string::npos) << what;
        EXPECT_TRUE(shop.Snapshot() == before) << "the refused write changed the files: " << what;
      }
    }
  }

  // Whether every tag passes the check, each fault named by `when`.
  auto sound = [](Table& t, const char* when) {
    bool all = true;
    for (const auto& tag : t.tags()) {
      const std::vector<std::string> faults = CheckTag(t, tag);
      EXPECT_EQ(faults, std::vector<std::string>{}) << when << ", tag " << tag.info().name;
      all &= faults.empty();
    }
    return all;
  };
  shop.CopyFrom(killed);
  shop.RemoveMarks();
  {
    auto t = shop.Open();
    for (const std::string& name : faulty) t->Reindex(*t->FindTag(name));
    figures->repaired_by_reindex += sound(*t, "after reindex");
  }

  shop.CopyFrom(killed);
  shop.Open();  // writable: finds the mark and mends what it names
  figures->repaired_on_open += sound(*shop.Open(true), "after the next open");
}

// The mark of a writer that still runs is left alone; an unreadable one
// means every tag of that file is checked.
TEST(WriteMarkTest, LiveWriterIsLeftAloneAndAnUnreadableMarkChecksEveryTag) {
  Shop shop;
  const std::string mark = WriteMark::PathFor(shop.file("A.CDX"));
  const Interior parent = LowestInterior(shop.file("A.CDX"));
  const uint32_t code0 = uint32_t(std::stoul(parent.entries[0].first));
  auto tear = [&] { Patch(shop.file("A.CDX"), parent.page + 12 + 16, Code(code0 + 2)); };
  {
    auto writer = shop.Open();
    writer->Go(1);
    writer->Edit();
    writer->SetString("ITEM", "78900000099");
    writer->Post();
    ASSERT_TRUE(fs::exists(mark));
    tear();
    auto other = shop.Open();
    EXPECT_FALSE(CheckTag(*other, *other->FindTag("CODIGO")).empty()) << "rebuilt under a running writer";
  }
  EXPECT_FALSE(fs::exists(mark)) << "a clean close leaves no mark";
  std::ofstream(mark) << "\x01garbage";
  shop.Open();
  auto t = shop.Open(true);
  for (const auto& tag : t->tags()) EXPECT_TRUE(CheckTag(*t, tag).empty()) << tag.info().name;
  EXPECT_FALSE(fs::exists(mark));
}

// A repair that fails (here: another program holds the index) leaves the
// mark for the next open, which mends the tag.
TEST(WriteMarkTest, ARepairThatFailsLeavesTheMark) {
  Shop shop;
  const std::string mark = WriteMark::PathFor(shop.file("A.CDX"));
  const Interior parent = LowestInterior(shop.file("A.CDX"));
  Patch(shop.file("A.CDX"), parent.page + 12 + 16, Code(uint32_t(std::stoul(parent.entries[0].first)) + 2));
  std::ofstream(mark) << "fpopular-marca 1\nCODIGO\n@1.2.3\n";
  const LockRetryPolicy saved = GetLockRetryPolicy();
  SetLockRetryPolicy({2, 0, 2});
  {
    const int fd = ::open(shop.file("A.CDX").c_str(), O_RDONLY | O_CLOEXEC);
    ByteRangeLock other;
    ASSERT_TRUE(other.TryAcquire(fd, kIndexLockOffset, 1, false));
    EXPECT_THROW(shop.Open(), Error);
    other.Release();
    ::close(fd);
  }
  SetLockRetryPolicy(saved);
  ASSERT_TRUE(fs::exists(mark)) << "the failed repair removed the mark";
  shop.Open();
  auto t = shop.Open(true);
  EXPECT_EQ(CheckTag(*t, *t->FindTag("CODIGO")), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(mark));
}

// A writer killed part way while another of ours still runs: the other's
// clean close leaves the mark (the killed writer's name is still in it), and
// the next open mends the tree the killed one left broken.
TEST(WriteMarkTest, AWriterKilledWhileAnotherRunsIsMendedAfterTheOtherCloses) {
  Shop pristine;
  Shop shop(false);
  const std::string mark = WriteMark::PathFor(shop.file("A.CDX"));
  for (uint64_t n = 1; n < 200; ++n) {
    shop.CopyFrom(pristine);
    auto running = shop.Open();
    running->Go(1);
    running->Edit();
    running->SetString("ITEM", "78900000099");
    running->Post();
    bool finished = false;
    RunWriter(shop, 13, n, {}, &finished);
    ASSERT_FALSE(finished);
    bool broken = false;
    {
      auto t = shop.Open(true);
      for (const auto& tag : t->tags()) broken |= !tag.file->CheckTag(tag.index).empty();
    }
    if (!broken) continue;
    auto other = shop.Open();  // the mark is held: nothing is rebuilt under it
    bool still_broken = false;
    for (const auto& tag : other->tags()) still_broken |= !tag.file->CheckTag(tag.index).empty();
    EXPECT_TRUE(still_broken) << "rebuilt under a running writer";
    other.reset();
    running.reset();
    ASSERT_TRUE(fs::exists(mark)) << "the last clean close removed the mark of a writer killed meanwhile";
    shop.Open();
    auto t = shop.Open(true);
    for (const auto& tag : t->tags()) EXPECT_EQ(CheckTag(*t, tag), std::vector<std::string>{}) << tag.info().name;
    EXPECT_FALSE(fs::exists(mark)) << "the mark outlives the repair";
    return;
  }
  FAIL() << "no kill left a broken tree";
}

// A writer killed after its pages but before its header leaves a sound tree
// under the old version: a reader would go on trusting the pages it cached.
// The next open that takes the mark advances the version.
TEST(WriteMarkTest, TheNextOpenAdvancesTheVersionOverPagesWrittenBeforeTheHeader) {
  Shop pristine;
  Shop shop(false);
  for (uint64_t n = 1; n < 40; ++n) {
    shop.CopyFrom(pristine);
    {
      // The leaves the writer's keys go to split now, so its own change
      // rewrites pages in place without growing the file (which alone would
      // make the reader read again).
      auto t = shop.Open();
      t->Append();
      t->SetString("CODIGO", CrashCode(0));
      t->SetString("ITEM", CrashItem(1));
      t->Post();
    }
    auto reader = shop.Open(true);
    const Table::Tag& tag = *reader->FindTag("CODIGO");
    ASSERT_TRUE(reader->SeekPrefix(tag, CrashCode(1)).empty());  // caches the pages on its way
    const std::string before = ReadAll(shop.file("A.CDX"));
    bool finished = false;
    RunWriter(shop, 1, n, {}, &finished);
    ASSERT_FALSE(finished);
    const std::string after = ReadAll(shop.file("A.CDX"));
    if (after.compare(0, cdx::kPageSize, before, 0, cdx::kPageSize) != 0) break;  // past the header
    // Every tag of A.CDX whole: nothing there to rebuild.
    bool whole = true;
    const auto fresh = shop.Open(true);
    for (const auto& t : fresh->tags()) whole &= t.file->path() != shop.file("A.CDX") || CheckTag(*fresh, t).empty();
    if (!whole) continue;
    EXPECT_TRUE(reader->SeekPrefix(tag, CrashCode(1)).empty()) << "the reader's cache no longer hides the write";
    shop.Open();
    EXPECT_EQ(reader->SeekPrefix(tag, CrashCode(1)), std::vector<uint32_t>{kRecords + 2});
    return;
  }
  FAIL() << "no kill fell between the pages and the header";
}

TEST(CrashTest, KilledAtEachPageWriteAndAtRandom) {
  Shop pristine;
  Shop killed(false);
  Shop shop(false);
  CrashFigures at_page, at_random;
  // Each page write in turn, over 13 appends into packed (splitting) trees.
  for (uint64_t n = 1;; ++n) {
    killed.CopyFrom(pristine);
    bool finished = false;
    const std::vector<uint32_t> done = RunWriter(killed, 13, n, {}, &finished);
    if (finished) break;
    VerifyAfterKill(killed, shop, done, &at_page);
    if (::testing::Test::HasFatalFailure() || n > 2000) break;
  }
  // At random moments of a writer's run, timed first.
  killed.CopyFrom(pristine);
  bool finished = false;
  const auto start = std::chrono::steady_clock::now();
  RunWriter(killed, 400, 0, {}, &finished);
  const auto run = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(20);
  for (int i = 0; i < 30 && !::testing::Test::HasFatalFailure(); ++i) {
    killed.CopyFrom(pristine);
    const auto after = std::chrono::microseconds(std::uniform_int_distribution<long>(1, long(run.count()))(random));
    const std::vector<uint32_t> done = RunWriter(killed, 400, 0, after, &finished);
    if (!finished) VerifyAfterKill(killed, shop, done, &at_random);
  }
  EXPECT_GT(at_page.kills, 13);
  EXPECT_GT(at_page.broken, 0);
  at_page.Print("killed at each page write");
  at_random.Print("killed at random");
}

}  // namespace
}  // namespace xbase
