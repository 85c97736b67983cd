// One sale through the whole main job, as the demo runs it: the program
// drives itself on the offscreen platform against the simulated authorizer
// process and the simulated printer; then the shop's files are checked with
// the engine's own tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fim_a_fim.h"
#include "platform/files.h"
#include "shopdb/catalogue.h"
#include "shopdb/table_handle.h"

namespace {

using DemoFimAFim = demoshop::FimAFim;

TEST_F(DemoFimAFim, SaleIsAuthorizedRecordedPrintedAndArchived) {
  const Execucao caixa = Roda({"--caixa-automatico", tmp.path(), "--crm", "7654321", "--uf", "SP"});
  EXPECT_EQ(caixa.status, 0) << caixa.saida.toStdString() << caixa.erros.toStdString();
  EXPECT_TRUE(caixa.saida.contains("dialog: [QX Farmácia Popular] ")) << caixa.saida.toStdString();
  EXPECT_TRUE(caixa.saida.contains("fim: programa encerrado pela confirmação")) << caixa.saida.toStdString();
  EXPECT_EQ(QDir(tmp.path()).entryList({"*.png"}).size(), 5);

  // The index files of the updated table are sound.
  const Execucao check =
      XbaseTool({"check", "ECFMOVIM.DBF", "-i", "ECFCODMO.CDX", "-i", "ECFNUMMO.CDX", "-i", "ECFDATMO.CDX"});
  EXPECT_EQ(check.status, 0) << check.saida.toStdString();
  EXPECT_EQ(check.saida.count(": ok"), 3) << check.saida.toStdString();

  // Today's row has the authorization, the older sale with the same number not.
  shopdb::TableHandle ecfmovim(shopdb::ibdECFMOVIM());
  ecfmovim.setDirectory(dados);
  ecfmovim.open();
  QStringList hojeDsus, antigoDsus;
  for (ecfmovim.first(); !ecfmovim.eof(); ecfmovim.next()) {
    if (ecfmovim.fieldAsString("CUPOM") != loja.cupom) continue;
    (ecfmovim.fieldAsDate("DATA") == hoje ? hojeDsus : antigoDsus) << ecfmovim.fieldAsString("COD_DSUS");
    if (ecfmovim.fieldAsDate("DATA") == hoje) {
      EXPECT_EQ(ecfmovim.fieldAsString("CRM_ECF"), "7654321");
      EXPECT_EQ(ecfmovim.fieldAsString("UF_CRM"), "SP - São Paulo");
    }
  }
  ASSERT_EQ(hojeDsus.size(), 1);
  EXPECT_EQ(hojeDsus.at(0).size(), 19);
  EXPECT_EQ(antigoDsus, QStringList{""});

  shopdb::TableHandle ecfarqge(shopdb::ibdECFARQGE());
  ecfarqge.setDirectory(dados);
  ecfarqge.open();
  int documentos = 0;
  for (ecfarqge.first(); !ecfarqge.eof(); ecfarqge.next()) {
    ++documentos;
    EXPECT_EQ(ecfarqge.fieldAsString("DENOMI"), "RG");
    EXPECT_EQ(ecfarqge.fieldAsString("REFER"), "COMPROVANTE FPOPULAR");
  }
  EXPECT_EQ(documentos, 1);

  const QString arquivo = driveC + "/FPopular/ARQ/R" + loja.cupom + "-" + hoje.toString("yyyyMMdd") + ".TXT";
  ASSERT_TRUE(QFile::exists(arquivo));
  const QStringList resposta = platform::files::readTextFile(arquivo);
  ASSERT_FALSE(resposta.isEmpty());
  EXPECT_EQ(resposta.at(0).mid(2, 3), "00R");

  // The receipt's lines between the first and the last are on the tape.
  QStringList comprovante;
  for (const QString& l : resposta)
    if (l.startsWith("07")) comprovante << l.mid(2);
  ASSERT_GE(comprovante.size(), 3);
  QFile bobina(programa + "/bobina.txt");
  ASSERT_TRUE(bobina.open(QIODevice::ReadOnly));
  const QString fita = QString::fromUtf8(bobina.readAll());
  for (int i = 1; i < comprovante.size() - 1; ++i)
    EXPECT_TRUE(fita.contains(comprovante.at(i).trimmed())) << comprovante.at(i).toStdString();
}

}  // namespace
