// Inside the simulated printer: its state, one command's frame, the tape and
// the text helpers its files share. Not part of its interface
// (ecf_simulator.h); only the simulator's own files include it.
#ifndef QX_PRINTER_SIMULATOR_SIM_INTERNAL_H_
#define QX_PRINTER_SIMULATOR_SIM_INTERNAL_H_

#include "printer/simulator/ecf_simulator.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ecfsim::detail {

constexpr int kWidth = 48;  // printed characters per line
constexpr int kMaxRates = 16;
constexpr int kMaxClosingLines = 8;

// Amounts are kept in cents, quantities in thousandths.
using Totals = QMap<QString, qint64>;

// Day totalizers besides the programmed rates ("T1800", "S0500" ...):
//   FF II NN  substitution, exempt, not taxed (ICMS); FS IS NS the same for ISS;
//   CANC cancellations, DESC discounts, ACRE increments.
// The day's gross sales are everything but ACRE, which the rates' totals
// already hold; the grand total grows by exactly that much.
inline const QString kCancelled = QStringLiteral("CANC");
inline const QString kDiscounts = QStringLiteral("DESC");
inline const QString kIncreases = QStringLiteral("ACRE");
// Kept only in a reduction's record, beside the day's totalizers.
inline const QString kWithdrawals = QStringLiteral("SANGRIA");
inline const QString kSupplies = QStringLiteral("SUPRIMENTO");

struct Item {
  QString code, description, tax, unit;
  qint64 quantityMilli = 0;
  qint64 priceCents = 0;
  qint64 totalCents = 0;  // after the item's own discount and increase
  bool cancelled = false;
  qint64 discountCents = 0, increaseCents = 0;
};

// The record of one Z reduction, as the fiscal memory keeps it.
struct Reduction {
  int crz = 0;
  QDateTime when;
  QDate movement;  // the day it closed
  int coo = 0;
  qint64 grandTotalCents = 0;
  qint64 grossCents = 0;  // the day's gross sales
  int cro = 0, gnf = 0, ccf = 0, cancelled = 0, grg = 0;
  Totals totals;  // the day's totalizers
};

struct State {
  int coo = 0, crz = 0, cro = 1, gnf = 0, grg = 0, ccf = 0, cdc = 0, cancelled = 0;
  qint64 grandTotal = 0;
  QString doc = QStringLiteral("nenhum");  // "cupom", "relatorio", "vinculado"
  // The open (or last) fiscal coupon.
  QList<Item> items;
  QString phase;  // "venda", "pagamento"
  qint64 adjust = 0, paid = 0;
  QString pendingUnit, pendingDescription;
  int lastCouponCoo = 0;
  bool lastCouponCancellable = false;
  qint64 lastCouponTotal = 0;
  Totals lastCouponRates;  // what the last coupon added to each rate
  // The day, until the next Z reduction.
  Totals dayTotals;
  qint64 daySangria = 0, daySuprimento = 0;
  int dayFirstCoo = 0;
  QList<Reduction> reductions;
  QDateTime lastDocument;
  bool summerTime = false;
  int clockOffset = 0;
  QString serial = QStringLiteral("BE0000SIM00000000001");
  QString model = QStringLiteral("MP4000FI");
  QString firmware = QStringLiteral("010000");
  QStringList rates{QStringLiteral("T1800"), QStringLiteral("T1200"), QStringLiteral("T0700"),
                    QStringLiteral("S0500")};
  QStringList payments{QStringLiteral("Dinheiro"), QStringLiteral("Cheque"),
                       QStringLiteral("Cartao"), QStringLiteral("Ticket")};
  int ack = 6, st1 = 0, st2 = 0;
  Faults faults;
};

// --- the state file (sim_state.cpp) -----------------------------------------

// Holds the simulator's lock file for its lifetime: one command at a time,
// across processes.
class FolderLock {
 public:
  FolderLock();
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// Both throw platform::Error naming the file. REQUIRES: a FolderLock held.
// The state is replaced atomically (a new file renamed over the old one), so
// a reader without the lock sees the old state or the new one, never a mix.
State loadState();
void saveState(const State& s);
State parseState(const QStringList& lines);
QString formatState(const State& s);

// --- one command (sim_command.cpp) -----------------------------------------

enum class Kind {
  Query,  // reaches the printer, prints nothing
  Print,  // needs paper
  Local,  // done by the library on the computer: no printer involved
};

struct Outcome {
  int code = 1;
  bool executed = true;
  bool couponBlocks = false;  // refused because a fiscal coupon is open
  bool badParameter = false;
  int status2 = 0;  // further status 2 bits: 16 rate not programmed, 8 rate table full
};
Outcome refused(const State& s);
Outcome invalid();

// One command's view of the printer: its state, its clock and its paper.
class Sim {
 public:
  State s;
  QDateTime now() const;

  // Appends to the paper tape and to the detail memory (MFD) under the
  // current COO. Throws platform::Error when the tape cannot be written.
  void tape(const QStringList& lines);
  // The printer wraps what does not fit its line.
  static QStringList wrap(const QString& text);
  void header(const QString& title, const QStringList& counters);
  void footer(const QString& title);
  void newDocument();  // COO + 1, the day's first COO, the document's time
  qint64 couponTotal() const;
  bool docIs(const char* d) const { return s.doc == QLatin1String(d); }
};

// Runs one vendor function: lock, load, injected faults, the action, status
// bytes, save. Never throws: a file that cannot be read or written is -1.
int32_t run(const char* function, Kind kind, const std::function<Outcome(Sim&)>& action);

// --- the detail memory (sim_tape.cpp) ---------------------------------------

// One printed line of the detail memory.
struct JournalLine {
  int coo = 0;
  QDateTime when;
  QString text;
};
QString journalPath();  // directory() + "/mfd.txt"
// Every line, oldest first; an absent file is an empty journal.
QList<JournalLine> readJournal();

// --- text helpers (sim_text.cpp) ---------------------------------------------

QString fromArg(const char* text);
// Writes `text` into an output buffer of `size` characters: cut or padded
// with spaces to exactly that size, then the NUL the caller left room for.
void fill(char* buffer, int size, const QString& text);
QString digits(qint64 value, int width);
QString money(qint64 cents);
// "12,50", "12.50" or "12" (whole units) -> hundredths (or thousandths).
std::optional<qint64> parseFixed(const QString& raw, int decimals);
// A date as the vendor's commands take it: dd/mm/yy or dd/mm/yyyy.
QDate parseDate(const QString& text);
// A file named to the library: C:\... mapped, a bare name in directory().
QString resolveFile(const QString& name);
QString centred(const QString& text);
QString paperName(Paper p);
// Writes lines in Windows-1252 ended by CR LF, through a temporary file
// renamed into place. False when it cannot.
bool writeFile(const QString& path, const QStringList& lines);

}  // namespace ecfsim::detail

#endif  // QX_PRINTER_SIMULATOR_SIM_INTERNAL_H_
