/*
 * Runs TeECF's coupon, reading and programming commands against a simulated printer that the
 * fixture reaches through its library table. Two entries of that table are swapped for recorders.
 * The closing command logs each text it gets and can be fed a queue of answers before it falls
 * back to the simulator. The item sale logs its nine arguments. Each test checks what is sent,
 * what the dialog recorder shows and the simulator's counters; SetUp puts the fixture on an MFD
 * Bematech model and empties both logs, so each test starts from an empty answer queue.
 */
#include "printer/eECF.h"

#include "printer/ecf_test_print.h"
#include "printer/ecf_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using ecftest::calls;

// Texts given to the closing command, and what it answers in turn (then the
// simulated printer's own answer).
QStringList g_closings;
// Answers are taken from the front, one per call; once the queue is empty, the simulated printer
// answers.
QList<int32_t> g_closingAnswers;
int32_t closing(const char* texto) {
  calls() << QStringLiteral("Bematech_FI_TerminaFechamentoCupom");
  // A null text is logged as "<null>", so the bare closing from the exception path can be told
  // apart from an empty text.
  g_closings << (texto ? QString::fromLatin1(texto) : QStringLiteral("<null>"));
  if (!g_closingAnswers.isEmpty()) return g_closingAnswers.takeFirst();
  return ecfsim::Bematech_FI_TerminaFechamentoCupom(texto);
}

QStringList g_itemArgs;
int32_t sellItem(const char* a1, const char* a2, const char* a3, const char* a4, const char* a5,
                 const char* a6, const char* a7, const char* a8, const char* a9) {
  calls() << QStringLiteral("Bematech_FI_VendeItemDepartamento");
  // Only the last sale's arguments are kept.
  g_itemArgs.clear();
  for (const char* a : {a1, a2, a3, a4, a5, a6, a7, a8, a9}) g_itemArgs << QString::fromLatin1(a ? a : "<null>");
  return ecfsim::Bematech_FI_VendeItemDepartamento(a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

const QString kUnderscores = QStringLiteral("_________________________________");

// Mirrors a closing row: padded with spaces to the width, or cut because the truncate flag is set;
// width 96 gives the two message rows.
QString pad(const QString& s, int width = 48) { return s.leftJustified(width, u' ', true); }
// "Assinatura" has ten characters, so 19 spaces on each side centre it in 48.
QString assinatura() { return QString(19, u' ') + QStringLiteral("Assinatura") + QString(19, u' '); }

class CupomTest : public ecftest::PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    // Some tests switch models later; each test starts from this one.
    ecf.setImpressora(TECFModelo::Bematec3);
    ecf.setImpressoraMFD(true);
    library.Bematech_FI_TerminaFechamentoCupom = &closing;
    library.Bematech_FI_VendeItemDepartamento = &sellItem;
    g_closings.clear();
    g_closingAnswers.clear();
  }
  void setFooter(const QStringList& lines) {
    QString* f[] = {&ecf.Rodape()->Linha1, &ecf.Rodape()->Linha2, &ecf.Rodape()->Linha3,
                    &ecf.Rodape()->Linha4, &ecf.Rodape()->Linha5, &ecf.Rodape()->Linha6,
                    &ecf.Rodape()->Linha7, &ecf.Rodape()->Linha8};
    // Missing entries become empty strings, so a shorter list clears the remaining slots.
    for (int i = 0; i < 8; ++i) *f[i] = lines.value(i);
  }
  // A coupon of one item, paid, ready for its closing message.
  void couponReadyToClose() {
    // These fatal assertions in a void helper return only from the helper; the calling test goes
    // on.
    ASSERT_TRUE(ecf.AbreCupom(QString()));
    ASSERT_TRUE(ecf.VendeProduto(QStringLiteral("789"), QStringLiteral("DIPIRONA 500MG"),
                                 QStringLiteral("T1800"), true, QStringLiteral("2"),
                                 QStringLiteral("3,50"), QStringLiteral("0"), 2, QStringLiteral("UN")));
    // A zero discount, then 10,00 paid for a 7,00 sale, which leaves change to print.
    ASSERT_TRUE(ecf.Fecha_Inicia_Fechamento(QStringLiteral("D"), QStringLiteral("$"), QStringLiteral("0")));
    ecf.Fecha_Efetua_Forma_Pgto(QStringLiteral("Dinheiro"), QStringLiteral("10,00"));
  }
  static void switchOff() {
    ecfsim::Faults f;
    f.off = true;
    ecfsim::setFaults(f);
  }
  TePrinter ecf;
};

TEST_F(CupomTest, ClosingTextFromTheFooter) {
  const QString msg = QStringLiteral("Obrigado pela preferencia");
  const QString sixty = QString(48, u'A') + QString(12, u'Z');
  struct Case {
    const char* name;
    QStringList footer;
    QString message;
    QString expected;
  };
  const QList<Case> cases{
      {"two lines: no signature block", {QStringLiteral("L1"), QStringLiteral("L2")}, msg,
       pad(QStringLiteral("L1")) + pad(QStringLiteral("L2")) + pad(msg, 96)},
      {"three lines: blank, underscores, Assinatura",
       {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")}, msg,
       pad(QStringLiteral("L1")) + pad(QStringLiteral("L2")) + pad(QStringLiteral("L3")) + QString(48, u' ') +
           pad(kUnderscores) + assinatura() + pad(msg, 96)},
      {"five lines: eight before the message",
       {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), QStringLiteral("L4"),
        QStringLiteral("L5")},
       msg,
       pad(QStringLiteral("L1")) + pad(QStringLiteral("L2")) + pad(QStringLiteral("L3")) +
           pad(QStringLiteral("L4")) + pad(QStringLiteral("L5")) + QString(48, u' ') + pad(kUnderscores) +
           assinatura() + pad(msg, 96)},
      {"seven lines: only the underscores",
       {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")},
       msg,
       pad(QStringLiteral("1")) + pad(QStringLiteral("2")) + pad(QStringLiteral("3")) + pad(QStringLiteral("4")) +
           pad(QStringLiteral("5")) + pad(QStringLiteral("6")) + pad(QStringLiteral("7")) + pad(kUnderscores) +
           pad(msg, 96)},
      {"eight lines: no signature block",
       {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")},
       msg,
       pad(QStringLiteral("1")) + pad(QStringLiteral("2")) + pad(QStringLiteral("3")) + pad(QStringLiteral("4")) +
           pad(QStringLiteral("5")) + pad(QStringLiteral("6")) + pad(QStringLiteral("7")) +
           pad(QStringLiteral("8")) + pad(msg, 96)},
      {"a blank line is skipped and not counted",
       {QStringLiteral("L1"), QStringLiteral("  \t "), QStringLiteral("L3")}, msg,
       pad(QStringLiteral("L1")) + pad(QStringLiteral("L3")) + pad(msg, 96)},
      {"a 60-character line is cut to 48", {sixty}, msg, QString(48, u'A') + pad(msg, 96)},
      {"a 150-character message is cut to 96", {}, QString(150, u'm'), QString(96, u'm')},
      {"an empty message still takes its two lines", {QStringLiteral("L1")}, QString(),
       pad(QStringLiteral("L1")) + QString(96, u' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_closings.clear();
    // A single answer of 1 makes the first attempt succeed, so exactly one text is sent.
    g_closingAnswers = {1};
    setFooter(c.footer);
    ecf.Fecha_Termina_Fechamento(c.message);
    ASSERT_EQ(g_closings.size(), 1);
    EXPECT_EQ(g_closings[0], c.expected);
    // Every case must come out as whole rows of 48 characters.
    EXPECT_EQ(g_closings[0].size() % 48, 0);
  }
}

TEST_F(CupomTest, AFailingCloseIsRetriedOnceShortened) {
  // Slot 3 is blank, so the first attempt has six lines plus the underscores, "Assinatura" and the
  // message. The retry takes slots 1 to 5, four of them non-blank.
  setFooter({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral(" "), QStringLiteral("4"),
             QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});
  const QString shortened = pad(QStringLiteral("1")) + pad(QStringLiteral("2")) + pad(QStringLiteral("4")) +
                            pad(QStringLiteral("5")) + QString(48, u' ') + pad(kUnderscores);
  const QString retryMessage = QStringLiteral(
      "tres||Houve um erro \nA observação ultrapassou o limite permitido\n"
      "O cupom sera fechado somente com uma parte da observação");
  // With {-2, 1} the retry succeeds; with {-2, -2, 1} it is refused too, and still no third text
  // is sent. The leftover 1 is replaced on the next round.
  for (auto [answers, tries] : {std::pair{QList<int32_t>{-2, 1}, 2}, {QList<int32_t>{-2, -2, 1}, 2}}) {
    g_closings.clear();
    dialogs.recorder.clear();
    g_closingAnswers = answers;
    ecf.Fecha_Termina_Fechamento(QStringLiteral("msg"));
    ASSERT_EQ(g_closings.size(), tries);  // never a third attempt
    EXPECT_EQ(g_closings[1], shortened);
    // retryMessage is the recorder's form of the three-part message shown before the retry.
    EXPECT_TRUE(shown().contains(retryMessage));
  }
}

TEST_F(CupomTest, TheSimulatedPrinterRefusesTenLinesAndTakesTheRetry) {
  // Five footer lines, the signature block and the message make ten printed
  // lines; the printer takes eight.
  setFooter({QStringLiteral("FARMACIA MODELO"), QStringLiteral("Rua A, 1"), QStringLiteral("Centro"),
             QStringLiteral("Fone 0000-0000"), QStringLiteral("Volte sempre")});
  couponReadyToClose();
  ecf.Fecha_Termina_Fechamento(QStringLiteral("Obrigado"));
  // The simulator refuses the first text, so the shortened one is the second and last.
  ASSERT_EQ(g_closings.size(), 2);
  EXPECT_EQ(ecfsim::snapshot().openDocument, QStringLiteral("nenhum"));
  // Two units at 3,50 make 700 cents.
  EXPECT_EQ(ecfsim::snapshot().grandTotalCents, 700);
  QFile tape(ecfsim::tapePath());
  ASSERT_TRUE(tape.open(QIODevice::ReadOnly));
  const QString printed = QString::fromUtf8(tape.readAll());
  EXPECT_TRUE(printed.contains(QStringLiteral("Volte sempre")));
  EXPECT_TRUE(printed.contains(kUnderscores));
  // The change from 10,00 shows on the tape, as do the underscores of the shortened text.
  EXPECT_TRUE(printed.contains(QStringLiteral("TROCO R$")));
}

TEST_F(CupomTest, VendeProdutoAlwaysPassesZeroAndDepartmentOne) {
  ASSERT_TRUE(ecf.AbreCupom(QString()));
  // Neither the flag nor the decimals changes what is sent.
  for (auto [inteiro, decimais] : {std::pair{true, quint8(0)}, {false, quint8(3)}}) {
    ASSERT_TRUE(ecf.VendeProduto(QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("FF"), inteiro,
                                 QStringLiteral("1"), QStringLiteral("1,00"), QStringLiteral("0,10"),
                                 decimais, QStringLiteral("CX")));
    EXPECT_EQ(g_itemArgs, (QStringList{"1", "X", "FF", "1,00", "1", "0", "0,10", "01", "CX"}));
  }
}

TEST_F(CupomTest, LeituraXPrintsOnlyForN) {
  const int coo = ecfsim::snapshot().coo;
  // None of these is exactly "N", so each succeeds with no call at all and the COO does not move.
  for (const char* other : {"", "n", "S", "N ", "NN"}) {
    calls().clear();
    EXPECT_TRUE(ecf.LeituraX(QString::fromLatin1(other)));
    EXPECT_TRUE(calls().isEmpty()) << other;
  }
  EXPECT_EQ(ecfsim::snapshot().coo, coo);
  EXPECT_TRUE(ecf.LeituraX(QStringLiteral("N")));
  // A printed reading takes one COO.
  EXPECT_EQ(ecfsim::snapshot().coo, coo + 1);
  switchOff();
  calls().clear();
  // With the printer off, the power check's answer stops the reading before its command.
  EXPECT_FALSE(ecf.LeituraX(QStringLiteral("N")));
  EXPECT_FALSE(calls().contains(QStringLiteral("Bematech_FI_LeituraX")));
}

TEST_F(CupomTest, ReducaoZAsksFirst) {
  const QString question = QStringLiteral(
      "dlg|Confirmação|A Redução Z impossibilitará novas impressões\nde Cupons Fiscais!\n\nContinua ?");
  // The question is asked first, and "No" refuses before any model check, so even Demo and None
  // show it and send nothing.
  for (TECFModelo model : {TECFModelo::Bematec3, TECFModelo::Demo, TECFModelo::None}) {
    ecf.setImpressora(model);
    calls().clear();
    dialogs.recorder.clear();
    dialogs.recorder.queueAnswer(platform::DialogResult::No);
    EXPECT_FALSE(ecf.ReducaoZ());
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(shown(), QStringList{question});
  }
  ecf.setImpressora(TECFModelo::Bematec3);
  dialogs.recorder.queueAnswer(platform::DialogResult::Yes);
  EXPECT_TRUE(ecf.ReducaoZ());
  // One confirmed reduction leaves the counter at 1; the Demo one after it does not move it.
  EXPECT_EQ(ecfsim::snapshot().crz, 1);
  ecf.setImpressora(TECFModelo::Demo);
  dialogs.recorder.queueAnswer(platform::DialogResult::Yes);
  EXPECT_TRUE(ecf.ReducaoZ());
  EXPECT_EQ(ecfsim::snapshot().crz, 1);
}

TEST_F(CupomTest, CommandsUnderTheOtherModels) {
  struct Case {
    TECFModelo model;
    int32_t ultimo;
    bool abre, cancelaItem, cancelaCupom, leituraX, vende, fechaResumido;
  };
  // Demo succeeds whatever the last code. Afrac reports whether it was 0 (open and both cancels)
  // or 1 (X reading) and fails the rest; None and SwedaMFD fail all.
  const QList<Case> cases{
      {TECFModelo::Demo, 7, true, true, true, true, true, true},
      {TECFModelo::Afrac, 0, true, true, true, false, false, false},
      {TECFModelo::Afrac, 1, false, false, false, true, false, false},
      {TECFModelo::None, 0, false, false, false, false, false, false},
      {TECFModelo::SwedaMFD, 1, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.model));
    ecf.setImpressora(c.model);
    calls().clear();
    // Set before each row, since the Afrac answers depend only on it.
    UltimoRetorno = c.ultimo;
    EXPECT_EQ(ecf.AbreCupom(QString()), c.abre);
    EXPECT_EQ(ecf.CancelaItemGenerico(QStringLiteral("1")), c.cancelaItem);
    EXPECT_EQ(ecf.CancelaCupom(), c.cancelaCupom);
    EXPECT_EQ(ecf.LeituraX(QStringLiteral("N")), c.leituraX);
    EXPECT_EQ(ecf.VendeProduto({}, {}, {}, false, {}, {}, {}, 0, {}), c.vende);
    EXPECT_EQ(ecf.Fecha_Resumido({}, {}), c.fechaResumido);
    // These two have no Demo or Afrac case, so they fail even under Demo.
    EXPECT_FALSE(ecf.AumentaDescricao(QStringLiteral("x")));
    EXPECT_FALSE(ecf.ChecaReducaoAuto());
    ecf.Fecha_Termina_Fechamento(QStringLiteral("x"));
    ecf.CadAliquotas(QStringLiteral("18,00"), 0);
    ecf.Horario_Verao();
    ecf.ConfiguracoesECF();
    // No model of the table reaches the library.
    EXPECT_TRUE(calls().isEmpty());
  }
}

TEST_F(CupomTest, ATaxRateTableFullIsReported) {
  // Four rates come programmed; twelve more fill the table.
  for (int i = 1; i <= 12; ++i) ecf.CadAliquotas(QStringLiteral("%1,50").arg(i), i % 2);
  dialogs.recorder.clear();
  // Four programmed rates and twelve added ones fill the table, so this rate is refused with the
  // two messages below.
  ecf.CadAliquotas(QStringLiteral("25,00"), 0);
  EXPECT_EQ(shown(), (QStringList{
                         QStringLiteral("tres||Capacidade de Aliquota Lotada - Favor avisar ao suporte.\n\n"),
                         QStringLiteral("aviso| Mensagem do TEF|\nComando não executado - Verifique o status da impreessora.\n\n")}));
  dialogs.recorder.clear();
  ecf.AliqCadastradas();
  ASSERT_EQ(dialogs.recorder.shown().size(), 1);
  EXPECT_FALSE(dialogs.recorder.shown()[0].text.contains(QStringLiteral("2500")));
  // The refused 25,00 is not listed, while the four programmed rates and the first added one
  // (1,50, listed as "0150") are.
  EXPECT_TRUE(dialogs.recorder.shown()[0].text.contains(QStringLiteral("1800,1200,0700,0500,0150")));
}

TEST_F(CupomTest, ChecaReducaoAutoReadsTheFlag) {
  EXPECT_FALSE(ecf.ChecaReducaoAuto());  // the simulated printer never reduces by itself
  // The hook reports automatic reduction, and ChecaReducaoAuto returns true from the flag alone.
  library.Bematech_FI_VerificaReducaoZAutomatica = [](int32_t* flag) -> int32_t {
    *flag = 1;
    return 1;
  };
  EXPECT_TRUE(ecf.ChecaReducaoAuto());
  // No dialog is shown, because the return code is stored but not analysed.
  EXPECT_TRUE(dialogs.recorder.shown().isEmpty());  // not analysed
}

TEST_F(CupomTest, PowerCheckStopsOnlyDaylightSavingTime) {
  switchOff();
  ecf.Horario_Verao();
  ecf.ConfiguracoesECF();
  ecf.CadAliquotas(QStringLiteral("5,00"), 1);
  // Only daylight saving time stops on the failed power check; the other two still send their
  // commands.
  EXPECT_FALSE(calls().contains(QStringLiteral("Bematech_FI_ProgramaHorarioVerao")));
  EXPECT_TRUE(calls().contains(QStringLiteral("Bematech_FI_ImprimeConfiguracoesImpressora")));
  EXPECT_TRUE(calls().contains(QStringLiteral("Bematech_FI_ProgramaAliquota")));
}

}  // namespace
