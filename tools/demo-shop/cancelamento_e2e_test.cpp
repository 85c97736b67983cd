// A sale confirmed and then cancelled through the cancellation window, as
// `scripts/demo --cancelar` runs it: the real program on the offscreen
// platform, the real simulated authorizer process and the simulated printer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "fim_a_fim.h"
#include "platform/files.h"
#include "shopdb/catalogue.h"
#include "shopdb/table_handle.h"

namespace {

using CancelamentoFimAFim = demoshop::FimAFim;

TEST_F(CancelamentoFimAFim, ConfirmedSaleIsCancelledArchivedAndPrintedAndTheTablesStaySound) {
  const Execucao caixa = Roda({"--caixa-automatico", tmp.path(), "--cancelar"});
  const QString& saida = caixa.saida;
  ASSERT_EQ(caixa.status, 0) << saida.toStdString() << caixa.erros.toStdString();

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
    const Execucao check = XbaseTool(args);
    EXPECT_EQ(check.status, 0) << check.saida.toStdString();
    EXPECT_EQ(check.saida.count(": ok"), t.indexes.size()) << check.saida.toStdString();
  }
}

}  // namespace
