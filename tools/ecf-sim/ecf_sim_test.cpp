/*
 * Runs the ecf-sim executable, whose path comes from the ECF_SIM macro, as a child process against
 * a fresh temporary folder for each test, and checks exit codes, standard output and standard
 * error, and the files left in the folder. Because the simulator keeps its state in that folder,
 * calls within one test build on each other and their order matters. One test rehearses a fiscal
 * day up to the fiscal memory and MFD files and their EAD signature, tampering included. The other
 * checks that bad usage exits with 2, that refused operations exit with 1, and that a refused
 * coupon leaves nothing open.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// code stays -1 only if the returned value is never filled from the process.
struct ToolRun {
  int code = -1;
  QString out, err;
};

class EcfSimTest : public ::testing::Test {
 protected:
  // Every call passes this folder with --dir, so a failed temporary folder stops the test early.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // Prepends --dir so all calls of a test share one printer; a run longer than 30 s fails the
  // expectation but still returns what the process gave.
  ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ECF_SIM), QStringList{QStringLiteral("--dir"), dir.path()} + args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  QString file(const QString& name) const { return dir.path() + u'/' + name; }
  QTemporaryDir dir;
};

// Gross sale: 2×3,50 + 10,00 = 17,00, plus 25,00, plus 12,00 = 54,00, with the discount and the
// cancelled third coupon still counted.
TEST_F(EcfSimTest, AFiscalDayRehearsedFromTheShell) {
  EXPECT_EQ(tool({"cupom", "--desconto", "1,00", "--pagamento", "Dinheiro:20,00", "--rodape", "FARMACIA MODELO",
                  "--mensagem", "Obrigado", "1:DIPIRONA:2:3,50:T1800", "2:LOSARTANA:1:10,00"})
                .code,
            0);
  EXPECT_EQ(tool({"cupom", "--pagamento", "Cartao:25,00", "3:APLICACAO:1:25,00:S0500"}).code, 0);
  EXPECT_EQ(tool({"cupom", "5:SORO:1:12,00:T0700"}).code, 0);
  EXPECT_EQ(tool({"cancela-cupom"}).code, 0);
  EXPECT_EQ(tool({"leitura-x"}).code, 0);
  const ToolRun z = tool({"reducao-z"});
  EXPECT_EQ(z.code, 0);
  // A fresh folder makes this the first reduction, so CRZ 0001.
  EXPECT_TRUE(z.out.contains(QStringLiteral("CRZ 0001"))) << z.out.toStdString();
  EXPECT_TRUE(z.out.contains(QStringLiteral("venda bruta R$ 54,00"))) << z.out.toStdString();

  const ToolRun tape = tool({"bobina"});
  for (const char* expected : {"CUPOM FISCAL", "001 1 DIPIRONA", "DESCONTO", "TOTAL R$", "Dinheiro", "TROCO R$",
                               "FARMACIA MODELO", "FIM DO CUPOM FISCAL", "CANCELAMENTO DE CUPOM FISCAL",
                               "LEITURA X", "REDUÇÃO Z", "VENDA BRUTA DIÁRIA"})
    EXPECT_TRUE(tape.out.contains(QString::fromUtf8(expected))) << expected;

  // The day's own date, as the printer dated it.
  QFile state(file(QStringLiteral("ecf-simulador.ini")));
  ASSERT_TRUE(state.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(state.readAll());
  // Reads the first reduction's record from the state file: tab-separated fields after
  // "reducao.1=" (10 characters), the third being its yyyy-MM-dd date, turned into the dd/MM/yy
  // form the commands take.
  const qsizetype at = text.indexOf(QStringLiteral("reducao.1="));
  ASSERT_GE(at, 0);
  const QStringList fields = text.mid(at + 10).section(u'\n', 0, 0).split(u'\t');
  const QString day = QDate::fromString(fields.value(2), QStringLiteral("yyyy-MM-dd")).toString(QStringLiteral("dd/MM/yy"));

  // --arquivo writes retorno.txt, whose signature is checked next; mfd writes both the mirror and
  // the signed file.
  EXPECT_EQ(tool({"memoria-fiscal", day, day, "--arquivo"}).code, 0);
  EXPECT_EQ(tool({"verificar-ead", file(QStringLiteral("retorno.txt"))}).code, 0);
  EXPECT_EQ(tool({"mfd", day, day}).code, 0);
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("EspelhodaMFD-PAF.txt"))));
  EXPECT_EQ(tool({"verificar-ead", file(QStringLiteral("ArquivoMFD-PAF.txt"))}).code, 0);

  // Overwriting byte 10 with '#' must break the signature: exit 1 with the message on stderr, and
  // a missing file also exits 1.
  QFile signedFile(file(QStringLiteral("ArquivoMFD-PAF.txt")));
  ASSERT_TRUE(signedFile.open(QIODevice::ReadWrite));
  signedFile.seek(10);
  signedFile.write("#");
  signedFile.close();
  const ToolRun bad = tool({"verificar-ead", file(QStringLiteral("ArquivoMFD-PAF.txt"))});
  EXPECT_EQ(bad.code, 1);
  EXPECT_TRUE(bad.err.contains(QStringLiteral("assinatura EAD inválida")));
  EXPECT_EQ(tool({"verificar-ead", file(QStringLiteral("nao-existe.txt"))}).code, 1);
}

TEST_F(EcfSimTest, FailuresExitOneAndUsageErrorsTwo) {
  struct Case {
    QStringList args;
    int code;
  };
  // The first seven cases are usage errors (no item, a three-field item, payment without an
  // amount, an option without a value, one date, an unknown option, no file) and exit 2; the last
  // four are accepted usage that the printer refuses and exit 1.
  const QList<Case> cases{
      {{"cupom"}, 2},
      {{"cupom", "1:X:1"}, 2},
      {{"cupom", "--pagamento", "Dinheiro", "1:X:1:1,00"}, 2},
      {{"cupom", "--rodape"}, 2},
      {{"memoria-fiscal", "01/12/26"}, 2},
      {{"mfd", "01/12/26", "02/12/26", "--nada"}, 2},
      {{"verificar-ead"}, 2},
      {{"memoria-fiscal", "32/13/26", "01/01/27", "--arquivo"}, 1},
      {{"mfd", "1", "2"}, 1},                       // the type-E file is not made by COO
      {{"cupom", "1:X:1:1,00:T9900"}, 1},            // a rate not programmed
      {{"cupom", "--pagamento", "Vale:1,00", "1:X:1:1,00"}, 1},  // a payment form not programmed
  };
  // On a mismatch the arguments and stderr are printed to show which case failed.
  for (const Case& c : cases) {
    const ToolRun r = tool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
  }
  // A refused coupon does not stay open.
  EXPECT_TRUE(tool({"estado"}).out.contains(QStringLiteral("documento aberto: nenhum")));
}

}  // namespace
