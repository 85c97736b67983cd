/*
 * Drives the main window through one sale as a cashier would: F1 loads the day's coupon, the CRM
 * is typed and its state picked from the list, F2 sends the pre-authorization and F3 the
 * confirmation, and each step is reported through passo with a PNG. The two keys that start an
 * exchange go through teclaComEspera, which polls the waiting dialog and cancels it once
 * roteiro_.esperaMaximaMs has passed. Before F3 the ECFARQGE row count and the tape's size are
 * noted. After a confirmed answer, verificaVendaAutorizada compares what the sale left behind
 * against those counts. Any failed step or check makes executa return 1.
 */
#include "app/demo_caixa.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QFileInfo>
#include <QTimer>

#include "app/fpPrincpal.h"
#include "app/typed_length_edit.h"
#include "controls/string_grid.h"
#include "exchange/aguarde_fp.h"
#include "exchange/arquivamento.h"
#include "exchange/registros.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "printer/simulator/ecf_simulator.h"
#include "shopdb/catalogue.h"
#include "shopdb/pendentes.h"
#include "shopdb/sql_handle.h"
#include "shopdb/table_handle.h"

DemoCaixa::DemoCaixa(TForm1& form, RoteiroCaixa roteiro, const platform::RecordingDialogs* dialogos,
                     std::FILE* out)
    : RoboDemo(form, roteiro.pastaCapturas, out),
      form_(form),
      roteiro_(std::move(roteiro)),
      dialogos_(dialogos),
      out_(out) {}

// Works like passo, but takes no capture: one "verificação" line per check, flushed at once. It
// returns ok unchanged, so callers can fold several checks with &=.
bool DemoCaixa::verifica(const char* nome, bool ok, const QString& detalhe) {
  std::fprintf(out_, "verificação %s: %s%s%s\n", nome, ok ? "ok" : "FALHOU", detalhe.isEmpty() ? "" : " - ",
               detalhe.toUtf8().constData());
  std::fflush(out_);
  return ok;
}

bool DemoCaixa::teclaComEspera(int key) {
  // Nobody may be answering (an external authorizer that is not running):
  // give up as a cashier would, instead of waiting for ever.
  bool esgotou = false;
  // desde stays invalid while no waiting dialog is visible. It starts the first time a poll sees
  // one, so the limit counts from when the wait appeared and not from the key press.
  QElapsedTimer desde;
  QTimer vigia;
  vigia.setInterval(200);
  // The timer fires only while events are processed, which happens inside the key's handling that
  // tecla runs. The poll therefore sees the waiting dialog while the exchange is still in
  // progress.
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    exchange::TfrmAguardeFP* espera = exchange::frmAguardeFP;
    if (espera == nullptr || !espera->isVisible()) {
      // Invalidated whenever the dialog is gone, so a later wait on the same key starts its clock
      // afresh.
      desde.invalidate();
      return;
    }
    if (!desde.isValid()) {
      // The finished handler is connected when the clock starts, so it is attached each time a new
      // wait is first seen.
      desde.start();
      // When the answer was taken, to set against the authorizer's own log.
      QObject::connect(espera, &QDialog::finished, espera, [this, espera] {
        // Only a Retorno of 1 is logged; a cancelled or otherwise ended wait prints nothing here.
        if (espera->Retorno == 1)
          std::fprintf(out_, "espera: retorno lido (relógio %lld ms)\n",
                       static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
      });
    }
    // esgotou makes the cancel click happen once, even though the timer keeps firing while the
    // cancellation is being answered.
    if (!esgotou && desde.elapsed() > roteiro_.esperaMaximaMs) {
      esgotou = true;
      espera->eBitBtn1Click();  // "Cancelar", answered Yes
    }
  });
  // The vigil runs only around this one key, from just before it is sent until tecla returns.
  vigia.start();
  tecla(key);
  // Stopped before returning, so the lambda, which holds these locals by reference, cannot fire
  // after they are gone.
  vigia.stop();
  // The limit is shown in whole seconds: the default 60000 ms reads "60 s".
  return verifica("espera", !esgotou,
                  esgotou ? QStringLiteral("nenhum retorno do Autorizador em %1 s; espera cancelada")
                                .arg(roteiro_.esperaMaximaMs / 1000)
                          : QString());
}

bool DemoCaixa::semCaixaDeErro() {
  // With no dialog recorder there is nothing to inspect, and the check passes without printing a
  // line.
  if (dialogos_ == nullptr) return true;
  // Stops at the first error box or warning-icon dialog and reports only the first line of its
  // text. Any other dialog kind is allowed.
  for (const platform::ShownDialog& d : dialogos_->shown())
    if (d.kind == platform::DialogKind::ErrorBox || d.icon == platform::DialogIcon::Warning)
      return verifica("mensagens", false, QStringLiteral("a venda mostrou \"%1\"").arg(d.text.section(u'\n', 0, 0)));
  return verifica("mensagens", true, QStringLiteral("nenhuma caixa de erro ou aviso"));
}

// Counts rows by walking the whole table from first to eof. It opens its own handle on the
// directory the main window's query uses, so it reads the same files.
int DemoCaixa::linhasEcfarqge() const {
  // A fresh handle on each call, so each count reflects the table as it is at that moment.
  shopdb::TableHandle t(shopdb::ibdECFARQGE());
  t.setDirectory(form_.ibqSolicitacao->directory());
  t.open();
  int n = 0;
  for (t.first(); !t.eof(); t.next()) ++n;
  return n;
}

// Each check prints its own line even after an earlier one failed, and ok collects them all.
bool DemoCaixa::verificaVendaAutorizada(int linhasEcfarqgeAntes, qint64 bobinaAntes) {
  bool ok = verifica("numero", exchange::NumeroAutorizacaoValido(form_.codaut),
                     QStringLiteral("autorização \"%1\"").arg(form_.codaut));
  QString codDsus;
  {
    shopdb::TableHandle t(shopdb::ibdECFMOVIM());
    t.setDirectory(form_.ibqSolicitacao->directory());
    t.open();
    // Every row is scanned; when several match the coupon and date, the last one's COD_DSUS is
    // kept.
    for (t.first(); !t.eof(); t.next())
      if (t.fieldAsString("CUPOM") == form_.vgbcupom && t.fieldAsDate("DATA") == form_.dataVenda)
        codDsus = t.fieldAsString("COD_DSUS");
  }
  // The number written in the row must be non-empty and equal to the one the confirmation answered
  // with.
  ok &= verifica("ECFMOVIM", !codDsus.isEmpty() && codDsus == form_.codaut,
                 QStringLiteral("cupom %1: COD_DSUS \"%2\"").arg(form_.vgbcupom, codDsus));
  const shopdb::Pendentes pendentes = shopdb::LePendentes(platform::programFolder(), false);
  // Damaged pending files count as leftovers, just like readable pending records. Any leftover, or
  // the window still in pending mode, fails the check.
  QStringList descricoes = pendentes.danificados;
  for (const auto& r : pendentes.registros) descricoes << r.descricao();
  ok &= verifica("pendente", descricoes.isEmpty() && !form_.registroPendente(),
                 descricoes.isEmpty() ? QStringLiteral("nenhum registro pendente")
                                      : descricoes.join(QStringLiteral("; ")));
  // Measured against the count taken before F3: the receipt's printed-document row should be the
  // only one added.
  const int novas = linhasEcfarqge() - linhasEcfarqgeAntes;
  ok &= verifica("ECFARQGE", novas == 1, QStringLiteral("%1 linha(s) nova(s)").arg(novas));
  // The archive path is built from today's date, the same way the main window names it.
  const QString arquivo = exchange::CaminhoArquivoConfirmacao(form_.cupom, platform::now().date());
  ok &= verifica("arquivo", platform::files::exists(arquivo), arquivo);
  // The tape exists only with the simulated printer, so this check is skipped otherwise.
  if (qgetenv("QX_ECF_LIBRARY") == "simulador") {
    QFile bobina(ecfsim::tapePath());
    QString impresso;
    // Only what was appended after bobinaAntes is read. If the file does not open or the seek
    // fails, impresso stays empty and the check fails.
    if (bobina.open(QIODevice::ReadOnly) && bobina.seek(bobinaAntes)) impresso = QString::fromUtf8(bobina.readAll());
    const QString linha = form_.Memo1->document()->findBlockByNumber(1).text();
    ok &= verifica("bobina", !linha.trimmed().isEmpty() && impresso.contains(linha.trimmed()),
                   QStringLiteral("comprovante na bobina %1").arg(ecfsim::tapePath()));
  }
  return ok;
}

int DemoCaixa::executa() {
  // Lets the window finish showing and laying out before the first capture is taken.
  QApplication::processEvents();
  if (!passo("inicio", form_.isVisible(), QStringLiteral("solicitação %1").arg(form_.edtSolicitacao->text())))
    return 1;

  // The sale just registered on the printer: F1.
  form_.edtCRM->setFocus(Qt::OtherFocusReason);
  // Focus is put on edtCRM first so the key reaches this window. Its event filter turns F1 into
  // btnBuscarCuponsClick.
  tecla(Qt::Key_F1);
  int itens = 0;
  // Row 0 holds the column titles. An item counts only when its description column (1) is not
  // blank.
  for (int r = 1; r < form_.StringGrid1->RowCount(); ++r)
    if (!form_.StringGrid1->Cells(1, r).trimmed().isEmpty()) ++itens;
  if (!passo("consulta", itens > 0,
             QStringLiteral("cupom %1, %2 item(ns), CPF %3, total %4")
                 .arg(form_.vgbcupom)
                 .arg(itens)
                 .arg(form_.edtCPF->text(), form_.LbValorTotalVenda->text())))
    return 1;

  // CRM typed, state chosen from the list.
  clica(form_.edtCRM);
  // The selection makes the typed digits replace whatever the field held.
  form_.edtCRM->selectAll();
  digita(roteiro_.crm);
  // Picks the list item that starts with the upper-cased state and a space: "mg" matches "MG -
  // Minas Gerais". The lambda yields -1 when no item matches.
  const int uf = [&] {
    for (int i = 0; i < form_.CBEstadoCRM->count(); ++i)
      if (form_.CBEstadoCRM->itemText(i).startsWith(roteiro_.uf.toUpper() + " ")) return i;
    return -1;
  }();
  if (uf >= 0) form_.CBEstadoCRM->setCurrentIndex(uf);
  // The field keeps at most 7 typed characters, so it is compared with the first 7 of the script's
  // CRM: "12345678" would read "1234567".
  if (!passo("crm", form_.edtCRM->text() == roteiro_.crm.left(7) && uf >= 0,
             QStringLiteral("CRM %1 %2").arg(form_.edtCRM->text(), form_.CBEstadoCRM->currentText())))
    return 1;

  if (!teclaComEspera(Qt::Key_F2)) return 1;
  // An answer is taken as read when FP_REQ was filled and the window moved to the
  // authorized-products tab, both of which ebpreatClick does.
  const bool respondeu = !form_.FP_REQ.isEmpty() && form_.PageControl1->currentWidget() == form_.TabSheet2;
  if (!passo("pre-autorizacao", respondeu,
             QStringLiteral("status %1, total MS %2, paciente paga %3")
                 .arg(form_.codretorno, form_.lbValorTotalMS->text(), form_.LbValorTotalPagar->text())))
    return 1;
  // Confirm is enabled only for a pre-authorized status. Any other answer ends the demo with 0,
  // provided no error box was shown.
  if (!form_.ebConfirma->isEnabled()) {
    if (!semCaixaDeErro()) return 1;
    std::fprintf(out_, "fim: pré-autorização não concedida (status %s); a venda termina aqui\n",
                 form_.codretorno.toUtf8().constData());
    return 0;
  }

  // Cleared so a leftover pre-authorization answer cannot pass for the confirmation's.
  form_.FP_REQ.clear();
  // Baselines taken just before F3, for the ECFARQGE and tape checks in verificaVendaAutorizada.
  const int ecfarqgeAntes = linhasEcfarqge();
  // QFileInfo reports size 0 for a tape that does not exist yet, so the whole file is read
  // afterwards.
  const qint64 bobinaAntes = QFileInfo(ecfsim::tapePath()).size();
  if (!teclaComEspera(Qt::Key_F3)) return 1;
  const bool confirmou = !form_.FP_REQ.isEmpty();
  if (!passo("confirmacao", confirmou,
             QStringLiteral("status %1, autorização %2, %3 linha(s) de comprovante")
                 .arg(form_.codretorno, form_.codaut)
                 .arg(form_.Memo1->document()->isEmpty() ? 0 : form_.Memo1->document()->blockCount())))
    return 1;
  bool ok = semCaixaDeErro();
  // Only a full or partial confirmation is checked further; any other status needs no error box
  // and nothing more.
  if (form_.codretorno == exchange::kConfirmado || form_.codretorno == exchange::kConfirmadoParcial)
    ok &= verificaVendaAutorizada(ecfarqgeAntes, bobinaAntes);
  if (!ok) return 1;
  std::fprintf(out_, "fim: %s\n",
               form_.isVisible() ? "o programa continua aberto" : "programa encerrado pela confirmação");
  return 0;
}
