// TeECF: the last Z reduction (its record decoded into counters and totals)
// and the readings shown straight to the operator.
#include "printer/eECF.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "printer/eBematech3.h"
#include "printer/ecf_library.h"
#include "printer/ecf_text.h"
#include "util/eFuncoes.h"

#include <QDateTime>

#include <exception>

using platform::DialogButtons;
using platform::DialogIcon;
using printer::ecfLibrary;
using printer::text::AnsiBuffer;

namespace {

// Digits of the record at a 1-based position, as hundredths. Throws
// platform::ConvertError when they are no number.
double Centesimos(const QString& registro, int posicao, int largura) {
  // The digits are read as an integer and divided by 100: "000000000000012345" becomes 123.45.
  return LeNumero(Copia(registro, posicao, largura)) / 100.0;
}

// The reduction's ddmmyy completed with the century 20.
QString DataDoSeculo(const QString& ddmmyy) {
  // "111226" becomes "11/12/2026". The century is always 20, so no year before 2000 can come out.
  return Copia(ddmmyy, 1, 2) + u'/' + Copia(ddmmyy, 3, 2) + QStringLiteral("/20") + Copia(ddmmyy, 5, 2);
}

const QString kAvisoReducao = QStringLiteral(
    "                        Aviso!\n Sua impressora, não esta retornando corretamente os dados da "
    "ultima redução Z, é sugerido que seja emitida uma nova.\n(Causa provável: houve uma "
    "intervenção técnica)");

}  // namespace

// Checks that the printer is on before reading the 631-character record. UltimoRetorno keeps the
// code, which is not analysed here.
QString TeECF::dadosUltimaReducao() {
  if (!bematech()) return QString();
  ChecaLigada();
  AnsiBuffer b(631);
  UltimoRetorno = ecfLibrary().Bematech_FI_DadosUltimaReducao(b.data());
  return b.text();
}

// Unlike the plain form, it does not check that the printer is on. The 1279-character record is
// the layout RetornaDadosUltReducaoZ cuts up.
QString TeECF::dadosUltimaReducaoMFD() {
  if (!bematech()) return QString();
  AnsiBuffer b(1279);
  UltimoRetorno = ecfLibrary().Bematech_FI_DadosUltimaReducaoMFD(b.data());
  return b.text();
}

// The return code is analysed before the six ddmmyy digits are used.
QString TeECF::DatamovUltRedZ() {
  if (!bematech()) return QString();
  AnsiBuffer b(6);
  UltimoRetorno = ecfLibrary().Bematech_FI_DataMovimentoUltimaReducaoMFD(b.data());
  AnalisaRetorno();
  const QString data = b.text();
  // No reduction yet: the movement is today's.
  if (data.startsWith(QLatin1String("00")))
    return platform::now().date().toString(QStringLiteral("dd/MM/yyyy"));
  // Any answer not starting with "00" is taken as a real ddmmyy date.
  return DataDoSeculo(data);
}

// No model check and no return analysis: the result is built from whatever the buffers hold.
QString TeECF::DataHoraReducao() {
  AnsiBuffer data(6), hora(6);
  UltimoRetorno = ecfLibrary().Bematech_FI_DataHoraReducao(data.data(), hora.data());
  return DataDoSeculo(data.text()) + QStringLiteral(" - ") + printer::text::HoraImpressora(hora.text());
}

platform::TDateTime TeECF::DataUltReducao() {
  AnsiBuffer data(6), hora(6);
  UltimoRetorno = ecfLibrary().Bematech_FI_DataHoraReducao(data.data(), hora.data());
  // A blank date maps to the zero TDateTime instead of being parsed.
  if (TiraEspacos(data.text()).isEmpty()) return 0;
  return platform::toDateTime(printer::text::DataCurta(DataDoSeculo(data.text())));
}

// With no printer configured, the current clock stands in for the last reduction. On a model that
// is not supported, only `hora` is cleared, and `data` keeps the caller's value.
void TeECF::DataHoraUltReducaoZ(platform::TDateTime& data, QString& hora) {
  if (impressora_ == TECFModelo::None) {
    const QDateTime agora = platform::now();
    data = platform::toDateTime(agora);
    hora = agora.toString(QStringLiteral("HH:mm:ss"));
    return;
  }
  if (!bematech()) {
    hora.clear();
    return;
  }
  AnsiBuffer d(6), h(6);
  UltimoRetorno = ecfLibrary().Bematech_FI_DataHoraReducao(d.data(), h.data());
  data = platform::toDateTime(printer::text::DataCurta(DataDoSeculo(d.text())));
  hora = printer::text::HoraImpressora(h.text());
}

// Uses the full reading without ISSQN indices and with TotalU starting at 0. The result is the
// gross total plus TotalU, so 150.25 and 4.75 give 155.00. Off the supported models, the caller's
// value is only rounded. It always returns 0.
int32_t TeECF::RetornaDadosUltReducaoZ(QString& CRZ, QString& CReinZ, double& TVenBDiaria) {
  QString modo, data, c1, c2, c3, c4, c5;
  double grandeTotal = 0, totalU = 0, nuncaEscrito = 0, t560 = 0, t590 = 0, issqn = 0, t575 = 0,
         bruto = 0;
  double parciais[16] = {}, percentuais[16] = {};
  RetornaDadosUltReducaoZ(modo, CRZ, CReinZ, data, c1, c2, c3, c4, c5, grandeTotal, totalU,
                          nuncaEscrito, t560, t590, issqn, t575, bruto, parciais, percentuais, false);
  TVenBDiaria = double(Arredonda(bematech() ? bruto + totalU : TVenBDiaria, 2));
  return 0;
}

int32_t TeECF::RetornaDadosUltReducaoZ(QString& Modo, QString& CRZ, QString& CReinZ, QString& Data,
                                       QString& Contador1, QString& Contador2, QString& Contador3,
                                       QString& Contador4, QString& Contador5, double& GrandeTotal,
                                       double& TotalU, double& NuncaEscrito, double& Total560,
                                       double& Total590, double& TotalISSQN, double& Total575,
                                       double& TotalBruto, double (&Parciais)[16],
                                       double (&Percentuais)[16]) {
  // Same reading with ISSQN indices, so TotalISSQN also sums the partials whose index is an ISSQN
  // aliquot.
  return RetornaDadosUltReducaoZ(Modo, CRZ, CReinZ, Data, Contador1, Contador2, Contador3,
                                 Contador4, Contador5, GrandeTotal, TotalU, NuncaEscrito, Total560,
                                 Total590, TotalISSQN, Total575, TotalBruto, Parciais, Percentuais,
                                 true);
}

int32_t TeECF::RetornaDadosUltReducaoZ(QString& Modo, QString& CRZ, QString& CReinZ, QString& Data,
                                       QString& Contador1, QString& Contador2, QString& Contador3,
                                       QString& Contador4, QString& Contador5, double& GrandeTotal,
                                       double& TotalU, double& /*NuncaEscrito*/, double& Total560,
                                       double& Total590, double& TotalISSQN, double& Total575,
                                       double& TotalBruto, double (&Parciais)[16],
                                       double (&Percentuais)[16], bool ComISSQN) {
  // Off the supported models only the text outputs are cleared; the numbers keep the caller's
  // values.
  if (!bematech()) {
    for (QString* t : {&Modo, &CRZ, &CReinZ, &Data, &Contador1, &Contador2, &Contador3, &Contador4,
                       &Contador5})
      t->clear();
    return 0;
  }
  // Indices are fetched before the record is read. An empty record leaves every output as it was
  // and returns 0.
  const QString indices = ComISSQN ? RetornaIndicesAliquotasISSQN() : QString();
  const QString r = dadosUltimaReducaoMFD();
  if (r.isEmpty()) return 0;
  Modo = Copia(r, 1, 2);
  CReinZ = Copia(r, 4, 4);
  CRZ = Copia(r, 9, 4);
  Contador1 = Copia(r, 14, 6);
  Contador2 = Copia(r, 21, 6);
  Contador3 = Copia(r, 28, 6);
  Contador4 = Copia(r, 35, 6);
  Contador5 = Copia(r, 42, 6);
  // Read outside the try below, so an error in the grand total is not handled by it.
  GrandeTotal = Centesimos(r, 316, 18);
  TotalBruto = 0;
  TotalISSQN = 0;
  try {
    for (int i = 1; i <= 16; ++i) {
      // Sixteen 14-digit partials from 1-based position 335: partial 1 starts at 335 and partial
      // 16 at 545.
      const double parcial = Centesimos(r, 335 + 14 * (i - 1), 14);
      Parciais[i - 1] = parcial;
      // The index is formatted as two digits and searched as a substring of the ISSQN index text:
      // partial 3 counts if "03" appears.
      if (indices.contains(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')))) TotalISSQN += parcial;
      TotalBruto += parcial;
      // Four-digit aliquot rates from 1208: "1800" reads as 18.00, and rate 16 starts at 1268.
      Percentuais[i - 1] = Centesimos(r, 1208 + 4 * (i - 1), 4);
    }
    Total560 = Centesimos(r, 560, 14);
    Total575 = Centesimos(r, 575, 14);
    Total590 = Centesimos(r, 590, 14);
    // Three more totals at 605, 620 and 635 count both as ISSQN and as gross.
    const double t = Centesimos(r, 605, 14) + Centesimos(r, 620, 14) + Centesimos(r, 635, 14);
    // Adds to TotalU rather than replacing it, so the caller's starting value is kept.
    TotalU += Centesimos(r, 710, 14) + Centesimos(r, 725, 14);
    TotalISSQN += t;
    // Gross = the 16 partials + the three ISSQN totals + the totals at 560, 575 and 590.
    TotalBruto += t + Total590 + Total575 + Total560;
    Data = DataDoSeculo(Copia(r, 1273, 6));
  } catch (const std::exception&) {
    // Only the gross total is zeroed; outputs already set keep their values. The operator is
    // warned, and the call still returns 0.
    TotalBruto = 0;
    platform::dialogs().messageDlg(kAvisoReducao, DialogIcon::Warning, DialogButtons::Ok);
  }
  return 0;
}

// The coupon number is shown without analysing the return code.
void TeECF::NumeroCupom() {
  AnsiBuffer b(6);
  UltimoRetorno = ecfLibrary().Bematech_FI_NumeroCupom(b.data());
  platform::dialogs().message(QStringLiteral("Número do Cupom:\n\n") + b.text());
}

void TeECF::CuponsCancelados() {
  AnsiBuffer b(4);
  UltimoRetorno = ecfLibrary().Bematech_FI_NumeroCuponsCancelados(b.data());
  platform::dialogs().message(QStringLiteral("Número de Cupons Cancelados:\n\n") + b.text());
}

void TeECF::VersaoFirmware() {
  AnsiBuffer b(4);
  UltimoRetorno = ecfLibrary().Bematech_FI_VersaoFirmware(b.data());
  platform::dialogs().messageDlg(QStringLiteral("Versão do Firmware: ") + b.text(),
                                 DialogIcon::Information, DialogButtons::Ok);
}

// Unlike the other readings, the return code is analysed first. The date and time are shown with a
// warning icon.
void TeECF::DataHoraImpressora() {
  AnsiBuffer data(6), hora(6);
  UltimoRetorno = ecfLibrary().Bematech_FI_DataHoraImpressora(data.data(), hora.data());
  AnalisaRetorno();
  platform::dialogs().messageDlg(QStringLiteral("Data/Hora Impressora: ") +
                                     printer::text::DataImpressora(data.text()) +
                                     QStringLiteral(" - ") + printer::text::HoraImpressora(hora.text()),
                                 DialogIcon::Warning, DialogButtons::Ok);
}

void TeECF::AliqCadastradas() {
  AnsiBuffer b(79);
  UltimoRetorno = ecfLibrary().Bematech_FI_RetornoAliquotas(b.data());
  AnalisaRetorno();
  platform::dialogs().message(QStringLiteral("Alíquotas Programadas:\n\n") + b.text());
}

// The forms are cut into fixed slices whose width is the position of the first comma plus one. A
// comma at index 19 gives 20-character slices, 3016 / 20 = 150 of them. With no comma, indexOf
// gives -1, so the width is 0 and the text is shown whole.
void TeECF::FormasdePagamento() {
  constexpr int kTamanho = 3016;
  AnsiBuffer b(kTamanho);
  UltimoRetorno = ecfLibrary().Bematech_FI_VerificaFormasPagamento(b.data());
  const QString formas = b.text();
  // Each form is as long as the text up to and including the first comma; a
  // buffer without a comma is shown as it is.
  const int n = int(formas.indexOf(u',')) + 1;
  QStringList linhas;
  if (n == 0)
    linhas << formas;
  else
    for (int k = 1; k <= kTamanho / n; ++k) linhas << Copia(formas, (k - 1) * n + 1, n);
  // Each slice becomes one line of the dialog.
  platform::dialogs().messageDlg(linhas.join(u'\n'), DialogIcon::Information, DialogButtons::Ok);
}
