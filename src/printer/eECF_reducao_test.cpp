#include "printer/eECF.h"

#include "platform/error.h"
#include "printer/ecf_test_print.h"
#include "printer/ecf_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ecftest::calls;

// A last-reduction record written by hand: zeros, the given fields at their
// 1-based positions.
QByteArray g_record;
QByteArray g_indices;
QByteArray record(const QList<std::pair<int, QByteArray>>& fields) {
  QByteArray r(1278, '0');
  for (const auto& [position, text] : fields) r.replace(position - 1, text.size(), text);
  return r + ' ';
}
int32_t handRecord(char* buffer) {
  memcpy(buffer, g_record.constData(), 1279);
  return 1;
}
int32_t handIndices(char* buffer) {
  memcpy(buffer, g_indices.leftJustified(48, ' ').constData(), 48);
  return 1;
}
QByteArray g_six;
int32_t sixDigits(char* buffer) {
  memcpy(buffer, g_six.constData(), 6);
  return 1;
}
QByteArray g_date, g_time;
int32_t reductionClock(char* data, char* hora) {
  memcpy(data, g_date.constData(), 6);
  memcpy(hora, g_time.constData(), 6);
  return 1;
}
QByteArray g_forms;
int32_t paymentForms(char* buffer) {
  memcpy(buffer, g_forms.constData(), 3016);
  return 1;
}

// A total as the tape prints it: label on the left, amount on the right.
QString tapeLine(const char* label, const char* amount) {
  return QString::fromUtf8(label).leftJustified(34) + QString::fromUtf8(amount).rightJustified(14);
}

QByteArray cents(qint64 value, int width = 14) { return QByteArray::number(value).rightJustified(width, '0'); }

struct Decoded {
  QString modo, crz, creinz, data, c1, c2, c3, c4, c5;
  double grandeTotal = 0, totalU = 0, nunca = -1, t560 = 0, t590 = 0, issqn = 0, t575 = 0, bruto = 0;
  double parciais[16] = {}, percentuais[16] = {};
  void read(TeECF& ecf) {
    ecf.RetornaDadosUltReducaoZ(modo, crz, creinz, data, c1, c2, c3, c4, c5, grandeTotal, totalU, nunca,
                                t560, t590, issqn, t575, bruto, parciais, percentuais);
  }
};

class ReducaoTest : public ecftest::PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    ecf.setImpressora(TECFModelo::Bematec3);
    ecf.setImpressoraMFD(true);
  }
  void handWritten() {
    library.Bematech_FI_DadosUltimaReducaoMFD = &handRecord;
    library.Bematech_FI_VerificaIndiceAliquotasIss = &handIndices;
  }
  TePrinter ecf;
};

TEST_F(ReducaoTest, DecodesTheRecordAtItsPositions) {
  handWritten();
  g_indices = "01,03";
  g_record = record({{1, "MZ"}, {4, "0002"}, {9, "0041"}, {14, "000101"}, {21, "000102"},
                     {28, "000103"}, {35, "000104"}, {42, "000105"}, {316, cents(123456789, 18)},
                     {335, cents(1000)}, {349, cents(2000)}, {363, cents(3000)}, {461, cents(10000)},
                     {560, cents(500)}, {575, cents(600)}, {590, cents(700)}, {605, cents(10)},
                     {620, cents(20)}, {635, cents(30)}, {710, cents(40)}, {725, cents(50)},
                     {1208, "1800"}, {1212, "0500"}, {1216, "1200"}, {1273, "311226"}});
  Decoded d;
  d.totalU = 1;  // added to, never reset
  d.read(ecf);
  EXPECT_EQ(d.modo, QStringLiteral("MZ"));
  EXPECT_EQ(d.creinz, QStringLiteral("0002"));
  EXPECT_EQ(d.crz, QStringLiteral("0041"));
  EXPECT_EQ(QStringList({d.c1, d.c2, d.c3, d.c4, d.c5}),
            (QStringList{"000101", "000102", "000103", "000104", "000105"}));
  EXPECT_DOUBLE_EQ(d.grandeTotal, 1234567.89);
  EXPECT_DOUBLE_EQ(d.parciais[0], 10);
  EXPECT_DOUBLE_EQ(d.parciais[2], 30);
  EXPECT_DOUBLE_EQ(d.parciais[9], 100);
  // Partial totals 1 and 3 are service tax; 10 is not ("01,03" does not hold "10").
  EXPECT_DOUBLE_EQ(d.issqn, 10 + 30 + 0.6);
  EXPECT_DOUBLE_EQ(d.bruto, 10 + 20 + 30 + 100 + 0.6 + 5 + 6 + 7);
  EXPECT_DOUBLE_EQ(d.t560, 5);
  EXPECT_DOUBLE_EQ(d.t575, 6);
  EXPECT_DOUBLE_EQ(d.t590, 7);
  EXPECT_DOUBLE_EQ(d.totalU, 1 + 0.9);
  EXPECT_DOUBLE_EQ(d.nunca, -1);
  EXPECT_DOUBLE_EQ(d.percentuais[0], 18);
  EXPECT_DOUBLE_EQ(d.percentuais[1], 5);
  EXPECT_DOUBLE_EQ(d.percentuais[2], 12);
  EXPECT_EQ(d.data, QStringLiteral("31/12/2026"));

  // The short form: no service-tax indices read; gross sales with U, rounded.
  calls().clear();
  QString crz, creinz;
  double vendaBruta = 0;
  EXPECT_EQ(ecf.RetornaDadosUltReducaoZ(crz, creinz, vendaBruta), 0);
  EXPECT_EQ(crz, QStringLiteral("0041"));
  EXPECT_EQ(creinz, QStringLiteral("0002"));
  EXPECT_DOUBLE_EQ(vendaBruta, 179.5);
  EXPECT_FALSE(calls().contains(QStringLiteral("Bematech_FI_VerificaIndiceAliquotasIss")));
  EXPECT_TRUE(dialogs.recorder.shown().isEmpty());  // never analysed
}

TEST_F(ReducaoTest, LettersInAPartialTotalWarnAndZeroTheGrossTotal) {
  handWritten();
  g_indices = "";
  g_record = record({{9, "0007"}, {316, cents(5000, 18)}, {335, cents(1000)}, {349, "0000000ABCDEF0"}});
  Decoded d;
  d.read(ecf);
  EXPECT_EQ(d.crz, QStringLiteral("0007"));
  EXPECT_DOUBLE_EQ(d.grandeTotal, 50);
  EXPECT_DOUBLE_EQ(d.parciais[0], 10);  // written before the fault, kept
  EXPECT_DOUBLE_EQ(d.bruto, 0);
  EXPECT_TRUE(d.data.isEmpty());
  EXPECT_EQ(shown(), QStringList{QStringLiteral(
                         "dlg|Aviso|                        Aviso!\n Sua impressora, não esta retornando "
                         "corretamente os dados da ultima redução Z, é sugerido que seja emitida uma nova.\n"
                         "(Causa provável: houve uma intervenção técnica)")});
}

TEST_F(ReducaoTest, AGrandTotalThatIsNoNumberReachesTheCaller) {
  handWritten();
  g_record = record({{316, QByteArray(18, ' ')}});
  Decoded d;
  EXPECT_THROW(d.read(ecf), platform::ConvertError);
}

TEST_F(ReducaoTest, OtherModelsEmptyTheTextsOnly) {
  ecf.setImpressora(TECFModelo::Demo);
  Decoded d;
  d.crz = QStringLiteral("x");
  d.grandeTotal = 3;
  d.read(ecf);
  EXPECT_TRUE(d.crz.isEmpty());
  EXPECT_DOUBLE_EQ(d.grandeTotal, 3);
  QString crz = QStringLiteral("x"), creinz;
  double vendaBruta = 12.346;
  ecf.RetornaDadosUltReducaoZ(crz, creinz, vendaBruta);
  EXPECT_TRUE(crz.isEmpty());
  EXPECT_DOUBLE_EQ(vendaBruta, 12.35);
  EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ReducaoTest, DatesOfTheLastReduction) {
  library.Bematech_FI_DataMovimentoUltimaReducaoMFD = &sixDigits;
  library.Bematech_FI_DataHoraReducao = &reductionClock;
  g_six = "000000";
  EXPECT_EQ(ecf.DatamovUltRedZ(), QStringLiteral("11/12/2026"));  // today, before any reduction
  g_six = "311210";
  EXPECT_EQ(ecf.DatamovUltRedZ(), QStringLiteral("31/12/2010"));
  g_date = "010211";
  g_time = "235959";
  EXPECT_EQ(ecf.DataHoraReducao(), QStringLiteral("01/02/2011 - 23:59:59"));
  EXPECT_DOUBLE_EQ(ecf.DataUltReducao(), platform::toDateTime(QDate(2011, 2, 1)));
  platform::TDateTime data = 1;
  QString hora;
  ecf.DataHoraUltReducaoZ(data, hora);
  EXPECT_DOUBLE_EQ(data, platform::toDateTime(QDate(2011, 2, 1)));
  EXPECT_EQ(hora, QStringLiteral("23:59:59"));
  g_date = "      ";
  EXPECT_DOUBLE_EQ(ecf.DataUltReducao(), 0);
  EXPECT_THROW(ecf.DataHoraUltReducaoZ(data, hora), platform::ConvertError);
  ecf.setImpressora(TECFModelo::Demo);
  EXPECT_TRUE(ecf.DatamovUltRedZ().isEmpty());
  hora = QStringLiteral("x");
  ecf.DataHoraUltReducaoZ(data, hora);
  EXPECT_TRUE(hora.isEmpty());
}

TEST_F(ReducaoTest, FormasdePagamentoCutsAtTheFirstComma) {
  library.Bematech_FI_VerificaFormasPagamento = &paymentForms;
  g_forms = QByteArray("Dinheiro          ,").repeated(200).left(3016);  // first comma at 19
  g_forms[19] = ',';  // ... now at 20
  g_forms[18] = ' ';
  ecf.FormasdePagamento();
  ASSERT_EQ(dialogs.recorder.shown().size(), 1);
  const QStringList pieces = dialogs.recorder.shown()[0].text.split(u'\n');
  EXPECT_EQ(pieces.size(), 150);  // 3016 div 20
  EXPECT_EQ(pieces[0], QStringLiteral("Dinheiro           ,"));
  for (const QString& p : pieces) EXPECT_EQ(p.size(), 20);
  dialogs.recorder.clear();
  g_forms = QByteArray(3016, 'x');
  ecf.FormasdePagamento();  // no comma: the buffer as it is
  EXPECT_EQ(dialogs.recorder.shown()[0].text, QString(3016, u'x'));
}

TEST_F(ReducaoTest, ReadoutsShowTheirMessage) {
  ecf.setImpressora(TECFModelo::None);  // any model
  ecf.NumeroCupom();
  ecf.CuponsCancelados();
  ecf.VersaoFirmware();
  ecf.DataHoraImpressora();
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("msg||Número do Cupom:\n\n000000"),
                                  QStringLiteral("msg||Número de Cupons Cancelados:\n\n0000"),
                                  QStringLiteral("dlg|Informação|Versão do Firmware: 0100"),
                                  QStringLiteral("dlg|Aviso|Data/Hora Impressora: 11/12/26 - 10:00:00")}));
}

// A whole day on the simulated printer through the component: three coupons
// (the third cancelled), an X reading and the Z reduction; then the record
// the printer kept is decoded.
TEST_F(ReducaoTest, AWholeDayDecodesAsItWasSold) {
  // 1: 2 x 3,50 at 18% and 10,00 under substitution, 1,00 off, paid with 20,00.
  ASSERT_TRUE(ecf.AbreCupom(QString()));
  ASSERT_TRUE(ecf.VendeProduto("1", "DIPIRONA", "T1800", true, "2", "3,50", "0", 2, "UN"));
  ASSERT_TRUE(ecf.VendeProduto("2", "LOSARTANA", "FF", true, "1", "10,00", "0", 2, "UN"));
  ASSERT_TRUE(ecf.Fecha_Inicia_Fechamento("D", "$", "1,00"));
  ecf.Fecha_Efetua_Forma_Pgto("Dinheiro", "20,00");
  ecf.Fecha_Termina_Fechamento("Obrigado");
  // 2: a 25,00 service at 5% ISS and a 4,00 item at 12% that is cancelled.
  ASSERT_TRUE(ecf.AbreCupom(QString()));
  ASSERT_TRUE(ecf.VendeProduto("3", "APLICACAO", "S0500", true, "1", "25,00", "0", 2, "UN"));
  ASSERT_TRUE(ecf.VendeProduto("4", "ALGODAO", "T1200", true, "1", "4,00", "0", 2, "UN"));
  ASSERT_TRUE(ecf.CancelaItemGenerico("2"));
  ASSERT_TRUE(ecf.Fecha_Resumido("Cartao", QString()));
  // 3: 12,00 at 7%, cancelled before it is paid.
  ASSERT_TRUE(ecf.AbreCupom(QString()));
  ASSERT_TRUE(ecf.VendeProduto("5", "SORO", "T0700", true, "1", "12,00", "0", 2, "UN"));
  ASSERT_TRUE(ecf.CancelaCupom());
  EXPECT_TRUE(shown().isEmpty()) << shown().join(u'\n').toStdString();

  ASSERT_TRUE(ecf.LeituraX("N"));
  QFile tape(ecfsim::tapePath());
  ASSERT_TRUE(tape.open(QIODevice::ReadOnly));
  const QString printed = QString::fromUtf8(tape.readAll());
  EXPECT_TRUE(printed.contains(tapeLine("VENDA BRUTA DIÁRIA", "58,00")));
  dialogs.recorder.queueAnswer(platform::DialogResult::Yes);
  ASSERT_TRUE(ecf.ReducaoZ());

  Decoded d;
  d.read(ecf);
  const ecfsim::Snapshot s = ecfsim::snapshot();
  EXPECT_EQ(d.crz, QStringLiteral("0001"));
  EXPECT_EQ(d.creinz, QStringLiteral("0001"));
  EXPECT_EQ(d.c1, QStringLiteral("%1").arg(s.coo, 6, 10, QLatin1Char('0')));  // the Z's own COO
  EXPECT_EQ(d.c3, QStringLiteral("000003"));  // three coupons
  EXPECT_EQ(d.c4, QStringLiteral("000001"));  // one cancelled
  EXPECT_EQ(d.data, QStringLiteral("11/12/2026"));
  // Gross sales: everything registered, cancelled and discounted included.
  EXPECT_DOUBLE_EQ(d.grandeTotal, 58.00);
  // The discount shared in proportion: 18% 6,58 and substitution 9,42.
  EXPECT_DOUBLE_EQ(d.parciais[0], 6.58);
  EXPECT_DOUBLE_EQ(d.parciais[1], 0);  // 12%: its item was cancelled
  EXPECT_DOUBLE_EQ(d.parciais[2], 0);  // 7%: its coupon was cancelled
  EXPECT_DOUBLE_EQ(d.parciais[3], 25.00);
  EXPECT_DOUBLE_EQ(d.t590, 9.42);
  EXPECT_DOUBLE_EQ(d.percentuais[0], 18);
  EXPECT_DOUBLE_EQ(d.percentuais[3], 5);
  EXPECT_DOUBLE_EQ(d.issqn, 25.00);          // the 5% rate is the service tax
  EXPECT_DOUBLE_EQ(d.bruto, 16.00 + 25.00);  // what the two paid coupons came to
  EXPECT_DOUBLE_EQ(d.totalU, 4.00 + 12.00 + 1.00);  // cancellations and the discount
  QString crz, creinz;
  double vendaBruta = 0;
  ecf.RetornaDadosUltReducaoZ(crz, creinz, vendaBruta);
  EXPECT_DOUBLE_EQ(vendaBruta, 58.00);
  EXPECT_EQ(ecf.DatamovUltRedZ(), QStringLiteral("11/12/2026"));
  EXPECT_EQ(ecf.DataHoraReducao(), QStringLiteral("11/12/2026 - 10:00:00"));
  dialogs.recorder.clear();
  ecf.CuponsCancelados();
  EXPECT_EQ(shown(), QStringList{QStringLiteral("msg||Número de Cupons Cancelados:\n\n0001")});
  // The next day starts from zero; the grand total goes on.
  const qint64 before = tape.size();
  ASSERT_TRUE(ecf.LeituraX("N"));
  tape.seek(before);
  const QString nextX = QString::fromUtf8(tape.readAll());
  EXPECT_TRUE(nextX.contains(tapeLine("VENDA BRUTA DIÁRIA", "0,00")));
  EXPECT_TRUE(nextX.contains(tapeLine("GRANDE TOTAL", "58,00")));
}

}  // namespace
