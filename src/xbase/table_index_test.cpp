// Tables with their CDX index files: the reference tags read back in the
// other engine's order, our keys equal the stored ones, and every write keeps
// every tag equal to a fresh rebuild.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "fixtures.h"
#include "xbase/tag_check.h"
#include "xbase/table.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

// One reference listing: the table and index file (bag) to open, the tag to walk, and the record
// numbers in the order the listing gives them.
struct OrderFile {
  std::string table, bag, tag;
  std::vector<uint32_t> recnos;
};

// The first line is a header of keyword/value pairs in any order, e.g. "table ITEM.DBF bag CODITEM
// tag coditem", and unknown words are skipped. Every later whitespace-separated number is a record
// number, and reading stops at the first token that is not one. A missing file yields empty names
// and no records.
OrderFile ReadOrder(const fs::path& p) {
  std::ifstream in(p);
  OrderFile o;
  std::string line;
  std::getline(in, line);
  std::istringstream head(line);
  std::string word;
  while (head >> word) {
    if (word == "table") head >> o.table;
    else if (word == "bag") head >> o.bag;
    else if (word == "tag") head >> o.tag;
  }
  uint32_t r;
  while (in >> r) o.recnos.push_back(r);
  return o;
}

std::vector<fs::path> OrderFiles() {
  std::vector<fs::path> out;
  // Each directory name minus its "-order" suffix names the fixture directory that holds the
  // tables, and a directory that is absent is skipped.
  for (const char* dir : {"shop-small-order", "tagtest-order", "upper-ascii-order"}) {
    const fs::path d = qxtest::FixturesDir() / dir;
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path());
  }
  // Sorting fixes the run order, because directory_iterator gives no order.
  std::sort(out.begin(), out.end());
  return out;
}

// Lists the tag's entries from First until the cursor is no longer Valid, each as its key (held as
// std::string) and record number. This is the tag's stored order, and it is what rebuild
// comparisons and reference orders are checked against.
std::vector<std::pair<std::string, uint32_t>> Walk(const Table::Tag& tag) {
  std::vector<std::pair<std::string, uint32_t>> out;
  for (auto c = tag.file->First(tag.index); c->Valid(); c->Next()) out.emplace_back(std::string(c->key()), c->recno());
  return out;
}

// A scratch copy of a fixture directory, removed afterwards.
class ScratchShop {
 public:
  // The name joins the process id, the fixture and a per-process counter, so two copies in one
  // test or in parallel test processes never share a directory. remove_all clears whatever an
  // earlier run with the same pid left behind.
  explicit ScratchShop(const std::string& fixture) {
    dir_ = fs::temp_directory_path() / ("xbase-" + std::to_string(::getpid()) + "-" + fixture + "-" +
                                        std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(qxtest::FixturesDir() / fixture)) {
      fs::copy_file(e.path(), dir_ / e.path().filename());
      // Owner read/write is set so that writes and the final removal work even when the fixture
      // files themselves are read-only.
      fs::permissions(dir_ / e.path().filename(), fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  ~ScratchShop() { fs::remove_all(dir_); }
  // Path of a file inside the copy as a string, e.g. shop / "MOVIM.DBF", ready for Table::Open.
  std::string operator/(const std::string& name) const { return (dir_ / name).string(); }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
};

// For every reference listing, the tag must walk in the listed record order, every entry's record
// must belong to the tag, and the key computed from that record must equal the stored key.
TEST(TableIndex, ReferenceTagsReadBackInTheOtherEnginesOrderWithOurKeys) {
  QX_REQUIRE_FIXTURES();
  const auto files = OrderFiles();
  ASSERT_FALSE(files.empty());
  for (const fs::path& p : files) {
    const OrderFile o = ReadOrder(p);
    SCOPED_TRACE(o.tag);
    const std::string order_dir = p.parent_path().filename().string();
    // The tagtest tables carry a structural index that opens with the table, so no index file is
    // named for them.
    const bool structural = order_dir == "tagtest-order";
    // "tagtest-order" becomes the fixture directory "tagtest".
    const fs::path dir = qxtest::FixturesDir() / order_dir.substr(0, order_dir.size() - std::string("-order").size());
    OpenOptions opt;
    opt.read_only = true;
    if (!structural) opt.index_files = {o.bag};
    auto t = Table::Open((dir / o.table).string(), opt);
    const Table::Tag* tag = t->FindTag(o.tag);
    ASSERT_NE(tag, nullptr);
    std::string why;
    // Without computable keys, the KeyFor comparisons below would mean nothing, so the failure
    // reason is printed.
    ASSERT_TRUE(t->CanComputeKeys(*tag, &why)) << why;
    std::vector<uint32_t> order;
    for (const auto& [key, r] : Walk(*tag)) {
      order.push_back(r);
      t->Go(r);
      ASSERT_TRUE(t->BelongsTo(*tag)) << "record " << r;
      ASSERT_EQ(t->KeyFor(*tag), key) << "record " << r;
    }
    EXPECT_EQ(order, o.recnos);
    EXPECT_EQ(CheckTag(*t, *tag), std::vector<std::string>());
  }
}

// T1.DBF opens with no index file named and still lists its five tags. A full-length code found by
// Locate must seek to exactly that record, and an absent code must seek to nothing.
TEST(TableIndex, StructuralIndexOpensByItselfAndSeekFindsPrefixes) {
  QX_REQUIRE_FIXTURES();
  OpenOptions opt;
  opt.read_only = true;
  auto t = Table::Open((qxtest::FixturesDir() / "tagtest" / "T1.DBF").string(), opt);
  std::vector<std::string> names;
  for (const auto& tag : t->tags()) names.push_back(tag.info().name);
  EXPECT_EQ(names, (std::vector<std::string>{"TC", "TD", "TN", "TU", "TX"}));

  // opt is reused, so ITEM.DBF also opens read-only.
  opt.index_files = {"CODITEM"};
  auto item = Table::Open((qxtest::FixturesDir() / "shop-small" / "ITEM.DBF").string(), opt);
  const Table::Tag* tag = item->FindTag("coditem");
  ASSERT_NE(tag, nullptr);
  ASSERT_TRUE(item->Locate("CODITEM", "00000000003190"));
  const uint32_t want = item->RecNo();
  EXPECT_EQ(item->SeekPrefix(*tag, "00000000003190"), std::vector<uint32_t>{want});
  EXPECT_TRUE(item->SeekPrefix(*tag, "99999999999999").empty());
}

TEST(TableIndex, MissingIndexFileIsNamed) {
  QX_REQUIRE_FIXTURES();
  OpenOptions opt;
  opt.read_only = true;
  opt.index_files = {"NAOEXISTE"};
  try {
    Table::Open((qxtest::FixturesDir() / "shop-small" / "ITEM.DBF").string(), opt);
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message must carry the file name with ".CDX" added to the name given.
    EXPECT_NE(std::string(e.what()).find("NAOEXISTE.CDX"), std::string::npos) << e.what();
  }
}

// Every tag of every open index after a series of writes: sound, and in the
// order a fresh rebuild gives.
void ExpectTagsEqualRebuild(Table& t) {
  // Walking before and after Reindex compares keys and record numbers entry by entry. A tag that
  // holds the right entries in another order therefore fails, even when CheckTag passes.
  for (const Table::Tag& tag : t.tags()) {
    SCOPED_TRACE(tag.info().name);
    EXPECT_EQ(CheckTag(t, tag), std::vector<std::string>());
    const auto before = Walk(tag);
    t.Reindex(tag);
    EXPECT_EQ(Walk(tag), before);
  }
}

// Works on a scratch copy because it writes.
TEST(TableIndex, ScriptedEditsAndAppendsKeepEveryShopTagExact) {
  QX_REQUIRE_FIXTURES();
  ScratchShop shop("shop-small");
  OpenOptions opt;
  opt.index_files = {"SINFMOV", "SIMOVITM", "SIMOVCLI", "SIDATMOV", "CODMOV"};
  auto t = Table::Open(shop / "MOVIM.DBF", opt);
  // Taken before the appends, so it is also the last record, which the first loop edits.
  const uint32_t before = t->RecordCount();
  // Edits that move keys in every tag, one that changes nothing indexed, and
  // records marked deleted and recalled.
  for (uint32_t r : {1u, 2u, 50u, 777u, before}) {
    t->Go(r);
    t->Edit();
    t->SetString("NF", "9" + std::to_string(r));
    t->SetFromText("DATMOV", "01/01/2030");
    t->SetString("CODFOR", "ZZ");
    t->Post();
  }
  t->Go(3);
  t->Edit();
  t->SetFromText("QTDE", "7,5");
  t->Post();
  // Record 10 ends deleted; record 11 is deleted and then recalled, so it ends not deleted.
  t->Go(10);
  t->Delete();
  t->Go(11);
  t->Delete();
  t->Recall();
  for (int i = 0; i < 40; ++i) {
    t->Append();
    // NF cycles A0..A6, so "A3" falls on i = 3, 10, 17, 24, 31, 38.
    t->SetString("NF", "A" + std::to_string(i % 7));
    t->SetString("COD_NOTA", "ECF:1");
    t->SetFromText("DATMOV", "05/03/2011");
    t->SetString("CODITM_MOV", "7890000000" + std::to_string(i));
    t->SetString("TIPOMOV", i % 2 ? "S" : "E");
    t->SetString("CODIGO_MOV", "N" + std::to_string(i));
    t->Post();
  }
  EXPECT_EQ(t->RecordCount(), before + 40);
  ExpectTagsEqualRebuild(*t);

  // Another handle sees it all.
  auto again = Table::Open(shop / "MOVIM.DBF", opt);
  // Read through a second handle, the filter must see all six appended A3 records, which shows the
  // appends reached the files.
  again->SetFilter("NF='A3' .AND. COD_NOTA='ECF:1' .AND. DATMOV=ctod('05/03/2011')");
  int n = 0;
  for (again->First(); !again->Eof(); again->Next()) ++n;
  EXPECT_EQ(n, 6);  // i = 3, 10, 17, 24, 31, 38
  // The deleted flags of records 10 and 11 persist as they were left.
  again->Go(10);
  EXPECT_TRUE(again->Deleted());
  again->Go(11);
  EXPECT_FALSE(again->Deleted());
}

// Exercises the unique tag TU, the FOR tags TD and TX, and descending order.
TEST(TableIndex, UniqueForAndDescendingTagsStayExact) {
  QX_REQUIRE_FIXTURES();
  ScratchShop shop("tagtest");
  auto t = Table::Open(shop / "T1.DBF");
  ASSERT_EQ(t->tags().size(), 5u);
  const Table::Tag* tu = t->FindTag("TU");
  ASSERT_NE(tu, nullptr);
  // The first record of a TU key leaves it: the next record with that key
  // must take its place; a new first record of a key must replace the old.
  const auto tu_before = Walk(*tu);
  ASSERT_FALSE(tu_before.empty());
  // The record of TU's first entry in walk order.
  const uint32_t holder = tu_before.front().second;
  t->Go(holder);
  t->Edit();
  t->SetString("C", "~~changed");
  t->SetNumber("N", -5);  // leaves TD (FOR N > 0)
  t->Post();
  // Record 1 takes the key "!!first".
  t->Go(1);
  t->Edit();
  t->SetString("C", "!!first");
  t->Post();
  // Deleting and recalling moves records out of and into TX (FOR !DELETED()).
  t->Go(5);
  t->Delete();
  // Record 97 is recalled only if it was deleted, so it ends not deleted either way.
  t->Go(97);
  if (t->Deleted()) t->Recall();
  for (int i = 0; i < 30; ++i) {
    t->Append();
    // i % 3 == 0 (ten records) gives "!!first" and the rest give "~~changed", so most appends
    // repeat an existing TU key. N runs from -15 to 14, so only i = 16..29 enter TD, and D is
    // blank unless i % 4 == 0.
    t->SetString("C", i % 3 ? "~~changed" : "!!first");
    t->SetNumber("N", i - 15);
    t->SetFromText("D", i % 4 ? "" : "02/02/2022");
    t->Post();
  }
  ExpectTagsEqualRebuild(*t);
}

// BAD's expression cannot be computed, which is this test's premise. The table must still open and
// read, every Post must be refused, the DBF must stay byte for byte, and the computable SICODVEN
// tag must stay sound.
TEST(TableIndex, TagThatCannotBeComputedRefusesWritesAndChangesNothing) {
  QX_REQUIRE_FIXTURES();
  ScratchShop shop("shop-small");
  TagInfo bad;
  bad.name = "BAD";
  bad.key_expression = "MISTERIO(NOME_VEN)";
  bad.key_length = 10;
  CdxFile::Create(shop / "BAD.CDX", {bad});
  // The whole file as bytes; a missing file gives an empty string.
  const auto read_all = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string dbf = read_all(shop / "VENDEDOR.DBF");
  OpenOptions opt;
  opt.index_files = {"BAD", "SICODVEN"};
  auto t = Table::Open(shop / "VENDEDOR.DBF", opt);  // readable
  EXPECT_EQ(t->GetString("CODIGO_VEN"), "0001");
  t->Edit();
  t->SetString("CODIGO_VEN", "9999");
  try {
    t->Post();
    FAIL() << "write accepted";
  } catch (const Error& e) {
    // The refusal names the tag that blocks it.
    EXPECT_NE(std::string(e.what()).find("BAD"), std::string::npos) << e.what();
  }
  // Cancel discards the refused edit before Append, and the second Cancel discards the refused
  // append.
  t->Cancel();
  t->Append();
  EXPECT_THROW(t->Post(), Error);
  t->Cancel();
  EXPECT_EQ(read_all(shop / "VENDEDOR.DBF"), dbf);
  EXPECT_EQ(CheckTag(*t, *t->FindTag("SICODVEN")), std::vector<std::string>());
}

TEST(TableIndex, CheckReportsADamagedTag) {
  QX_REQUIRE_FIXTURES();
  ScratchShop shop("shop-small");
  OpenOptions opt;
  opt.index_files = {"SICODVEN"};
  auto t = Table::Open(shop / "VENDEDOR.DBF", opt);
  const Table::Tag& tag = *t->FindTag("SICODVEN");
  // Change the table behind the index's back, through a handle without it.
  {
    // Opened without index files, so SICODVEN keeps record 4's old key while the record changes.
    auto raw = Table::Open(shop / "VENDEDOR.DBF");
    raw->Go(4);
    raw->Edit();
    raw->SetString("CODIGO_VEN", "ZZZZ");
    raw->Post();
  }
  const auto faults = CheckTag(*t, tag);
  ASSERT_FALSE(faults.empty());
  // The first fault must name record 4, whose stored key is now stale.
  EXPECT_NE(faults.front().find("registro 4"), std::string::npos) << faults.front();
  // A rebuild from the records makes the tag sound again.
  t->Reindex(tag);
  EXPECT_EQ(CheckTag(*t, tag), std::vector<std::string>());
}

// The file does not record a tag's key type. Keys written by another engine
// that look like the other type (character keys starting with the bytes of
// everyday doubles; doubles with no control byte left in a leaf) must still
// be read with the type of the tag's expression, else seeks miss and writes
// pad keys with the wrong byte.
TEST(TableIndex, KeyTypeComesFromTheExpressionNotFromStoredKeys) {
  // One column and one tag expression per case, the tag type written into the file, one record per
  // entry in values, and a value used both to append and to overwrite record 1.
  struct Case {
    const char* what;
    FieldInfo field;
    const char* key_expression;
    char type;
    std::vector<std::string> values;  // as typed, one record each
    std::string appended;
  };
  const std::vector<Case> cases = {
      {"character keys that look numeric", {"CODE", 'C', 8, 0, 0}, "CODE", 'C', {"@A", "<B1", "=C", "?D22", "@E"}, "@F"},
      // k / 2^20: the leading bytes 0xBE, no byte below 0x20 before the
      // trailing zeros a leaf leaves out.
      {"numeric keys that look like text", {"QTD", 'N', 5, 0, 0}, "QTD/1048576", 'N', {"1", "3", "5", "7", "2"}, "6"},
  };
  // Every case uses the same pid-named directory, which is cleared before it is rebuilt.
  const auto run = [](const Case& c) {
    const fs::path dir = fs::temp_directory_path() / ("xbase-keytype-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string dbf = (dir / "T.DBF").string();
    const std::string cdx = (dir / "T_KEY.CDX").string();
    Table::Create(dbf, {c.field});
    {
      auto t = Table::Open(dbf);
      for (const std::string& v : c.values) {
        t->Append();
        t->SetFromText(c.field.name, v);
        t->Post();
      }
    }
    // The tag as the other engine leaves it: typed, keys in its leaves.
    TagInfo info;
    info.name = "K";
    info.key_expression = c.key_expression;
    info.key_length = 8;
    {
      auto keyed = Table::Open(dbf);
      auto file = CdxFile::Create(cdx, {info});
      // Marks tag 0 with the expression's type, as the other engine does.
      file->SetKeyType(0, c.type);
      std::vector<std::pair<std::string, uint32_t>> entries;
      for (uint32_t r = 1; r <= c.values.size(); ++r) {
        keyed->Go(r);
        // Each numeric key is encoded from value / 1048576, matching the expression QTD/1048576.
        // Both kinds are then cut or space-padded to the 8-byte key length.
        std::string key = c.type == 'N' ? EncodeNumericKey(*keyed->GetNumber(c.field.name) / 1048576)
                                        : keyed->GetString(c.field.name);
        key.resize(8, ' ');
        entries.emplace_back(std::move(key), r);
      }
      // Fills tag 0 with the entries given, one per record.
      file->Rebuild(0, std::move(entries));
    }
    // What makes the case: the stored keys alone suggest the other type.
    ASSERT_NE(CdxFile::Open(cdx, false)->KeyType(0), c.type) << "no trap";

    OpenOptions opt;
    opt.index_files = {"T_KEY"};
    auto t = Table::Open(dbf, opt);
    const Table::Tag& tag = *t->FindTag("K");
    // The table must take the type from the expression, not from the keys.
    EXPECT_EQ(t->KeyType(tag), c.type);
    for (uint32_t r = 1; r <= c.values.size(); ++r) {
      t->Go(r);
      // Each record's computed key must seek to exactly that record.
      EXPECT_EQ(t->SeekPrefix(tag, t->KeyFor(tag)), std::vector<uint32_t>{r}) << "record " << r;
    }
    EXPECT_EQ(CheckTag(*t, tag), std::vector<std::string>());
    // One append and one edit of record 1, both to the same value, so the rebuild comparison
    // covers inserted and moved keys of the right type.
    t->Append();
    t->SetFromText(c.field.name, c.appended);
    t->Post();
    t->Go(1);
    t->Edit();
    t->SetFromText(c.field.name, c.appended);
    t->Post();
    ExpectTagsEqualRebuild(*t);
    // Closes the table before its directory is removed.
    t.reset();
    fs::remove_all(dir);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An ASSERT failing inside run only returns from run, so the other case still runs.
    EXPECT_NO_THROW(run(c));
  }
}

std::string ReadBytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes refused by an index leave the table and every index byte for byte
// as they were.
TEST(TableIndex, RefusedWritesChangeNoFile) {
  // Each case builds or damages an index, then makes a write that must be refused with a message
  // containing the given text. Afterwards the DBF and every named index must match the bytes
  // captured before the table was opened.
  QX_REQUIRE_FIXTURES();
  struct Case {
    const char* what;
    std::function<void(ScratchShop&)> prepare;  // damages or builds an index
    std::vector<std::string> indexes;
    std::function<void(Table&)> write;
    const char* message;
  };
  // Changing record 4's key makes every index that holds record 4 update its entry.
  auto change_code_4 = [](Table& t) {
    t.Go(4);
    t.Edit();
    t.SetString("CODIGO_VEN", "0444");
    t.Post();
  };
  const std::vector<Case> cases = {
      {"key no longer in the tag",
       [](ScratchShop& shop) {
         auto raw = Table::Open(shop / "VENDEDOR.DBF");
         raw->Go(4);
         raw->Edit();
         raw->SetString("CODIGO_VEN", "ZZZZ");
         raw->Post();
       },
       {"SINOMVEN", "SICODVEN"}, change_code_4, "SICODVEN"},
      {"collation other than machine order",
       [](ScratchShop& shop) {
         TagInfo tag;
         tag.name = "GERAL";
         tag.key_expression = "NOME_VEN";
         tag.key_length = 40;
         CdxFile::Create(shop / "GERAL.CDX", {tag});
         // Seven bytes at offset 1636 (1024 + 512 + 100) of the new GERAL.CDX are overwritten with
         // "GENERAL".
         std::fstream f(shop / "GERAL.CDX", std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(1024 + 512 + 100);
         f.write("GENERAL", 7);
       },
       {"SICODVEN", "GERAL"}, change_code_4, "ordenação"},
      {"duplicate key in a candidate tag",
       [](ScratchShop& shop) {
         TagInfo tag;
         tag.name = "CAND";
         tag.key_expression = "CODIGO_VEN";
         tag.key_length = 4;
         tag.unique = true;
         tag.candidate = true;
         CdxFile::Create(shop / "CAND.CDX", {tag});
         OpenOptions o;
         o.index_files = {"CAND"};
         auto t = Table::Open(shop / "VENDEDOR.DBF", o);
         // Builds CAND from the existing records, so code "0001" is already taken.
         t->Reindex(*t->FindTag("CAND"));
       },
       {"SICODVEN", "CAND"},
       [](Table& t) {
         t.Append();
         t.SetString("CODIGO_VEN", "0001");
         t.Post();
       },
       "chave duplicada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, and is captured after prepare so only the refused write
    // is judged.
    ScratchShop shop("shop-small");
    c.prepare(shop);
    std::vector<std::string> files = {"VENDEDOR.DBF"};
    for (const auto& i : c.indexes) files.push_back(i + ".CDX");
    std::vector<std::string> before;
    for (const auto& f : files) before.push_back(ReadBytes(shop / f));
    OpenOptions opt;
    opt.index_files = c.indexes;
    auto t = Table::Open(shop / "VENDEDOR.DBF", opt);
    try {
      c.write(*t);
      // ADD_FAILURE rather than FAIL, so the byte comparison below still runs.
      ADD_FAILURE() << "write accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    t->Cancel();
    // Closes the handle first, so anything written on close is on disk before the comparison.
    t.reset();
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadBytes(shop / files[i]), before[i]) << files[i];
  }
}


// Each two-byte UTF-8 sequence led by 0xC3 becomes its second byte plus 0x40, e.g. "ê" C3 AA
// becomes 0xEA and "ç" C3 A7 becomes 0xE7. Every other byte passes through unchanged, so only
// letters in that range convert.
std::string Ansi(std::string_view utf8) {
  // The few Latin-1 letters these tests use, as Windows-1252 bytes.
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xC3 && i + 1 < utf8.size()) {
      out.push_back(static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Pads with spaces to the key length n, or cuts to n.
std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// The fixture's tags follow the a-z UPPER convention and must be recognised as such (applies,
// decided, kAscii), with keys computed in that convention.
TEST(UpperConvention, ReferenceTagsAreReadAndCheckedInTheirOwnConvention) {
  QX_REQUIRE_FIXTURES();
  OpenOptions opt;
  opt.read_only = true;
  opt.index_files = {"PNOME", "PCIDADE"};
  auto t = Table::Open((qxtest::FixturesDir() / "upper-ascii" / "PESSOAS.DBF").string(), opt);
  for (const Table::Tag& tag : t->tags()) {
    SCOPED_TRACE(tag.info().name);
    const UpperRule rule = t->UpperRuleOf(tag);
    EXPECT_TRUE(rule.applies);
    EXPECT_TRUE(rule.decided);
    EXPECT_EQ(rule.convention, UpperConvention::kAscii);
  }
  // The other engine's keys keep lower-case accented letters; the seek a
  // program makes for "JOãO" in that convention finds what the tag holds.
  const Table::Tag& pnome = *t->FindTag("PNOME");
  t->Go(1);
  // ASCII letters are upper-cased while ê and ç stay lower-case, and the key is padded to its 30
  // bytes.
  EXPECT_EQ(t->KeyFor(pnome), Pad(Ansi("INêS GONçALVES"), 30));
  const auto found = t->SeekPrefix(pnome, Ansi("INêS GONçALVES"));
  EXPECT_NE(std::find(found.begin(), found.end(), 1u), found.end());
  // Every record the seek finds must carry that name.
  for (uint32_t r : found) {
    t->Go(r);
    EXPECT_EQ(t->GetString("NOME"), Ansi("Inês Gonçalves"));
  }
}

// Accented edits and appends written through a-z tags must equal a rebuild in that same
// convention, and a second handle must read and seek them in it.
TEST(UpperConvention, WritesWithAccentedNamesEqualARebuildInTheTagsConvention) {
  QX_REQUIRE_FIXTURES();
  ScratchShop shop("upper-ascii");
  OpenOptions opt;
  opt.index_files = {"PNOME", "PCIDADE"};
  auto t = Table::Open(shop / "PESSOAS.DBF", opt);
  for (uint32_t r : {1u, 7u, 200u}) {
    t->Go(r);
    t->Edit();
    t->SetString("NOME", Ansi("joão ação ÿ"));
    t->SetString("CIDADE", Ansi("são joão del-rei"));
    t->Post();
  }
  for (int i = 0; i < 30; ++i) {
    t->Append();
    // Codes run "910000", "910001", and so on.
    t->SetString("CODIGO", "9" + std::to_string(10000 + i));
    t->SetString("NOME", Ansi(i % 2 ? "Çécília Ávila" : "álvaro ñúñez"));
    t->SetString("CIDADE", Ansi("Uberlândia"));
    t->Post();
  }
  ExpectTagsEqualRebuild(*t);

  auto again = Table::Open(shop / "PESSOAS.DBF", opt);
  const Table::Tag& pnome = *again->FindTag("PNOME");
  EXPECT_EQ(again->UpperRuleOf(pnome).convention, UpperConvention::kAscii);
  // The upper-case form with lower accented letters finds exactly the three edited records.
  EXPECT_EQ(again->SeekPrefix(pnome, Ansi("JOãO AçãO ÿ")), (std::vector<uint32_t>{1, 7, 200}));
  // The Windows-1252 upper-case form "JOÃO" finds none, because the keys keep "ã" lower-case.
  EXPECT_TRUE(again->SeekPrefix(pnome, Ansi("JOÃO")).empty());
}

// A table of our own: names with accents, one UPPER tag, in `dir`.
std::unique_ptr<Table> OwnTable(const fs::path& dir) {
  // A new table with one 20-byte name column and an empty UPPER(NOME) tag, so no stored key yet
  // shows which convention the tag follows.
  fs::create_directories(dir);
  Table::Create((dir / "GENTE.DBF").string(), {{"NOME", 'C', 20, 0, 0}});
  TagInfo tag;
  tag.name = "GNOME";
  tag.key_expression = "UPPER(NOME)";
  tag.key_length = 20;
  CdxFile::Create((dir / "GNOME.CDX").string(), {tag});
  OpenOptions opt;
  opt.index_files = {"GNOME"};
  return Table::Open((dir / "GENTE.DBF").string(), opt);
}

TEST(UpperConvention, TagWithoutEvidenceTakesTheDirectoryDefaultAndKeepsWhatItWrote) {
  // One subdirectory per case under base, numbered from 0.
  const fs::path base = fs::temp_directory_path() / ("xbase-upper-" + std::to_string(::getpid()));
  fs::remove_all(base);
  struct Case {
    const char* ini;  // QxECF.ini of the data directory, none when null
    UpperConvention expected;
    const char* stored;
  } cases[] = {
      {nullptr, UpperConvention::kWindows1252, "JOÃO"},
      {"[QX]\nDiretorio=x\n[indices]\r\n maiusculas = a-z \r\n", UpperConvention::kAscii, "JOãO"},
      {"[Indices]\nMaiusculas=Windows-1252\n", UpperConvention::kWindows1252, "JOÃO"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path dir = base / std::to_string(n++);
    fs::create_directories(dir);
    // The second case checks that section and key names are matched without regard to case, that
    // spaces around names and values are ignored, and that CRLF line ends are accepted.
    if (c.ini) std::ofstream(dir / "QxECF.ini") << c.ini;
    SCOPED_TRACE(c.ini ? c.ini : "sem QxECF.ini");
    {
      auto t = OwnTable(dir);
      const Table::Tag& tag = t->tags()[0];
      // With no key stored, the convention comes from the directory default and is not yet
      // decided.
      EXPECT_FALSE(t->UpperRuleOf(tag).decided);
      EXPECT_EQ(t->UpperRuleOf(tag).convention, c.expected);
      t->Append();
      t->SetString("NOME", Ansi("joão"));
      t->Post();
      // The first key written decides it.
      EXPECT_TRUE(t->UpperRuleOf(tag).decided);
    }
    // Opened again under the other default, the stored key still decides.
    std::ofstream(dir / "QxECF.ini")
        << "[Indices]\nMaiusculas=" << (c.expected == UpperConvention::kAscii ? "Windows-1252" : "a-z") << "\n";
    OpenOptions opt;
    opt.index_files = {"GNOME"};
    auto t = Table::Open((dir / "GENTE.DBF").string(), opt);
    const Table::Tag& tag = t->tags()[0];
    // The stored key outweighs the new default.
    EXPECT_TRUE(t->UpperRuleOf(tag).decided);
    EXPECT_EQ(t->UpperRuleOf(tag).convention, c.expected);
    t->Reindex(tag);
    // A rebuild keeps the decided convention: "JOÃO" under Windows-1252, "JOãO" under a-z, each
    // padded to 20.
    EXPECT_EQ(Walk(tag).at(0).first, Pad(Ansi(c.stored), 20));
    EXPECT_EQ(CheckTag(*t, tag), std::vector<std::string>());
  }

  // Directory 0 gets an unknown value. Opening must then fail even with no index named, and the
  // error must name both the file and the value.
  std::ofstream(base / "0" / "QxECF.ini") << "[Indices]\nMaiusculas=latim\n";
  try {
    Table::Open((base / "0" / "GENTE.DBF").string());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("QxECF.ini"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("latim"), std::string::npos) << e.what();
  }
  fs::remove_all(base);
}

// A tag rebuilt in Windows-1252 by one handle, and then written in a-z by a handle opened earlier,
// must be reported once as mixing conventions, naming only record 7.
TEST(UpperConvention, CheckNamesTheRecordsOfATagThatMixesConventions) {
  QX_REQUIRE_FIXTURES();
  ScratchShop shop("upper-ascii");
  OpenOptions opt;
  opt.index_files = {"PNOME"};
  // One program keeps the tag in a-z; another rebuilds it in Windows-1252
  // meanwhile; the first then writes an accented name in its convention.
  auto ascii = Table::Open(shop / "PESSOAS.DBF", opt);
  {
    auto other = Table::Open(shop / "PESSOAS.DBF", opt);
    // Rebuilds the tag in Windows-1252 through a second handle.
    other->Reindex(other->tags()[0], UpperConvention::kWindows1252);
    EXPECT_EQ(other->UpperRuleOf(other->tags()[0]).convention, UpperConvention::kWindows1252);
  }
  ascii->Go(7);  // "Zuleica Silva": no accent, so its old key is the same in both
  ascii->Edit();
  ascii->SetString("NOME", Ansi("Zuleica Simões"));
  ascii->Post();

  auto t = Table::Open(shop / "PESSOAS.DBF", opt);
  const auto faults = CheckTag(*t, t->tags()[0]);
  ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
  EXPECT_NE(faults[0].find("mistura convenções"), std::string::npos) << faults[0];
  // The trailing space makes sure record 7 is the only record listed.
  EXPECT_NE(faults[0].find("registros 7 "), std::string::npos) << faults[0];
}

// Keys made of fields, DTOS() and UPPER() are built from the record's bytes;
// they must equal what evaluating the expression gives (the same key with a
// literal added is always evaluated).
TEST(TableIndex, KeysBuiltFromRecordBytesEqualEvaluatedOnes) {
  const fs::path dir = fs::temp_directory_path() / ("xbase-run-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Table::Create((dir / "R.DBF").string(), {{"A", 'C', 5, 0, 0}, {"B", 'C', 6, 0, 0}, {"D", 'D', 8, 0, 0}});
  auto tag = [](const char* name, const char* key) {
    TagInfo t;
    t.name = name;
    t.key_expression = key;
    // 19 = A (5) + DTOS(D) (8) + B (6).
    t.key_length = 19;
    return t;
  };
  CdxFile::Create((dir / "R.CDX").string(), {tag("RUN", "A+DTOS(D)+UPPER(B)"), tag("EVAL", "A+DTOS(D)+UPPER(B)+''")});
  OpenOptions opt;
  opt.index_files = {"R"};
  auto t = Table::Open((dir / "R.DBF").string(), opt);
  const char* const dates[] = {"05/03/2011", "", "31/12/1999"};
  // A alternates between "" and "ab", B between "ÿç x" and "joão", and D cycles through a date, a
  // blank and another date, so blank fields and accented letters reach every part of the key.
  for (int i = 0; i < 6; ++i) {
    t->Append();
    t->SetString("A", i % 2 ? "ab" : "");
    t->SetString("B", Ansi(i % 3 ? "joão" : "ÿç x"));
    t->SetFromText("D", dates[i % 3]);
    t->Post();
  }
  const Table::Tag& run = *t->FindTag("RUN");
  const Table::Tag& eval = *t->FindTag("EVAL");
  for (t->First(); !t->Eof(); t->Next()) {
    for (UpperConvention c : {UpperConvention::kAscii, UpperConvention::kWindows1252})
      EXPECT_EQ(t->KeyFor(run, c), t->KeyFor(eval, c)) << "record " << t->RecNo();
  }
  for (const Table::Tag& tg : t->tags()) EXPECT_EQ(CheckTag(*t, tg), std::vector<std::string>());
  // Closes the table before its directory is removed.
  t.reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace xbase
