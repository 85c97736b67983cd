/*
 * Runs the built sql-tool binary, whose path comes from SQL_TOOL, through popen against DBF tables
 * made in a fresh temporary directory for each test. Each test checks the exact combined stdout
 * and stderr text and the exit status. SetUp builds a CLIENTES table whose rows cover CSV quoting
 * (comma, quote, newline), a blank numeric field and a Windows-1252 byte that the tool must print
 * as UTF-8. Tool writes any standard input to a temporary file and redirects it, so the stdin
 * tests can feed several statements in one run.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "sql/test_shop.h"
#include "xbase/cdx_index.h"

namespace {

namespace fs = std::filesystem;

// status is the tool's exit code, or -1 when the process did not exit normally.
struct ToolRun {
  std::string out;
  int status;
};

// Runs the tool with a shell command line; stderr joins stdout.
ToolRun Tool(const std::string& args, const std::string& input = "") {
  // args is pasted into the shell command as is, so each test quotes its own SQL. The trailing
  // 2>&1 lets error messages be checked in out.
  std::string cmd = std::string(SQL_TOOL) + " " + args + " 2>&1";
  fs::path file;
  if (!input.empty()) {
    // The random suffix keeps concurrent runs from sharing the input file. The file is removed
    // after pclose, once the tool has read it.
    file = fs::temp_directory_path() / ("qx_sqltool_in_" + std::to_string(std::random_device{}()));
    std::ofstream(file) << input;
    cmd += " < " + file.string();
  }
  FILE* p = popen(cmd.c_str(), "r");
  ToolRun r{"", -1};
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = pclose(p);
  // pclose returns a wait status, so WIFEXITED and WEXITSTATUS unpack it into the plain exit code.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!file.empty()) fs::remove(file);
  return r;
}

class SqlToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qx_sqltool_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    // Row 2 leaves LIMITE blank, and the tool shows it as NULL in table output and as an empty
    // field in CSV. Row 4's 0xC3 is a single Windows-1252 byte that the tool prints as the two
    // UTF-8 bytes C3 83.
    sqltest::MakeTable(dir_, "CLIENTES", {{"CODIGO_CLI", 'C', 6}, {"NOME_CLI", 'C', 20}, {"LIMITE", 'N', 8, 2}},
                       {{{"1", "SILVA, JOSE", "10.5"}},
                        {{"2", "ANA \"NINA\"", ""}},
                        {{"3", "LINHA\nDUPLA", "7"}},
                        {{"4", "JO\xC3O", "100"}}});  // "JOÃO" in Windows-1252
  }
  // Each test gets its own directory, so removing it whole leaves nothing behind.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Each quoting trigger is covered: a comma (row 1), doubled inner quotes (row 2) and an embedded
// newline kept inside quotes (row 3). Row 4 has no trigger and stays unquoted. LIMITE is printed
// with its 2 stored decimals.
TEST_F(SqlToolTest, CsvQuotesFieldsAsRfc4180) {
  const ToolRun r = Tool(dir_.string() + " \"SELECT CODIGO_CLI, NOME_CLI, LIMITE FROM clientes\" --csv");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "CODIGO_CLI,NOME_CLI,LIMITE\r\n"
            "1,\"SILVA, JOSE\",10.50\r\n"
            "2,\"ANA \"\"NINA\"\"\",\r\n"
            "3,\"LINHA\nDUPLA\",7.00\r\n"
            "4,JO\xC3\x83O,100.00\r\n");
}

// NOME_CLI is 10 wide because of ANA "NINA". JOÃO is 5 UTF-8 bytes but 4 characters, so it gets 6
// pad spaces, not 5. LIMITE is right-aligned: NULL gets 2 leading spaces to match 100.00.
TEST_F(SqlToolTest, AlignedTableCountsCharactersNotBytes) {
  const ToolRun r = Tool(dir_.string() + " \"SELECT CODIGO_CLI, NOME_CLI, LIMITE FROM CLIENTES WHERE CODIGO_CLI IN ('2','4')\"");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "CODIGO_CLI | NOME_CLI   | LIMITE\n"
            "-----------+------------+-------\n"
            "2          | ANA \"NINA\" |   NULL\n"
            "4          | JO\xC3\x83O       | 100.00\n"
            "(2 registros)\n");
}

// The second statement fails with no such table, yet the fourth still runs. The blank line is
// skipped and the trailing CR is stripped. One failure alone makes the exit status 1.
TEST_F(SqlToolTest, StatementsFromStandardInputGoOnAfterAnError) {
  const ToolRun r = Tool(dir_.string() + " --csv", "SELECT COUNT(*) n FROM CLIENTES\nSELECT * FROM NADA\n\nSELECT 2 m\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("n\r\n4\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no such table: NADA"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("m\r\n2\r\n"), std::string::npos) << r.out;
}

// Usage errors exit with 2. A statement refused by the connection and a missing directory are
// failures and exit with 1. Each case must also print the given text.
TEST_F(SqlToolTest, BadUseIsExplained) {
  const struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"", 2, "uso: sql-tool"},
      {dir_.string() + " \"SELECT 1\" \"SELECT 2\"", 2, "só um comando"},
      {dir_.string() + " --index X", 2, "TABELA=INDICE"},
      {dir_.string() + " --nada", 2, "opção desconhecida"},
      {dir_.string() + " \"DELETE FROM CLIENTES\"", 1, "recusado"},
      {(dir_ / "nada").string() + " \"SELECT 1\"", 1, "nada\" não encontrado"},
  };
  for (const auto& c : cases) {
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

// LIMITE comes straight from an N(8,2) field, so it keeps 2 decimals. The computed DOBRO has no
// stored decimals and prints as the engine's own text, 21.0.
TEST_F(SqlToolTest, NumbersKeepTheirStoredDecimalsOnlyForTableColumns) {
  const ToolRun r = Tool(dir_.string() + " \"SELECT LIMITE, LIMITE * 2 AS DOBRO FROM CLIENTES WHERE CODIGO_CLI = '1'\" --csv");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "LIMITE,DOBRO\r\n10.50,21.0\r\n");
}

// The folder's index files whose tags belong to the table are opened by
// themselves, so a lookup seeks. Seen through a tag that lacks record 2: the
// lookup through it finds nothing, where a scan (no index files) finds it.
TEST_F(SqlToolTest, OpensTheTablesOwnIndexFilesAndSeeks) {
  // The table is recreated so that MakeTable also builds the SICODCLI index on CODIGO_CLI.
  fs::remove(dir_ / "CLIENTES.DBF");
  const std::vector<sqltest::Field> fields{{"CODIGO_CLI", 'C', 6}, {"NOME_CLI", 'C', 20}};
  sqltest::MakeTable(dir_, "CLIENTES", fields, {{{"1", "ANA"}}, {{"2", "BIA"}}, {{"3", "CAIO"}}},
                     {{"SICODCLI", "CODIGO_CLI"}});
  {
    // The block ends the CdxFile's lifetime before the tool opens the same file.
    auto cdx = xbase::CdxFile::Open((dir_ / "SICODCLI.CDX").string(), true);
    cdx->Begin();
    // The key is padded to the field's 6 characters, as stored in the tag.
    cdx->Remove(0, "2     ", 2);
    cdx->Commit();
  }
  const std::string lookup = " \"SELECT NOME_CLI FROM CLIENTES WHERE CODIGO_CLI = '2'\" --csv";
  const ToolRun seek = Tool(dir_.string() + lookup);
  EXPECT_EQ(seek.status, 0) << seek.out;
  // With the folder's index found, the lookup seeks through the tag that lost record 2. It gets
  // only the header, and the status is still 0.
  EXPECT_EQ(seek.out, "NOME_CLI\r\n");
  // CLIENTES= gives an empty index list, so the table opens no index files and the WHERE scans the
  // records, finding BIA.
  const ToolRun scan = Tool(dir_.string() + lookup + " --index CLIENTES=");
  EXPECT_EQ(scan.out, "NOME_CLI\r\nBIA\r\n");
}

}  // namespace
