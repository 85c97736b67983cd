// The fiscal day: fiscal coupons (items, rates, discounts, payments,
// cancellations), the X reading and the Z reduction that closes the day.
//
// Accounting, in cents: the rates' totalizers hold what was sold net of
// discounts and cancellations; CANC and DESC hold what was cancelled and
// discounted; the grand total grows by the day's gross sales, which are the
// sum of every totalizer but ACRE (increments are in the rates already).
#include "printer/simulator/sim_internal.h"

namespace ecfsim {

using namespace detail;

namespace {

// Maps a tax argument to the rate an item is booked under. A fixed code is returned as itself, and
// two digits index the programmed rates from 1. Otherwise the argument must equal a programmed
// rate, whole or without its first letter, and the first such rate wins. With the default rates,
// "02" gives "T1200" and "0700" gives "T0700". An unknown argument gives an empty string, which
// the caller treats as a rate not programmed.
QString rateCode(const State& s, const QString& tax) {
  const QString t = tax.trimmed().toUpper();
  for (const char* fixed : {"FF", "II", "NN", "FS", "IS", "NS"})
    if (t == QLatin1String(fixed)) return t;
  bool isIndex = false;
  const int index = t.toInt(&isIndex);
  // A two-digit index outside the table is empty at once and is not tried as a rate name, so "05"
  // with four rates fails. A single digit such as "1" is not an index and only reaches the name
  // match.
  if (isIndex && t.size() == 2) return index >= 1 && index <= s.rates.size() ? s.rates[index - 1] : QString();
  for (const QString& r : s.rates)
    if (r == t || r.mid(1) == t) return r;
  return QString();
}

// Sums every totalizer except ACRE, so CANC and DESC count toward gross sales. This is the figure
// the Z record stores and the reports print as gross daily sales.
qint64 grossOf(const Totals& totals) {
  qint64 gross = 0;
  for (auto it = totals.cbegin(); it != totals.cend(); ++it)
    if (it.key() != kIncreases) gross += it.value();
  return gross;
}

// What the open coupon adds to the day: the rates' totals (the coupon's
// discount or increment shared among them in proportion, the remainder on
// the last), and the cancelled, discounted and increased amounts.
struct Settlement {
  Totals rates;
  qint64 cancelled = 0, discounts = 0, increases = 0;
  qint64 net() const {
    qint64 n = 0;
    for (qint64 v : rates) n += v;
    return n;
  }
};

// Builds the open coupon's settlement from its items and the coupon-level adjustment in s.adjust.
// Both book and CancelaCupom take it, so it only reads the state.
Settlement settle(const State& s) {
  Settlement out;
  qint64 items = 0;
  for (const Item& it : s.items) {
    // A cancelled item adds nothing to its rate or to the item base used for sharing, and its own
    // discount and increase are dropped.
    if (it.cancelled) {
      out.cancelled += it.totalCents;
      continue;
    }
    out.rates[it.tax] += it.totalCents;
    out.discounts += it.discountCents;
    out.increases += it.increaseCents;
    items += it.totalCents;
  }
  // The coupon-level adjustment is counted once, as a discount when negative or as an increment
  // when positive, on top of the items' own amounts.
  if (s.adjust < 0) out.discounts += -s.adjust;
  if (s.adjust > 0) out.increases += s.adjust;
  qint64 shared = 0;
  // The map iterates in key order, and each rate but the last gets adjust times its share of the
  // item base, truncated. The last rate takes what is left, so the rates always sum to the item
  // base plus adjust. Example: T1200 500 and T1800 1000, adjust -150: T1200 gets -150*500/1500 =
  // -50, T1800 gets -150-(-50) = -100.
  for (auto it = out.rates.begin(); it != out.rates.end(); ++it) {
    const qint64 share =
        std::next(it) == out.rates.end() ? s.adjust - shared : (items ? s.adjust * it.value() / items : 0);
    shared += share;
    it.value() += share;
  }
  return out;
}

// Books the open coupon into the day and the grand total; a cancelled coupon
// books what it sold as cancelled.
void book(State& s, const Settlement& c, bool cancelled) {
  // A coupon cancelled while open puts both its cancelled items and its net sale into CANC, and no
  // rate is touched. Its discounts and increments are still booked below.
  if (cancelled) {
    s.dayTotals[kCancelled] += c.cancelled + c.net();
  } else {
    for (auto it = c.rates.cbegin(); it != c.rates.cend(); ++it) s.dayTotals[it.key()] += it.value();
    if (c.cancelled) s.dayTotals[kCancelled] += c.cancelled;
  }
  if (c.discounts) s.dayTotals[kDiscounts] += c.discounts;
  if (c.increases) s.dayTotals[kIncreases] += c.increases;
  // Grows the grand total by the coupon's gross (net, plus cancelled, plus discounts). This
  // matches what the rates, CANC and DESC just gained, in either branch, so the grand total keeps
  // pace with grossOf.
  s.grandTotal += c.net() + c.cancelled + c.discounts;
}

// Prints the closing and books the coupon into the day. The closing is the change line if
// overpaid, the message, then the footer. The coupon is remembered as the last one so CancelaCupom
// can reverse it, and no document is left open.
bool closeCoupon(Sim& sim, const QString& message) {
  State& s = sim.s;
  const QStringList lines = Sim::wrap(message);
  // A blank message skips the limit. A message that wraps to more than kMaxClosingLines returns
  // false before anything is printed or booked, leaving the coupon open.
  if (!message.trimmed().isEmpty() && lines.size() > kMaxClosingLines) return false;
  const qint64 total = sim.couponTotal();
  QStringList t;
  if (s.paid > total)
    t << QStringLiteral("TROCO R$").leftJustified(kWidth - 14) + money(s.paid - total).rightJustified(14);
  if (!message.trimmed().isEmpty()) t << lines;
  sim.tape(t);
  sim.footer(QStringLiteral("FIM DO CUPOM FISCAL"));
  const Settlement c = settle(s);
  book(s, c, false);
  // These keep what the coupon added, since the reverse path of CancelaCupom subtracts
  // lastCouponRates and puts lastCouponTotal into CANC.
  s.lastCouponTotal = total;
  s.lastCouponRates = c.rates;
  s.lastCouponCancellable = true;
  s.doc = QStringLiteral("nenhum");
  s.phase.clear();
  s.lastDocument = sim.now();
  return true;
}

// The label is padded or cut to kWidth-14 = 34 characters and the amount is right-aligned in 14,
// giving a 48-character line.
QString totalLine(const QString& label, qint64 cents) {
  return label.leftJustified(kWidth - 14).left(kWidth - 14) + money(cents).rightJustified(14);
}

QString totalizerName(const QString& key) {
  static const QMap<QString, QString> names{
      {QStringLiteral("FF"), QStringLiteral("Substituição tributária ICMS")},
      {QStringLiteral("II"), QStringLiteral("Isento ICMS")},
      {QStringLiteral("NN"), QStringLiteral("Não tributado ICMS")},
      {QStringLiteral("FS"), QStringLiteral("Substituição tributária ISS")},
      {QStringLiteral("IS"), QStringLiteral("Isento ISS")},
      {QStringLiteral("NS"), QStringLiteral("Não tributado ISS")},
      {kCancelled, QStringLiteral("Cancelamentos")},
      {kDiscounts, QStringLiteral("Descontos")},
      {kIncreases, QStringLiteral("Acréscimos")}};
  if (names.contains(key)) return names.value(key);
  // A programmed rate is named from its digits as hundredths of a percent: "T1800" prints as "ICMS
  // 18,00%" and "S0500" as "ISS 5,00%".
  return (key.startsWith(u'S') ? QStringLiteral("ISS ") : QStringLiteral("ICMS ")) +
         QString::number(key.mid(1).toInt() / 100.0, 'f', 2).replace(u'.', u',') + u'%';
}

// The totals an X reading and a Z reduction print: every rate, programmed or
// not yet used, then the other totalizers, the gross sales and the counters.
QStringList dayLines(const State& s) {
  QStringList l{QStringLiteral("TOTALIZADORES PARCIAIS")};
  for (int i = 0; i < s.rates.size(); ++i)
    l << totalLine(digits(i + 1, 2) + u' ' + s.rates[i] + u' ' + totalizerName(s.rates[i]),
                   s.dayTotals.value(s.rates[i]));
  for (const char* key : {"FF", "II", "NN", "FS", "IS", "NS", "CANC", "DESC", "ACRE"})
    l << totalLine(totalizerName(QLatin1String(key)), s.dayTotals.value(QLatin1String(key)));
  l << QString(kWidth, u'-') << totalLine(QStringLiteral("VENDA BRUTA DIÁRIA"), grossOf(s.dayTotals))
    << totalLine(QStringLiteral("GRANDE TOTAL"), s.grandTotal)
    << totalLine(QStringLiteral("Sangrias"), s.daySangria)
    << totalLine(QStringLiteral("Suprimentos"), s.daySuprimento)
    << QStringLiteral("CRZ:%1 CRO:%2 CCF:%3").arg(digits(s.crz, 4), digits(s.cro, 4), digits(s.ccf, 6))
    << QStringLiteral("GNF:%1 GRG:%2").arg(digits(s.gnf, 6), digits(s.grg, 6))
    << QStringLiteral("Cupons cancelados: %1").arg(digits(s.cancelled, 4));
  return l;
}

}  // namespace

// Goes through run as a query that prints nothing, so only the frame's checks and injected faults
// decide its result.
int32_t Bematech_FI_VerificaImpressoraLigada() {
  return run("Bematech_FI_VerificaImpressoraLigada", Kind::Query, [](Sim&) { return Outcome{}; });
}

// Reads the state under the lock without going through run, and never saves it. An injected return
// code for this function comes first, then the off fault as -6. Any output pointer may be null and
// is then skipped. A state file that cannot be read gives -1.
int32_t Bematech_FI_RetornoImpressora(int32_t* ack, int32_t* st1, int32_t* st2) {
  try {
    FolderLock lock;
    const State s = loadState();
    if (auto it = s.faults.returnCodes.constFind(QStringLiteral("Bematech_FI_RetornoImpressora"));
        it != s.faults.returnCodes.cend())
      return it.value();
    if (s.faults.off) return -6;
    if (ack) *ack = s.ack;
    if (st1) *st1 = s.st1;
    if (st2) *st2 = s.st2;
    return 1;
  } catch (const std::exception&) {
    return -1;
  }
}

// Allowed only with no document open. It takes a new COO and a GNF but changes no totals, so it
// can run any number of times in a day.
int32_t Bematech_FI_LeituraX() {
  return run("Bematech_FI_LeituraX", Kind::Print, [](Sim& sim) {
    if (!sim.docIs("nenhum")) return refused(sim.s);
    State& s = sim.s;
    sim.newDocument();
    ++s.gnf;
    sim.header(QStringLiteral("LEITURA X"), {QStringLiteral("GNF:") + digits(s.gnf, 6)});
    sim.tape(dayLines(s));
    sim.footer(QStringLiteral("FIM DA LEITURA X"));
    return Outcome{};
  });
}

int32_t Bematech_FI_ReducaoZ(const char*, const char*) {
  return run("Bematech_FI_ReducaoZ", Kind::Print, [](Sim& sim) {
    if (!sim.docIs("nenhum")) return refused(sim.s);
    State& s = sim.s;
    // The day being closed is that of its documents, which may be yesterday.
    const QDate movement = s.lastDocument.isValid() ? s.lastDocument.date() : sim.now().date();
    sim.newDocument();
    ++s.crz;
    // Snapshot of the day before anything is cleared. Withdrawals and supplies live in their own
    // fields, so they are copied in under their own keys.
    Totals recorded = s.dayTotals;
    recorded.insert(kWithdrawals, s.daySangria);
    recorded.insert(kSupplies, s.daySuprimento);
    s.reductions.append(Reduction{s.crz, sim.now(), movement, s.coo, s.grandTotal, grossOf(s.dayTotals),
                                  s.cro, s.gnf, s.ccf, s.cancelled, s.grg, recorded});
    sim.header(QStringLiteral("REDUÇÃO Z"), {QStringLiteral("CRZ:") + digits(s.crz, 4)});
    sim.tape(QStringList{QStringLiteral("Movimento de %1").arg(movement.toString(QStringLiteral("dd/MM/yyyy")))} +
             dayLines(s));
    sim.footer(QStringLiteral("FIM DA REDUÇÃO Z"));
    // Only the day's figures are reset. The grand total and the COO, CRZ, CCF, GNF and
    // cancelled-coupon counters carry on. The last coupon is made non-cancellable, so a coupon
    // from a closed day cannot be reversed.
    s.dayTotals.clear();
    s.daySangria = s.daySuprimento = 0;
    s.dayFirstCoo = 0;
    s.lastCouponCancellable = false;
    s.lastCouponRates.clear();
    return Outcome{};
  });
}

// Opens a fiscal coupon in the sale phase and clears the previous coupon's items, adjustment and
// payments. The CPF or CNPJ, if given, is printed on the tape.
int32_t Bematech_FI_AbreCupom(const char* cpf) {
  const QString id = fromArg(cpf);
  return run("Bematech_FI_AbreCupom", Kind::Print, [&](Sim& sim) {
    if (!sim.docIs("nenhum")) return refused(sim.s);
    State& s = sim.s;
    sim.newDocument();
    ++s.ccf;
    s.doc = QStringLiteral("cupom");
    s.items.clear();
    s.phase = QStringLiteral("venda");
    s.adjust = s.paid = 0;
    // Read after newDocument, so this is the new coupon's own COO, which a later cancellation
    // prints.
    s.lastCouponCoo = s.coo;
    s.lastCouponCancellable = false;
    sim.header(QStringLiteral("CUPOM FISCAL"), {QStringLiteral("CCF:") + digits(s.ccf, 6)});
    QStringList l;
    if (!id.trimmed().isEmpty()) l << QStringLiteral("CPF/CNPJ consumidor: ") + id.trimmed();
    l << QStringLiteral("ITEM CÓDIGO DESCRIÇÃO");
    l << QStringLiteral("     QTD x UNITÁRIO   ST        VALOR R$");
    sim.tape(l);
    return Outcome{};
  });
}

int32_t Bematech_FI_VendeItemDepartamento(const char* codigo, const char* descricao,
                                          const char* aliquota, const char* valorUnitario,
                                          const char* quantidade, const char* acrescimo,
                                          const char* desconto, const char*, const char* unidade) {
  const QString code = fromArg(codigo), desc = fromArg(descricao), tax = fromArg(aliquota),
                price = fromArg(valorUnitario), qty = fromArg(quantidade),
                plus = fromArg(acrescimo), minus = fromArg(desconto), unit = fromArg(unidade);
  return run("Bematech_FI_VendeItemDepartamento", Kind::Print, [&](Sim& sim) {
    State& s = sim.s;
    if (!sim.docIs("cupom") || s.phase != QLatin1String("venda")) return refused(s);
    const auto p = parseFixed(price, 2);
    const auto q = parseFixed(qty, 3);
    const auto up = parseFixed(plus.isEmpty() ? QStringLiteral("0") : plus, 2);
    const auto down = parseFixed(minus.isEmpty() ? QStringLiteral("0") : minus, 2);
    const QString rate = rateCode(s, tax);
    // Bad numbers, a zero quantity or a blank code are rejected before the rate is looked up.
    if (!p || !q || !up || !down || *q == 0 || code.trimmed().isEmpty()) return invalid();
    if (rate.isEmpty()) {
      // An unknown rate is refused with status 2 bit 16 and without the coupon-open flag, since a
      // coupon is meant to be open here.
      Outcome o = refused(s);
      o.couponBlocks = false;
      o.status2 = 16;
      return o;
    }
    Item it;
    it.code = code.trimmed();
    // A description or unit set beforehand by AumentaDescricaoItem or UsaUnidadeMedida replaces
    // the argument. It is cleared only once the item is accepted, so a rejected item leaves it
    // pending.
    it.description = (s.pendingDescription.isEmpty() ? desc : s.pendingDescription).trimmed();
    it.unit = (s.pendingUnit.isEmpty() ? unit : s.pendingUnit).trimmed();
    it.tax = rate;
    it.quantityMilli = *q;
    it.priceCents = *p;
    it.increaseCents = *up;
    it.discountCents = *down;
    // Quantity in thousandths times price in cents, rounded half up to the cent, then the item's
    // increase and discount. Example: qty "1,500" and price "10,00" give (1500*1000+500)/1000 =
    // 1500 cents, or 15,00.
    it.totalCents = (*q * *p + 500) / 1000 + *up - *down;
    if (it.totalCents <= 0) return invalid();
    s.pendingDescription.clear();
    s.pendingUnit.clear();
    s.items.append(it);
    sim.tape({QStringLiteral("%1 %2 %3").arg(digits(s.items.size(), 3), it.code, it.description).left(kWidth),
              QStringLiteral("     %1 %2 x %3   %4")
                      .arg(qty.trimmed(), it.unit, money(it.priceCents), it.tax)
                      .leftJustified(kWidth - 12)
                      .left(kWidth - 12) +
                  money(it.totalCents).rightJustified(12)});
    return Outcome{};
  });
}

// Needs only an open coupon, in any phase. It keeps the first two characters until the next
// accepted item.
int32_t Bematech_FI_UsaUnidadeMedida(const char* unidade) {
  const QString unit = fromArg(unidade);
  return run("Bematech_FI_UsaUnidadeMedida", Kind::Query, [&](Sim& sim) {
    if (!sim.docIs("cupom")) return refused(sim.s);
    sim.s.pendingUnit = unit.left(2);
    return Outcome{};
  });
}

int32_t Bematech_FI_AumentaDescricaoItem(const char* descricao) {
  const QString desc = fromArg(descricao);
  return run("Bematech_FI_AumentaDescricaoItem", Kind::Query, [&](Sim& sim) {
    if (!sim.docIs("cupom")) return refused(sim.s);
    // Kept up to 200 characters and used as the next item's whole description.
    sim.s.pendingDescription = desc.left(200);
    return Outcome{};
  });
}

int32_t Bematech_FI_CancelaItemGenerico(const char* item) {
  const QString n = fromArg(item);
  return run("Bematech_FI_CancelaItemGenerico", Kind::Print, [&](Sim& sim) {
    State& s = sim.s;
    bool ok = false;
    const int index = n.trimmed().toInt(&ok);
    if (!sim.docIs("cupom") || s.phase != QLatin1String("venda")) return refused(s);
    // Items are numbered from 1 in sale order. Cancelled items stay in the list, so numbers never
    // shift, and cancelling one twice is invalid.
    if (!ok || index < 1 || index > s.items.size() || s.items[index - 1].cancelled) return invalid();
    s.items[index - 1].cancelled = true;
    sim.tape({QStringLiteral("CANCELAMENTO DO ITEM %1").arg(digits(index, 3)).leftJustified(kWidth - 12) +
              money(-s.items[index - 1].totalCents).rightJustified(12)});
    return Outcome{};
  });
}

int32_t Bematech_FI_CancelaCupom() {
  return run("Bematech_FI_CancelaCupom", Kind::Print, [](Sim& sim) {
    State& s = sim.s;
    // An open coupon, in either phase, is settled and booked as cancelled, so its sale reaches the
    // grand total and CANC rather than any rate.
    if (sim.docIs("cupom")) {
      book(s, settle(s), true);
      sim.tape({QStringLiteral("CUPOM CANCELADO")});
      sim.footer(QStringLiteral("CANCELAMENTO"));
      ++s.cancelled;
      s.doc = QStringLiteral("nenhum");
      s.phase.clear();
      s.lastDocument = sim.now();
      return Outcome{};
    }
    // With no document open, only the last closed coupon can be cancelled, and only once, since
    // its rates are cleared. The rates lose what it added and CANC gains its closed total. The
    // grand total and DESC are left as booked.
    if (!sim.docIs("nenhum") || !s.lastCouponCancellable) return refused(s);
    sim.newDocument();
    ++s.cancelled;
    for (auto it = s.lastCouponRates.cbegin(); it != s.lastCouponRates.cend(); ++it)
      s.dayTotals[it.key()] -= it.value();
    s.dayTotals[kCancelled] += s.lastCouponTotal;
    s.lastCouponRates.clear();
    s.lastCouponCancellable = false;
    sim.header(QStringLiteral("CANCELAMENTO DE CUPOM FISCAL"), {});
    sim.tape({QStringLiteral("COO do cupom cancelado: ") + digits(s.lastCouponCoo, 6),
              QStringLiteral("Valor cancelado R$ ") + money(s.lastCouponTotal)});
    sim.footer(QStringLiteral("FIM"));
    return Outcome{};
  });
}

int32_t Bematech_FI_IniciaFechamentoCupom(const char* acrescimoDesconto, const char* tipo,
                                          const char* valor) {
  const QString ad = fromArg(acrescimoDesconto).trimmed().toUpper(), kind = fromArg(tipo).trimmed(),
                value = fromArg(valor);
  return run("Bematech_FI_IniciaFechamentoCupom", Kind::Print, [&](Sim& sim) {
    State& s = sim.s;
    // A coupon whose total is not positive, for example one with every item cancelled, cannot
    // reach payment.
    if (!sim.docIs("cupom") || s.phase != QLatin1String("venda") || sim.couponTotal() <= 0)
      return refused(s);
    const auto v = parseFixed(value.isEmpty() ? QStringLiteral("0") : value, 2);
    if (!v || (ad != QLatin1String("A") && ad != QLatin1String("D")) ||
        (kind != QLatin1String("$") && kind != QLatin1String("%")))
      return invalid();
    const qint64 subtotal = sim.couponTotal();
    // A percentage argument is read in hundredths of a percent and rounded half up to the cent.
    // Example: "10" on a subtotal of 2500 cents gives (2500*1000+5000)/10000 = 250 cents.
    const qint64 amount = kind == QLatin1String("%") ? (subtotal * *v + 5000) / 10000 : *v;
    s.adjust = ad == QLatin1String("A") ? amount : -amount;
    // From here no more items or item cancellations are accepted, only payments.
    s.phase = QStringLiteral("pagamento");
    QStringList l{QStringLiteral("SUBTOTAL R$").leftJustified(kWidth - 14) + money(subtotal).rightJustified(14)};
    if (amount != 0)
      l << (ad == QLatin1String("A") ? QStringLiteral("ACRÉSCIMO") : QStringLiteral("DESCONTO"))
                   .leftJustified(kWidth - 14) +
               money(s.adjust).rightJustified(14);
    // couponTotal is read again after adjust is set, so the printed total may differ from the
    // subtotal above.
    l << QStringLiteral("TOTAL R$").leftJustified(kWidth - 14) + money(sim.couponTotal()).rightJustified(14);
    sim.tape(l);
    return Outcome{};
  });
}

int32_t Bematech_FI_EfetuaFormaPagamento(const char* forma, const char* valor) {
  const QString form = fromArg(forma).trimmed(), value = fromArg(valor);
  return run("Bematech_FI_EfetuaFormaPagamento", Kind::Print, [&](Sim& sim) {
    State& s = sim.s;
    if (!sim.docIs("cupom") || s.phase != QLatin1String("pagamento")) return refused(s);
    const auto v = parseFixed(value, 2);
    // The form must match a programmed payment name, ignoring case. Payments accumulate, and
    // paying beyond the total is allowed and printed as change at closing.
    if (!v || !s.payments.contains(form, Qt::CaseInsensitive)) return invalid();
    s.paid += *v;
    sim.tape({form.leftJustified(kWidth - 14).left(kWidth - 14) + money(*v).rightJustified(14)});
    return Outcome{};
  });
}

int32_t Bematech_FI_TerminaFechamentoCupom(const char* mensagem) {
  const QString message = fromArg(mensagem);
  return run("Bematech_FI_TerminaFechamentoCupom", Kind::Print, [&](Sim& sim) {
    State& s = sim.s;
    // Closing needs the payments to cover the total.
    if (!sim.docIs("cupom") || s.phase != QLatin1String("pagamento") || s.paid < sim.couponTotal())
      return refused(s);
    // A too-long message is reported as a bad parameter with code -2, and the coupon stays open in
    // the payment phase.
    if (!closeCoupon(sim, message)) return Outcome{-2, false, false, true};
    return Outcome{};
  });
}

// Closes straight from the sale phase with one payment form. There is no coupon-level adjustment,
// and the payment is set to the exact total, so no change line is printed.
int32_t Bematech_FI_FechaCupomResumido(const char* forma, const char* mensagem) {
  const QString form = fromArg(forma).trimmed(), message = fromArg(mensagem);
  return run("Bematech_FI_FechaCupomResumido", Kind::Print, [&](Sim& sim) {
    State& s = sim.s;
    if (!sim.docIs("cupom") || s.phase != QLatin1String("venda") || sim.couponTotal() <= 0)
      return refused(s);
    if (!s.payments.contains(form, Qt::CaseInsensitive)) return invalid();
    s.paid = sim.couponTotal();
    sim.tape({QStringLiteral("TOTAL R$").leftJustified(kWidth - 14) + money(s.paid).rightJustified(14),
              form.leftJustified(kWidth - 14).left(kWidth - 14) + money(s.paid).rightJustified(14)});
    if (!closeCoupon(sim, message)) return Outcome{-2, false, false, true};
    return Outcome{};
  });
}


}  // namespace ecfsim
