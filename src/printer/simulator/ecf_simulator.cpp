// The simulator's own interface for the tools and tests: its state at a
// glance, injected faults, the clock, and a sale registered as the shop's
// sales system does.
#include "printer/simulator/ecf_simulator.h"

#include "platform/codepage.h"
#include "platform/error.h"
#include "printer/simulator/sim_internal.h"

namespace ecfsim {

using namespace detail;

// --- management -------------------------------------------------------------

Snapshot snapshot() {
  FolderLock lock;
  const State s = loadState();
  Snapshot out;
  out.coo = s.coo;
  out.crz = s.crz;
  out.cro = s.cro;
  out.gnf = s.gnf;
  out.grg = s.grg;
  out.ccf = s.ccf;
  out.cdc = s.cdc;
  out.cancelled = s.cancelled;
  out.grandTotalCents = s.grandTotal;
  out.openDocument = s.doc;
  if (s.doc == QLatin1String("cupom")) {
    Sim sim;
    sim.s = s;
    out.couponSubtotalCents = sim.couponTotal();
  }
  out.clockOffsetSeconds = s.clockOffset;
  out.lastDocument = s.lastDocument.isValid()
                         ? s.lastDocument.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                         : QString();
  out.serial = s.serial;
  out.model = s.model;
  out.ack = s.ack;
  out.status1 = s.st1;
  out.status2 = s.st2;
  out.faults = s.faults;
  return out;
}

void setFaults(const Faults& faults) {
  FolderLock lock;
  State s = loadState();
  s.faults = faults;
  saveState(s);
}

void setClockOffset(int seconds) {
  FolderLock lock;
  State s = loadState();
  s.clockOffset = seconds;
  saveState(s);
}

void leaveCouponOpen() {
  if (snapshot().openDocument == QLatin1String("cupom")) return;
  if (Bematech_FI_AbreCupom(nullptr) != 1 || snapshot().openDocument != QLatin1String("cupom"))
    throw platform::Error(QStringLiteral("Impressora simulada: não foi possível abrir um cupom "
                                         "(há outro documento aberto ou uma falha ativa)."));
}

namespace {

void check(int32_t code, const char* what) {
  const Snapshot s = snapshot();
  if (code != 1 || s.ack != 6 || (s.status2 & 1) != 0)
    throw platform::Error(QStringLiteral("Impressora simulada recusou %1 (retorno %2, ACK %3, "
                                         "ST1 %4, ST2 %5).")
                              .arg(QString::fromLatin1(what))
                              .arg(code)
                              .arg(s.ack)
                              .arg(s.status1)
                              .arg(s.status2));
}

void sellAndClose(const QList<SaleItem>& items, const QString& payment) {
  for (const SaleItem& it : items) {
    const QByteArray code = platform::toAnsi(it.code), desc = platform::toAnsi(it.description),
                     tax = platform::toAnsi(it.taxCode), price = platform::toAnsi(it.unitPrice),
                     qty = platform::toAnsi(it.quantity), unit = QByteArrayLiteral("UN");
    check(Bematech_FI_VendeItemDepartamento(code.constData(), desc.constData(), tax.constData(),
                                            price.constData(), qty.constData(), "0", "0", "01",
                                            unit.constData()),
          "a venda do item");
  }
  const QByteArray form = platform::toAnsi(payment);
  check(Bematech_FI_FechaCupomResumido(form.constData(), nullptr), "o fechamento do cupom");
}

}  // namespace

int registerSale(const QList<SaleItem>& items, const QString& payment) {
  if (items.isEmpty()) throw platform::Error(QStringLiteral("Venda sem itens."));
  check(Bematech_FI_AbreCupom(nullptr), "a abertura do cupom");
  const int coo = snapshot().coo;
  try {
    sellAndClose(items, payment);
  } catch (const platform::Error& e) {
    // A sale refused half-way must not leave the printer blocked by its coupon.
    const bool cancelled = Bematech_FI_CancelaCupom() == 1 &&
                           snapshot().openDocument == QLatin1String("nenhum");
    const QString coupon = QStringLiteral("%1").arg(coo, 6, 10, QLatin1Char('0'));
    throw platform::Error(e.message() + (cancelled ? QStringLiteral(" O cupom %1 foi cancelado.")
                                                   : QStringLiteral(" O cupom %1 continua aberto."))
                                            .arg(coupon));
  }
  return coo;
}

}  // namespace ecfsim
