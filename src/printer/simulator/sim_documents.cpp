// The printer's other documents and settings: management reports, linked
// receipts, cash withdrawal and supply, cheques, the drawer, tax rates,
// daylight-saving time and the configuration printout.
#include "printer/simulator/sim_internal.h"

namespace ecfsim {

using namespace detail;

namespace {

// Shared by the withdrawal and the supply. It only works with no document open, and takes the
// value with two decimals, as cents ("20,00" gives 2000). It takes a COO and a GNF and prints the
// whole document within the one call, so no document is left open. The amount goes into the day's
// totalizer chosen by the member pointer.
Outcome nonFiscalAmount(Sim& sim, const QString& title, const QString& value, qint64 State::*day) {
  if (!sim.docIs("nenhum")) return refused(sim.s);
  const auto cents = parseFixed(value, 2);
  // A value that does not parse is refused as a bad parameter before any counter moves.
  if (!cents) return invalid();
  sim.newDocument();
  ++sim.s.gnf;
  sim.header(title, {QStringLiteral("GNF:") + digits(sim.s.gnf, 6)});
  sim.tape({QStringLiteral("Valor R$").leftJustified(kWidth - 14) + money(*cents).rightJustified(14)});
  sim.footer(QStringLiteral("FIM"));
  // The day total grows only once the document has been printed, so a refusal above leaves it
  // unchanged.
  sim.s.*day += *cents;
  return {};
}

}  // namespace

// Opening takes COO, GNF and GRG and sets the document to "relatorio", which is what the use and
// close commands check for. An empty index prints as 01; the index is not otherwise checked.
int32_t Bematech_FI_AbreRelatorioGerencialMFD(const char* indice) {
  const QString index = fromArg(indice).trimmed();
  return run("Bematech_FI_AbreRelatorioGerencialMFD", Kind::Print, [&](Sim& sim) {
    if (!sim.docIs("nenhum")) return refused(sim.s);
    State& s = sim.s;
    sim.newDocument();
    ++s.gnf;
    ++s.grg;
    s.doc = QStringLiteral("relatorio");
    sim.header(QStringLiteral("RELATÓRIO GERENCIAL ") + (index.isEmpty() ? QStringLiteral("01") : index),
               {QStringLiteral("GNF:") + digits(s.gnf, 6), QStringLiteral("GRG:") + digits(s.grg, 6)});
    return Outcome{};
  });
}

// Text is wrapped to the tape width. Outside an open report it is refused, and refused() also sets
// the coupon-blocking bit when the open document is a fiscal coupon.
int32_t Bematech_FI_UsaRelatorioGerencialMFD(const char* texto) {
  const QString text = fromArg(texto);
  return run("Bematech_FI_UsaRelatorioGerencialMFD", Kind::Print, [&](Sim& sim) {
    if (!sim.docIs("relatorio")) return refused(sim.s);
    sim.tape(Sim::wrap(text));
    return Outcome{};
  });
}

// Closing restamps lastDocument with the closing time, not the opening time, and frees the printer
// for the next document.
int32_t Bematech_FI_FechaRelatorioGerencial() {
  return run("Bematech_FI_FechaRelatorioGerencial", Kind::Print, [](Sim& sim) {
    if (!sim.docIs("relatorio")) return refused(sim.s);
    sim.footer(QStringLiteral("FIM DO RELATÓRIO GERENCIAL"));
    sim.s.doc = QStringLiteral("nenhum");
    sim.s.lastDocument = sim.now();
    return Outcome{};
  });
}

// A linked receipt needs no open document and a fiscal coupon already printed. The coupon argument
// must be a number equal to that coupon's COO, and an empty value counts as 0. It takes COO, GNF
// and CDC.
int32_t Bematech_FI_AbreComprovanteNaoFiscalVinculado(const char* forma, const char* valor,
                                                      const char* cupom) {
  const QString form = fromArg(forma).trimmed(), value = fromArg(valor), coupon = fromArg(cupom);
  return run("Bematech_FI_AbreComprovanteNaoFiscalVinculado", Kind::Print, [&](Sim& sim) {
    State& s = sim.s;
    if (!sim.docIs("nenhum") || s.lastCouponCoo == 0) return refused(s);
    bool ok = false;
    const int coo = coupon.trimmed().toInt(&ok);
    const auto v = value.trimmed().isEmpty() ? std::optional<qint64>(0) : parseFixed(value, 2);
    if (!ok || coo != s.lastCouponCoo || !v) return invalid();
    sim.newDocument();
    ++s.gnf;
    ++s.cdc;
    s.doc = QStringLiteral("vinculado");
    sim.header(QStringLiteral("COMPROVANTE NÃO FISCAL VINCULADO"),
               {QStringLiteral("GNF:") + digits(s.gnf, 6), QStringLiteral("CDC:") + digits(s.cdc, 4)});
    sim.tape({QStringLiteral("COO do cupom: %1  %2 R$ %3").arg(digits(coo, 6), form, money(*v))});
    return Outcome{};
  });
}

int32_t Bematech_FI_UsaComprovanteNaoFiscalVinculado(const char* texto) {
  const QString text = fromArg(texto);
  return run("Bematech_FI_UsaComprovanteNaoFiscalVinculado", Kind::Print, [&](Sim& sim) {
    if (!sim.docIs("vinculado")) return refused(sim.s);
    sim.tape(Sim::wrap(text));
    return Outcome{};
  });
}

int32_t Bematech_FI_FechaComprovanteNaoFiscalVinculado() {
  return run("Bematech_FI_FechaComprovanteNaoFiscalVinculado", Kind::Print, [](Sim& sim) {
    if (!sim.docIs("vinculado")) return refused(sim.s);
    sim.footer(QStringLiteral("FIM DO COMPROVANTE VINCULADO"));
    sim.s.doc = QStringLiteral("nenhum");
    sim.s.lastDocument = sim.now();
    return Outcome{};
  });
}

// A Query command, so paper out does not refuse it; only the status bytes change.
int32_t Bematech_FI_AcionaGaveta() {
  return run("Bematech_FI_AcionaGaveta", Kind::Query, [](Sim&) { return Outcome{}; });
}

int32_t Bematech_FI_Sangria(const char* valor) {
  const QString value = fromArg(valor);
  return run("Bematech_FI_Sangria", Kind::Print, [&](Sim& sim) {
    return nonFiscalAmount(sim, QStringLiteral("SANGRIA"), value, &State::daySangria);
  });
}

int32_t Bematech_FI_Suprimento(const char* valor, const char* forma) {
  const QString value = fromArg(valor), form = fromArg(forma);
  return run("Bematech_FI_Suprimento", Kind::Print, [&](Sim& sim) {
    return nonFiscalAmount(sim, QStringLiteral("SUPRIMENTO (") + form.trimmed() + u')', value,
                           &State::daySuprimento);
  });
}

// Also a Query: paper out does not stop it, no document state is checked and no COO is taken. Only
// the value must parse.
int32_t Bematech_FI_ImprimeCheque(const char* banco, const char* valor, const char* favorecido,
                                  const char* cidade, const char* data, const char* mensagem) {
  const QStringList f{fromArg(banco), fromArg(valor), fromArg(favorecido), fromArg(cidade),
                      fromArg(data), fromArg(mensagem)};
  return run("Bematech_FI_ImprimeCheque", Kind::Query, [&](Sim& sim) {
    if (!parseFixed(f[1], 2)) return invalid();
    // The cheque goes through the printer's cheque slot, not onto the roll;
    // the tape notes it so that the run can be followed.
    sim.tape({QStringLiteral("[cheque impresso: banco %1, R$ %2, a %3, %4, %5 %6]")
                  .arg(f[0].trimmed(), f[1].trimmed(), f[2].trimmed(), f[3].trimmed(), f[4].trimmed(),
                       f[5].trimmed()),
              QString()});
    return Outcome{};
  });
}

// "20,00" parses as 2000 cents and must lie between 1 and 9999. Link 0 gives the code T2000 and
// link 1 gives S2000. A code already in the table is accepted again without a duplicate, even when
// the table is full.
int32_t Bematech_FI_ProgramaAliquota(const char* aliquota, int32_t vinculo) {
  const QString rate = fromArg(aliquota).trimmed();
  return run("Bematech_FI_ProgramaAliquota", Kind::Query, [&](Sim& sim) {
    State& s = sim.s;
    const auto v = parseFixed(rate, 2);
    if (!v || *v <= 0 || *v >= 10000 || (vinculo != 0 && vinculo != 1)) return invalid();
    const QString code = (vinculo == 1 ? QStringLiteral("S") : QStringLiteral("T")) + digits(*v, 4);
    if (s.rates.size() >= kMaxRates && !s.rates.contains(code)) {
      Outcome o = refused(s);
      o.status2 = 8;
      return o;
    }
    if (!s.rates.contains(code)) s.rates.append(code);
    return Outcome{};
  });
}

// Each call toggles the flag and moves the printer clock: one hour forward when turning it on,
// back when turning it off. Only allowed with no document open.
int32_t Bematech_FI_ProgramaHorarioVerao() {
  return run("Bematech_FI_ProgramaHorarioVerao", Kind::Query, [](Sim& sim) {
    if (!sim.docIs("nenhum")) return refused(sim.s);
    sim.s.summerTime = !sim.s.summerTime;
    sim.s.clockOffset += sim.s.summerTime ? 3600 : -3600;
    return Outcome{};
  });
}

// Takes COO and GNF but not GRG, and prints the model, firmware, rates, payment forms and
// summer-time flag.
int32_t Bematech_FI_ImprimeConfiguracoesImpressora() {
  return run("Bematech_FI_ImprimeConfiguracoesImpressora", Kind::Print, [](Sim& sim) {
    if (!sim.docIs("nenhum")) return refused(sim.s);
    State& s = sim.s;
    sim.newDocument();
    ++s.gnf;
    sim.header(QStringLiteral("CONFIGURAÇÕES DA IMPRESSORA"), {});
    sim.tape({QStringLiteral("Modelo %1  firmware %2").arg(s.model, s.firmware),
              QStringLiteral("Alíquotas: ") + s.rates.join(QStringLiteral(" ")),
              QStringLiteral("Formas de pagamento: ") + s.payments.join(QStringLiteral(", ")),
              QStringLiteral("Horário de verão: ") + (s.summerTime ? QStringLiteral("sim") : QStringLiteral("não"))});
    sim.footer(QStringLiteral("FIM"));
    return Outcome{};
  });
}


}  // namespace ecfsim
