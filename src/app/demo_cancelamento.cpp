/*
 * Drives the cancellation window after the demo's sale. It reads the authorization number that
 * ECFMOVIM holds for the coupon and day, types it without dots, looks the sale up, cancels it with
 * F2, prints with eBitBtn4 and closes with eBitBtn3. Each step goes through passo, and its PNG
 * number continues from capturasAntes. The first step that fails makes executa return 1.
 */
#include "app/demo_cancelamento.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "cancel/fpCancelaVenda.h"
#include "controls/eBotoes.h"
#include "controls/ebotoes2.h"
#include "exchange/arquivamento.h"
#include "exchange/registros.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shopdb/catalogue.h"
#include "shopdb/table_handle.h"

DemoCancelamento::DemoCancelamento(TfrmCancelaVendaFP& janela, QString cupom, QDate dia,
                                   QString pastaCapturas, int capturasAntes, std::FILE* out)
    : RoboDemo(janela, std::move(pastaCapturas), out, capturasAntes),
      janela_(janela),
      cupom_(std::move(cupom)),
      dia_(dia) {}

int DemoCancelamento::executa() {
  QApplication::processEvents();
  // The number as the confirmation recorded it on the sale's row.
  QString autorizacao;
  {
    // Every row is scanned, and the last one matching coupon and day gives the number.
    shopdb::TableHandle ecfmovim(shopdb::ibdECFMOVIM());
    ecfmovim.setDirectory(janela_.DiretorioDados());
    ecfmovim.open();
    for (ecfmovim.first(); !ecfmovim.eof(); ecfmovim.next())
      if (ecfmovim.fieldAsString("CUPOM") == cupom_ && ecfmovim.fieldAsDate("DATA") == dia_)
        autorizacao = ecfmovim.fieldAsString("COD_DSUS");
  }
  // The stored number must be exactly 19 characters long; an empty or shorter one stops the demo
  // before anything is typed.
  if (!passo("cancelamento-inicio", janela_.isVisible() && autorizacao.size() == 19,
             QStringLiteral("cupom %1, autorização gravada \"%2\"").arg(cupom_, autorizacao)))
    return 1;

  clica(janela_.MaskEdit1);
  // Cursor to the start so the typed digits fill the field from its first position.
  janela_.MaskEdit1->setCursorPosition(0);
  // The number is typed without its dots. After the lookup, Autorizacao() is compared with the
  // stored form, dots included.
  digita(QString(autorizacao).remove(u'.'));
  clica(janela_.Button1);
  if (!passo("cancelamento-consulta", janela_.Autorizacao() == autorizacao && janela_.QuantidadeItens() > 0,
             QStringLiteral("autorização %1, %2 item(ns), vendedor %3")
                 .arg(janela_.Autorizacao())
                 .arg(janela_.QuantidadeItens())
                 .arg(janela_.loginVendedor)))
    return 1;

  tecla(Qt::Key_F2);
  // value(0) gives an empty string when no answer arrived, which the report shows as "(nenhum)".
  const QString status = exchange::LeCabecalhoCancelamento(janela_.FP_REQ.value(0)).codretorno;
  int registros07 = 0;
  // Counts the sent lines that begin with "07", which must match the window's item count.
  for (const QString& r : janela_.FP_ENV) registros07 += r.startsWith(QStringLiteral("07")) ? 1 : 0;
  // Converted to a local path for the report only; the comparison below reads the file through the
  // unconverted path.
  const QString arquivo = platform::localPath(exchange::CaminhoArquivoCancelamento(autorizacao));
  // Cancelled means all of these: a cancelled or partly cancelled status, "06" as the third sent
  // line, one 07 record per item, an archived file whose lines equal the answer, and the return
  // tab on show.
  const bool cancelou = (status == exchange::kCancelado || status == exchange::kCanceladoParcial) &&
                        janela_.FP_ENV.value(2).startsWith(QStringLiteral("06")) &&
                        registros07 == janela_.QuantidadeItens() &&
                        platform::files::readTextFile(exchange::CaminhoArquivoCancelamento(autorizacao)) ==
                            janela_.FP_REQ &&
                        janela_.PGCancelFP->currentWidget() == janela_.TSRetorno;
  if (!passo("cancelamento-retorno", cancelou,
             QStringLiteral("status %1, %2 registro(s) 07, resposta arquivada em %3")
                 .arg(status.isEmpty() ? QStringLiteral("(nenhum)") : status)
                 .arg(registros07)
                 .arg(arquivo)))
    return 1;

  clica(janela_.eBitBtn4);
  const cancel::ResultadoImpressao& impressao = janela_.ultimaImpressao;
  // Printing counts either as sent to a named printer or as a PDF that exists and is not empty.
  const bool impresso =
      !impressao.impressora.isEmpty() || (!impressao.arquivoPdf.isEmpty() && QFileInfo(impressao.arquivoPdf).size() > 0);
  if (!passo("cancelamento-impressao", impresso,
             impressao.arquivoPdf.isEmpty() ? QStringLiteral("enviado à impressora \"%1\"").arg(impressao.impressora)
                                            : QStringLiteral("relatório em PDF: %1").arg(impressao.arquivoPdf)))
    return 1;
  // Closes the window once the report was produced; the demo ends with 0.
  clica(janela_.eBitBtn3);
  std::fprintf(saida(), "fim: venda cancelada (%s)\n", status.toUtf8().constData());
  return 0;
}
