// Recreating a shop's index files from their definitions: what comes back
// walks in the other engine's order, sound files are never touched, and bad
// definitions or a table in use change nothing.
#include "xbase/index_definitions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "fixtures.h"
#include "xbase/cdx_index.h"
#include "xbase/locks.h"
#include "xbase/tag_check.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so bytes compare exactly, whatever the line endings.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Scratch data directory: the shop-small tables and upper-ascii's PESSOAS.
class IndexDefinitions : public ::testing::Test {
 protected:
  // Each test gets a fresh copy of the fixtures in a directory named by process id, cleared first
  // of anything a previous run left behind.
  void SetUp() override {
    QX_REQUIRE_FIXTURES();
    dir_ = fs::temp_directory_path() / ("xbase-defs-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Both fixtures go into one directory, and copy_file throws if a file of the second has the
    // same name as one of the first.
    for (const char* fixture : {"shop-small", "upper-ascii"}) {
      for (const auto& e : fs::directory_iterator(qxtest::FixturesDir() / fixture)) {
        fs::copy_file(e.path(), dir_ / e.path().filename());
        // Makes the copies writable by the owner, since repairs and tag creation rewrite index
        // files in place.
        fs::permissions(dir_ / e.path().filename(), fs::perms::owner_read | fs::perms::owner_write);
      }
    }
  }
  void TearDown() override {
    // Restores the default retry policy so a test that shortened the wait does not affect later
    // tests.
    SetLockRetryPolicy({});
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  // Record numbers of a tag in walk order, as the order files list them.
  std::vector<uint32_t> Order(const std::string& table, const std::string& index) {
    // Opens the table read-only with just that index file, named without an extension that Open
    // adds. It asserts the first tag passes CheckTag, then walks it collecting record numbers in
    // key order.
    OpenOptions opt;
    opt.read_only = true;
    opt.index_files = {index};
    auto t = Table::Open(P(table), opt);
    EXPECT_EQ(CheckTag(*t, t->tags()[0]), std::vector<std::string>());
    std::vector<uint32_t> out;
    for (auto c = t->tags()[0].file->First(t->tags()[0].index); c->Valid(); c->Next()) out.push_back(c->recno());
    return out;
  }

  // Reads a reference order file: the first line is skipped as a header, and the rest is
  // whitespace-separated record numbers.
  static std::vector<uint32_t> OtherEnginesOrder(const std::string& path) {
    std::ifstream in(qxtest::FixturesDir() / path);
    std::string header;
    std::getline(in, header);
    std::vector<uint32_t> out;
    uint32_t r;
    while (in >> r) out.push_back(r);
    return out;
  }

  fs::path dir_;
};

TEST_F(IndexDefinitions, DefinitionsNameEveryTagWithItsTableAndConvention) {
  std::vector<std::string> problems;
  // The fixture directory must yield definitions with no problem lines at all.
  const auto defs = CollectDefinitions(dir_.string(), &problems);
  EXPECT_EQ(problems, std::vector<std::string>());
  std::map<std::string, TagDefinition> by_tag;
  for (const auto& d : defs) by_tag[d.tag] = d;
  ASSERT_EQ(by_tag.count("PCIDADE"), 1u);
  EXPECT_EQ(by_tag["PCIDADE"].table, "PESSOAS.DBF");
  EXPECT_EQ(by_tag["PCIDADE"].key, "Upper( CIDADE ) + CODIGO");
  // PCIDADE's stored keys decided the a-z convention, while SIDESCIT's keys showed none and so
  // carry no convention.
  EXPECT_EQ(by_tag["PCIDADE"].convention, UpperConvention::kAscii);
  EXPECT_EQ(by_tag["SIMOVITM"].table, "MOVIM.DBF");
  EXPECT_EQ(by_tag["SIDESCIT"].table, "ITEM.DBF");
  EXPECT_FALSE(by_tag["SIDESCIT"].convention.has_value());

  // The text reads back as written; hand edits are read too.
  const std::string text = FormatDefinitions(defs);
  const auto again = ParseDefinitions(text);
  ASSERT_EQ(again.size(), defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    EXPECT_EQ(FormatDefinitions({again[i]}), FormatDefinitions({defs[i]}));
    EXPECT_EQ(again[i].line, int(i) + 2);
  }
  const auto edited = ParseDefinitions("\r\n# nota\r\n X.DBF|X.CDX| tx |A+B| A>1 | DESCENDING  unique |WINDOWS-1252\r\n");
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0].tag, "TX");
  EXPECT_EQ(edited[0].condition, "A>1");
  EXPECT_TRUE(edited[0].unique && edited[0].descending);
  EXPECT_EQ(edited[0].convention, UpperConvention::kWindows1252);
  EXPECT_EQ(edited[0].line, 3);
}

TEST_F(IndexDefinitions, MalformedLinesAreRefusedNamingTheLine) {
  const char* const bad[] = {
      "A.DBF | A.CDX | T | K |  |\n",                     // six fields
      "A.DBF | A.CDX | T | K |  | unico |\n",             // unknown option
      "A.DBF | A.CDX | T | K |  |  | latim\n",            // unknown convention
      "A.DBF | A.CDX |  | K |  |  |\n",                   // no tag
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      ParseDefinitions(std::string("# cabeçalho\n") + text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("linha 2"), std::string::npos) << e.what();
    }
  }
}

TEST_F(IndexDefinitions, RepairRecreatesMissingAndDamagedFilesAndLeavesSoundOnes) {
  std::vector<std::string> problems;
  const auto defs = CollectDefinitions(dir_.string(), &problems);
  // Contents and modification time of a sound file are recorded to show the repair never touches
  // it.
  const std::string sound_before = ReadAll(dir_ / "SIMOVITM.CDX");
  const auto sound_time = fs::last_write_time(dir_ / "SIMOVITM.CDX");
  fs::remove(dir_ / "CODMOV.CDX");
  fs::remove(dir_ / "PNOME.CDX");
  std::string damaged = ReadAll(dir_ / "PCIDADE.CDX");
  // Overwrites 512 bytes at offset 1024 with one repeated byte, so the file exists but fails the
  // structural check and takes the damaged-file path.
  damaged.replace(1024, 512, std::string(512, '\x7f'));  // the tag's header
  std::ofstream(dir_ / "PCIDADE.CDX", std::ios::binary | std::ios::trunc) << damaged;

  const RepairResult result = RepairIndexFiles(dir_.string(), defs);
  EXPECT_FALSE(result.failed);
  std::string all;
  for (const auto& l : result.lines) all += l + "\n";
  EXPECT_NE(all.find("CODMOV.CDX: recriado"), std::string::npos) << all;
  EXPECT_NE(all.find("PCIDADE.CDX: recriado (PCIDADE); o danificado foi guardado em PCIDADE.CDX.danificado"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("SIMOVITM.CDX: íntegro, não alterado"), std::string::npos) << all;

  // The damaged file is kept byte for byte under the ".danificado" name.
  EXPECT_EQ(ReadAll(dir_ / "PCIDADE.CDX.danificado"), damaged);
  EXPECT_EQ(ReadAll(dir_ / "SIMOVITM.CDX"), sound_before);
  EXPECT_EQ(fs::last_write_time(dir_ / "SIMOVITM.CDX"), sound_time);
  // Building through a temporary file must leave no ".novo" file behind.
  EXPECT_FALSE(fs::exists(dir_ / "CODMOV.CDX.novo"));
  // Rebuilt in the convention the definitions name: the other engine's order.
  EXPECT_EQ(Order("MOVIM.DBF", "CODMOV"), OtherEnginesOrder("shop-small-order/CODMOV.txt"));
  EXPECT_EQ(Order("PESSOAS.DBF", "PNOME"), OtherEnginesOrder("upper-ascii-order/PNOME.txt"));
  EXPECT_EQ(Order("PESSOAS.DBF", "PCIDADE"), OtherEnginesOrder("upper-ascii-order/PCIDADE.txt"));
}

TEST_F(IndexDefinitions, AKeyThatDoesNotCompileStopsTheRepairBeforeAnyChange) {
  // CODMOV.CDX is removed so a repair that wrote anything before failing would recreate it.
  fs::remove(dir_ / "CODMOV.CDX");
  const auto defs = ParseDefinitions(
      "MOVIM.DBF | CODMOV.CDX | CODMOV | CODIGO_MOV |  |  |\n"
      "MOVIM.DBF | SIMOVITM.CDX | SIMOVITM | CODITM_MOV+DTOS(NAOEXISTE) |  |  |\n");
  try {
    // The second definition refers to a field the table lacks, so validation fails before any file
    // is written.
    RepairIndexFiles(dir_.string(), defs);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("linha 2"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NAOEXISTE"), std::string::npos) << e.what();
  }
  // The missing file is still missing, showing the failure came before any write.
  EXPECT_FALSE(fs::exists(dir_ / "CODMOV.CDX"));
}

TEST_F(IndexDefinitions, NewTagJoinsAFileWhoseTagsStayAsTheyWere) {
  TagDefinition tag;
  tag.tag = "PNOMEDESC";
  tag.key = "UPPER(NOME)";
  tag.descending = true;
  // Adds a descending tag to PNOME.CDX; the existing PNOME tag must keep the reference order after
  // the rebuild.
  CreateTag(P("PESSOAS.DBF"), P("PNOME.CDX"), tag);
  EXPECT_EQ(Order("PESSOAS.DBF", "PNOME"), OtherEnginesOrder("upper-ascii-order/PNOME.txt"));
  OpenOptions opt;
  opt.index_files = {"PNOME"};
  auto t = Table::Open(P("PESSOAS.DBF"), opt);
  ASSERT_EQ(t->tags().size(), 2u);
  for (const auto& tg : t->tags()) EXPECT_EQ(CheckTag(*t, tg), std::vector<std::string>()) << tg.info().name;
  EXPECT_TRUE(t->FindTag("PNOMEDESC")->info().descending);
  // The table is closed before the second CreateTag, so the duplicate-tag error is what that call
  // reports rather than a lock conflict.
  t.reset();
  EXPECT_THROW(CreateTag(P("PESSOAS.DBF"), P("PNOME.CDX"), tag), Error);  // exists
}

TEST_F(IndexDefinitions, CreationOverATableInUseWaitsThenFailsNamingIt) {
  // Sets its own retry policy so the exclusive open inside CreateTag gives up after a bounded
  // wait; TearDown restores the default.
  SetLockRetryPolicy({5, 10, 5});
  // A shared open held for the whole failing attempt, so CreateTag cannot open the table
  // exclusively.
  auto in_use = Table::Open(P("MOVIM.DBF"));
  TagDefinition tag;
  tag.tag = "NOVA";
  tag.key = "NF";
  try {
    CreateTag(P("MOVIM.DBF"), P("NOVA.CDX"), tag);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("MOVIM.DBF"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("em uso"), std::string::npos) << e.what();
  }
  // Neither the target nor the temporary file may exist after the failure.
  EXPECT_FALSE(fs::exists(dir_ / "NOVA.CDX"));
  EXPECT_FALSE(fs::exists(dir_ / "NOVA.CDX.novo"));
  in_use.reset();
  CreateTag(P("MOVIM.DBF"), P("NOVA.CDX"), tag);
  // The tag has no FOR condition, so Reindex gives it one entry for each of the table's records,
  // 3801 here.
  EXPECT_EQ(Order("MOVIM.DBF", "NOVA").size(), 3801u);
}

}  // namespace
}  // namespace xbase
