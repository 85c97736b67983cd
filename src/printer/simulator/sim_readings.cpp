// The readings: counters, clocks, identification, rates, payment forms and
// the record of the last Z reduction.
#include "printer/simulator/sim_internal.h"

namespace ecfsim {

using namespace detail;

namespace {

// The record of the last Z reduction, 1278 characters, positions from 1:
//    1-2 mode "00"          4-7 CRO            9-12 CRZ
//   14-19 COO  21-26 GNF  28-33 CCF  35-40 cancelled coupons  42-47 GRG
//  316-333 grand total
//  335 + 14 (i - 1), i = 1..16: the day's total of programmed rate i
//  560 II  575 NN  590 FF (ICMS)       605 IS  620 NS  635 FS (ISS)
//  650 withdrawals (sangria)  665 supplies (suprimento)
//  710 cancellations  725 discounts  740 increments
//  1208 + 4 (i - 1): the percentage of rate i      1273-1278 movement date ddmmyy
// Amounts in cents, zero-filled; counters between commas. Before the first
// reduction every field is zero.
QString reductionRecordMFD(const State& s) {
  // Copies the newest reduction, or uses a default-constructed one when the fiscal memory has
  // none.
  const Reduction r = s.reductions.isEmpty() ? Reduction{} : s.reductions.last();
  // Because the record starts as all '0', any position not written below reads as zero.
  QString rec(1278, u'0');
  // Positions are 1-based as in the layout above. Each call overwrites exactly text.size()
  // characters, so put(4, "0012") changes indices 3 to 6 and the length stays 1278.
  auto put = [&](int position, const QString& text) { rec.replace(position - 1, text.size(), text); };
  // Separators exist only up to position 559; from there on the fields lie side by side.
  for (int comma : {3, 8, 13, 20, 27, 34, 41, 48, 315, 334, 559}) put(comma, QStringLiteral(","));
  put(1, QStringLiteral("00"));
  put(4, digits(r.cro, 4));
  put(9, digits(r.crz, 4));
  put(14, digits(r.coo, 6));
  put(21, digits(r.gnf, 6));
  put(28, digits(r.ccf, 6));
  put(35, digits(r.cancelled, 6));
  put(42, digits(r.grg, 6));
  put(316, digits(r.grandTotalCents, 18));
  // Stops at kMaxRates or at the number of programmed rates, whichever is smaller. Unused slots
  // keep their zeros.
  for (int i = 0; i < kMaxRates && i < s.rates.size(); ++i) {
    // The day's total is looked up with the full rate text as key, and an absent key gives 0.
    put(335 + 14 * i, digits(r.totals.value(s.rates[i]), 14));
    // Drops the leading letter and keeps four characters, e.g. "T1800" gives "1800".
    put(1208 + 4 * i, s.rates[i].mid(1, 4));
  }
  const QList<std::pair<int, QString>> fields{
      {560, QStringLiteral("II")}, {575, QStringLiteral("NN")}, {590, QStringLiteral("FF")},
      {605, QStringLiteral("IS")}, {620, QStringLiteral("NS")}, {635, QStringLiteral("FS")},
      {650, kWithdrawals},         {665, kSupplies},
      {710, kCancelled},           {725, kDiscounts},           {740, kIncreases}};
  // Each amount becomes 14 zero-filled digits. Totals never recorded for that reduction give 0.
  for (const auto& [position, key] : fields) put(position, digits(r.totals.value(key), 14));
  // An invalid movement date leaves the last six positions as zeros.
  if (r.movement.isValid()) put(1273, r.movement.toString(QStringLiteral("ddMMyy")));
  return rec;
}

}  // namespace

// Like every reading here, the lambda changes no simulator state and returns a default Outcome.
// The caller's buffer needs one byte past the width for the NUL that fill adds.
int32_t Bematech_FI_NumeroCupom(char* coo6) {
  return run("Bematech_FI_NumeroCupom", Kind::Query, [&](Sim& sim) {
    fill(coo6, 6, digits(sim.s.coo, 6));
    return Outcome{};
  });
}
// CRZ is written with four digits and fill pads it to six with spaces, e.g. crz 12 gives "0012  ".
int32_t Bematech_FI_NumeroReducoes(char* crz6) {
  return run("Bematech_FI_NumeroReducoes", Kind::Query, [&](Sim& sim) {
    fill(crz6, 6, digits(sim.s.crz, 4));
    return Outcome{};
  });
}
int32_t Bematech_FI_NumeroOperacoesNaoFiscais(char* gnf6) {
  return run("Bematech_FI_NumeroOperacoesNaoFiscais", Kind::Query, [&](Sim& sim) {
    fill(gnf6, 6, digits(sim.s.gnf, 6));
    return Outcome{};
  });
}
int32_t Bematech_FI_ContadorCupomFiscalMFD(char* ccf6) {
  return run("Bematech_FI_ContadorCupomFiscalMFD", Kind::Query, [&](Sim& sim) {
    fill(ccf6, 6, digits(sim.s.ccf, 6));
    return Outcome{};
  });
}
int32_t Bematech_FI_ContadorRelatoriosGerenciaisMFD(char* grg6) {
  return run("Bematech_FI_ContadorRelatoriosGerenciaisMFD", Kind::Query, [&](Sim& sim) {
    fill(grg6, 6, digits(sim.s.grg, 6));
    return Outcome{};
  });
}
int32_t Bematech_FI_ContadorComprovantesCreditoMFD(char* cdc6) {
  return run("Bematech_FI_ContadorComprovantesCreditoMFD", Kind::Query, [&](Sim& sim) {
    fill(cdc6, 6, digits(sim.s.cdc, 6));
    return Outcome{};
  });
}
int32_t Bematech_FI_DataMovimentoUltimaReducaoMFD(char* data6) {
  return run("Bematech_FI_DataMovimentoUltimaReducaoMFD", Kind::Query, [&](Sim& sim) {
    // Gives zeros when there is no reduction or its movement date is invalid.
    const QDate d = sim.s.reductions.isEmpty() ? QDate() : sim.s.reductions.last().movement;
    fill(data6, 6, d.isValid() ? d.toString(QStringLiteral("ddMMyy")) : QStringLiteral("000000"));
    return Outcome{};
  });
}
int32_t Bematech_FI_NumeroCuponsCancelados(char* can4) {
  return run("Bematech_FI_NumeroCuponsCancelados", Kind::Query, [&](Sim& sim) {
    // Uses four digits, so a count above 9999 keeps only its last four.
    fill(can4, 4, digits(sim.s.cancelled, 4));
    return Outcome{};
  });
}
int32_t Bematech_FI_VersaoFirmware(char* versao4) {
  return run("Bematech_FI_VersaoFirmware", Kind::Query, [&](Sim& sim) {
    // Returns the first four characters of the firmware text; the MFD variant below returns up to
    // ten.
    fill(versao4, 4, sim.s.firmware.left(4));
    return Outcome{};
  });
}
int32_t Bematech_FI_VersaoFirmwareMFD(char* versao10) {
  return run("Bematech_FI_VersaoFirmwareMFD", Kind::Query, [&](Sim& sim) {
    fill(versao10, 10, sim.s.firmware);
    return Outcome{};
  });
}
int32_t Bematech_FI_ModeloImpressora(char* modelo10) {
  // This one answers 0 on failure, unlike the commands.
  const int32_t r = run("Bematech_FI_ModeloImpressora", Kind::Query, [&](Sim& sim) {
    fill(modelo10, 10, sim.s.model);
    return Outcome{};
  });
  // Any code other than 1 becomes 0, e.g. -6 from run is reported as 0.
  return r == 1 ? 1 : 0;
}
int32_t Bematech_FI_NumeroSerie(char* serie15) {
  return run("Bematech_FI_NumeroSerie", Kind::Query, [&](Sim& sim) {
    // Keeps the last fifteen characters of the serial, while the MFD variant keeps the first
    // twenty.
    fill(serie15, 15, sim.s.serial.right(15));
    return Outcome{};
  });
}
int32_t Bematech_FI_NumeroSerieMFD(char* serie20) {
  return run("Bematech_FI_NumeroSerieMFD", Kind::Query, [&](Sim& sim) {
    fill(serie20, 20, sim.s.serial);
    return Outcome{};
  });
}
int32_t Bematech_FI_DataHoraImpressora(char* data6, char* hora6) {
  return run("Bematech_FI_DataHoraImpressora", Kind::Query, [&](Sim& sim) {
    // sim.now() includes the configured clock offset, so both fields move with
    // relogio.deslocamento.
    const QDateTime t = sim.now();
    fill(data6, 6, t.toString(QStringLiteral("ddMMyy")));
    fill(hora6, 6, t.toString(QStringLiteral("HHmmss")));
    return Outcome{};
  });
}
int32_t Bematech_FI_DataHoraReducao(char* data6, char* hora6) {
  return run("Bematech_FI_DataHoraReducao", Kind::Query, [&](Sim& sim) {
    // Uses the time the reduction was made, not its movement date. Gives zeros when there is none.
    const QDateTime t = sim.s.reductions.isEmpty() ? QDateTime() : sim.s.reductions.last().when;
    fill(data6, 6, t.isValid() ? t.toString(QStringLiteral("ddMMyy")) : QStringLiteral("000000"));
    fill(hora6, 6, t.isValid() ? t.toString(QStringLiteral("HHmmss")) : QStringLiteral("000000"));
    return Outcome{};
  });
}
int32_t Bematech_FI_DataHoraUltimoDocumentoMFD(char* dataHora12) {
  return run("Bematech_FI_DataHoraUltimoDocumentoMFD", Kind::Query, [&](Sim& sim) {
    const QDateTime t = sim.s.lastDocument;
    fill(dataHora12, 12,
         t.isValid() ? t.toString(QStringLiteral("ddMMyyHHmmss")) : QStringLiteral("000000000000"));
    return Outcome{};
  });
}
int32_t Bematech_FI_InicioFimCOOsMFD(char* inicial6, char* final6) {
  return run("Bematech_FI_InicioFimCOOsMFD", Kind::Query, [&](Sim& sim) {
    // The first COO is reported as 1 once any document exists, else 0. For example, coo 57 gives
    // "000001" and "000057".
    fill(inicial6, 6, digits(sim.s.coo > 0 ? 1 : 0, 6));
    fill(final6, 6, digits(sim.s.coo, 6));
    return Outcome{};
  });
}
int32_t Bematech_FI_SubTotal(char* subtotal14) {
  return run("Bematech_FI_SubTotal", Kind::Query, [&](Sim& sim) {
    // Only an open document of kind "cupom" has a subtotal; anything else reports zero.
    fill(subtotal14, 14, digits(sim.docIs("cupom") ? sim.couponTotal() : 0, 14));
    return Outcome{};
  });
}
int32_t Bematech_FI_GrandeTotal(char* total18) {
  return run("Bematech_FI_GrandeTotal", Kind::Query, [&](Sim& sim) {
    fill(total18, 18, digits(sim.s.grandTotal, 18));
    return Outcome{};
  });
}
int32_t Bematech_FI_RetornoAliquotas(char* aliquotas79) {
  return run("Bematech_FI_RetornoAliquotas", Kind::Query, [&](Sim& sim) {
    QStringList l;
    // Always writes kMaxRates entries of four characters joined by commas. Slots past the
    // programmed rates read "0000".
    for (int i = 0; i < kMaxRates; ++i) l << (i < sim.s.rates.size() ? sim.s.rates[i].mid(1, 4) : QStringLiteral("0000"));
    fill(aliquotas79, 79, l.join(u','));
    return Outcome{};
  });
}
int32_t Bematech_FI_VerificaIndiceAliquotasIss(char* indices48) {
  return run("Bematech_FI_VerificaIndiceAliquotasIss", Kind::Query, [&](Sim& sim) {
    QStringList l;
    // Lists the 1-based two-digit indices of rates starting with 'S', e.g. rates "T1800,S0500"
    // give "02".
    for (int i = 0; i < sim.s.rates.size(); ++i)
      if (sim.s.rates[i].startsWith(u'S')) l << digits(i + 1, 2);
    fill(indices48, 48, l.join(u','));
    return Outcome{};
  });
}
int32_t Bematech_FI_VerificaFormasPagamento(char* formas3016) {
  // 52 entries of 58 characters: description (16), two amounts (20 each),
  // the linked-receipt flag (1) and a comma.
  return run("Bematech_FI_VerificaFormasPagamento", Kind::Query, [&](Sim& sim) {
    QString out;
    // Always writes 52 entries. Past the programmed forms the name is blank and the flag is '0'.
    for (int i = 0; i < 52; ++i) {
      const QString name = i < sim.s.payments.size() ? sim.s.payments[i] : QString();
      // Names are cut or space-padded to 16 characters, both amounts are always zero, and the flag
      // is '1' for any programmed form.
      out += name.leftJustified(16, u' ', true) + digits(0, 20) + digits(0, 20) +
             (name.isEmpty() ? u'0' : u'1') + u',';
    }
    fill(formas3016, 3016, out);
    return Outcome{};
  });
}
int32_t Bematech_FI_DadosUltimaReducao(char* dados631) {
  return run("Bematech_FI_DadosUltimaReducao", Kind::Query, [&](Sim& sim) {
    const State& s = sim.s;
    const Reduction r = s.reductions.isEmpty() ? Reduction{} : s.reductions.last();
    // Only mode, CRO, CRZ, COO, grand total and gross are filled. Zeros pad the rest to 631
    // characters before fill sees it.
    QString out = QStringLiteral("00,") + digits(r.cro, 4) + u',' + digits(r.crz, 4) + u',' +
                  digits(r.coo, 6) + u',' + digits(r.grandTotalCents, 18) + u',' + digits(r.grossCents, 14);
    fill(dados631, 631, out.leftJustified(631, u'0'));
    return Outcome{};
  });
}
int32_t Bematech_FI_DadosUltimaReducaoMFD(char* dados1279) {
  return run("Bematech_FI_DadosUltimaReducaoMFD", Kind::Query, [&](Sim& sim) {
    // The record is 1278 characters, so fill pads the 1279th position with a space.
    fill(dados1279, 1279, reductionRecordMFD(sim.s));
    return Outcome{};
  });
}

int32_t Bematech_FI_DataHoraGravacaoUsuarioSWBasicoMFAdicional(char* dataUsuario19,
                                                               char* dataSoftware19, uint16_t* letra) {
  return run("Bematech_FI_DataHoraGravacaoUsuarioSWBasicoMFAdicional", Kind::Query, [&](Sim&) {
    // Fixed texts, independent of the simulator state.
    fill(dataUsuario19, 19, QStringLiteral("01/01/2025 08:00:00"));
    fill(dataSoftware19, 19, QStringLiteral("010124090000"));
    if (letra) *letra = u' ';  // no additional fiscal memory
    return Outcome{};
  });
}
int32_t Bematech_FI_VerificaReducaoZAutomatica(int32_t* automatica) {
  return run("Bematech_FI_VerificaReducaoZAutomatica", Kind::Query, [&](Sim&) {
    if (automatica) *automatica = 0;  // the simulator never reduces by itself
    return Outcome{};
  });
}


}  // namespace ecfsim
