// One vendor command: the frame every function of the simulated printer runs
// in (lock, state, faults, status bytes), and the coupon's running total.
#include "printer/simulator/sim_internal.h"

namespace ecfsim::detail {

Outcome refused(const State& s) {
  Outcome o;
  o.executed = false;
  o.couponBlocks = s.doc == QLatin1String("cupom");
  return o;
}

Outcome invalid() {
  Outcome o;
  o.executed = false;
  o.badParameter = true;
  return o;
}

void Sim::newDocument() {
  ++s.coo;
  if (s.dayFirstCoo == 0) s.dayFirstCoo = s.coo;
  s.lastDocument = now();
}

qint64 Sim::couponTotal() const {
  qint64 t = 0;
  for (const Item& it : s.items)
    if (!it.cancelled) t += it.totalCents;
  return t + s.adjust;
}

int32_t run(const char* function, Kind kind, const std::function<Outcome(Sim&)>& action) {
  try {
    FolderLock lock;
    Sim sim;
    sim.s = loadState();
    State& s = sim.s;
    const QString name = QString::fromLatin1(function);
    if (auto it = s.faults.returnCodes.constFind(name); it != s.faults.returnCodes.cend())
      return it.value();
    if (kind != Kind::Local) {
      if (s.faults.off) return -6;
      if (s.faults.nak) {
        s.ack = 21;
        s.st1 = 0;
        s.st2 = 0;
        saveState(s);
        return 1;
      }
      if (kind == Kind::Print && s.faults.paper == Paper::Out) {
        s.ack = 6;
        s.st1 = 128;
        s.st2 = 1;
        saveState(s);
        return 1;
      }
    }
    const Outcome o = action(sim);
    if (kind != Kind::Local) {
      s.ack = 6;
      // The paper sensor is reported with every command, not only with printing ones.
      s.st1 = s.faults.paper == Paper::Out ? 128 : s.faults.paper == Paper::Low ? 64 : 0;
      s.st2 = 0;
      if (!o.executed) {
        s.st2 |= 1;
        if (o.couponBlocks) s.st1 |= 2;
        if (o.badParameter) s.st1 |= 1;
      }
      s.st2 |= o.status2;
    }
    saveState(s);
    return o.code;
  } catch (const std::exception&) {
    // A library cannot throw across the C interface: the file could not be
    // read or written, which a real library reports as an execution error.
    return -1;
  }
}

}  // namespace ecfsim::detail
