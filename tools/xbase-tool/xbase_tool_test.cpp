/*
 * End-to-end tests that run the xbase tool binary through the shell on private copies of the
 * shop-small fixture tables and check its exit status and combined output. Each test gets fresh
 * writable copies in a per-process temp directory, which is removed afterwards. The tests chain
 * commands against the same files: writes made with the index tags open must keep the tags
 * consistent, a stale tag must be reported and then rebuilt, and bad requests must fail with a
 * message while leaving the table unchanged.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out;  // stdout and stderr together
};

// Appending 2>&1 merges stderr into out. The status is -1 if popen fails or the child did not exit
// normally, and otherwise it is the child's exit code. args pass through the shell as given, so
// callers quote paths themselves with P.
Result Tool(const std::string& args) {
  const std::string cmd = std::string(XBASE_TOOL) + " " + args + " 2>&1";
  Result r{-1, {}};
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Returns the raw bytes without any text conversion, so the Windows-1252 check and the
  // byte-for-byte comparison see exactly what is on disk.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class XbaseTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qxtest::HaveFixtures()) GTEST_SKIP() << "reference fixtures not found";
    // The pid in the name keeps concurrent test processes apart. remove_all clears anything left
    // by an earlier run that did not tear down.
    dir_ = fs::temp_directory_path() / ("xbase-tool-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(qxtest::FixturesDir() / "shop-small")) {
      fs::copy_file(e.path(), dir_ / e.path().filename());
      // Gives the owner read and write access to each copy so the tool can modify it whatever mode
      // the fixture files had.
      fs::permissions(dir_ / e.path().filename(), fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The single quotes make the shell treat the full path as one argument.
  std::string P(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
  fs::path dir_;
};

TEST_F(XbaseTool, WritesThroughTheToolKeepEveryTagSound) {
  const std::string vend = P("VENDEDOR.DBF") + " -i SINOMVEN -i SICODVEN";
  // append prints the number of the new record, which the CSV dump below also shows as 21.
  Result r = Tool("append " + vend + " CODIGO_VEN=0099 'NOME_VEN=JOSÉ DA SILVA' USUARIO_FP=usr1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "21\n");
  ASSERT_EQ(Tool("set " + vend + " 1 'NOME_VEN=ZÉLIA' CODIGO_VEN=0100").status, 0);
  ASSERT_EQ(Tool("delete " + vend + " 2").status, 0);
  // Record 3 is deleted and then recalled, while record 2 stays deleted, so the check covers both
  // flag changes.
  ASSERT_EQ(Tool("delete " + vend + " 3").status, 0);
  ASSERT_EQ(Tool("recall " + vend + " 3").status, 0);
  r = Tool("check " + vend);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "tag SINOMVEN: ok\ntag SICODVEN: ok\n");

  // Stored in Windows-1252, printed in UTF-8.
  EXPECT_NE(ReadAll(dir_ / "VENDEDOR.DBF").find("JOS\xC9 DA SILVA"), std::string::npos);
  r = Tool("dump " + vend + " --csv");
  // Each CSV row holds the record number, the deletion mark (empty here, * for record 2), then the
  // field values.
  EXPECT_NE(r.out.find("\n21,,0099,JOSÉ DA SILVA,usr1,\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n2,*,0002,"), std::string::npos) << r.out;
  r = Tool("dump " + vend + " --tag SINOMVEN");
  EXPECT_NE(r.out.find("ZÉLIA"), std::string::npos);
  // Under the SINOMVEN tag, JOSÉ DA SILVA must come before ZÉLIA.
  EXPECT_GT(r.out.find("ZÉLIA"), r.out.find("JOSÉ DA SILVA"));  // key order

  r = Tool("seek " + vend + " --tag SICODVEN 0100");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n1 |  | 0100 | ZÉLIA"), std::string::npos) << r.out;
  // A seek that finds no key exits 1.
  EXPECT_EQ(Tool("seek " + vend + " --tag SICODVEN 7777").status, 1);
}

TEST_F(XbaseTool, CheckFindsATagLeftBehindAndReindexRepairsIt) {
  // Written without its index open: the tag no longer matches the table.
  ASSERT_EQ(Tool("set " + P("ITEM.DBF") + " 7 CODITEM=ZZZ").status, 0);
  const std::string item = P("ITEM.DBF") + " -i CODITEM -i SIDESCIT";
  Result r = Tool("check " + item);
  EXPECT_EQ(r.status, 1);
  // check names the first record whose key disagrees with the stale tag.
  EXPECT_NE(r.out.find("tag CODITEM: registro 7"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tag SIDESCIT: ok"), std::string::npos) << r.out;
  r = Tool("reindex " + item + " --tag CODITEM");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "tag CODITEM: reconstruída\n");
  r = Tool("check " + item);
  EXPECT_EQ(r.status, 0) << r.out;
  r = Tool("seek " + item + " --tag CODITEM ZZZ");
  // After the rebuild, seeking the new key finds record 7.
  EXPECT_NE(r.out.find("\n7 | "), std::string::npos) << r.out;
}

TEST_F(XbaseTool, BadRequestsExplainThemselvesAndChangeNothing) {
  const std::string before = ReadAll(dir_ / "ECFMOVIM.DBF");
  const std::string ecf = P("ECFMOVIM.DBF") + " -i ECFCODMO -i ECFNUMMO -i ECFDATMO";
  // A usage error exits 2; a request the files refuse exits 1.
  struct Case {
    std::string args;
    const char* message;
    int status;
  } cases[] = {
      {"set " + ecf + " 1 TOTAL=99999999999", "não cabe no campo TOTAL", 1},
      {"set " + ecf + " 1 DATA=31/02/2026", "inválido para o campo DATA", 1},
      {"set " + ecf + " 1 NADA=1", "campo NADA inexistente", 1},
      {"set " + ecf + " 99999 CUPOM=1", "registro 99999 não existe", 1},
      {"set " + ecf + " x CUPOM=1", "número de registro inválido", 2},
      {"append " + ecf + " CUPOM", "CAMPO=VALOR", 2},
      {"dump " + ecf + " --tag NADA", "tag NADA", 1},
      {"check " + P("ECFMOVIM.DBF"), "nenhum índice aberto", 2},
      {"info " + P("NAOHA.DBF"), "NAOHA.DBF", 1},
      {"info " + P("ECFMOVIM.DBF") + " -i NAOHA", "NAOHA.CDX", 1},
      {"frobnicate " + ecf, "comando desconhecido", 2},
      {"info", "faltam argumentos", 2},
  };
  // Each case must both exit with the expected status and print its message.
  for (const Case& c : cases) {
    const Result r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  // None of the failed requests may alter the table bytes, and its tags must still check clean.
  EXPECT_EQ(ReadAll(dir_ / "ECFMOVIM.DBF"), before);
  EXPECT_EQ(Tool("check " + ecf).status, 0);
}

}  // namespace
