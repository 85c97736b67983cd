// A write that meets a damaged tree is refused before anything is written,
// naming the file and tag and saying to rebuild; the check names the fault
// and still checks every other tag; a reindex mends it. A writer killed at
// any moment loses nothing it reported done, and the check finds every tag
// the kill left stale or broken.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "xbase/error.h"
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
  Shop() {
    dir_ = fs::temp_directory_path() /
           ("xbase-damaged-write-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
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

  // Puts back the files as `from` holds them.
  void CopyFrom(const Shop& from) const {
    for (const char* name : {"MOV.DBF", "A.CDX", "B.CDX"})
      fs::copy_file(from.file(name), file(name), fs::copy_options::overwrite_existing);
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

TEST(DamagedWrite, IsRefusedChangesNothingIsNamedByCheckAndReindexMendsIt) {
  struct Case {
    const char* name;
    const char* fault;  // what the error and the check name
  } cases[] = {
      {"pointer past the end of the file", "ponteiro de página fora do arquivo"},
      {"torn interior key", "chave interna"},
      {"leaf cycle", "encadeamento de folhas incorreto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shop shop;
    const Interior parent = LowestInterior(shop.file("A.CDX"));
    ASSERT_GE(parent.entries.size(), 3u) << "tag CODIGO needs a fuller tree";
    const long entry1 = parent.page + 12 + 16;
    const uint32_t code0 = uint32_t(std::stoul(parent.entries[0].first));  // last code under child 0
    const std::string name(c.name);
    if (name == "pointer past the end of the file") {
      Patch(shop.file("A.CDX"), entry1 + 12, Be32Bytes(0x7FFFF000));
    } else if (name == "torn interior key") {
      // Child 1's first code, where its last one stood.
      Patch(shop.file("A.CDX"), entry1, Code(code0 + 2));
    } else {
      // Child 1's leaf links on to child 0, closing a cycle.
      Patch(shop.file("A.CDX"), long(parent.entries[1].second) + 8, Le32Bytes(parent.entries[0].second));
    }
    const std::string before = shop.Snapshot();

    // A code that belongs under child 1.
    {
      auto t = shop.Open();
      t->Append();
      t->SetString("CODIGO", Code(code0 + 1));
      try {
        t->Post();
        ADD_FAILURE() << "the write went through";
      } catch (const Error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(shop.file("A.CDX")), std::string::npos) << what;
        EXPECT_NE(what.find("tag CODIGO"), std::string::npos) << what;
        EXPECT_NE(what.find(c.fault), std::string::npos) << what;
        EXPECT_NE(what.find("xbase-tool reindex"), std::string::npos) << what;
      }
    }
    EXPECT_TRUE(shop.Snapshot() == before) << "the refused write changed the files";

    auto t = shop.Open();
    for (const auto& tag : t->tags()) {
      std::vector<std::string> faults;
      ASSERT_NO_THROW(faults = CheckTag(*t, tag)) << tag.info().name;
      if (tag.info().name == "CODIGO") {
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
      } else {
        EXPECT_TRUE(faults.empty()) << tag.info().name << ": " << faults[0];
      }
    }
    t->Reindex(*t->FindTag("CODIGO"));
    EXPECT_TRUE(CheckTag(*t, *t->FindTag("CODIGO")).empty());
    t->Append();
    t->SetString("CODIGO", Code(code0 + 1));
    t->Post();
    EXPECT_EQ(t->SeekPrefix(*t->FindTag("CODIGO"), Code(code0 + 1)), std::vector<uint32_t>{kRecords + 1});
    for (const auto& tag : t->tags()) EXPECT_TRUE(CheckTag(*t, tag).empty()) << tag.info().name;
  }
}

// The record a writer appends as its n-th: a code past the others, an item
// anywhere in the ITEM trees.
std::string CrashCode(uint32_t n) { return Code(2 * (kRecords + n) + 1); }
std::string CrashItem(uint32_t n) { return "789" + Code(n * 37 % 101); }

// A writer process appending records and reporting each one done through a
// pipe, killed by itself before its `stop_at`-th page write (0: never) or by
// the parent after `kill_after`. Returns the record numbers it reported.
std::vector<uint32_t> RunWriter(const Shop& shop, uint32_t appends, uint64_t stop_at,
                                std::chrono::microseconds kill_after, bool* finished) {
  int fds[2];
  if (::pipe(fds) != 0) ADD_FAILURE() << "pipe";
  const pid_t pid = ::fork();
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
  int stale = 0;      // kills that left some tag faulty
  int structure = 0;  // of those, a tree the structural check fails
  int refused = 0;    // writes into a faulty tree refused
  int repaired_on_open = 0;
};

// After a kill: what was reported done is there; a tag the check passes
// seeks every record; every faulty tag is found. Then either the next
// writable open mends it by itself (the writer's mark), or, the mark gone, a
// write into a broken tree is refused and a reindex mends it.
void VerifyAfterKill(const Shop& shop, const std::vector<uint32_t>& done, bool repair_on_open,
                     CrashFigures* figures) {
  auto t = shop.Open(true);
  for (size_t n = 0; n < done.size(); ++n) {
    t->Go(done[n]);
    ASSERT_EQ(t->GetString("CODIGO"), CrashCode(uint32_t(n + 1))) << "record " << done[n];
    ASSERT_EQ(t->GetString("ITEM"), CrashItem(uint32_t(n + 1))) << "record " << done[n];
  }
  bool faulty = false, broken = false;
  std::vector<std::string> to_mend;
  for (const auto& tag : t->tags()) {
    const std::vector<std::string> faults = CheckTag(*t, tag);
    if (faults.empty()) {
      for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
        t->Go(r);
        const std::vector<uint32_t> found = t->SeekPrefix(tag, t->KeyFor(tag));
        ASSERT_NE(std::find(found.begin(), found.end(), r), found.end())
            << "tag " << tag.info().name << " passes the check but a seek misses record " << r;
      }
      continue;
    }
    faulty = true;
    if (!tag.file->CheckTag(tag.index).empty()) broken = true;
    to_mend.push_back(tag.info().name);
  }
  t.reset();
  if (faulty) ++figures->stale;
  if (repair_on_open) {
    t = shop.Open();
    if (faulty) ++figures->repaired_on_open;
  } else {
    fs::remove(WriteMark::PathFor(shop.file("A.CDX")));
    fs::remove(WriteMark::PathFor(shop.file("B.CDX")));
    t = shop.Open();
  }
  if (broken) ++figures->structure;
  if (broken && !repair_on_open) {
    // A write into the broken tree: refused, or the tag is still reported.
    t->Append();
    t->SetString("CODIGO", CrashCode(0));
    t->SetString("ITEM", CrashItem(0));
    try {
      t->Post();
    } catch (const Error& e) {
      ++figures->refused;
      t->Cancel();
      EXPECT_NE(std::string(e.what()).find("xbase-tool reindex"), std::string::npos) << e.what();
    }
  }
  if (!repair_on_open)
    for (const std::string& name : to_mend) t->Reindex(*t->FindTag(name));
  for (const auto& tag : t->tags())
    EXPECT_EQ(CheckTag(*t, tag), std::vector<std::string>{}) << "after reindex, tag " << tag.info().name;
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

TEST(CrashTest, KilledAtEachPageWriteAndAtRandom) {
  Shop pristine;
  Shop shop;
  CrashFigures at_page, at_random;
  // Each page write in turn, over 13 appends into packed (splitting) trees.
  for (uint64_t n = 1;; ++n) {
    shop.CopyFrom(pristine);
    bool finished = false;
    const std::vector<uint32_t> done = RunWriter(shop, 13, n, {}, &finished);
    if (finished) break;
    ++at_page.kills;
    VerifyAfterKill(shop, done, n % 2 == 0, &at_page);
    if (::testing::Test::HasFatalFailure() || n > 2000) break;
  }
  std::mt19937 random(20);
  for (int i = 0; i < 40 && !::testing::Test::HasFatalFailure(); ++i) {
    shop.CopyFrom(pristine);
    bool finished = false;
    const auto after = std::chrono::microseconds(std::uniform_int_distribution<int>(500, 40000)(random));
    const std::vector<uint32_t> done = RunWriter(shop, 400, 0, after, &finished);
    if (finished) continue;
    ++at_random.kills;
    VerifyAfterKill(shop, done, i % 2 == 0, &at_random);
  }
  EXPECT_GT(at_page.kills, 13);
  std::cout << "killed at each page write: " << at_page.kills << " kills, " << at_page.stale
            << " left a tag faulty (" << at_page.structure << " a broken tree, " << at_page.refused
            << " of those refused the next write), " << at_page.repaired_on_open << " mended by the next open\n"
            << "killed at random: " << at_random.kills << " kills, " << at_random.stale << " left a tag faulty ("
            << at_random.structure << " a broken tree, " << at_random.refused << " refused the next write), " << at_random.repaired_on_open
            << " mended by the next open\n";
}

}  // namespace
}  // namespace xbase
