/*
 * Drives the simulated printer through its C functions. Each test gets an empty temporary folder,
 * named to the simulator through $QX_ECF_SIM_DIR, and a fake computer clock, so the state file,
 * tape and detail memory start empty and every time is fixed. A test sets up state either by
 * typing the state file or with the simulator's own setters. It then calls vendor commands and
 * checks return codes, the status bytes from RetornoImpressora or snapshot(), counters and
 * fixed-size buffers. Table-driven tests share one printer across their cases, so each case
 * measures the difference between a snapshot taken before it and one taken after, and the order of
 * the cases matters.
 */
#include "printer/simulator/ecf_simulator.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "printer/simulator/ead_signature.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// One simulated printer in a fresh folder, on a fixed computer clock.
class SimulatorTest : public ::testing::Test {
 protected:
  // The variable must be set before any simulator call, because directory() reads it on each call;
  // the overwrite flag 1 replaces a value left by an earlier test.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    setenv("QX_ECF_SIM_DIR", folder.path().toLocal8Bit().constData(), 1);
    platform::installClock(&clock);
  }
  // The fake clock is a fixture member that dies with the test, so it is uninstalled first;
  // unsetting the variable keeps later code away from the deleted folder.
  void TearDown() override {
    platform::installClock(nullptr);
    unsetenv("QX_ECF_SIM_DIR");
  }
  // What a person types into the state file, with the program stopped.
  void writeState(const QByteArray& text) {
    // Truncate makes the typed text the whole state file, so a fault key written by an earlier
    // case of the same test cannot linger.
    QFile f(ecfsim::statePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  // The return code is ignored; the buffer starts as spaces. QByteArray keeps a terminating NUL
  // past its size, so a function that writes size characters and then a terminator stays inside
  // the allocation.
  static QString read(int32_t (*function)(char*), int size) {
    QByteArray b(size, ' ');
    function(b.data());
    return QString::fromLatin1(b);
  }
  // A return of 1 only means the command reached the printer, so success here also requires the
  // last command's status 2 to be zero; a refused close still returns 1.
  static bool printReport(const QList<const char*>& lines) {
    if (ecfsim::Bematech_FI_AbreRelatorioGerencialMFD("1") != 1) return false;
    for (const char* l : lines)
      if (ecfsim::Bematech_FI_UsaRelatorioGerencialMFD(l) != 1) return false;
    return ecfsim::Bematech_FI_FechaRelatorioGerencial() == 1 && ecfsim::snapshot().status2 == 0;
  }
  QTemporaryDir folder;
  // The fixed start time makes the stamps and movement dates below predictable; tests move it with
  // advanceMs or set.
  platform::FakeClock clock{QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0))};
};

// Each case rewrites the state with COO 41 and one fault, then asks NumeroCupom for the six-digit
// COO. A buffer left as six spaces means the function wrote nothing. The off fault returns -6 from
// RetornoImpressora too. Paper out blocks only printing commands, so the query still answers but
// reports status 1 bit 7 (128). A refusal still returns 1, with acknowledge 21. An injected code
// is returned before the command acts.
TEST_F(SimulatorTest, FaultsTypedIntoTheStateFileAreObeyed) {
  struct Case {
    const char* name;
    QByteArray state;
    int32_t coupon;      // NumeroCupom's return code
    QString buffer;      // what it leaves in the buffer
    int ack, st1, st2;   // then the status call
  };
  const QList<Case> cases{
      {"healthy", "coo=41\n", 1, "000041", 6, 0, 0},
      {"switched off", "coo=41\nfalha.desligada=1\n", -6, "      ", 0, 0, 0},
      {"paper low", "coo=41\nfalha.papel=pouco\n", 1, "000041", 6, 64, 0},
      {"paper out, even for a query", "coo=41\nfalha.papel = fim\n", 1, "000041", 6, 128, 0},
      {"refused", "coo=41\nfalha.nak=1\n", 1, "      ", 21, 0, 0},
      {"injected code", "coo=41\nfalha.retorno.Bematech_FI_NumeroCupom=-27\n", -27, "      ", 6, 0, 0},
  };
  // The state file is retyped for every case, so one case's fault does not leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeState(c.state);
    QByteArray b(6, ' ');
    EXPECT_EQ(ecfsim::Bematech_FI_NumeroCupom(b.data()), c.coupon);
    EXPECT_EQ(QString::fromLatin1(b), c.buffer);
    int32_t ack = 0, st1 = 0, st2 = 0;
    // The status call itself is refused with -6 only while the printer is switched off.
    EXPECT_EQ(ecfsim::Bematech_FI_RetornoImpressora(&ack, &st1, &st2), c.coupon == -6 ? -6 : 1);
    EXPECT_EQ(ack, c.ack);
    EXPECT_EQ(st1, c.st1);
    EXPECT_EQ(st2, c.st2);
  }
}

// The open still returns 1 because the command reached the printer. The status shows paper out
// (128) and not executed (status 2 bit 0), no COO is taken, no report is left open and the tape
// file is never created.
TEST_F(SimulatorTest, PaperOutRefusesPrintingAndCountsNothing) {
  ecfsim::Faults f;
  f.paper = ecfsim::Paper::Out;
  ecfsim::setFaults(f);
  EXPECT_EQ(ecfsim::Bematech_FI_AbreRelatorioGerencialMFD("1"), 1);
  const ecfsim::Snapshot s = ecfsim::snapshot();
  EXPECT_EQ(s.status1, 128);
  EXPECT_EQ(s.status2, 1);
  EXPECT_EQ(s.coo, 0);
  EXPECT_EQ(s.openDocument, QStringLiteral("nenhum"));
  EXPECT_FALSE(QFile::exists(ecfsim::tapePath()));
}

// Each document advances COO and its own counters, as a real printer's do,
// and stamps the last document with the printer's clock.
TEST_F(SimulatorTest, CountersAdvanceByDocument) {
  // Each field is how much that counter should grow for the case; for example, a management report
  // adds one each to COO, GNF and GRG.
  struct Case {
    const char* name;
    std::function<bool()> print;
    int coo, gnf, grg, cdc, ccf, crz;  // advances
  };
  const QList<Case> cases{
      {"management report", [] { return printReport({"a\r\n", "b\r\n", "c\r\n"}); }, 1, 1, 1, 0, 0, 0},
      {"fiscal coupon",
       [] {
         // registerSale answers the coupon's COO, so any positive value means the sale went
         // through.
         return ecfsim::registerSale({{QStringLiteral("7891"), QStringLiteral("Losartana"),
                                       QStringLiteral("FF"), QStringLiteral("2"),
                                       QStringLiteral("4,95")}}) > 0;
       },
       1, 0, 0, 0, 1, 0},
      {"linked receipt",
       [] {
         // The linked receipt must name the last fiscal coupon, so it depends on the coupon case
         // above. The buffer is six spaces plus the terminator.
         char coo[7] = "      ";
         ecfsim::Bematech_FI_NumeroCupom(coo);
         return ecfsim::Bematech_FI_AbreComprovanteNaoFiscalVinculado("Dinheiro", "9,90", coo) == 1 &&
                ecfsim::Bematech_FI_UsaComprovanteNaoFiscalVinculado("linha\r\n") == 1 &&
                ecfsim::Bematech_FI_FechaComprovanteNaoFiscalVinculado() == 1 &&
                ecfsim::snapshot().status2 == 0;
       },
       1, 1, 0, 1, 0, 0},
      {"withdrawal", [] { return ecfsim::Bematech_FI_Sangria("20,00") == 1; }, 1, 1, 0, 0, 0, 0},
      {"supply", [] { return ecfsim::Bematech_FI_Suprimento("50,00", "Dinheiro") == 1; }, 1, 1, 0, 0, 0, 0},
      {"X reading", [] { return ecfsim::Bematech_FI_LeituraX() == 1; }, 1, 1, 0, 0, 0, 0},
      {"Z reduction", [] { return ecfsim::Bematech_FI_ReducaoZ(nullptr, nullptr) == 1; }, 1, 0, 0, 0, 0, 1},
  };
  // The printer clock runs 30 seconds behind the computer, so every last-document stamp is checked
  // against the fake clock minus 30 seconds.
  ecfsim::setClockOffset(-30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A minute between cases gives each document a different stamp, so a command that failed to
    // restamp lastDocument would show an old time.
    clock.advanceMs(60'000);
    const ecfsim::Snapshot before = ecfsim::snapshot();
    ASSERT_TRUE(c.print());
    const ecfsim::Snapshot after = ecfsim::snapshot();
    EXPECT_EQ(after.coo - before.coo, c.coo);
    EXPECT_EQ(after.gnf - before.gnf, c.gnf);
    EXPECT_EQ(after.grg - before.grg, c.grg);
    EXPECT_EQ(after.cdc - before.cdc, c.cdc);
    EXPECT_EQ(after.ccf - before.ccf, c.ccf);
    EXPECT_EQ(after.crz - before.crz, c.crz);
    EXPECT_EQ(after.openDocument, QStringLiteral("nenhum"));
    EXPECT_EQ(after.lastDocument, clock.now().addSecs(-30).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
  }
  // Only the fiscal coupon adds to the grand total: 2 × 4,95 = 9,90, which is 990 cents,
  // zero-padded to 18 digits. The withdrawal, supply and linked receipt do not add to it.
  EXPECT_EQ(read(&ecfsim::Bematech_FI_GrandeTotal, 18), QString(15, u'0') + QStringLiteral("990"));
}

// A price of "abc" is refused after the coupon has opened. registerSale then cancels that coupon
// and throws; COO 000001 is the coupon's own number in the fresh folder. The report printed
// afterwards proves nothing is left open.
TEST_F(SimulatorTest, ASaleRefusedHalfWayDoesNotLeaveItsCouponOpen) {
  const QList<ecfsim::SaleItem> bad{{QStringLiteral("7891"), QStringLiteral("Dipirona"),
                                     QStringLiteral("FF"), QStringLiteral("1"), QStringLiteral("abc")}};
  try {
    ecfsim::registerSale(bad);
    // ADD_FAILURE rather than FAIL, so the checks that follow the try block still run.
    ADD_FAILURE() << "a price that is no number was accepted";
  } catch (const platform::Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("a venda do item")));
    EXPECT_TRUE(e.message().endsWith(QStringLiteral("O cupom 000001 foi cancelado.")));
  }
  EXPECT_EQ(ecfsim::snapshot().openDocument, QStringLiteral("nenhum"));
  EXPECT_TRUE(printReport({"depois\r\n"}));
}

// The report is printed at 10:00 and the reduction runs after midnight. The movement date read
// back as ddMMyy must be the report's day, not the day the reduction ran.
TEST_F(SimulatorTest, ReductionAfterMidnightClosesTheDayOfItsDocuments) {
  ASSERT_TRUE(printReport({"linha\r\n"}));
  clock.set(QDateTime(QDate(2026, 12, 12), QTime(0, 30, 0)));
  ASSERT_EQ(ecfsim::Bematech_FI_ReducaoZ(nullptr, nullptr), 1);
  EXPECT_EQ(read(&ecfsim::Bematech_FI_DataMovimentoUltimaReducaoMFD, 6), QStringLiteral("111226"));
}

// The offset is one day plus 901 seconds back: 10:00:00 less 15 min 1 s gives 09:44:59 on the
// previous day. Date and time come as ddMMyy and hhmmss.
TEST_F(SimulatorTest, ClockRunsWithItsOffset) {
  QByteArray data(6, ' '), hora(6, ' ');
  ecfsim::setClockOffset(-86400 - 901);
  ASSERT_EQ(ecfsim::Bematech_FI_DataHoraImpressora(data.data(), hora.data()), 1);
  EXPECT_EQ(data + hora, QByteArray("101226094459"));
}

// Each function must write exactly its documented width: no terminator earlier, no byte past the
// NUL, and something other than spaces.
TEST_F(SimulatorTest, BuffersAreFilledToTheirSizeAndNoFurther) {
  struct Case {
    const char* name;
    int32_t (*function)(char*);
    int size;
  };
  const QList<Case> cases{
      {"NumeroCupom", &ecfsim::Bematech_FI_NumeroCupom, 6},
      {"NumeroReducoes", &ecfsim::Bematech_FI_NumeroReducoes, 6},
      {"NumeroCuponsCancelados", &ecfsim::Bematech_FI_NumeroCuponsCancelados, 4},
      {"VersaoFirmware", &ecfsim::Bematech_FI_VersaoFirmware, 4},
      {"VersaoFirmwareMFD", &ecfsim::Bematech_FI_VersaoFirmwareMFD, 10},
      {"ModeloImpressora", &ecfsim::Bematech_FI_ModeloImpressora, 10},
      {"NumeroSerie", &ecfsim::Bematech_FI_NumeroSerie, 15},
      {"NumeroSerieMFD", &ecfsim::Bematech_FI_NumeroSerieMFD, 20},
      {"DataHoraUltimoDocumentoMFD", &ecfsim::Bematech_FI_DataHoraUltimoDocumentoMFD, 12},
      {"SubTotal", &ecfsim::Bematech_FI_SubTotal, 14},
      {"GrandeTotal", &ecfsim::Bematech_FI_GrandeTotal, 18},
      {"RetornoAliquotas", &ecfsim::Bematech_FI_RetornoAliquotas, 79},
      {"VerificaIndiceAliquotasIss", &ecfsim::Bematech_FI_VerificaIndiceAliquotasIss, 48},
      {"VerificaFormasPagamento", &ecfsim::Bematech_FI_VerificaFormasPagamento, 3016},
      {"DadosUltimaReducao", &ecfsim::Bematech_FI_DadosUltimaReducao, 631},
      {"DadosUltimaReducaoMFD", &ecfsim::Bematech_FI_DadosUltimaReducaoMFD, 1279},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The layout is size bytes, then a NUL, then seven 'X' guard bytes; a function that writes
    // past the NUL changes a guard.
    QByteArray b(c.size + 8, 'X');  // guard bytes after the buffer and its NUL
    std::memset(b.data(), ' ', size_t(c.size));
    b[c.size] = '\0';
    ASSERT_EQ(c.function(b.data()), 1);
    // strlen equal to size means no NUL landed inside the field.
    EXPECT_EQ(int(std::strlen(b.constData())), c.size);
    EXPECT_EQ(b.mid(c.size + 1), QByteArray(7, 'X'));
    EXPECT_NE(b.left(c.size), QByteArray(c.size, ' '));
  }
}

// What the day's totalizers came to, from the last reduction's record.
struct DayRecord {
  // at takes a 1-based position, as record layouts are numbered, and a width of 14 by default, and
  // reads that span as an integer.
  QByteArray text;
  qint64 at(int position, int width = 14) const { return text.mid(position - 1, width).toLongLong(); }
};
// The last reduction's record is read into a 1279-byte buffer, the same size the buffer test
// checks.
DayRecord lastReduction() {
  QByteArray b(1279, ' ');
  ecfsim::Bematech_FI_DadosUltimaReducaoMFD(b.data());
  return {b};
}

// Each item array holds the code, rate, price, quantity and discount. The cash payment is large
// enough to cover any coupon. An ASSERT inside the lambda only leaves the lambda, so the later
// coupons still run.
TEST_F(SimulatorTest, DiscountsIncrementsAndCancellationsKeepGrossSalesEqualToTheGrandTotal) {
  auto coupon = [](std::initializer_list<std::array<const char*, 5>> items, const char* adjust, const char* kind,
                   const char* value) {
    ASSERT_EQ(ecfsim::Bematech_FI_AbreCupom(nullptr), 1);
    for (const auto& it : items)
      ASSERT_EQ(ecfsim::Bematech_FI_VendeItemDepartamento(it[0], "ITEM", it[1], it[2], it[3], "0", it[4], "01", "UN"), 1);
    ASSERT_EQ(ecfsim::Bematech_FI_IniciaFechamentoCupom(adjust, kind, value), 1);
    ASSERT_EQ(ecfsim::Bematech_FI_EfetuaFormaPagamento("Dinheiro", "1000,00"), 1);
    ASSERT_EQ(ecfsim::Bematech_FI_TerminaFechamentoCupom(nullptr), 1);
    ASSERT_EQ(ecfsim::snapshot().status2, 0);
  };
  // 10% off 30,00 shared by two rates; an item with its own 0,50 off.
  coupon({{{"1", "T1800", "10,00", "1", "0"}}, {{"2", "T1200", "20,00", "1", "0,50"}}}, "D", "%", "10,00");
  // 2,00 added to a single rate.
  coupon({{{"3", "II", "5,00", "1", "0"}}}, "A", "$", "2,00");
  // The last coupon cancelled after it was closed.
  coupon({{{"4", "T0700", "8,00", "1", "0"}}}, "D", "$", "0");
  ASSERT_EQ(ecfsim::Bematech_FI_CancelaCupom(), 1);
  ASSERT_EQ(ecfsim::Bematech_FI_ReducaoZ(nullptr, nullptr), 1);

  const DayRecord r = lastReduction();
  const qint64 t1800 = r.at(335), t1200 = r.at(349), t0700 = r.at(363), exempt = r.at(560);
  const qint64 cancelled = r.at(710), discounts = r.at(725), increments = r.at(740);
  // First coupon: 10,00 at T1800 and 20,00 less 0,50 at T1200 give 29,50. Ten percent of that is
  // 2,95, which leaves 26,55.
  EXPECT_EQ(t1800 + t1200, 2950 - 295);      // 29,50 less 10%
  // T1800 takes 295 × 1000 / 2950 = 100 cents of the discount and keeps 900. T1200 takes the
  // remaining 195 and keeps 1755.
  EXPECT_EQ(t1800, 1000 - 295 * 1000 / 2950);  // shared in proportion, the remainder on the last
  EXPECT_EQ(t0700, 0);
  // The exempt coupon of 5,00 plus the 2,00 increment gives 700.
  EXPECT_EQ(exempt, 700);
  EXPECT_EQ(cancelled, 800);
  EXPECT_EQ(discounts, 50 + 295);
  EXPECT_EQ(increments, 200);
  // 900 + 1755 + 0 + 700 + 800 + 345 = 4500. That equals every price entered (43,00) plus the
  // increment (2,00), so a cancelled coupon still counts in gross sales.
  const qint64 gross = t1800 + t1200 + t0700 + exempt + cancelled + discounts;
  EXPECT_EQ(gross, r.at(316, 18));  // the day's gross sales are what the grand total grew by
  EXPECT_EQ(ecfsim::snapshot().cancelled, 1);
}

// Every command returns 1; only the status bytes show the refusal. The coupon opened first makes
// the item commands valid. Masking out bit 6 ignores a paper-low flag.
TEST_F(SimulatorTest, RefusalsSetTheirStatusBits) {
  struct Case {
    const char* name;
    std::function<int32_t()> command;
    int st1, st2;
  };
  const QList<Case> cases{
      {"a rate not programmed", [] { return ecfsim::Bematech_FI_VendeItemDepartamento("1", "X", "T9900", "1,00", "1", "0", "0", "01", "UN"); }, 0, 16 | 1},
      {"a quantity that is no number", [] { return ecfsim::Bematech_FI_VendeItemDepartamento("1", "X", "FF", "1,00", "um", "0", "0", "01", "UN"); }, 1, 1},
      {"a discount bigger than the item", [] { return ecfsim::Bematech_FI_VendeItemDepartamento("1", "X", "FF", "1,00", "1", "0", "2,00", "01", "UN"); }, 1, 1},
      {"a payment form not programmed before the totals", [] { return ecfsim::Bematech_FI_EfetuaFormaPagamento("Vale", "1,00"); }, 2, 1},
  };
  // Item sales and payments are only accepted inside an open coupon, so the refusals below come
  // from their parameters and not from the absence of a coupon.
  ASSERT_EQ(ecfsim::Bematech_FI_AbreCupom(nullptr), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.command(), 1);
    const ecfsim::Snapshot s = ecfsim::snapshot();
    EXPECT_EQ(s.status1 & ~64, c.st1);
    EXPECT_EQ(s.status2, c.st2);
  }
  ASSERT_EQ(ecfsim::Bematech_FI_CancelaCupom(), 1);
  // Rates 20,00 to 31,00 with link 0 become the new codes T2000 to T3100, and each is accepted.
  for (int i = 0; i < 12; ++i) {
    const QByteArray rate = QByteArray::number(i + 20) + ",00";
    ASSERT_EQ(ecfsim::Bematech_FI_ProgramaAliquota(rate.constData(), 0), 1);
    ASSERT_EQ(ecfsim::snapshot().status2, 0);
  }
  // A new, distinct code no longer fits, so the command is refused with status 2 bit 3 (table
  // full) plus bit 0 (not executed).
  EXPECT_EQ(ecfsim::Bematech_FI_ProgramaAliquota("40,00", 0), 1);
  EXPECT_EQ(ecfsim::snapshot().status2, 8 | 1);  // the table holds 16
}

// A thread reads the state file without the lock while 25 sales rewrite it. A text missing the
// last key, or not ending in a newline, counts as torn. A COO lower than the previous read means
// an older state was seen after a newer one.
TEST_F(SimulatorTest, AReaderWithoutTheLockNeverSeesHalfAState) {
  std::atomic<bool> done = false;
  std::atomic<int> reads = 0, torn = 0, backwards = 0;
  std::thread reader([&] {
    int lastCoo = 0;
    while (!done) {
      QFile f(ecfsim::statePath());
      // An open that fails is retried rather than counted.
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromUtf8(f.readAll());
      ++reads;
      // The last key the simulator writes, and the whole last line.
      if (!text.contains(QStringLiteral("\ndia.primeiro_coo=")) || !text.endsWith(u'\n')) {
        ++torn;
        continue;
      }
      const qsizetype at = text.indexOf(QStringLiteral("\ncoo="));
      // The offset of 5 skips past "\ncoo=" and the text is read up to the end of that line.
      const int coo = text.mid(at + 5).section(u'\n', 0, 0).toInt();
      if (coo < lastCoo) ++backwards;
      lastCoo = coo;
    }
  });
  for (int i = 0; i < 25; ++i)
    ecfsim::registerSale({ecfsim::SaleItem{"1", "ITEM", "FF", "1", "1,00"}});
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  // The folder starts empty, so the 25 coupons take COO 1 to 25.
  EXPECT_EQ(ecfsim::snapshot().coo, 25);
}

// The three sales ITEM0, ITEM1 and ITEM2 get COO 1, 2 and 3. Kind 2 selects by COO and kind 1 by
// date. The test reads the output from the temporary folder.
TEST_F(SimulatorTest, DownloadSelectsTheDetailMemoryByCooOrDate) {
  for (int i = 0; i < 3; ++i) ecfsim::registerSale({ecfsim::SaleItem{"1", QStringLiteral("ITEM%1").arg(i), "FF", "1", "1,00"}});
  auto download = [&](const char* kind, const char* from, const char* to) {
    const int32_t r = ecfsim::Bematech_FI_DownloadMFD("Download.mfd", kind, from, to, "1");
    QFile f(folder.path() + QStringLiteral("/Download.mfd"));
    // A missing file yields an empty string, so the contains checks fail rather than crash.
    return std::pair{r, f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString()};
  };
  auto [r, coo2] = download("2", "2", "2");
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(coo2.contains(QStringLiteral("ITEM1")));
  EXPECT_FALSE(coo2.contains(QStringLiteral("ITEM0")));
  EXPECT_FALSE(coo2.contains(QStringLiteral("ITEM2")));
  // Two-digit and four-digit years are both accepted for the dates.
  auto [r2, today] = download("1", "11/12/26", "11/12/2026");
  EXPECT_EQ(r2, 1);
  EXPECT_TRUE(today.contains(QStringLiteral("ITEM0")) && today.contains(QStringLiteral("ITEM2")));
  EXPECT_FALSE(download("1", "10/12/26", "10/12/26").second.contains(QStringLiteral("ITEM")));
  // Each of these is refused with 0: a day that does not exist, a reversed COO range, a COO that
  // is not a number, and an unknown kind.
  for (auto [kind, from, to] : {std::tuple{"1", "31/02/26", "01/03/26"}, {"2", "3", "1"}, {"2", "x", "1"}, {"3", "1", "1"}})
    EXPECT_EQ(ecfsim::Bematech_FI_DownloadMFD("Download.mfd", kind, from, to, "1"), 0) << kind << from << to;
}

// Three calls are each refused with 0: a four-character public key, a private key of 256 'G's, and
// a null private key. The file must keep its single line, and verifyEad must find no signature
// record in it.
TEST_F(SimulatorTest, GenerateEadRefusesBadKeysAndLeavesTheFileAlone) {
  const QString path = folder.path() + QStringLiteral("/a.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("linha\r\n");
  f.close();
  const QByteArray good(256, 'A');
  QByteArray buffer(256, ' ');
  for (auto [pub, priv] : {std::pair{QByteArray("12AB"), good}, {good, QByteArray(256, 'G')}, {good, QByteArray()}})
    EXPECT_EQ(ecfsim::generateEAD(path.toLocal8Bit().constData(), pub.constData(), priv.isEmpty() ? nullptr : priv.constData(),
                                  buffer.data(), 1),
              0);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("linha\r\n"));
  EXPECT_EQ(ecfsim::verifyEad(path, QString(good)), ecfsim::EadCheck::NoRecord);
}

}  // namespace
