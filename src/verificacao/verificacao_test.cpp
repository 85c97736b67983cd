// fpopular --verificar run as the technician runs it: the program copied into
// a demo shop's program folder (it reads the QxECF.ini beside itself), over a
// sound shop and over shops broken in one way each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include "loja_demo.h"
#include "platform/ini_file.h"
#include "shopdb/pendentes.h"
#include "xbase/cdx_index.h"
#include "xbase/table.h"
#include "xbase/write_mark.h"

namespace {

struct Loja {
  QTemporaryDir raiz;
  QString driveC, dados, programa, troca;
  QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();

  Loja() {
    driveC = raiz.path() + QStringLiteral("/c");
    dados = driveC + QStringLiteral("/Loja/dados");
    programa = driveC + QStringLiteral("/Loja/FPopular");
    troca = driveC + QStringLiteral("/FPopular");
    QDir().mkpath(programa);
    QDir().mkpath(troca);
    demoshop::CriaLojaDemo(dados, programa, QDate::currentDate());
    QFile::copy(QStringLiteral(QX_FPOPULAR), programa + QStringLiteral("/fpopular"));
    ambiente.insert(QStringLiteral("QX_DRIVE_C"), driveC);
    ambiente.insert(QStringLiteral("QX_ECF_LIBRARY"), QStringLiteral("simulador"));
    ambiente.insert(QStringLiteral("QX_ECF_SIM_DIR"), programa);
  }

  struct Resultado {
    int saida = -1;
    QStringList linhas;
    QStringList falhas() const { return linhas.filter(QRegularExpression(QStringLiteral("^FALHA "))); }
  };

  // As another user when asked (root writes everywhere, whatever the modes).
  Resultado verifica(bool comoOutroUsuario = false) {
    QProcess p;
    p.setProcessEnvironment(ambiente);
    QString programa_ = programa + QStringLiteral("/fpopular");
    QStringList args{QStringLiteral("--verificar")};
    if (comoOutroUsuario && ::geteuid() == 0) {
      args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), programa_} + args;
      programa_ = QStringLiteral("setpriv");
    }
    p.start(programa_, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    Resultado r;
    r.saida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.linhas = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString erros = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(erros.isEmpty()) << erros.toStdString();
    return r;
  }
};

// Name, size and modification time of every file under a folder.
QStringList retrato(const QString& pasta) {
  QStringList r;
  QDirIterator it(pasta, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    r << QStringLiteral("%1 %2 %3").arg(f.filePath()).arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
  }
  r.sort();
  return r;
}

TEST(Verificar, SoundShopPassesEveryCheckAndChangesNothing) {
  Loja loja;
  const QStringList antes = retrato(loja.dados) + retrato(loja.troca) + retrato(loja.programa + "/QxECF.ini");
  const auto r = loja.verifica();
  EXPECT_EQ(r.saida, 0) << r.linhas.join(u'\n').toStdString();
  EXPECT_TRUE(r.falhas().isEmpty());
  // One line per table the program uses, each tag checked.
  for (const char* t : {"ITEM", "ECFMOVIM", "VENDEDOR", "MOVIM", "ECFARQGE", "SIPROECF", "CLIENTES", "SIGRUPO"})
    EXPECT_EQ(r.linhas.filter(QStringLiteral("ok     tabela %1:").arg(QLatin1String(t))).size(), 1) << t;
  EXPECT_EQ(r.linhas.filter(QStringLiteral("ok     C:\\FPopular: é %1").arg(loja.troca)).size(), 1)
      << r.linhas.join(u'\n').toStdString();
  EXPECT_EQ(r.linhas.filter(QRegularExpression(QStringLiteral("^ok     impressora fiscal: modelo .+, ligada, papel normal")))
                .size(),
            1);
  EXPECT_EQ(r.linhas.last(), QStringLiteral("Instalação pronta para vender."));
  EXPECT_EQ(retrato(loja.dados) + retrato(loja.troca) + retrato(loja.programa + "/QxECF.ini"), antes);
}

// The authorizer's C: is the prefix's drive_c when QX_DRIVE_C is not set.
TEST(Verificar, ExchangeDirectoryFoundThroughTheWinePrefix) {
  Loja loja;
  const QString prefixo = loja.raiz.path() + QStringLiteral("/wine");
  ASSERT_TRUE(QDir().mkpath(prefixo));
  ASSERT_TRUE(QFile::link(loja.driveC, prefixo + QStringLiteral("/drive_c")));
  QFile registro(prefixo + QStringLiteral("/system.reg"));
  ASSERT_TRUE(registro.open(QIODevice::WriteOnly));
  registro.close();
  loja.ambiente.remove(QStringLiteral("QX_DRIVE_C"));
  loja.ambiente.insert(QStringLiteral("WINEPREFIX"), prefixo);
  const auto r = loja.verifica();
  EXPECT_EQ(r.saida, 0) << r.linhas.join(u'\n').toStdString();
  EXPECT_EQ(r.linhas.filter(QStringLiteral("ok     Autorizador no Wine: prefixo %1").arg(prefixo)).size(), 1)
      << r.linhas.join(u'\n').toStdString();
}

struct Defeito {
  const char* nome;
  std::function<void(Loja&)> estraga;
  const char* falha;  // the line that names the fault begins so
  int falhas;         // failing lines in all (a missing folder fails what lies in it too)
  bool comoOutroUsuario = false;
};
void PrintTo(const Defeito& c, std::ostream* os) { *os << c.nome; }

void apagaChave(Loja& l) { platform::IniFile(l.programa + "/QxECF.ini").writeString("FP", "SENHA", "  "); }
void diretorioAusente(Loja& l) {
  platform::IniFile(l.programa + "/QxECF.ini").writeString("QX", "Diretorio", l.raiz.path() + "/nao-existe");
}
// No folder stands in for a blank key, the current one least of all.
void diretorioEmBranco(Loja& l) { platform::IniFile(l.programa + "/QxECF.ini").writeString("QX", "Diretorio", "  "); }
void trocaSemEscrita(Loja& l) {
  // The other user reads the shop and keeps the simulated printer's state.
  QFile::setPermissions(l.raiz.path(), QFile::Permissions(0x7755));
  QFile(l.programa).setPermissions(QFile::Permissions(0x7777));
  for (const QString& f : QDir(l.programa).entryList(QDir::Files))
    QFile(l.programa + "/" + f).setPermissions(QFile::Permissions(0x7777));
  QFile(l.troca).setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                                QFile::ReadGroup | QFile::ExeGroup);
}
void cdxDanificado(Loja& l) {
  const QString cdx = QDir(l.dados).entryInfoList({QStringLiteral("CODITEM.*")}).value(0).filePath();
  QFile f(cdx);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.resize(700);  // the header survives, the root page is gone
}
void semFuncao(Loja& l) { l.ambiente.insert(QStringLiteral("QX_ECF_LIBRARY"), QStringLiteral("libm.so.6")); }
void pedidoEsquecido(Loja& l) {
  QFile f(l.troca + "/FP_ENV.TXT");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("1|000042\r\n");
}

// C: found through a Wine prefix that was never made.
void prefixoNaoPreparado(Loja& l) {
  l.ambiente.remove(QStringLiteral("QX_DRIVE_C"));
  l.ambiente.insert(QStringLiteral("WINEPREFIX"), l.raiz.path() + QStringLiteral("/wine"));
}

const Defeito kDefeitos[] = {
    {"PrefixoDoWineNaoPreparado", prefixoNaoPreparado, "FALHA  Autorizador no Wine: o prefixo do Wine", 2},
    {"ChaveVazia", apagaChave, "FALHA  QxECF.ini: SENHA vazio", 1},
    {"DiretorioDeDadosAusente", diretorioAusente, "FALHA  diretório de dados: ", 1},
    {"DiretorioDeDadosEmBranco", diretorioEmBranco,
     "FALHA  diretório de dados: A pasta de dados da loja não está configurada: preencha a chave Diretorio", 1},
    {"TrocaSemEscrita", trocaSemEscrita, "FALHA  C:\\FPopular: ", 3, true},
    {"CdxDanificado", cdxDanificado, "FALHA  tabela ITEM: ", 1},
    {"FuncaoDaImpressoraAusente", semFuncao,
     "FALHA  biblioteca da impressora: A biblioteca da impressora fiscal \"libm.so.6\" não tem a função", 1},
    {"PedidoEsquecido", pedidoEsquecido, "FALHA  FP_ENV.TXT: esquecido", 1},
};

class VerificarDefeito : public ::testing::TestWithParam<Defeito> {};

TEST_P(VerificarDefeito, NamesTheFaultAndFails) {
  const Defeito& d = GetParam();
  Loja loja;
  d.estraga(loja);
  const auto r = loja.verifica(d.comoOutroUsuario);
  const std::string todas = r.linhas.join(u'\n').toStdString();
  EXPECT_EQ(r.saida, 1) << todas;
  EXPECT_EQ(r.falhas().size(), d.falhas) << todas;
  EXPECT_TRUE(r.falhas().value(0).startsWith(QString::fromUtf8(d.falha))) << todas;
  EXPECT_TRUE(r.linhas.last().startsWith(QStringLiteral("%1 problema(s)").arg(d.falhas))) << todas;
}

// Confirmed authorizations whose sale row is still unwritten: each listed,
// two of one sale both (the earlier marked), a damaged file named and left
// where it is.
TEST(Verificar, ListsPendingRecordsWithoutTouchingThem) {
  Loja loja;
  shopdb::RegistroPendente antigo{"000123", QDate(2026, 12, 11), QDateTime(QDate(2026, 12, 11), QTime(10, 0)),
                                  "111", "000040", "MG - Minas Gerais", "52998224725", "111.111.111.111.111",
                                  "MARIA", {}};
  shopdb::RegistroPendente novo = antigo;
  novo.gravadoEm = antigo.gravadoEm.addSecs(60);
  novo.autorizacao = QStringLiteral("987.654.321.098.765");
  shopdb::GravaPendente(loja.programa, novo);
  shopdb::GravaPendente(loja.programa, antigo);
  QFile danificado(loja.programa + "/FPPENDENTE-000099-20261211-090000000.TXT");
  ASSERT_TRUE(danificado.open(QIODevice::WriteOnly));
  danificado.write("lixo");
  danificado.close();
  const QStringList antes = retrato(loja.programa).filter("FPPENDENTE");

  const auto r = loja.verifica();
  const std::string todas = r.linhas.join(u'\n').toStdString();
  EXPECT_EQ(r.saida, 1) << todas;
  const QStringList pendentes = r.linhas.filter(QStringLiteral("FALHA  registro pendente: "));
  ASSERT_EQ(pendentes.size(), 3) << todas;
  EXPECT_TRUE(pendentes.at(0).contains("cupom 000123 de 11/12/2026, autorização 111.111.111.111.111 em "));
  EXPECT_TRUE(pendentes.at(0).contains("(substituído pelo mais recente da mesma venda)")) << todas;
  EXPECT_TRUE(pendentes.at(1).contains("autorização 987.654.321.098.765 em " + novo.arquivo)) << todas;
  EXPECT_FALSE(pendentes.at(1).contains("substituído")) << todas;
  EXPECT_TRUE(pendentes.at(2).contains("FPPENDENTE-000099-20261211-090000000.TXT não é um registro pendente: "
                                       "danificado"))
      << todas;
  EXPECT_EQ(retrato(loja.programa).filter("FPPENDENTE"), antes);
}

// A writer of ours cut short leaves its mark beside the index file it was
// changing; nobody holds it. The tags being sound, the table's line stays ok
// and names the file, for the table's structural index (opened with the
// table, not named) and for an index file named alike. The marks stay: the
// next writable open takes them.
TEST(Verificar, NamesTheMarkAnInterruptedWriterLeft) {
  Loja loja;
  const QString dbf = loja.dados + QStringLiteral("/ECFARQGE.DBF");
  const QString estrutural = loja.dados + QStringLiteral("/ECFARQGE.CDX");
  {
    QFile f(dbf);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(28));
    ASSERT_EQ(f.write("\x01", 1), 1);  // the header names a structural index
  }
  xbase::CdxFile::Create(QFile::encodeName(estrutural).toStdString(), {xbase::TagInfo{"COO_ECF", "COO_ECF", "", 6}});
  {
    auto t = xbase::Table::Open(QFile::encodeName(dbf).toStdString());
    ASSERT_EQ(t->tags().size(), 1u);
    t->Reindex(t->tags()[0]);
  }
  const QString separado = QDir(loja.dados).entryInfoList({QStringLiteral("CODITEM.CDX")}).value(0).filePath();
  ASSERT_FALSE(separado.isEmpty());
  for (const QString& indice : {estrutural, separado}) {
    QFile marca(QString::fromStdString(xbase::WriteMark::PathFor(QFile::encodeName(indice).toStdString())));
    ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
    marca.write("fpopular-marca 1\n" + QFileInfo(indice).completeBaseName().toLatin1() + "\n");
  }

  const auto r = loja.verifica();
  const std::string todas = r.linhas.join(u'\n').toStdString();
  EXPECT_EQ(r.saida, 0) << todas;
  for (const auto& [tabela, indice] : {std::pair{QStringLiteral("ECFARQGE"), estrutural},
                                       std::pair{QStringLiteral("ITEM"), separado}}) {
    const QRegularExpression linha(
        QStringLiteral("^ok     tabela %1: [0-9]+ registro\\(s\\), [0-9]+ tag\\(s\\) conferida\\(s\\)%2$")
            .arg(tabela, QRegularExpression::escape(
                             QStringLiteral("; um programa foi interrompido enquanto alterava %1 (as tags estão "
                                            "íntegras; a marca sai na próxima abertura do sistema)")
                                 .arg(indice))));
    EXPECT_EQ(r.linhas.filter(linha).size(), 1) << tabela.toStdString() << "\n" << todas;
    EXPECT_TRUE(QFile::exists(indice + QStringLiteral(".marca"))) << indice.toStdString();
  }
  EXPECT_EQ(r.linhas.filter(QStringLiteral("interrompido")).size(), 2) << todas;
}

INSTANTIATE_TEST_SUITE_P(Defeitos, VerificarDefeito, ::testing::ValuesIn(kDefeitos),
                         [](const ::testing::TestParamInfo<Defeito>& i) { return std::string(i.param.nome); });

}  // namespace
