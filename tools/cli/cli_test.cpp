// Every tool as a technician meets it: --help, a usage error and an
// operational failure, with their exit codes and texts; and accents that
// reach the terminal as UTF-8 once.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "loja_demo.h"

namespace {

// status stays -1 when the process did not exit normally.
struct Saida {
  int status = -1;
  QString out, err;
};

// QX_ECF_SIM_DIR is removed so no tool finds a folder the test did not give. Standard input is
// closed so a tool reading it sees end of file, and the wait allows 60 s.
Saida Roda(const QString& programa, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QX_ECF_SIM_DIR"));
  p.setProcessEnvironment(env);
  p.start(programa, args);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(60000)) << programa.toStdString();
  Saida s;
  // A crash maps to -1 so it matches none of the expected codes 0, 1 or 2.
  s.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.out = QString::fromUtf8(p.readAllStandardOutput());
  s.err = QString::fromUtf8(p.readAllStandardError());
  return s;
}

struct Ferramenta {
  const char* nome;
  const char* caminho;
  QStringList opcoes;    // words the usage must show: every option
  QStringList errado;    // a usage error
  QStringList falha;     // a failure: a file or folder that is not there
  const char* naFalha;   // the failure line names it
};
// Lets gtest print a parameter by its tool name.
void PrintTo(const Ferramenta& c, std::ostream* os) { *os << c.nome; }

// A path that is expected not to exist on the test machine.
const QString kAusente = QStringLiteral("/nao/existe/aqui");

// Each entry gives the words its usage must show, one command line that is a usage error and one
// that fails on a missing or uncreatable path, plus the text the failure line must contain.
const Ferramenta kFerramentas[] = {
    {"xbase_tool", QX_TOOL_XBASE_TOOL,
     {"info", "dump", "--tag", "--csv", "seek", "check", "reindex", "set", "append", "delete", "recall", "-i"},
     {QStringLiteral("info")},
     {QStringLiteral("info"), kAusente + "/ITEM.DBF"},
     "/nao/existe/aqui/ITEM.DBF"},
    {"sql_tool", QX_TOOL_SQL_TOOL, {"--csv", "--index", "DIRETORIO"}, {QStringLiteral("--nada")},
     {kAusente, QStringLiteral("SELECT 1")}, "\"/nao/existe/aqui\" não encontrado"},
    {"ecf_sim", QX_TOOL_ECF_SIM,
     {"--dir", "estado", "falha", "papel", "nak", "cupom-aberto", "retorno", "limpa", "relogio", "venda",
      "relatorio", "bobina", "QX_ECF_SIM_DIR"},
     {QStringLiteral("--dir"), QStringLiteral("/tmp"), QStringLiteral("imprime-tudo")},
     {QStringLiteral("--dir"), kAusente, QStringLiteral("estado")},
     "pasta /nao/existe/aqui: não existe"},
    {"autorizador_sim", QX_TOOL_AUTORIZADOR_SIM,
     {"--cenario", "--exemplo-cenario", "--dir", "--atraso", "--segurar", "--malformado", "--sem-itens", "--bom",
      "--falhar-em", "--respostas", "--intervalo-ms"},
     {QStringLiteral("--atraso"), QStringLiteral("logo")},
     {QStringLiteral("--cenario"), kAusente + "/cenario.txt"},
     "/nao/existe/aqui/cenario.txt"},
    {"demo_shop", QX_TOOL_DEMO_SHOP, {"--dados", "--programa", "--cenario"}, {QStringLiteral("--dados")},
     {QStringLiteral("--dados"), QStringLiteral("/proc/nao-pode/dados"), QStringLiteral("--programa"),
      QStringLiteral("/proc/nao-pode/programa")},
     "/proc/nao-pode"},
};

class Ferramentas : public ::testing::TestWithParam<Ferramenta> {};

TEST_P(Ferramentas, HelpShowsEveryOptionAndExitsZero) {
  const Ferramenta& f = GetParam();
  // Both spellings are checked, each on standard output with nothing on standard error.
  for (const char* pedido : {"--help", "-h"}) {
    const Saida s = Roda(f.caminho, {QString::fromLatin1(pedido)});
    EXPECT_EQ(s.status, 0) << pedido;
    EXPECT_TRUE(s.out.startsWith(QStringLiteral("uso: "))) << s.out.toStdString();
    EXPECT_TRUE(s.err.isEmpty()) << s.err.toStdString();
    for (const QString& o : f.opcoes) EXPECT_TRUE(s.out.contains(o)) << o.toStdString() << "\n" << s.out.toStdString();
    // Every usage lists the help option with this phrase.
    EXPECT_TRUE(s.out.contains(QStringLiteral("mostra este texto"))) << s.out.toStdString();
  }
}

TEST_P(Ferramentas, UsageErrorSaysWhatAndShowsTheUsageExitingTwo) {
  const Ferramenta& f = GetParam();
  const Saida s = Roda(f.caminho, f.errado);
  EXPECT_EQ(s.status, 2) << s.err.toStdString();
  const QString programa = QFileInfo(f.caminho).fileName();
  // The error line comes first, then the usage after a line break.
  EXPECT_TRUE(s.err.startsWith(programa + QStringLiteral(": "))) << s.err.toStdString();
  EXPECT_TRUE(s.err.contains(QStringLiteral("\nuso: ") + programa)) << s.err.toStdString();
}

TEST_P(Ferramentas, FailureIsOneLineNamingTheFileExitingOne) {
  const Ferramenta& f = GetParam();
  const Saida s = Roda(f.caminho, f.falha);
  EXPECT_EQ(s.status, 1) << s.err.toStdString();
  const QString programa = QFileInfo(f.caminho).fileName();
  EXPECT_TRUE(s.err.startsWith(programa + QStringLiteral(": "))) << s.err.toStdString();
  // Exactly one line feed: the whole message is a single line.
  EXPECT_EQ(s.err.count(u'\n'), 1) << s.err.toStdString();
  EXPECT_TRUE(s.err.contains(QString::fromUtf8(f.naFalha))) << s.err.toStdString();
  // "Ã" appears when UTF-8 text is converted a second time, as "não" turning into "nÃ£o".
  EXPECT_FALSE(s.err.contains(QStringLiteral("Ã"))) << s.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Todas, Ferramentas, ::testing::ValuesIn(kFerramentas),
                         [](const ::testing::TestParamInfo<Ferramenta>& i) { return std::string(i.param.nome); });

class ComLojaDemo : public ::testing::Test {
 protected:
  // The variable is set in this process before the demo is created; Roda still strips it from
  // every child.
  void SetUp() override {
    dados_ = raiz_.path() + QStringLiteral("/dados");
    qputenv("QX_ECF_SIM_DIR", raiz_.path().toLocal8Bit());
    demoshop::CriaLojaDemo(dados_, raiz_.path(), QDate::currentDate());
  }
  QTemporaryDir raiz_;
  QString dados_;
};

// The engine's messages are UTF-8 already: printed once, "não" stays "não".
TEST_F(ComLojaDemo, CheckPrintsAccentsOnce) {
  const QString item = dados_ + QStringLiteral("/ITEM.DBF");
  {
    // One record fewer in the header: the last index entries point past it.
    QFile f(item);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(4));
    uchar n[4];
    ASSERT_EQ(f.read(reinterpret_cast<char*>(n), 4), 4);
    // The dBase header keeps the record count as a little-endian 32-bit value at offset 4; 300 (2C
    // 01 00 00) is rewritten as 299 (2B 01 00 00).
    const quint32 registros = n[0] | (n[1] << 8) | (n[2] << 16) | (quint32(n[3]) << 24);
    const quint32 menos = registros - 1;
    const char novo[4] = {char(menos & 0xFF), char((menos >> 8) & 0xFF), char((menos >> 16) & 0xFF),
                          char(menos >> 24)};
    ASSERT_TRUE(f.seek(4));
    ASSERT_EQ(f.write(novo, 4), 4);
  }
  const Saida s = Roda(QX_TOOL_XBASE_TOOL, {QStringLiteral("check"), item, QStringLiteral("-i"), QStringLiteral("CODITEM")});
  // check exits 1 when it finds index entries past the last record.
  EXPECT_EQ(s.status, 1) << s.out.toStdString() << s.err.toStdString();
  EXPECT_TRUE(s.out.contains(QStringLiteral(", que não existe"))) << s.out.toStdString();
  EXPECT_FALSE(s.out.contains(QStringLiteral("Ã"))) << s.out.toStdString();
}

// info names the structural index's tags (when there is one) and the index
// files of the folder that belong to the table, and no other table's.
TEST_F(ComLojaDemo, InfoNamesTheTablesIndexFiles) {
  const Saida s = Roda(QX_TOOL_XBASE_TOOL, {QStringLiteral("info"), dados_ + QStringLiteral("/ITEM.DBF")});
  EXPECT_EQ(s.status, 0) << s.err.toStdString();
  // Only the text after this heading is searched, so names printed earlier do not count.
  const QString lista = s.out.mid(s.out.indexOf(QStringLiteral("índices da pasta")));
  for (const char* cdx : {"CODITEM.CDX", "SIDESCIT.CDX", "SIORIGIT.CDX"})
    EXPECT_TRUE(lista.contains(QLatin1String(cdx))) << cdx << "\n" << s.out.toStdString();
  // Index files of other tables must be absent in any letter case.
  for (const char* alheio : {"SICODVEN", "SICODCLI", "ECFCODMO", "SIPROCUP"})
    EXPECT_FALSE(lista.contains(QLatin1String(alheio), Qt::CaseInsensitive)) << alheio;
}

TEST_F(ComLojaDemo, EcfSimRefusesAMissingFolderAndCreatesNothing) {
  const QString ausente = raiz_.path() + QStringLiteral("/sem-pasta");
  const Saida s = Roda(QX_TOOL_ECF_SIM, {QStringLiteral("--dir"), ausente, QStringLiteral("estado")});
  EXPECT_EQ(s.status, 1);
  // The refused folder must not have been created.
  EXPECT_FALSE(QFileInfo::exists(ausente));
  // Without --dir and without QX_ECF_SIM_DIR, beside no installed program: it
  // asks for the folder instead of writing into the build tree.
  const Saida sem = Roda(QX_TOOL_ECF_SIM, {QStringLiteral("estado")});
  // Without any folder the tool refuses with a usage error that names the variable.
  EXPECT_EQ(sem.status, 2) << sem.err.toStdString();
  EXPECT_TRUE(sem.err.contains(QStringLiteral("QX_ECF_SIM_DIR"))) << sem.err.toStdString();
  // Nothing may be written beside the built binary.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(QStringLiteral(QX_TOOL_ECF_SIM)).dir().filePath("ecf-simulador.ini")));
}

}  // namespace
