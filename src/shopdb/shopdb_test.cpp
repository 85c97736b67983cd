/*
 * Exercises the shop data layer in several ways. It checks quoting and the fixed query texts, and
 * runs SqlHandle and TableHandle against small tables that MakeTable writes into a temporary
 * folder. Two tests also run against a reference shop written by another engine. It further checks
 * the data-directory rule and the index definitions file kept in the program folder. ShopTest
 * builds the tables in SetUp and points both the query handle and the program folder at that
 * temporary folder; tests that move the program folder themselves reset it before they end, as
 * TearDown does.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include "fixtures.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shopdb/catalogue.h"
#include "shopdb/data_directory.h"
#include "shopdb/query_texts.h"
#include "shopdb/sql_handle.h"
#include "shopdb/table_handle.h"
#include "sql/test_shop.h"

namespace shopdb {
namespace {

using sqltest::Field;
using sqltest::MakeTable;
using sqltest::Row;

// The day of ECFMOVIM rows 000010, 00'12 and 000013, and the DT_EMIS written into ECFARQGE;
// lookups with it find only those sales.
const QDate kToday(2026, 11, 30);

TEST(QuotingTest, EnclosesInQuotesAndDoublesQuotes) {
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {{"000123", "'000123'"}, {"", "''"}, {"O'Brien", "'O''Brien'"}, {"''", "''''''"}, {"a\\b", "'a\\b'"}};
  for (const auto& c : cases) EXPECT_EQ(quoted(c.value), QString(c.expected)) << c.value;
}

TEST(QueryTextTest, MovementFilterQuotesEachValue) {
  // The printer number is written as "ECF:" plus the number inside the quotes, and the date goes
  // inside ctod in dd/MM/yyyy form.
  EXPECT_EQ(movementFilter("000123", "1", QDate(2011, 3, 5)),
            "NF='000123' .AND. COD_NOTA='ECF:1' .AND. DATMOV=ctod('05/03/2011')");
  // A quote in the coupon or in the printer number is doubled like any other value.
  EXPECT_EQ(movementFilter("12'3", "0'1", QDate(2011, 3, 5)),
            "NF='12''3' .AND. COD_NOTA='ECF:0''1' .AND. DATMOV=ctod('05/03/2011')");
}

TEST(QueryTextTest, CouponLookupEndsWithTheQuotedDayAndCoupon) {
  const QString text = couponLookupText(kToday, "00'7");
  EXPECT_TRUE(text.startsWith(" SELECT * FROM SIPROECF                          INNER JOIN ECFMOVIM E ON CUPOM=CUPOM_PRO"));
  EXPECT_TRUE(text.endsWith("WHERE e.data='30/11/2026' and CUPOM_PRO='00''7'")) << text.toStdString();
  // The runs of blanks between the clauses are part of the text as the shop has it.
  QList<qsizetype> runs;
  // Collects the length of every run of two or more blanks; any reformatting of the text changes
  // this list of four runs.
  for (const auto& m : QRegularExpression("  +").globalMatch(text)) runs << m.capturedLength();
  EXPECT_EQ(runs, (QList<qsizetype>{26, 8, 5, 4}));
}

TEST(QueryTextTest, TwentyEightPresetsOneTextEach) {
  const QStringList& keys = searchPresetTableKeys();
  EXPECT_EQ(keys.size(), 28);
  EXPECT_EQ(itemSearchText(), " SELECT * FROM ITEM INNER JOIN SIGRUPO ON CODIGO_GRU=GRUPO ");
  EXPECT_EQ(searchText("forneced"), " SELECT * FROM forneced");
  // Counts of carriage returns pin the line layout of these multi-line texts.
  EXPECT_EQ(searchText("SINF").count(u'\r'), 12);
  EXPECT_EQ(searchText("SINFENT2").count(u'\r'), 5);
}

// A small shop written with our own engine.
class ShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    dir_ = tmp_.path().toStdString();
    // Each MakeTable call gives the folder, the table name, the fields (name, type, width,
    // decimals), the rows, and the index tags with their key expressions; a row paired with true
    // is written deleted.
    MakeTable(dir_, "ITEM",
              {{"CODITEM", 'C', 14}, {"DESCRICAO", 'C', 50}, {"QTDE_COMP", 'N', 6}, {"VENDANORM", 'N', 12, 2},
               {"GRUPO", 'C', 4}},
              {{{"7891000000011", "DIPIRONA", "10", "1.50", "G1"}},
               {{"42", "losartana 50mg", "30", "12.00", "G1"}},
               {{"7891000000099", "APAGADO", "1", "1.00", "G1"}, true}},
              {{"SIDESCIT", "DESCRICAO"}, {"CODITEM", "CODITEM"}, {"SIORIGIT", "GRUPO"}});
    MakeTable(dir_, "SIGRUPO", {{"CODIGO_GRU", 'C', 4}, {"DESC_GRU", 'C', 30}}, {{{"G1", "MEDICAMENTOS"}}});
    // Coupon 000010 appears twice, on kToday with printer 001 and on an earlier day with printer
    // 002. Its SOLICIT 000041 is the highest, so nextRequestNumber gives 000042 here.
    MakeTable(dir_, "ECFMOVIM",
              {{"CUPOM", 'C', 6}, {"DATA", 'D', 8}, {"IMPRESSORA", 'C', 3}, {"VENDEDOR", 'C', 4}, {"CLIENTE", 'C', 6},
               {"COD_DSUS", 'C', 19}, {"SOLICIT", 'C', 6}},
              {{{"000010", "30/11/2026", "001", "V1", "C1", "", "000041"}},
               {{"000011", "29/11/2026", "001", "V1", "C1", "", ""}},
               {{"00'12", "30/11/2026", "001", "V1", "C1", "", ""}},
               {{"000013", "30/11/2026", "001", "V1", "", "", ""}},  // no client
               {{"000010", "12/10/2026", "002", "V1", "C1", "", ""}}},  // same number, other printer
              {{"ECFCODMO", "CUPOM+IMPRESSORA"}, {"ECFNUMMO", "COD_DSUS"}, {"ECFDATMO", "DTOS(DATA)+CUPOM"}});
    // The deleted 000010 item row must never reach a lookup.
    MakeTable(dir_, "SIPROECF", {{"CUPOM_PRO", 'C', 6}, {"CODPRO_PRO", 'C', 14}, {"QTDE", 'N', 10, 3}},
              {{{"000010", "7891000000011", "2"}},
               {{"000010", "42", "1.5"}},
               {{"000010", "7891000000099", "9"}, true},
               {{"000011", "42", "1"}},
               {{"00'12", "42", "3"}},
               {{"000013", "42", "1"}}},
              {{"SIPROCUP", "CUPOM_PRO"}});
    MakeTable(dir_, "CLIENTES", {{"CODIGO_CLI", 'C', 6}, {"NOME_CLI", 'C', 40}, {"CPF_CLI", 'C', 14}, {"CIDADE_CLI", 'C', 30},
               {"ESTADO_CLI", 'C', 2}},
              {{{"C1", "MARIA", "123.456.789-09", "CONTAGEM", "MG"}}}, {{"SICODCLI", "CODIGO_CLI"}});
    MakeTable(dir_, "VENDEDOR",
              {{"CODIGO_VEN", 'C', 4}, {"NOME_VEN", 'C', 40}, {"USUARIO_FP", 'C', 20}, {"SENHA_FP", 'C', 20}},
              {{{"V1", "JOAO", "usr1", "senha1"}}}, {{"SINOMVEN", "NOME_VEN"}, {"SICODVEN", "CODIGO_VEN"}});
    // Rows 1 and 4 match the filter used later; row 2 differs in printer, row 3 in day, and row 5
    // is deleted.
    MakeTable(dir_, "MOVIM",
              {{"NF", 'C', 6}, {"COD_NOTA", 'C', 10}, {"DATMOV", 'D', 8}, {"CODITM_MOV", 'C', 14}, {"QTDE", 'N', 10, 3},
               {"TIPOMOV", 'C', 2}, {"CODFOR", 'C', 6}, {"CODIGO_MOV", 'C', 8}},
              {{{"000123", "ECF:1", "05/03/2011", "42", "2", "S", "", "1"}},
               {{"000123", "ECF:2", "05/03/2011", "42", "1", "S", "", "2"}},
               {{"000123", "ECF:1", "06/03/2011", "42", "1", "S", "", "3"}},
               {{"000123", "ECF:1", "05/03/2011", "7891000000011", "1.5", "S", "", "4"}},
               {{"000123", "ECF:1", "05/03/2011", "7891000000099", "1", "S", "", "5"}, true}},
              {{"SINFMOV", "NF+TIPOMOV+CODFOR+COD_NOTA"},
               {"SIMOVITM", "CODITM_MOV+DTOS(DATMOV)+TIPOMOV"},
               {"SIMOVCLI", "CODFOR+DTOS(DATMOV)+TIPOMOV+CODITM_MOV"},
               {"SIDATMOV", "DTOS(DATMOV)+CODITM_MOV+TIPOMOV"},
               {"CODMOV", "CODIGO_MOV"}});
    MakeTable(dir_, "ECFARQGE",
              {{"COO_ECF", 'C', 6}, {"DENOMI", 'C', 2}, {"REFER", 'C', 30}, {"DT_EMIS", 'D', 8}, {"HORA", 'C', 8}},
              {});
    // The query handle reads these tables; the program folder is where opening a table writes the
    // index definitions file.
    query_.setDirectory(tmp_.path());
    platform::setProgramFolderForTesting(tmp_.path());  // where opening tables keeps the index definitions
  }
  void TearDown() override { platform::setProgramFolderForTesting({}); }

  QTemporaryDir tmp_;
  std::filesystem::path dir_;
  SqlHandle query_;
};

// Every row of the open query: the given fields joined by "|".
QStringList ReadAll(SqlHandle& q, const QStringList& fields) {
  QStringList rows;
  for (q.first(); !q.eof(); q.next()) {
    QStringList values;
    for (const auto& f : fields) values << q.fieldAsString(f);
    rows << values.join(u'|');
  }
  rows.sort();
  return rows;
}

TEST_F(ShopTest, CouponLookupJoinsItemsHeaderClientAndSeller) {
  query_.setText(couponLookupText(kToday, "000010"));
  query_.open();
  // Lower-case names, blanks trimmed, the deleted item row left out.
  EXPECT_EQ(ReadAll(query_, {"codpro_pro", "QTDE", "COD_DSUS", "cpf_cli", "Usuario_fp", "senha_fp"}),
            (QStringList{"42|1,5||123.456.789-09|usr1|senha1", "7891000000011|2||123.456.789-09|usr1|senha1"}));
  // After the last row the last row is read.
  EXPECT_TRUE(query_.eof());
  // At eof the field reads still give the last row, and next() there keeps eof set.
  EXPECT_EQ(query_.fieldAsString("CPF_CLI"), "123.456.789-09");
  query_.next();
  EXPECT_TRUE(query_.eof());
  EXPECT_EQ(query_.fieldAsString("SENHA_FP"), "senha1");
}

TEST_F(ShopTest, CouponLookupMatchesTheDayAndTheWholeNumber) {
  const struct {
    QDate day;
    const char* coupon;
    int rows;
  } cases[] = {
      {kToday, "000011", 0},                  // registered on another day
      {QDate(2026, 11, 29), "000011", 1},
      {kToday, "00'12", 1},                   // quote doubled in the text
      {kToday, "00001", 0},                   // a prefix of a number
      {kToday, "000013", 0},                  // no client: the inner join finds nothing
      {kToday, "999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coupon);
    query_.setText(couponLookupText(c.day, c.coupon));
    query_.open();
    // recordCount and eof must agree for every case, including the empty ones.
    EXPECT_EQ(query_.recordCount(), c.rows);
    EXPECT_EQ(query_.eof(), c.rows == 0);
  }
}

TEST_F(ShopTest, NextRequestNumber) {
  // The highest SOLICIT is 000041, so the next is 000042, and the handle is left closed
  // afterwards.
  EXPECT_EQ(nextRequestNumber(query_), "000042");
  EXPECT_FALSE(query_.active());
  const struct {
    std::vector<Row> rows;
    const char* expected;
  } cases[] = {
      {{}, "000001"},
      {{{{""}}, {{""}}}, "000001"},
      {{{{"000045"}}, {{"000123"}}, {{""}}}, "000124"},
      {{{{"999999"}}}, "1000000"},
      {{{{"000200"}, true}, {{"000007"}}}, "000008"},  // deleted rows do not count
  };
  for (const auto& c : cases) {
    // Each case gets its own folder holding only a one-field ECFMOVIM.
    QTemporaryDir dir;
    MakeTable(dir.path().toStdString(), "ECFMOVIM", {{"SOLICIT", 'C', 6}}, c.rows);
    SqlHandle q;
    q.setDirectory(dir.path());
    EXPECT_EQ(nextRequestNumber(q), c.expected);
  }
}

TEST_F(ShopTest, SqlHandleReadsLikeADataset) {
  // setText and addLine build one statement over three lines, with a comment and a lower-case
  // where inside it.
  query_.setText(" SELECT CODITEM, QTDE_COMP, VENDANORM");
  query_.addLine("FROM ITEM /* comment */");
  query_.addLine(" where CODITEM='42'");
  query_.open();
  query_.open();  // already open: nothing happens
  EXPECT_EQ(query_.fieldAsInteger("qtde_comp"), 30);
  // A numeric 12.00 reads as "12", and the character value "42" converts to the integer 42.
  EXPECT_EQ(query_.fieldAsString("VENDANORM"), "12");
  EXPECT_EQ(query_.fieldAsInteger("CODITEM"), 42);
  EXPECT_THROW(query_.fieldAsString("NOPE"), platform::Error);

  query_.setText("SELECT DESCRICAO FROM ITEM WHERE CODITEM='none'");
  query_.open();
  EXPECT_TRUE(query_.eof());
  // With no row, a field read gives an empty string rather than an error.
  EXPECT_EQ(query_.fieldAsString("DESCRICAO"), "");
  query_.setText("SELECT DESCRICAO FROM ITEM WHERE CODITEM='42'");
  query_.open();
  // A text value that is not a number throws ConvertError; after close even eof throws.
  EXPECT_THROW(query_.fieldAsInteger("DESCRICAO"), platform::ConvertError);
  query_.close();
  EXPECT_THROW(query_.eof(), platform::Error);
}

TEST_F(ShopTest, SqlErrorsKeepTheEngineTextAndStatementInTheDetails) {
  const struct {
    const char* text;
    const char* part;
  } cases[] = {
      {" SELECT * FROM NAOEXISTE ", "no such table: NAOEXISTE"},
      {" UPDATE ECFMOVIM SET SOLICIT='1' ", "recusado"},
      {" SELECT X FROM ITEM ", "no such column: X"},
  };
  for (const auto& c : cases) {
    query_.setText(c.text);
    try {
      query_.open();
      ADD_FAILURE() << c.text;
    } catch (const platform::Error& e) {
      // The engine's text may be in the message or the details, but the statement itself only ever
      // goes into the details, after "Comando: ".
      EXPECT_TRUE((e.message() + e.details()).contains(c.part)) << e.details().toStdString();
      EXPECT_TRUE(e.details().contains(QStringLiteral("Comando: ") + c.text)) << e.details().toStdString();
      EXPECT_FALSE(e.message().contains(c.text)) << e.message().toStdString();
      EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_FALSE(query_.active());
  }
}

TEST_F(ShopTest, PartialOpenReadsOnByFetchAndWholeForAnyReader) {
  const QString numbers =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) SELECT i AS N FROM n";
  query_.setText(numbers);
  // openPartial(3) reads 3 of the 10 rows; fetch(4) returns how many it read, giving 7, and the
  // seventh row holds 7.
  query_.openPartial(3);
  ASSERT_TRUE(query_.active());
  EXPECT_EQ(query_.rowsRead().size(), 3);
  EXPECT_FALSE(query_.complete());
  EXPECT_EQ(query_.fetch(4), 4);
  EXPECT_EQ(query_.rowsRead().size(), 7);
  EXPECT_EQ(query_.rowsRead().at(6).at(0).toLongLong(), 7);
  // Whatever reads the result through the handle sees it whole.
  EXPECT_EQ(query_.recordCount(), 10);
  EXPECT_TRUE(query_.complete());
  EXPECT_EQ(query_.fetch(5), 0);

  query_.setText(numbers);
  query_.openPartial(2);
  int n = 0;
  // Walking with first and next after a partial open still yields all ten values in order.
  for (query_.first(); !query_.eof(); query_.next()) EXPECT_EQ(query_.fieldAsInteger("N"), ++n);
  EXPECT_EQ(n, 10);

  // A statement that fails after its first rows: the handle closes rather
  // than keep a short result as if it were whole.
  query_.setText(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
      "SELECT CASE WHEN i < 5 THEN i ELSE abs(-9223372036854775807 - 1) END AS N FROM n");
  query_.openPartial(2);
  EXPECT_EQ(query_.rowsRead().size(), 2);
  // The failing fetch closes the handle and drops the rows already read; recordCount on a new
  // partial open fails the same way.
  EXPECT_THROW(query_.fetch(100), platform::Error);
  EXPECT_FALSE(query_.active());
  EXPECT_TRUE(query_.rowsRead().isEmpty());
  query_.openPartial(2);
  EXPECT_THROW(query_.recordCount(), platform::Error);
  EXPECT_FALSE(query_.active());
}

TEST_F(ShopTest, EveryPresetTextRunsOrNamesTheMissingTable) {
  // The tables of the presets with their own statements, with the fields those read.
  MakeTable(dir_, "SINF",
            {{"CODIGO_NF", 'C', 6}, {"SERIE_NF", 'C', 3}, {"DATA_NF", 'D', 8}, {"DT_SAI", 'D', 8}, {"HORA", 'C', 8},
             {"CODFISCAL", 'C', 4}, {"NO_REG", 'C', 8}, {"CODVEND1", 'C', 4}, {"CODTRANS", 'C', 4},
             {"NATOPER_NF", 'C', 4}, {"VRTOTAL_NF", 'N', 12, 2}, {"BASECAL_NF", 'N', 12, 2}, {"FRETE", 'N', 12, 2},
             {"PLACA_UF", 'C', 2}, {"NF_CAN", 'C', 1}, {"PLACA_NF", 'C', 8}, {"CODCLI_NF", 'C', 6}},
            {{{"1", "1", "30/11/2026", "", "", "5102", "R1", "V1", "", "T1", "10", "", "", "", "", "", "C1"}},
             {{"2", "1", "30/11/2026", "", "", "1102", "R2", "", "", "T1", "20", "", "", "", "", "", "F1"}}});
    MakeTable(dir_, "FORNECED",
            {{"CODIGO_FOR", 'C', 6}, {"NOME_FOR", 'C', 40}, {"CIDADE_FOR", 'C', 30}, {"ESTADO_FOR", 'C', 2}},
            {{{"F1", "DISTRIBUIDORA", "BH", "MG"}}});
  MakeTable(dir_, "TIPOMOV", {{"CODIGO_TM", 'C', 4}, {"DESC_TM", 'C', 30}}, {{{"T1", "VENDA"}}});
  MakeTable(dir_, "SINFEREG",
            {{"CODIGO_NF", 'C', 6}, {"SERIE_NF", 'C', 3}, {"NO_REG", 'C', 8}, {"CHAVE", 'C', 44}, {"MENSAGEM", 'C', 40}},
            {{{"1", "1", "R1", "CH1", "AUTORIZADA"}}});
  MakeTable(dir_, "SINFENT2",
            {{"CODIGO_NF", 'C', 6}, {"NUMERO_NF", 'C', 9}, {"MODELO_ENT", 'C', 2}, {"SERIE_NF", 'C', 3},
             {"DATA_NF", 'D', 8}, {"DT_ENT_NF", 'D', 8}, {"VRTOT_NF", 'N', 12, 2}, {"COD_FOR_NF", 'C', 6},
             {"TP_MOV_NF", 'C', 4}},
            {{{"1", "55", "55", "1", "01/11/2026", "02/11/2026", "0", "F1", "T1"}},
             {{"2", "56", "55", "1", "01/11/2026", "02/11/2026", "99.9", "F1", "T1"}}});
  MakeTable(dir_, "SINFSERV",
            {{"CODIGO_NF", 'C', 6}, {"SERIE_NF", 'C', 3}, {"DATA_NF", 'D', 8}, {"DT_SAI", 'D', 8},
             {"VRTOTAL_NF", 'N', 12, 2}, {"CODCLI_NF", 'C', 6}, {"NATOPER_NF", 'C', 4}},
            {{{"7", "1", "01/11/2026", "", "5", "C1", "T1"}}});
  MakeTable(dir_, "COBRANCA",
            {{"NUM_DUP", 'C', 8}, {"CODCLI_DUP", 'N', 6}, {"DATA_DUP", 'D', 8}, {"VENC_DUP", 'D', 8},
             {"VALOR_DUP", 'N', 12, 2}, {"NOSSO_NUME", 'C', 12}},
            {{{"D1", "1", "01/11/2026", "01/12/2026", "10", "N1"}}, {{"D2", "1", "01/11/2026", "01/12/2026", "10", ""}}});
  MakeTable(dir_, "CLIENTES2", {{"X", 'C', 1}}, {});  // a neighbour name must not be taken for CLIENTES
  // CODIGO_CLI '000001' casts to the number 1 of CODCLI_DUP.
  {
    auto clientes = xbase::Table::Open((dir_ / "CLIENTES.DBF").string(), {});
    // Kept in its own block so this table object is gone before the queries read CLIENTES.
    clientes->Append();
    clientes->SetString("CODIGO_CLI", "000001");
    clientes->SetString("NOME_CLI", "JOSE");
    clientes->Post();
  }
  // Keys whose tables exist must open with at least one row; every other preset must fail, naming
  // its key in the message and "no such table: <key>" in the details.
  const QStringList present{"CLIENTES", "SIGRUPO", "ITEM", "SINFENT2", "SINF", "SINFSERV", "tipomov", "VENDEDOR",
                            "COBRANCA", "forneced"};
  for (const QString& key : searchPresetTableKeys()) {
    SCOPED_TRACE(key.toStdString());
    query_.setText(searchText(key));
    if (present.contains(key)) {
      query_.open();
      EXPECT_GT(query_.recordCount(), 0);
    } else {
      try {
        query_.open();
        ADD_FAILURE() << "opened";
      } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(key)) << e.message().toStdString();
        EXPECT_TRUE(e.details().contains("no such table: " + key)) << e.details().toStdString();
      }
    }
  }
  query_.setText(searchText("SINF"));
  query_.open();
  // Row 2 has no seller and no SINFEREG line, so NOME_VEN and MENSAGEM are empty, while its name
  // and city come out as the FORNECED ones.
  EXPECT_EQ(ReadAll(query_, {"CODIGO_NF", "nome_cli", "cidade_cli", "DESC_TM", "NOME_VEN", "MENSAGEM"}),
            (QStringList{"1|MARIA|CONTAGEM|VENDA|JOAO|AUTORIZADA", "2|DISTRIBUIDORA|BH|VENDA||"}));
  query_.setText(searchTextSecondDialect("SINF"));
  query_.open();
  EXPECT_EQ(query_.recordCount(), 2);
  query_.setText(searchText("SINFENT2"));
  // The appended where keeps only the entry worth 99.9, read back as "99,9".
  query_.addLine(" where  vrtot_NF<>0 ");
  query_.open();
  EXPECT_EQ(ReadAll(query_, {"NUMERO_NF", "nome_for", "DESC_TM", "VRTOT_NF"}), QStringList{"56|DISTRIBUIDORA|VENDA|99,9"});
  query_.setText(searchText("COBRANCA"));
  query_.open();
  // D2 is left out, and D1 finds JOSE through the code '000001' that matches the number 1.
  EXPECT_EQ(ReadAll(query_, {"NUM_DUP", "NOME_CLI", "NOSSO_NUME"}), QStringList{"D1|JOSE|N1"});
  query_.setText(itemSearchText());
  query_.open();
  // The deleted item is not joined; the two live items both fall in group G1.
  EXPECT_EQ(ReadAll(query_, {"coditem", "desc_gru"}), (QStringList{"42|MEDICAMENTOS", "7891000000011|MEDICAMENTOS"}));
}

TEST_F(ShopTest, TableHandleLocatesReadsAndWrites) {
  TableHandle produtos(ibdProdutos());
  produtos.setDirectory(tmp_.path());
  produtos.open();
  // A second open of an open handle is accepted.
  produtos.open();
  // Field names match regardless of case.
  EXPECT_TRUE(produtos.locate("coditem", "42"));
  EXPECT_EQ(produtos.fieldAsString("DESCRICAO"), "losartana 50mg");
  EXPECT_EQ(produtos.fieldAsInteger("QTDE_COMP"), 30);
  EXPECT_EQ(produtos.fieldAsString("VENDANORM"), "12");
  // A deleted row is not found, and "4" does not match "42": locate compares the whole value.
  EXPECT_FALSE(produtos.locate("CODITEM", "7891000000099"));  // deleted
  EXPECT_FALSE(produtos.locate("CODITEM", "4"));
  EXPECT_TRUE(produtos.locate("CODITEM", "7891000000011"));
  EXPECT_DOUBLE_EQ(produtos.fieldAsFloat("VENDANORM"), 1.5);
  // The same value reads as 1.5 through fieldAsFloat and as "1,5" through fieldAsString.
  EXPECT_EQ(produtos.fieldAsString("VENDANORM"), "1,5");

  TableHandle movimento(ibdMovimento());
  movimento.setDirectory(tmp_.path());
  movimento.setFilter(movementFilter("000123", "1", QDate(2011, 3, 5)));
  movimento.setFiltered(true);
  movimento.open();
  QStringList seen;
  for (movimento.first(); !movimento.eof(); movimento.next())
    seen << movimento.fieldAsString("CODITM_MOV") + "=" + movimento.fieldAsString("QTDE");
  // The filter keeps MOVIM rows 1 and 4, in table order.
  EXPECT_EQ(seen, (QStringList{"42=2", "7891000000011=1,5"}));
  movimento.setFilter("");
  movimento.setFiltered(false);
  int all = 0;
  for (movimento.first(); !movimento.eof(); movimento.next()) ++all;
  // Without the filter, four rows: five written, one deleted.
  EXPECT_EQ(all, 4);
  movimento.close();

  TableHandle ecfmovim(ibdECFMOVIM());
  ecfmovim.setDirectory(tmp_.path());
  ecfmovim.open();
  ASSERT_TRUE(ecfmovim.locate("CUPOM", "000010"));
  EXPECT_EQ(ecfmovim.fieldAsDate("DATA"), kToday);
  ecfmovim.edit();
  ecfmovim.setFieldFromString("COD_DSUS", "266.864.685.748.302");
  ecfmovim.setFieldFromString("SOLICIT", "000042");
  ecfmovim.post();
  // The SQL path sees the write, through the maintained index, while the
  // table stays open for writing as the main window keeps it; the write went
  // to the first row of that number in natural order only.
  query_.setText("SELECT CUPOM, IMPRESSORA FROM ECFMOVIM WHERE COD_DSUS='266.864.685.748.302'");
  query_.open();
  EXPECT_EQ(ReadAll(query_, {"CUPOM", "IMPRESSORA"}), QStringList{"000010|001"});
  EXPECT_TRUE(ecfmovim.locate("COD_DSUS", "266.864.685.748.302"));
  // Only the exact stored text matches; a changed digit or missing dots find nothing.
  EXPECT_FALSE(ecfmovim.locate("COD_DSUS", "266.864.685.748.3 2"));
  EXPECT_FALSE(ecfmovim.locate("COD_DSUS", "266864685748302"));
  // 000042 written above is now the highest SOLICIT; after rewriting it to 000050, the next is
  // 000051.
  EXPECT_EQ(nextRequestNumber(query_), "000043");
  ASSERT_TRUE(ecfmovim.locate("CUPOM", "000010"));
  ecfmovim.edit();
  ecfmovim.setFieldFromString("SOLICIT", "000050");
  ecfmovim.post();
  EXPECT_EQ(nextRequestNumber(query_), "000051");
  ecfmovim.close();

  TableHandle arqge(ibdECFARQGE());
  arqge.setDirectory(tmp_.path());
  arqge.open();
  // A new row is appended and read back below through the SQL path.
  arqge.insert();
  arqge.setFieldFromString("DENOMI", "RG");
  arqge.setFieldFromString("REFER", "COMPROVANTE FPOPULAR");
  arqge.setFieldFromDate("DT_EMIS", kToday);
  arqge.post();
  arqge.close();
  query_.setText("SELECT REFER, DT_EMIS FROM ECFARQGE");
  query_.open();
  EXPECT_EQ(ReadAll(query_, {"REFER", "DT_EMIS"}), QStringList{"COMPROVANTE FPOPULAR|30/11/2026"});
}

TEST_F(ShopTest, TableHandleErrorsNameTheProblem) {
  // With the file of one index tag gone, open must fail, name that tag, and leave the handle
  // inactive so first() throws.
  QDir(tmp_.path()).remove("SIORIGIT.CDX");
  TableHandle produtos(ibdProdutos());
  produtos.setDirectory(tmp_.path());
  try {
    produtos.open();
    ADD_FAILURE() << "opened without its index file";
  } catch (const platform::Error& e) {
    EXPECT_TRUE(e.message().contains("SIORIGIT", Qt::CaseInsensitive)) << e.message().toStdString();
  }
  EXPECT_FALSE(produtos.active());
  EXPECT_THROW(produtos.first(), platform::Error);
}

// The reference shop written by another engine.
TEST(FixtureShopTest, CouponLookupsGiveTheListedRows) {
  QX_REQUIRE_FIXTURES();
  SqlHandle q;
  q.setDirectory(QString::fromStdString((qxtest::FixturesDir() / "shop-small").string()));
  const struct {
    const char* coupon;
    QDate day;
    // 000959 and 000961 have no rows on kToday. 000065's day holds sales of printers 001 and 002
    // under one number, and the lookup returns both.
    QStringList rows;
  } cases[] = {
      {"000959", kToday, {}},
      {"000961", kToday, {}},
      {"000960", kToday,
       {"7891862193718|1.0||002|063.259.584-11|usr68305|tst426482",
        "7891015571899|3.0||002|063.259.584-11|usr68305|tst426482",
        "7892127220729|2.0||002|063.259.584-11|usr68305|tst426482",
        "7896660170039|1.0||002|063.259.584-11|usr68305|tst426482",
        "7894103956844|2.0||002|063.259.584-11|usr68305|tst426482",
        "7891561355509|2.0||002|063.259.584-11|usr68305|tst426482"}},
      {"000006", QDate(2025, 10, 30),
       {"7891459634549|2.0|266.864.685.748.302|002|213.244.366-11||",
        "00000000003190|1.0|266.864.685.748.302|002|213.244.366-11||",
        "00000000005560|2.0|266.864.685.748.302|002|213.244.366-11||",
        "7891525867864|1.0|266.864.685.748.302|002|213.244.366-11||",
        "7899039519293|3.0|266.864.685.748.302|002|213.244.366-11||",
        "7898372690492|1.0|266.864.685.748.302|002|213.244.366-11||"}},
      {"000065", QDate(2025, 11, 23),
       {"7898998830234|2.0|128.834.472.629.959|002|282.532.455-80|usr70401|tst110456",
        "7898998830234|2.0||001|796.349.724-03|usr22123|tst027752",
        "7890131357523|1.0|128.834.472.629.959|002|282.532.455-80|usr70401|tst110456",
        "7890131357523|1.0||001|796.349.724-03|usr22123|tst027752",
        "7892864138196|1.0|128.834.472.629.959|002|282.532.455-80|usr70401|tst110456",
        "7892864138196|1.0||001|796.349.724-03|usr22123|tst027752",
        "7890965381503|1.0|128.834.472.629.959|002|282.532.455-80|usr70401|tst110456",
        "7890965381503|1.0||001|796.349.724-03|usr22123|tst027752",
        "00000000003690|2.0|128.834.472.629.959|002|282.532.455-80|usr70401|tst110456",
        "00000000003690|2.0||001|796.349.724-03|usr22123|tst027752"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coupon);
    q.setText(couponLookupText(c.day, c.coupon));
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
      rows << QStringList{q.fieldAsString("CODPRO_PRO"), QString::number(q.fieldAsFloat("QTDE"), 'f', 1),
                          q.fieldAsString("COD_DSUS"), q.fieldAsString("IMPRESSORA"), q.fieldAsString("CPF_CLI"),
                          q.fieldAsString("USUARIO_FP"), q.fieldAsString("SENHA_FP")}
                  .join(u'|');
    rows.sort();
    QStringList expected = c.rows;
    expected.sort();
    EXPECT_EQ(rows, expected);
  }
  // With the reference data, the next request number is 000085.
  EXPECT_EQ(nextRequestNumber(q), "000085");
}

// The confirmation's write on a copy of the reference shop: the other
// engine's index files stay usable and the SQL path finds the row by them.
TEST(FixtureShopTest, ConfirmationWriteIsFoundThroughTheShopsIndexes) {
  QX_REQUIRE_FIXTURES();
  QTemporaryDir tmp;
  const std::filesystem::path copy = tmp.path().toStdString();
  for (const auto& entry : std::filesystem::directory_iterator(qxtest::FixturesDir() / "shop-small")) {
    std::filesystem::copy_file(entry.path(), copy / entry.path().filename());
    // Each copy is made writable for its owner before the table is opened for writing.
    std::filesystem::permissions(copy / entry.path().filename(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  // The program folder points at the copy only while opening, since opening writes the index
  // definitions there.
  platform::setProgramFolderForTesting(tmp.path());
  TableHandle ecfmovim(ibdECFMOVIM());
  ecfmovim.setDirectory(tmp.path());
  ecfmovim.open();
  platform::setProgramFolderForTesting({});
  // The first 000065 row in natural order is the one written; its printer and day are kept for the
  // checks below.
  ASSERT_TRUE(ecfmovim.locate("CUPOM", "000065"));
  const QString printer = ecfmovim.fieldAsString("IMPRESSORA");
  const QDate day = ecfmovim.fieldAsDate("DATA");
  ecfmovim.edit();
  ecfmovim.setFieldFromString("COD_DSUS", "999.888.777.666.555");
  ecfmovim.setFieldFromString("SOLICIT", "000085");
  // An accented name is written and must come back unchanged through the SQL path.
  ecfmovim.setFieldFromString("NOME_CLI", "JOSÉ DA CONCEIÇÃO");
  ecfmovim.post();

  SqlHandle q;
  q.setDirectory(tmp.path());
  q.setText("SELECT CUPOM, IMPRESSORA, NOME_CLI FROM ECFMOVIM WHERE COD_DSUS='999.888.777.666.555'");
  q.open();
  EXPECT_EQ(ReadAll(q, {"CUPOM", "IMPRESSORA", "NOME_CLI"}),
            QStringList{"000065|" + printer + "|JOSÉ DA CONCEIÇÃO"});
  // The written 000085 becomes the highest, so the next is 000086.
  EXPECT_EQ(nextRequestNumber(q), "000086");
  q.setText(couponLookupText(day, "000065"));
  q.open();
  ASSERT_FALSE(q.eof());
  for (q.first(); !q.eof(); q.next())
    EXPECT_EQ(q.fieldAsString("COD_DSUS") == "999.888.777.666.555", q.fieldAsString("IMPRESSORA") == printer);
}

// Opening the shop's tables keeps their index definitions in the program
// folder; a line a technician added for another table stays.
TEST_F(ShopTest, OpeningTablesKeepsTheirIndexDefinitionsInTheProgramFolder) {
  QTemporaryDir program;
  platform::setProgramFolderForTesting(program.path());  // a folder of its own: the file starts as written here
  const QString path = program.path() + "/" + TableHandle::kIndexDefinitionsFile;
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One line for a table not opened here and one stale MOVIM line, to see which survive.
    f.write("OUTRA.DBF | OUTRA.CDX | NOME | UPPER(NOME) |  |  | a-z\nMOVIM.DBF | VELHO.CDX | X | X |  |  |\n");
  }
  // ECFARQGE was made with no index tags and adds no line.
  for (const TableDef& def : {ibdMovimento(), ibdVendedor(), ibdECFARQGE()}) {
    TableHandle t(def);
    t.setDirectory(tmp_.path());
    t.open();
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.value(0), "# tabela | arquivo | tag | chave | FOR | opções | maiúsculas");
  // The OUTRA line stays as written, the stale MOVIM line is replaced by MOVIM's five tags, and
  // VENDEDOR's two follow.
  EXPECT_EQ(lines.mid(1), (QStringList{"OUTRA.DBF | OUTRA.CDX | NOME | UPPER(NOME) |  |  | a-z",
                                       "MOVIM.DBF | SINFMOV.CDX | SINFMOV | NF+TIPOMOV+CODFOR+COD_NOTA |  |  |",
                                       "MOVIM.DBF | SIMOVITM.CDX | SIMOVITM | CODITM_MOV+DTOS(DATMOV)+TIPOMOV |  |  |",
                                       "MOVIM.DBF | SIMOVCLI.CDX | SIMOVCLI | CODFOR+DTOS(DATMOV)+TIPOMOV+CODITM_MOV |  |  |",
                                       "MOVIM.DBF | SIDATMOV.CDX | SIDATMOV | DTOS(DATMOV)+CODITM_MOV+TIPOMOV |  |  |",
                                       "MOVIM.DBF | CODMOV.CDX | CODMOV | CODIGO_MOV |  |  |",
                                       "VENDEDOR.DBF | SINOMVEN.CDX | SINOMVEN | NOME_VEN |  |  |",
                                       "VENDEDOR.DBF | SICODVEN.CDX | SICODVEN | CODIGO_VEN |  |  |"}));
}

TEST(DataDirectoryTest, TheKeyAsWrittenAndNothingInItsPlace) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("QxECF.ini");
  const struct {
    const char* content;  // nullptr: no file
    const char* expected;
  } cases[] = {
      {nullptr, ""},
      {"[FP]\r\nCNPJ=1\r\n", ""},
      {"[QX]\r\nEstacao=001\r\n", ""},
      {"[QX]\r\nDiretorio=\r\n", ""},
      {"[QX]\r\nDiretorio=   \r\n", ""},
      {"[qx]\r\ndiretorio=  C:\\Loja\\dados  \r\n", "C:\\Loja\\dados"},
      {"[QX]\r\nDiretorio=/srv/loja/dados\r\n", "/srv/loja/dados"},
  };
  for (const auto& c : cases) {
    QFile::remove(ini);
    if (c.content != nullptr) {
      QFile f(ini);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.content);
    }
    EXPECT_EQ(dataDirectory(platform::IniFile(ini)), QString::fromLatin1(c.expected)) << (c.content ? c.content : "-");
  }
  EXPECT_EQ(missingDataDirectoryText("/opt/loja/QxECF.ini"),
            "A pasta de dados da loja não está configurada: preencha a chave Diretorio da seção [QX] do arquivo "
            "QxECF.ini (/opt/loja/QxECF.ini). Sem ela as vendas não podem ser consultadas.");
}

// Handles never given a directory say it is not configured, even with the
// shop's tables in the current folder.
TEST_F(ShopTest, HandlesWithoutADataDirectoryRefuseToOpen) {
  QTemporaryDir program;
  platform::setProgramFolderForTesting(program.path());
  const QString expected = missingDataDirectoryText(program.path() + "/QxECF.ini");
  const QString before = QDir::currentPath();
  // The tables are in the current folder, yet no handle may fall back to it.
  QDir::setCurrent(tmp_.path());
  // Returns the error's message, or a fixed marker when nothing was thrown, so a missing error
  // fails the comparison.
  const auto errorOf = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const platform::Error& e) {
      return e.message();
    }
    return QStringLiteral("<nenhum erro>");
  };
  TableHandle table(ibdVendedor());
  SqlHandle sql;
  sql.setText("SELECT * FROM VENDEDOR");
  // Opening, checking writability and running SQL all fail with exactly the text naming the
  // program folder's QxECF.ini.
  EXPECT_EQ(errorOf([&] { table.open(); }), expected);
  EXPECT_EQ(errorOf([&] { table.checkWritable(); }), expected);
  EXPECT_EQ(errorOf([&] { sql.open(); }), expected);
  EXPECT_FALSE(table.active());
  EXPECT_FALSE(sql.active());
  // Restored so later tests run from the original folder.
  QDir::setCurrent(before);
  platform::setProgramFolderForTesting({});
}

QString ReadFile(const QString& path) {
  QFile f(path);
  // An unreadable or missing file gives "<ausente>", which no expected content contains.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<ausente>");
}

// The handle is destroyed at the end, so each call is one separate open.
void OpenOnce(const TableDef& def, const QString& dir) {
  TableHandle t(def);
  t.setDirectory(dir);
  t.open();
  EXPECT_TRUE(t.active());
}

// Each table's definitions are refreshed at its first open in a process only:
// a file removed afterwards stays removed until another table opens.
TEST_F(ShopTest, IndexDefinitionsAreRefreshedOncePerTableInAProcess) {
  QTemporaryDir program;
  platform::setProgramFolderForTesting(program.path());
  const QString path = program.path() + "/" + TableHandle::kIndexDefinitionsFile;
  // The first MOVIM open writes its lines into the file.
  OpenOnce(ibdMovimento(), tmp_.path());
  EXPECT_TRUE(ReadFile(path).contains("MOVIM.DBF | CODMOV.CDX")) << ReadFile(path).toStdString();
  ASSERT_TRUE(QFile::remove(path));
  // Opening MOVIM again does not rewrite the removed file.
  OpenOnce(ibdMovimento(), tmp_.path());
  EXPECT_FALSE(QFile::exists(path)) << "read and written again at the second open";
  // The first VENDEDOR open writes only its own lines; MOVIM's are not put back.
  OpenOnce(ibdVendedor(), tmp_.path());
  EXPECT_TRUE(ReadFile(path).contains("VENDEDOR.DBF | SICODVEN.CDX")) << ReadFile(path).toStdString();
  EXPECT_FALSE(ReadFile(path).contains("MOVIM.DBF |"));
  platform::setProgramFolderForTesting({});
}

// The same table in another data directory (another shop, the same index
// definitions) leaves the file as it is.
TEST_F(ShopTest, IndexDefinitionsFileIsRewrittenOnlyWhenItsLinesChange) {
  QTemporaryDir program, copy;
  for (const QString& name : QDir(tmp_.path()).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(tmp_.filePath(name), copy.filePath(name)));
  platform::setProgramFolderForTesting(program.path());
  const QString path = program.path() + "/" + TableHandle::kIndexDefinitionsFile;
  OpenOnce(ibdMovimento(), tmp_.path());
  const QString written = ReadFile(path);
  // A fixed old modification time shows afterwards whether the file was written again.
  const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  // The same table from a copied folder keeps both the time and the content.
  OpenOnce(ibdMovimento(), copy.path());
  EXPECT_EQ(QFileInfo(path).lastModified(), old) << "rewritten with the same lines";
  EXPECT_EQ(ReadFile(path), written);
  platform::setProgramFolderForTesting({});
}

// Global because a Qt message handler is a plain function and cannot capture a counter.
int definitionWarnings = 0;
void CountDefinitionWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  // Counts only warnings whose text names the definitions file.
  if (type == QtWarningMsg && text.contains(TableHandle::kIndexDefinitionsFile)) ++definitionWarnings;
}

// A definitions file that cannot be written (the installed program folder is
// root's) is said once a process, and every table still opens.
TEST_F(ShopTest, UnwritableIndexDefinitionsAreReportedOncePerProcess) {
  QTemporaryDir program;
  // A folder in the file's place: unwritable for root as well.
  ASSERT_TRUE(QDir(program.path()).mkdir(TableHandle::kIndexDefinitionsFile));
  platform::setProgramFolderForTesting(program.path());
  definitionWarnings = 0;
  const QtMessageHandler previous = qInstallMessageHandler(CountDefinitionWarnings);
  // Four opens in all; each must still succeed, and one warning must be logged.
  for (int i = 0; i < 2; ++i)
    for (const TableDef& def : {ibdMovimento(), ibdVendedor()}) OpenOnce(def, tmp_.path());
  // The previous handler is restored before the count is checked.
  qInstallMessageHandler(previous);
  platform::setProgramFolderForTesting({});
  EXPECT_EQ(definitionWarnings, 1);
}

}  // namespace
}  // namespace shopdb
