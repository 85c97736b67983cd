// A sale confirmed and then cancelled through the cancellation window, as
// `scripts/demo --cancelar` runs it: the real program on the offscreen
// platform, the real simulated authorizer process and the simulated printer.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "loja_demo.h"
#include "platform/files.h"
#include "shopdb/catalogue.h"
#include "shopdb/table_handle.h"

namespace {

const QString kBuild = QStringLiteral(QX_BUILD_DIR);
constexpr int kLimiteMs = 180000;  // a guard against a hang, not a measure

TEST(CancelamentoFimAFim, ConfirmedSaleIsCancelledArchivedAndPrintedAndTheTablesStaySound) {
  const QString fpopular = kBuild + "/src/app/fpopular";
  const QString simulador = kBuild + "/tools/autorizador-sim/autorizador-sim";
  const QString xbaseTool = kBuild + "/tools/xbase-tool/xbase-tool";
  for (const QString& p : {fpopular, simulador, xbaseTool}) ASSERT_TRUE(QFile::exists(p)) << p.toStdString();

  QTemporaryDir tmp;
  const QString driveC = tmp.filePath("c");
  const QString programa = driveC + "/Loja/FPopular";
  const QString dados = driveC + "/Loja/dados";
  ASSERT_TRUE(QDir().mkpath(driveC + "/FPopular") && QDir().mkpath(programa));
  ASSERT_TRUE(QFile::copy(fpopular, programa + "/fpopular"));
  qputenv("QX_ECF_SIM_DIR", QFile::encodeName(programa));
  const QDate hoje = QDate::currentDate();
  const demoshop::LojaCriada loja = demoshop::CriaLojaDemo(dados, programa, hoje);
  demoshop::EscreveCenario(tmp.filePath("cenario.txt"));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QX_DRIVE_C", driveC);
  env.insert("QX_ECF_LIBRARY", "simulador");
  env.insert("QX_ECF_SIM_DIR", programa);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess autorizador;
  autorizador.setProcessEnvironment(env);
  autorizador.start(simulador, {"--cenario", tmp.filePath("cenario.txt")});
  ASSERT_TRUE(autorizador.waitForStarted());
  QProcess caixa;
  caixa.setProcessEnvironment(env);
  caixa.start(programa + "/fpopular", {"--caixa-automatico", tmp.path(), "--cancelar"});
  ASSERT_TRUE(caixa.waitForFinished(kLimiteMs));
  const QString saida = QString::fromUtf8(caixa.readAllStandardOutput());
  autorizador.terminate();
  autorizador.waitForFinished(kLimiteMs);
  ASSERT_EQ(caixa.exitCode(), 0) << saida.toStdString() << caixa.readAllStandardError().toStdString();

  // The number the confirmation recorded is the one cancelled.
  QString autorizacao;
  shopdb::TableHandle ecfmovim(shopdb::ibdECFMOVIM());
  ecfmovim.setDirectory(dados);
  ecfmovim.open();
  for (ecfmovim.first(); !ecfmovim.eof(); ecfmovim.next())
    if (ecfmovim.fieldAsString("CUPOM") == loja.cupom && ecfmovim.fieldAsDate("DATA") == hoje)
      autorizacao = ecfmovim.fieldAsString("COD_DSUS");
  ecfmovim.close();
  ASSERT_EQ(autorizacao.size(), 19);
  EXPECT_TRUE(saida.contains("dialog: [Confirmação] Confirma o cancelamento desta venda?")) << saida.toStdString();
  EXPECT_TRUE(saida.contains("dialog: [QX Farmácia Popular] Cancelamento efetuado.")) << saida.toStdString();
  EXPECT_TRUE(saida.contains("fim: venda cancelada (00E)")) << saida.toStdString();

  const QStringList arquivo = platform::files::readTextFile(driveC + "/FPopular/ARQ/Cancelados/C" + autorizacao + ".TXT");
  ASSERT_FALSE(arquivo.isEmpty());
  EXPECT_EQ(arquivo.at(0).mid(2, 3), "00E");
  EXPECT_EQ(arquivo.size(), 1 + loja.itens.size());

  // The last request is the cancellation: 01, 02, 06 with the number, one 07 per item.
  const QStringList req = platform::files::readTextFile(driveC + "/FPopular/FP_ENV.TXT");
  ASSERT_EQ(req.size(), 3 + loja.itens.size());
  EXPECT_EQ(req.at(2), "0611222333000181" + autorizacao);
  for (int i = 0; i < loja.itens.size(); ++i) EXPECT_TRUE(req.at(3 + i).startsWith("07" + loja.itens.at(i)));

  // The printout went to a PDF (no printer here), and the output says where.
  const QStringList pdfs = QDir(driveC + "/FPopular/ARQ/Cancelados").entryList({"*.pdf"});
  ASSERT_EQ(pdfs.size(), 1);
  EXPECT_TRUE(saida.contains("relatório em PDF: ")) << saida.toStdString();
  EXPECT_EQ(QDir(tmp.path()).entryList({"*.png"}).size(), 9);

  // Every table the sale and its cancellation touched is sound: each tag
  // checked; a table without index files (ECFARQGE) read whole.
  for (const shopdb::TableDef& t : shopdb::navigationalTables()) {
    SCOPED_TRACE(t.fileName.toStdString());
    QStringList args{t.indexes.isEmpty() ? "dump" : "check",
                     QFileInfo(t.fileName).completeBaseName().toUpper() + ".DBF"};
    for (const QString& indice : t.indexes) args << "-i" << indice + ".CDX";
    QProcess check;
    check.setWorkingDirectory(dados);
    check.start(xbaseTool, args);
    ASSERT_TRUE(check.waitForFinished(kLimiteMs));
    const QString relatorio = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    EXPECT_EQ(check.exitCode(), 0) << relatorio.toStdString();
    EXPECT_EQ(relatorio.count(": ok"), t.indexes.size()) << relatorio.toStdString();
  }
}

}  // namespace
