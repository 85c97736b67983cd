// Pre-authorization and confirmation over their state tables: the demo shop,
// the simulated printer, and answers written by the test where the
// authorizer would write them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QScrollBar>

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>

#include <cstring>

#include "app/fpPrincpal.h"
#include "app/testing/app_test_support.h"
#include "app/typed_length_edit.h"
#include "controls/string_grid.h"
#include "exchange/aguarde_fp.h"
#include "loja_demo.h"
#include "platform/files.h"
#include "printer/ecf_library.h"
#include "printer/ecf_test_support.h"
#include "shopdb/catalogue.h"
#include "shopdb/pendentes.h"
#include "shopdb/table_handle.h"
#include "xbase/dbf_format.h"
#include "xbase/locks.h"
#include "xbase/table.h"

using apptest::Cabecalho;
using apptest::ItemConf;
using apptest::ItemPre;
using apptest::Maquina;
using platform::DialogKind;

namespace {

const QString kInvalido = QStringLiteral("Ocorreu um erro durante a Pré-Autorização. Arquivo de retorno inválido.");
const QString kQuantidade = QStringLiteral(
    "Quantidade autorizada menor que a quantidade de comprimidos contidas em uma caixa.\n"
    "Verifique a quantidade de comprimidos cadastrada, Anticoncepcionais e Insulina devem ter quantidade igual a 1.");
const QString kCodPre = QStringLiteral("123.456.789.012.345");
const QString kCodAut = QStringLiteral("987.654.321.098.765");

// Left-pads with zeros to 15 digits, the last two being decimals: "2322" becomes
// "000000000002322", read back as 23,22.
const QString z13(const char* v) { return QString::fromLatin1(v).rightJustified(15, u'0'); }

// Three items of the demo sale, all pre-authorized: 60, 30 and 30 pills.
QStringList RespostaPre(const QString& status = "00S") {
  // Ministry amounts 23,22 + 7,65 + 13,32 make 44,19, patient amounts 2,58 + 0,85 + 1,48 make
  // 4,91, and together 49,10, the totals the first test expects.
  return {Cabecalho(status, "PRE-AUTORIZACAO EFETUADA", "MARIA APARECIDA DOS SANTOS", kCodPre),
          ItemPre("06000", z13("2322"), z13("258"), "00SM MEDICAMENTO PRE-AUTORIZADO"),
          ItemPre("03000", z13("765"), z13("85"), "00SM MEDICAMENTO PRE-AUTORIZADO"),
          ItemPre("03000", z13("1332"), z13("148"), "00SM MEDICAMENTO PRE-AUTORIZADO")};
}

// Each test gets a new temporary machine, the demo shop with today's sale, and an open window with
// the CRM and state already filled in.
class Fluxo : public ::testing::Test {
 protected:
  void SetUp() override {
    cupom = m.CriaLojaDemo();
    form = m.AbreJanela();
    form->btnBuscarCuponsClick();
    // Four rows: the grid's header row plus the sale's three items.
    ASSERT_EQ(form->StringGrid1->RowCount(), 4);
    form->edtCRM->setText("12345");
    form->CBEstadoCRM->setCurrentText("SP - São Paulo");
  }

  // The pause writes resposta where the authorizer would. RelogioDaEspera is created before the
  // click so it drives the wait dialog, and it stops when the method returns.
  void PreAutoriza(const QStringList& resposta) {
    m.pausa.resposta = resposta;
    apptest::RelogioDaEspera espera;
    form->ebpreatClick();
  }

  void Confirma(const QStringList& resposta) {
    m.pausa.resposta = resposta;
    apptest::RelogioDaEspera espera;
    form->ebConfirmaClick();
  }

  // The ECFMOVIM rows with the coupon's number: (date, field) of each.
  QList<QStringList> LinhasEcfmovim(const QStringList& campos) {
    // Walks the whole table in its stored order and keeps every row with the coupon's number,
    // whatever its date; the tests rely on the older sale coming first and today's row second.
    shopdb::TableHandle t(shopdb::ibdECFMOVIM());
    t.setDirectory(m.dados);
    t.open();
    QList<QStringList> linhas;
    for (t.first(); !t.eof(); t.next()) {
      if (t.fieldAsString("CUPOM") != cupom) continue;
      QStringList l{t.fieldAsString("DATA")};
      for (const QString& c : campos) l << t.fieldAsString(c);
      linhas << l;
    }
    return linhas;
  }

  // Fields in a fixed order that later assertions index into: 0 DENOMI, 2 COO_ECF, 4 CDC_ECF, 5
  // COD_IMP, 6 DT_EMIS.
  QList<QStringList> LinhasEcfarqge() {
    shopdb::TableHandle t(shopdb::ibdECFARQGE());
    t.setDirectory(m.dados);
    t.open();
    QList<QStringList> linhas;
    for (t.first(); !t.eof(); t.next())
      linhas << QStringList{t.fieldAsString("DENOMI"), t.fieldAsString("REFER"), t.fieldAsString("COO_ECF"),
                            t.fieldAsString("CRG_ECF"), t.fieldAsString("CDC_ECF"), t.fieldAsString("COD_IMP"),
                            t.fieldAsString("DT_EMIS")};
    return linhas;
  }

  // m is declared before form, so the window is destroyed first and the machine's clock, pause and
  // dialog scopes are still installed while it closes.
  Maquina m;
  QString cupom;
  std::unique_ptr<TForm1> form;
};

// --- Pre-authorization --------------------------------------------------------

TEST_F(Fluxo, PreAuthorizedAnswerFillsTheAnswerGridTotalsAndEnablesConfirmation) {
  PreAutoriza(RespostaPre());
  ASSERT_EQ(m.dialogos().shown().size(), 1) << m.dialogos().texts().join("|").toStdString();
  const platform::ShownDialog& d = m.dialogos().shown().at(0);
  EXPECT_EQ(d.kind, DialogKind::MessageBox);
  EXPECT_EQ(d.caption, "QX Farmácia Popular");
  EXPECT_EQ(d.icon, platform::DialogIcon::Information);
  EXPECT_EQ(d.text, "PRE-AUTORIZACAO EFETUADA");
  // The answer was waited for with exactly one pause of 1000 ms.
  EXPECT_EQ(m.pausa.pausas, QList<int>{1000});
  // Kept as it came: what the Ministry and the patient pay per item.
  EXPECT_EQ(platform::files::readTextFile(m.driveC + "/FPopular/ARQ/P" + cupom + "-20261211.TXT"), RespostaPre());

  // The request: 01, 02, 03 and one 04 per item, the state's code in 03.
  const QStringList req = platform::files::readTextFile(m.Troca("FP_ENV.TXT"));
  // Six lines: 01, 02, 03, then one 04 per item of the three.
  ASSERT_EQ(req.size(), 6);
  EXPECT_EQ(req.at(0), "01drogariademocarlos.lima");
  EXPECT_EQ(req.at(1), "02fp2026demovend1234");
  // The fields are joined with no separator; the CRM "12345" is padded to six columns with a
  // trailing space.
  EXPECT_EQ(req.at(2), QString("03") + "000042" + "11222333000181" + "52998224725" + "12345 " + "SP" + "11/12/2026");
  // The pill quantity goes out as "06000", three integer digits and two decimals, and the unit
  // price 12,90 as fifteen digits.
  EXPECT_EQ(req.at(3), QString("04") + "7896004703398" + "06000" + "000000000001290" + "00100");

  ASSERT_EQ(form->StringGrid2->RowCount(), 4);
  EXPECT_EQ(form->StringGrid2->Cells(0, 1), "7896004703398");
  // "06000" is read as 60,00, the same three-integer, two-decimal layout.
  EXPECT_EQ(form->StringGrid2->Cells(2, 1), "60,00");
  EXPECT_EQ(form->StringGrid2->Cells(3, 1), "23,22");
  EXPECT_EQ(form->StringGrid2->Cells(4, 1), "2,58");
  EXPECT_EQ(form->StringGrid2->Cells(5, 1), "00SM MEDICAMENTO PRE-AUTORIZADO");
  EXPECT_EQ(form->lbValorTotalMS->text(), "44,19");
  // The patient total is compared with its leading space.
  EXPECT_EQ(form->LbValorTotalPagar->text(), " 4,91");
  EXPECT_EQ(form->LbValorTotalVenda->text(), "49,10");
  EXPECT_EQ(form->codpreaut, kCodPre);
  EXPECT_EQ(form->paciente, "MARIA APARECIDA DOS SANTOS");
  EXPECT_TRUE(form->ebConfirma->isEnabled());
  // After a usable answer the focus moves to the confirmation button.
  EXPECT_EQ(form->focusWidget(), form->ebConfirma);
  EXPECT_TRUE(form->ebpreat->isEnabled());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_TRUE(form->PageControl1->isTabEnabled(1));
}

// Only items whose message starts with a code other than 00 drop out: without item 2 the totals
// are 44,19 − 7,65 = 36,54, 4,91 − 0,85 = 4,06 and 49,10 − 8,50 = 40,60.
TEST_F(Fluxo, ItemWithAnotherCodeIsLeftOutOfTheTotalsAndZeroPatientAmountReadsZero) {
  QStringList r = RespostaPre();
  // Index 0 is the header, so r[2] is the second item line.
  r[2] = ItemPre("03000", z13("765"), "000000000000000", "12SM MEDICAMENTO NAO CONSTA DO PROGRAMA");
  PreAutoriza(r);
  EXPECT_EQ(form->StringGrid2->Cells(4, 2), "0,00");
  EXPECT_EQ(form->lbValorTotalMS->text(), "36,54");
  EXPECT_EQ(form->LbValorTotalPagar->text(), " 4,06");
  EXPECT_EQ(form->LbValorTotalVenda->text(), "40,60");
}

struct CasoPre {
  const char* nome;
  QStringList resposta;   // empty: no answer, the cashier cancels
  QStringList mensagens;  // dialogs shown, in order
  bool confirma;          // ebConfirma enabled afterwards
  bool paginaRespostas;   // the answer page shown afterwards
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const CasoPre& c, std::ostream* os) { *os << c.nome; }

class PreAutorizacao : public Fluxo, public ::testing::WithParamInterface<CasoPre> {};

// Each case sets the answer file, presses F2 once and checks the dialogs, the two buttons and the
// page shown.
TEST_P(PreAutorizacao, StateAfterTheAnswer) {
  const CasoPre& caso = GetParam();
  m.pausa.resposta = caso.resposta;
  apptest::RelogioDaEspera espera;
  // An empty answer means no file ever appears: the pause's answer is reset, Yes is queued for the
  // "cancel?" question, and each tick presses Cancelar on the wait dialog.
  if (caso.resposta.isEmpty()) {
    m.pausa.resposta.reset();
    m.dialogos().queueAnswer(platform::DialogResult::Yes);
    espera.acao = [] { exchange::frmAguardeFP->eBitBtn1Click(); };
  }
  form->ebpreatClick();
  EXPECT_EQ(m.dialogos().texts(), caso.mensagens);
  EXPECT_EQ(form->ebConfirma->isEnabled(), caso.confirma);
  // The pre-authorization button is enabled again in every case.
  EXPECT_TRUE(form->ebpreat->isEnabled());
  EXPECT_EQ(form->PageControl1->currentWidget() == form->TabSheet2, caso.paginaRespostas);
}

// A refused status shows the authorizer's message on the answer page; too few item lines or
// letters in a quantity give kInvalido; 20 pills for a product boxed by 30 give kQuantidade; zero
// pills on one item and 60 on a 30-pill box pass.
INSTANTIATE_TEST_SUITE_P(
    Casos, PreAutorizacao,
    ::testing::Values(
        CasoPre{"OutroStatus",
                {Cabecalho("01S", "BENEFICIARIO NAO CADASTRADO"), ItemPre("00000", z13("0"), z13("0"), "01SM"),
                 ItemPre("00000", z13("0"), z13("0"), "01SM"), ItemPre("00000", z13("0"), z13("0"), "01SM")},
                {"BENEFICIARIO NAO CADASTRADO"}, false, true},
        CasoPre{"SoCabecalhoRecusado", {Cabecalho("01S", "NAO AUTORIZADO")}, {"NAO AUTORIZADO"}, false, true},
        CasoPre{"MenosLinhasQueItens", QStringList(RespostaPre().mid(0, 3)), {kInvalido}, false, false},
        CasoPre{"LetrasNaQuantidade",
                {Cabecalho("00S", "X"), ItemPre("0A000", z13("1"), z13("1"), "00SM"),
                 ItemPre("03000", z13("1"), z13("1"), "00SM"), ItemPre("03000", z13("1"), z13("1"), "00SM")},
                {kInvalido}, false, false},
        CasoPre{"MenosQueUmaCaixa",
                {Cabecalho("00S", "X"), ItemPre("02000", z13("1"), z13("1"), "00SM"),
                 ItemPre("03000", z13("1"), z13("1"), "00SM"), ItemPre("03000", z13("1"), z13("1"), "00SM")},
                {kQuantidade}, false, false},
        CasoPre{"ZeroEDuasCaixas",
                {Cabecalho("00S", "OK"), ItemPre("00000", z13("0"), z13("0"), "00SM"),
                 ItemPre("06000", z13("1"), z13("1"), "00SM"), ItemPre("03000", z13("1"), z13("1"), "00SM")},
                {"OK"}, true, true},
        CasoPre{"EsperaCancelada", {},
                {"Deseja realmente cancelar a transmissão/recebimento?",
                 "Requisição cancelada, não encontrado o arquivo de retorno."},
                false, false}),
    [](const auto& info) { return std::string(info.param.nome); });

// Deleting the second item's product stops filling at that row: row 1 keeps its code, row 3 stays
// empty, and the page goes back to the items.
TEST_F(Fluxo, ProductGoneFromTheCatalogueStopsTheAnswerWithAMessage) {
  apptest::MudaProduto(m.dados, "7896422506359", true);
  PreAutoriza(RespostaPre());
  EXPECT_EQ(m.dialogos().texts(), QStringList{"Produto 7896422506359 não encontrado no cadastro de produtos."});
  EXPECT_EQ(form->StringGrid2->Cells(0, 1), "7896004703398");
  EXPECT_EQ(form->StringGrid2->Cells(0, 3), "");
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_FALSE(form->ebConfirma->isEnabled());
  EXPECT_TRUE(form->ebpreat->isEnabled());
}

// A product with pill count 0 cannot be checked against its box, so the answer counts as invalid.
TEST_F(Fluxo, ProductWithoutPillCountMakesTheAnswerInvalid) {
  apptest::MudaProduto(m.dados, "7896004703398", false);
  PreAutoriza(RespostaPre());
  EXPECT_EQ(m.dialogos().texts(), QStringList{kInvalido});
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_FALSE(form->ebConfirma->isEnabled());
}

TEST_F(Fluxo, EmptyItemGridTouchesNoFile) {
  form->StringGrid1->setRowCount(2);
  form->StringGrid1->ClearRow(1);
  form->StringGrid2->setCells(5, 1, "resposta anterior");
  QFile old(m.Troca("FP_REQ.TXT"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  form->ebpreatClick();
  EXPECT_EQ(m.dialogos().texts(), QStringList{"Insira pelo menos um item para a autorização!"});
  EXPECT_TRUE(QFile::exists(m.Troca("FP_REQ.TXT")));
  EXPECT_FALSE(QFile::exists(m.Troca("FP_ENV.TXT")));
  EXPECT_EQ(form->StringGrid2->Cells(5, 1), "");
  EXPECT_TRUE(form->ebpreat->isEnabled());
}

// A stored CPF with punctuation is refused as a whole, followed by the cancellation message, and
// nothing is sent.
TEST_F(Fluxo, CpfStoredWithPunctuationIsRefusedWhole) {
  form->edtCPF->setText("390.533.447-05");
  form->ebpreatClick();
  EXPECT_EQ(m.dialogos().texts(), (QStringList{"CPF inválido.", "Autorização Cancelada!"}));
  EXPECT_FALSE(QFile::exists(m.Troca("FP_ENV.TXT")));
  EXPECT_TRUE(form->ebpreat->isEnabled());
  EXPECT_FALSE(form->ebConfirma->isEnabled());
}

// Without the exchange directory the request cannot be written: one error box, and both buttons
// stay disabled.
TEST_F(Fluxo, RequestThatCannotBeWrittenLeavesBothButtonsDisabled) {
  QDir(m.driveC + "/FPopular").removeRecursively();
  form->ebpreatClick();
  ASSERT_EQ(m.dialogos().shown().size(), 1);
  EXPECT_EQ(m.dialogos().shown().at(0).kind, DialogKind::ErrorBox);
  EXPECT_FALSE(form->ebpreat->isEnabled());
  EXPECT_FALSE(form->ebConfirma->isEnabled());
}

// --- Confirmation -------------------------------------------------------------

QStringList RespostaConf(const QString& status, const QStringList& comprovante) {
  // Header with the authorization code, one confirmed line per item, then each receipt line
  // prefixed with "07".
  QStringList r{Cabecalho(status, "AUTORIZACAO CONFIRMADA", "MARIA APARECIDA DOS SANTOS", kCodAut),
                ItemConf("00RM MEDICAMENTO CONFIRMADO"), ItemConf("00RM MEDICAMENTO CONFIRMADO"),
                ItemConf("00RM MEDICAMENTO CONFIRMADO")};
  for (const QString& l : comprovante) r << "07" + l;
  return r;
}

// Four receipt lines; the tests expect only the two inner ones on the printer.
const QStringList kComprovante = {"CABECALHO DO COMPROVANTE FP", " AUTORIZACAO 987.654.321.098.765",
                                  " PACIENTE PAGA R$ 4,91", "RODAPE DO COMPROVANTE FP"};

// Confirmation after a good pre-authorization: message, memo, management report of the inner
// lines, ECFARQGE row, today's ECFMOVIM row, archive copy, then the window closes.
TEST_F(Fluxo, FullConfirmationRecordsPrintsArchivesAndEndsTheProgram) {
  PreAutoriza(RespostaPre());
  m.dialogos().clear();
  const QString bobinaAntes = m.Bobina();
  Confirma(RespostaConf("00R", kComprovante));

  EXPECT_EQ(m.dialogos().texts(), QStringList{"AUTORIZACAO CONFIRMADA"});
  // The memo holds the receipt without the "07" prefixes.
  EXPECT_EQ(form->Memo1->toPlainText().split('\n'), kComprovante);
  // The confirmation request carries the pre-authorization code and the coupon.
  EXPECT_EQ(platform::files::readTextFile(m.Troca("FP_ENV.TXT")).value(2), "05000042" + kCodPre + cupom);

  // Lines 2 to n-1 of the memo, as one management report.
  const QString impresso = m.Bobina().mid(bobinaAntes.size());
  EXPECT_TRUE(impresso.contains(kComprovante.at(1))) << impresso.toStdString();
  EXPECT_TRUE(impresso.contains(kComprovante.at(2)));
  EXPECT_FALSE(impresso.contains(kComprovante.at(0)));
  EXPECT_FALSE(impresso.contains(kComprovante.at(3)));

  const QList<QStringList> arqge = LinhasEcfarqge();
  ASSERT_EQ(arqge.size(), 1);
  EXPECT_EQ(arqge.at(0).mid(0, 2), (QStringList{"RG", "COMPROVANTE FPOPULAR"}));
  EXPECT_EQ(arqge.at(0).at(2), "000002");  // the report took the COO after the sale
  EXPECT_EQ(arqge.at(0).at(4), "0");
  EXPECT_EQ(arqge.at(0).at(5), "001");
  EXPECT_EQ(arqge.at(0).at(6), "11/12/2026");

  // Today's row of the coupon gets the authorization; the older sale that
  // carries the same number, first in the table, stays as it was.
  const QStringList campos{"CRM_ECF", "SOLICIT", "UF_CRM", "CPFCGC_CLI", "COD_DSUS", "NOME_CLI"};
  // Two rows carry the coupon's number: the older sale first, today's second.
  const QList<QStringList> linhas = LinhasEcfmovim(campos);
  ASSERT_EQ(linhas.size(), 2);
  // The older sale keeps its empty fields; only its own SOLICIT value shows.
  EXPECT_EQ(linhas.at(0), (QStringList{QDate(2026, 12, 11).addDays(-400).toString("dd/MM/yyyy"), "", "000017", "",
                                       "", "", ""}));
  EXPECT_EQ(linhas.at(1), (QStringList{"11/12/2026", "12345", "000042", "SP - São Paulo", "52998224725", kCodAut,
                                       "MARIA APARECIDA DOS SANTOS"}));

  const QStringList arquivo = platform::files::readTextFile(m.driveC + "/FPopular/ARQ/R" + cupom + "-20261211.TXT");
  EXPECT_EQ(arquivo, RespostaConf("00R", kComprovante));

  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->ebConfirma->isEnabled());
  EXPECT_TRUE(form->edtCRM->text().isEmpty());
  // The request number moves from 000042 to 000043 once the sale is recorded.
  EXPECT_EQ(form->edtSolicitacao->text(), "000043");
}

// When no row of the coupon has today's date, no sale row is written, but the receipt is still
// printed and its ECFARQGE row recorded.
TEST_F(Fluxo, NoRowOfTheCouponTodayWritesNoSaleRowButStillPrintsAndRecordsTheReceipt) {
  PreAutoriza(RespostaPre());
  {
    // The sale's row moved to another day behind the window's back: only
    // rows of other days carry the number now.
    shopdb::TableHandle t(shopdb::ibdECFMOVIM());
    t.setDirectory(m.dados);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
      // Rows are changed in place while the table is being walked, with edit and post on each
      // match.
      if (t.fieldAsString("CUPOM") == cupom && t.fieldAsDate("DATA") == apptest::kHoje) {
        t.edit();
        t.setFieldFromDate("DATA", apptest::kHoje.addDays(-1));
        t.post();
      }
    }
  }
  const QString bobinaAntes = m.Bobina();
  Confirma(RespostaConf("00R", kComprovante));
  // mid(1) drops the date, so every matching row must have both fields empty.
  for (const QStringList& l : LinhasEcfmovim({"COD_DSUS", "CRM_ECF"})) EXPECT_EQ(l.mid(1), (QStringList{"", ""}));
  EXPECT_EQ(LinhasEcfarqge().size(), 1);
  EXPECT_TRUE(m.Bobina().mid(bobinaAntes.size()).contains(kComprovante.at(1)));
  EXPECT_FALSE(form->isVisible());
}

// Status 01R with item 2 refused: the sale is recorded and printed, item 2 is zeroed, totals fall
// to 36,54 and 4,06, and the window stays open with everything locked except closing.
TEST_F(Fluxo, PartialConfirmationRecordsThenLocksTheSale) {
  PreAutoriza(RespostaPre());
  m.dialogos().clear();
  QStringList r = RespostaConf("01R", kComprovante);
  r[2] = ItemConf("02RM MEDICAMENTO NAO CONFIRMADO");
  Confirma(r);
  EXPECT_EQ(m.dialogos().texts(),
            (QStringList{"AUTORIZACAO CONFIRMADA",
                         "Houve medicamento(s) não confirmados pelo DATASUS e não irão constar no Cupom Fiscal."}));
  EXPECT_EQ(LinhasEcfarqge().size(), 1);
  EXPECT_EQ(LinhasEcfmovim({"COD_DSUS"}).at(1).at(1), kCodAut);
  EXPECT_EQ(form->StringGrid2->Cells(5, 2), "02RM MEDICAMENTO NAO CONFIRMADO");
  for (int c : {2, 3, 4}) EXPECT_EQ(form->StringGrid2->Cells(c, 2), "0,00");
  EXPECT_EQ(form->lbValorTotalMS->text(), "36,54");
  EXPECT_EQ(form->LbValorTotalPagar->text(), " 4,06");
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->ebpreat->isEnabled());
  EXPECT_FALSE(form->ebConfirma->isEnabled());
  EXPECT_FALSE(form->StringGrid1->isEnabled());
  EXPECT_EQ(form->focusWidget(), form->btnFechar);
}

// Status 02R: the answer is archived, but nothing is recorded or printed and confirmation can be
// tried again.
TEST_F(Fluxo, OtherStatusIsArchivedButNothingRecordedAndConfirmationStays) {
  PreAutoriza(RespostaPre());
  m.dialogos().clear();
  Confirma(RespostaConf("02R", kComprovante));
  EXPECT_EQ(m.dialogos().texts(),
            (QStringList{"AUTORIZACAO CONFIRMADA",
                         "Solicitação não confirmada, provavelmente houve algum medicamento não confirmado na "
                         "pré-autorização."}));
  EXPECT_TRUE(QFile::exists(m.driveC + "/FPopular/ARQ/R" + cupom + "-20261211.TXT"));
  EXPECT_TRUE(LinhasEcfarqge().isEmpty());
  EXPECT_EQ(LinhasEcfmovim({"COD_DSUS"}).at(1).at(1), "");
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(form->ebConfirma->isEnabled());
  EXPECT_TRUE(form->isVisible());
}

// Status 01R with no receipt lines: the report is still opened and closed and its ECFARQGE row
// written.
TEST_F(Fluxo, ConfirmationWithoutReceiptLinesStillClosesTheReportAndRecordsIt) {
  PreAutoriza(RespostaPre());
  const QString bobinaAntes = m.Bobina();
  QStringList r = RespostaConf("01R", {});
  // Without "07" lines the last line is the third item's, so that row gets no message and 0,00.
  r.removeLast();  // fewer item lines than rows: that row gets nothing
  Confirma(r);
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  EXPECT_EQ(LinhasEcfarqge().size(), 1);
  EXPECT_EQ(form->StringGrid2->Cells(5, 3), "");
  EXPECT_EQ(form->StringGrid2->Cells(3, 3), "0,00");
  EXPECT_FALSE(m.Bobina().mid(bobinaAntes.size()).contains("AUTORIZACAO"));
}

// Cancelling the confirmation wait keeps the pre-authorization: the button stays enabled and
// nothing is recorded.
TEST_F(Fluxo, CancelledConfirmationWaitKeepsTheConfirmation) {
  PreAutoriza(RespostaPre());
  m.dialogos().clear();
  m.pausa.resposta.reset();
  m.dialogos().queueAnswer(platform::DialogResult::Yes);
  apptest::RelogioDaEspera espera;
  espera.acao = [] { exchange::frmAguardeFP->eBitBtn1Click(); };
  form->ebConfirmaClick();
  EXPECT_EQ(m.dialogos().texts(), (QStringList{"Deseja realmente cancelar a transmissão/recebimento?",
                                               "Confirmação cancelada, não encontrado o arquivo de retorno."}));
  EXPECT_TRUE(form->ebConfirma->isEnabled());
  EXPECT_TRUE(LinhasEcfarqge().isEmpty());
}

// With ECFARQGE.DBF removed, the authorizer's message comes first, then an error box naming the
// table.
TEST_F(Fluxo, RecordingErrorAfterTheAuthorizerConfirmedShowsItsMessageAndTheError) {
  PreAutoriza(RespostaPre());
  m.dialogos().clear();
  ASSERT_TRUE(QFile::remove(m.dados + "/ECFARQGE.DBF"));
  Confirma(RespostaConf("00R", kComprovante));
  const QList<platform::ShownDialog>& d = m.dialogos().shown();
  ASSERT_EQ(d.size(), 2) << m.dialogos().texts().join("|").toStdString();
  EXPECT_EQ(d.at(0).kind, DialogKind::Message);
  EXPECT_EQ(d.at(0).text, "AUTORIZACAO CONFIRMADA");
  EXPECT_EQ(d.at(1).kind, DialogKind::ErrorBox);
  EXPECT_TRUE(d.at(1).text.contains("ECFARQGE", Qt::CaseInsensitive)) << d.at(1).text.toStdString();
  // What came before the failure stays done; the program does not end.
  EXPECT_EQ(LinhasEcfmovim({"COD_DSUS"}).at(1).at(1), kCodAut);
  EXPECT_EQ(form->Memo1->toPlainText().split('\n'), kComprovante);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->ebConfirma->isEnabled());
  // The request number does not advance when recording fails.
  EXPECT_EQ(form->edtSolicitacao->text(), "000042");
}

// --- Answers that go wrong ------------------------------------------------------

enum class Fase { PreAutorizacao, Confirmacao };
enum class Preparo { Nenhum, ArquivoNaoGravavel, RespostaPresa3s };

struct CasoResposta {
  const char* nome;
  Fase fase;
  Preparo preparo;
  QStringList resposta;
  // What follows, as the cashier and the shop's tables see it.
  QString codDsus;        // ECFMOVIM.COD_DSUS of today's row of the coupon
  int linhasEcfarqge;     // ECFARQGE rows
  bool impresso;          // receipt lines on the printer's tape
  QStringList dialogos;   // each the start of a dialog's text, in order
  bool preat, confirma;   // ebpreat, ebConfirma enabled afterwards
  bool aberta;            // the window still open
  QStringList linha2;     // answer grid row 2 (columns 0-5), when given
};

void PrintTo(const CasoResposta& c, std::ostream* os) { *os << c.nome; }

// Start of the messages shown after a confirmed sale with a later problem.
const QString kAutorizada = QStringLiteral("A venda está autorizada: autorização ") + kCodAut + ".";
const QString kSemNumero =
    QStringLiteral("A confirmação do Autorizador chegou sem um número de autorização válido");
// The exact text for an answer file over 1024 KiB.
const QString kConfInvalida =
    QStringLiteral("Ocorreu um erro durante a Confirmação. Arquivo de retorno inválido.\nO arquivo de retorno "
                   "C:\\FPopular\\FP_REQ.TXT passa de 1024 KiB");

// Same confirmation with the header's authorization code replaced.
QStringList ComNumero(const QString& status, const QString& numero) {
  QStringList r = RespostaConf(status, kComprovante);
  r[0] = Cabecalho(status, "AUTORIZACAO CONFIRMADA", "MARIA APARECIDA DOS SANTOS", numero);
  return r;
}

// Lines "LINHA n " padded with dots to the width: at 40, "LINHA 1 " plus 32 dots.
QStringList ComprovanteDe(int linhas, int largura = 40) {
  QStringList c;
  for (int i = 0; i < linhas; ++i) c << QStringLiteral("LINHA %1 ").arg(i + 1).leftJustified(largura, u'.');
  return c;
}

// Cases where the answer, the archive or the receipt goes wrong after sending, with what ends up
// recorded, printed, shown and enabled.
class RespostaRuim : public Fluxo, public ::testing::WithParamInterface<CasoResposta> {
 protected:
  // Holds the answer open as the authorizer does while writing it, and lets
  // it go once the fake clock has moved 3 s; one tick per second of it.
  void EsperaComRespostaPresa(const std::function<void()>& acao) {
    std::unique_ptr<platform::files::FileHold> presa;
    QDateTime solta;
    apptest::RelogioDaEspera espera;
    espera.acao = [&] {
      // On the first tick only, the answer file is held exclusively and the release time set 3 s
      // ahead on the fake clock.
      if (!presa && !solta.isValid()) {
        presa = std::make_unique<platform::files::FileHold>(exchange::kArquivoRetorno,
                                                            platform::files::FileHold::Mode::Exclusive);
        solta = m.relogio.now().addSecs(3);
      }
      // Each tick moves the clock one check interval: at +1 s and +2 s the file is still held and
      // counted, at +3 s it is released first, so the count is 2.
      m.relogio.advanceMs(exchange::TfrmAguardeFP::kIntervaloChecagem);
      if (presa && m.relogio.now() >= solta) presa.reset();
      if (presa) ++tiquesComARespostaPresa;
      // The dialog's own check runs after the hold is updated, so it sees the file held or free as
      // at that moment.
      exchange::frmAguardeFP->ChecagemTimer();
    };
    // The click runs inside this scope, so the wait dialog's loop sees this RelogioDaEspera.
    acao();
  }
  int tiquesComARespostaPresa = 0;
};

TEST_P(RespostaRuim, WhatIsRecordedPrintedShownAndEnabled) {
  const CasoResposta& caso = GetParam();
  if (caso.fase == Fase::Confirmacao) {
    PreAutoriza(RespostaPre());
    ASSERT_TRUE(form->ebConfirma->isEnabled());
  }
  m.dialogos().clear();
  const QString bobinaAntes = m.Bobina();
  if (caso.preparo == Preparo::ArquivoNaoGravavel && caso.fase == Fase::Confirmacao) {
    // The pre-authorization made the archive directory: a file takes its place.
    ASSERT_TRUE(QDir(m.Troca("ARQ")).removeRecursively());
    // The file is closed when bloqueia goes out of scope but stays where the folder was.
    QFile bloqueia(m.Troca("ARQ"));
    ASSERT_TRUE(bloqueia.open(QIODevice::WriteOnly));
  } else if (caso.preparo == Preparo::ArquivoNaoGravavel) {
    // F2 refuses a sale whose archive directory cannot be written, so only the
    // copy's own name is taken: a folder of that name stands in its place.
    ASSERT_TRUE(QDir().mkpath(m.Troca("ARQ/P" + cupom + "-20261211.TXT")));
  }
  m.pausa.resposta = caso.resposta;
  auto envia = [&] {
    if (caso.fase == Fase::Confirmacao) {
      form->ebConfirmaClick();
    } else {
      form->ebpreatClick();
    }
  };
  if (caso.preparo == Preparo::RespostaPresa3s) {
    EsperaComRespostaPresa(envia);
    EXPECT_EQ(tiquesComARespostaPresa, 2) << "the wait went on while the answer was held";
  } else {
    apptest::RelogioDaEspera espera;
    envia();
  }

  const QStringList textos = m.dialogos().texts();
  // Same count, and each text starts with the expected one, so messages ending in paths need only
  // their start.
  ASSERT_EQ(textos.size(), caso.dialogos.size()) << textos.join(" | ").toStdString();
  for (int i = 0; i < textos.size(); ++i)
    EXPECT_TRUE(textos.at(i).startsWith(caso.dialogos.at(i))) << textos.at(i).toStdString();
  // Index 1 is today's row of the coupon, the older sale being first.
  EXPECT_EQ(LinhasEcfmovim({"COD_DSUS"}).at(1).at(1), caso.codDsus);
  EXPECT_EQ(LinhasEcfarqge().size(), caso.linhasEcfarqge);
  EXPECT_EQ(m.Bobina().mid(bobinaAntes.size()).contains(kComprovante.at(1)), caso.impresso);
  EXPECT_EQ(form->ebpreat->isEnabled(), caso.preat);
  EXPECT_EQ(form->ebConfirma->isEnabled(), caso.confirma);
  EXPECT_EQ(form->isVisible(), caso.aberta);
  // Answer grid row 2 is checked only when the case gives it.
  if (!caso.linha2.isEmpty()) {
    QStringList linha2;
    for (int c = 0; c < 6; ++c) linha2 << form->StringGrid2->Cells(c, 2);
    EXPECT_EQ(linha2, caso.linha2);
  }
  // A confirmation answer is archived whatever its content, unless the archive is the thing made
  // unwritable.
  if (caso.fase == Fase::Confirmacao && caso.preparo != Preparo::ArquivoNaoGravavel) {
    EXPECT_TRUE(QFile::exists(m.driveC + "/FPopular/ARQ/R" + cupom + "-20261211.TXT")) << "archived as it came";
  }
}

// Product code of the sale's second item, expected in answer grid row 2.
const QString kLinha2Pre = QStringLiteral("7896422506359");

// Resposta2MiB: 2 × 1024 × 1024 / 64 = 32768 lines of 62 characters plus "07" fill 2 MiB before
// line ends, past the 1024 KiB limit. NumeroEmBranco: 19 blanks are shown as "". NumeroMalformado:
// the digits without dots are refused.
INSTANTIATE_TEST_SUITE_P(
    Casos, RespostaRuim,
    ::testing::Values(
        // Confirmed, but the archive cannot be written: recorded, printed, and told.
        CasoResposta{"ArquivoNaoGravavel", Fase::Confirmacao, Preparo::ArquivoNaoGravavel,
                     RespostaConf("00R", kComprovante), kCodAut, 1, true,
                     {"AUTORIZACAO CONFIRMADA",
                      kAutorizada + "\nA cópia da resposta do Autorizador não pôde ser guardada em "
                                    "C:\\FPopular\\ARQ\\R"},
                     true, false, false, {}},
        // Pre-authorized, but its copy cannot be kept: told, and the sale goes on.
        CasoResposta{"PreArquivoNaoGravavel", Fase::PreAutorizacao, Preparo::ArquivoNaoGravavel, RespostaPre(), "",
                     0, false,
                     {"PRE-AUTORIZACAO EFETUADA",
                      "A cópia da resposta do Autorizador não pôde ser guardada em C:\\FPopular\\ARQ\\P"},
                     true, true, true, {}},
        CasoResposta{"NumeroEmBranco", Fase::Confirmacao, Preparo::Nenhum, ComNumero("00R", QString(19, u' ')), "",
                     0, false, {kSemNumero + " (\"\")"}, true, true, true, {}},
        CasoResposta{"NumeroMalformado", Fase::Confirmacao, Preparo::Nenhum, ComNumero("01R", "987654321098765"), "",
                     0, false, {kSemNumero + " (\"987654321098765\")"}, true, true, true, {}},
        CasoResposta{"PreSemLinhasDeItem", Fase::PreAutorizacao, Preparo::Nenhum,
                     {Cabecalho("00S", "PRE-AUTORIZACAO EFETUADA", "MARIA", kCodPre)}, "", 0, false, {kInvalido},
                     true, false, true, {"", "", "", "", "", ""}},
        CasoResposta{"PreMenosLinhasDeItem", Fase::PreAutorizacao, Preparo::Nenhum, RespostaPre().mid(0, 2), "", 0,
                     false, {kInvalido}, true, false, true, {"", "", "", "", "", ""}},
        // Item line 2's Ministry amount is not a number: row 1 whole, row 2
        // up to the quantity, nothing shown as money it did not get.
        CasoResposta{"ValorInvalidoNoItem2", Fase::PreAutorizacao, Preparo::Nenhum,
                     QStringList{RespostaPre().at(0), RespostaPre().at(1),
                                 ItemPre("03000", "00000000000X765", z13("85"), "00SM"), RespostaPre().at(3)},
                     "", 0, false, {kInvalido}, true, false, true,
                     {kLinha2Pre, "CLORIDRATO DE METFORMINA 850MG C/30 COMP", "30,00", "", "", ""}},
        // 250 receipt lines: recorded, not printed, told; no report left open.
        CasoResposta{"Comprovante250Linhas", Fase::Confirmacao, Preparo::Nenhum,
                     RespostaConf("00R", ComprovanteDe(250)), kCodAut, 0, false,
                     {"AUTORIZACAO CONFIRMADA",
                      kAutorizada + "\nO comprovante enviado pelo Autorizador tem 250 linhas (o máximo é 200) e não "
                                    "foi impresso."},
                     true, false, false, {}},
        CasoResposta{"Resposta2MiB", Fase::Confirmacao, Preparo::Nenhum,
                     RespostaConf("00R", ComprovanteDe(2 * 1024 * 1024 / 64, 62)), "", 0, false, {kConfInvalida},
                     true, true, true, {}},
        // Held open by the authorizer for 3 s: waited for, then taken whole.
        CasoResposta{"RespostaPresa3s", Fase::Confirmacao, Preparo::RespostaPresa3s,
                     RespostaConf("00R", kComprovante), kCodAut, 1, true, {"AUTORIZACAO CONFIRMADA"}, true, false,
                     false, {}}),
    [](const auto& info) { return std::string(info.param.nome); });

// Looked up at 23:59 and confirmed at 00:01 the next day, the row recorded is the one found at
// lookup, dated the sale's day.
TEST_F(Fluxo, ConfirmationAfterMidnightRecordsTheRowTheLookupFound) {
  // Looked up at 23:59 of the sale's day, confirmed at 00:01 of the next.
  m.relogio.set(QDateTime(apptest::kHoje, QTime(23, 59)));
  // The lookup is repeated after the clock is set, so the rows found are those of the sale's day.
  form->btnBuscarCuponsClick();
  PreAutoriza(RespostaPre());
  m.relogio.set(QDateTime(apptest::kHoje.addDays(1), QTime(0, 1)));
  m.dialogos().clear();
  Confirma(RespostaConf("00R", kComprovante));
  EXPECT_EQ(m.dialogos().texts(), QStringList{"AUTORIZACAO CONFIRMADA"});
  EXPECT_EQ(LinhasEcfmovim({"COD_DSUS"}).at(1), (QStringList{"11/12/2026", kCodAut}));
  EXPECT_EQ(LinhasEcfarqge().size(), 1);
  EXPECT_FALSE(form->isVisible());
}

// "1000,00" pills do not fit the quantity field: an error box naming the value, no request
// written, pre-authorization still usable.
TEST_F(Fluxo, RequestRefusedForATooWideFieldLeavesPreAuthorizationUsable) {
  form->StringGrid1->setCells(2, 1, "1000,00");  // 1000 pills do not fit three digits
  form->ebpreatClick();
  ASSERT_EQ(m.dialogos().shown().size(), 1);
  EXPECT_EQ(m.dialogos().shown().at(0).kind, DialogKind::ErrorBox);
  EXPECT_TRUE(m.dialogos().shown().at(0).text.contains("A quantidade de comprimidos 1000,00"))
      << m.dialogos().shown().at(0).text.toStdString();
  EXPECT_FALSE(QFile::exists(m.Troca("FP_ENV.TXT")));
  EXPECT_TRUE(form->ebpreat->isEnabled());
  EXPECT_FALSE(form->ebConfirma->isEnabled());
}

// A 30-line receipt with the authorization on line index 3 must scroll so that line is in view.
TEST_F(Fluxo, ReceiptMemoShowsItsAuthorizationLine) {
  PreAutoriza(RespostaPre());
  QStringList comprovante = ComprovanteDe(30);
  comprovante[3] = "Autorização: " + kCodAut;
  QStringList r = RespostaConf("01R", comprovante);
  Confirma(r);
  ASSERT_GT(form->Memo1->verticalScrollBar()->maximum(), 3) << "a receipt longer than the memo";
  // A plain-text edit scrolls by lines: the first line in view.
  EXPECT_LE(form->Memo1->verticalScrollBar()->value(), 3) << "the authorization line is in view";
}

// --- Receipt and printed-document row -------------------------------------------

// The printer's answers, distinct per question, so that a value stored in
// the wrong field shows; each question is recorded as it is asked.
int32_t Responde(const char* pergunta, char* destino, const char* valor) {
  // Logs the question, copies the value's characters into the caller's buffer and reports success
  // with 1.
  ecftest::calls() << QString::fromLatin1(pergunta);
  std::memcpy(destino, valor, std::strlen(valor));
  return 1;
}
// Each counter answers a different value, so one stored in the wrong field shows.
int32_t ContadorRG(char* v) { return Responde("CRG", v, "000007"); }
int32_t ContadorCDC(char* v) { return Responde("CDC", v, "000005"); }
int32_t ContadorGNF(char* v) { return Responde("GNF", v, "000123"); }
int32_t DataHoraUltimo(char* v) { return Responde("DATAHORA", v, "101226143005"); }
int32_t NumeroCupom(char* v) { return Responde("COO", v, "000456"); }
// Logs the report step, then hands it to the simulator so the tape still gets the lines.
int32_t AbreRelatorio(const char* indice) {
  ecftest::calls() << "ABRE";
  return ecfsim::Bematech_FI_AbreRelatorioGerencialMFD(indice);
}
int32_t LinhaRelatorio(const char* texto) {
  // As the library receives it: Windows-1252 bytes, the line ended by CR LF.
  ecftest::calls() << "LINHA " + QString::fromLatin1(texto).remove(QStringLiteral("\r\n"));
  return ecfsim::Bematech_FI_UsaRelatorioGerencialMFD(texto);
}
int32_t FechaRelatorio() {
  ecftest::calls() << "FECHA";
  return ecfsim::Bematech_FI_FechaRelatorioGerencial();
}

// Replaces the counter, date and report functions of a recording library with the ones above and
// installs it for the test; TearDown uninstalls it.
class Comprovante : public Fluxo {
 protected:
  void SetUp() override {
    Fluxo::SetUp();
    biblioteca = ecftest::recordingLibrary();
    biblioteca.Bematech_FI_ContadorRelatoriosGerenciaisMFD = &ContadorRG;
    biblioteca.Bematech_FI_ContadorComprovantesCreditoMFD = &ContadorCDC;
    biblioteca.Bematech_FI_NumeroOperacoesNaoFiscais = &ContadorGNF;
    biblioteca.Bematech_FI_DataHoraUltimoDocumentoMFD = &DataHoraUltimo;
    biblioteca.Bematech_FI_NumeroCupom = &NumeroCupom;
    biblioteca.Bematech_FI_AbreRelatorioGerencialMFD = &AbreRelatorio;
    biblioteca.Bematech_FI_UsaRelatorioGerencialMFD = &LinhaRelatorio;
    biblioteca.Bematech_FI_FechaRelatorioGerencial = &FechaRelatorio;
    printer::installEcfLibrary(&biblioteca);
    // Cleared after installing, so only calls made by the test itself are checked.
    ecftest::calls().clear();
  }
  void TearDown() override { printer::installEcfLibrary(nullptr); }

  // The questions and report commands, without the status readings between.
  static QStringList Perguntas() {
    QStringList p;
    for (const QString& c : ecftest::calls())
      if (!c.startsWith("Bematech_FI_")) p << c;
    return p;
  }

  // The first ECFARQGE row as nine fields, or an empty list when the table has none.
  QStringList LinhaEcfarqge() {
    shopdb::TableHandle t(shopdb::ibdECFARQGE());
    t.setDirectory(m.dados);
    t.open();
    t.first();
    if (t.eof()) return {};
    QStringList l;
    for (const char* c : {"COO_ECF", "CRG_ECF", "CDC_ECF", "GNF_ECF", "DENOMI", "REFER", "DT_EMIS", "HORA", "COD_IMP"})
      l << t.fieldAsString(c);
    return l;
  }

  printer::EcfLibrary biblioteca;
};

struct CasoImpressao {
  const char* nome;
  QStringList memo;
  QStringList perguntas;
};

void PrintTo(const CasoImpressao& c, std::ostream* os) { *os << c.nome; }

class ImpressaoComprovante : public Comprovante, public ::testing::WithParamInterface<CasoImpressao> {};

TEST_P(ImpressaoComprovante, InnerMemoLinesThenTheCloseThenTheRowsQuestionsInOrder) {
  const CasoImpressao& caso = GetParam();
  // The memo is filled directly, so only the printing and the row are exercised.
  form->Memo1->setPlainText(caso.memo.join('\n'));
  form->ImprimeComprovanteFP();
  EXPECT_EQ(Perguntas(), caso.perguntas);
  // COO, CRG and GNF come from their answers; CDC, never asked for a report, is "0"; the DATAHORA
  // answer is split between DT_EMIS and HORA.
  EXPECT_EQ(LinhaEcfarqge(), (QStringList{"000456", "000007", "0", "000123", "RG", "COMPROVANTE FPOPULAR",
                                          "10/12/2026", "14:30:05", "001"}));
}

// After every report: close it, then ask CRG, GNF, date-time and COO in that order.
const QStringList kDepoisDoRelatorio = {"FECHA", "CRG", "GNF", "DATAHORA", "COO"};

// Four memo lines print the inner two between ABRE and FECHA; with two lines or none there is no
// ABRE and no LINHA, but FECHA and the questions still follow.
INSTANTIATE_TEST_SUITE_P(
    Casos, ImpressaoComprovante,
    ::testing::Values(
        CasoImpressao{"Quatro",
                      {"CABECALHO", " PAGO PELO MINISTÉRIO DA SAÚDE", " PACIENTE PAGA R$ 4,91", "RODAPE"},
                      QStringList{"ABRE", "LINHA  PAGO PELO MINISTÉRIO DA SAÚDE", "LINHA  PACIENTE PAGA R$ 4,91"} +
                          kDepoisDoRelatorio},
        CasoImpressao{"Duas", {"CABECALHO", "RODAPE"}, kDepoisDoRelatorio},
        CasoImpressao{"Nenhuma", {}, kDepoisDoRelatorio}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoDocumento {
  const char* nome;
  const char* tipo;
  QStringList perguntas;
  const char* crg;
  const char* cdc;
};

void PrintTo(const CasoDocumento& c, std::ostream* os) { *os << c.nome; }

class DocumentoNaoFiscal : public Comprovante, public ::testing::WithParamInterface<CasoDocumento> {};

// Type RG asks for CRG, type CC for CDC, any other for neither; a counter not asked for is stored
// as "0".
TEST_P(DocumentoNaoFiscal, CountersAskedInOrderAndStoredInTheirFields) {
  const CasoDocumento& caso = GetParam();
  form->insereRegImpresNaoFiscal(QString::fromLatin1(caso.tipo), "REFERENCIA");
  EXPECT_EQ(Perguntas(), caso.perguntas);
  EXPECT_EQ(LinhaEcfarqge(), (QStringList{"000456", caso.crg, caso.cdc, "000123", caso.tipo, "REFERENCIA",
                                          "10/12/2026", "14:30:05", "001"}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DocumentoNaoFiscal,
    ::testing::Values(CasoDocumento{"Relatorio", "RG", {"CRG", "GNF", "DATAHORA", "COO"}, "000007", "0"},
                      CasoDocumento{"CreditoDebito", "CC", {"CDC", "GNF", "DATAHORA", "COO"}, "0", "000005"},
                      CasoDocumento{"OutroTipo", "XX", {"GNF", "DATAHORA", "COO"}, "0", "0"}),
    [](const auto& info) { return std::string(info.param.nome); });

// --- A sale that cannot be recorded, a record left pending --------------------

// The file of the data directory with this name, whatever its case.
QString ArquivoDados(const QString& dados, const QString& nome) {
  // Finds the name regardless of case; when nothing matches, the path with the name as given.
  for (const QString& f : QDir(dados).entryList(QDir::Files))
    if (f.compare(nome, Qt::CaseInsensitive) == 0) return QDir(dados).filePath(f);
  return QDir(dados).filePath(nome);
}

// Replaces a file or folder by something no one, root included, can write
// into as the program expects: a folder where a file goes, a file where a
// folder goes.
void TornaNaoGravavel(const QString& caminho) {
  // A folder is removed and a file left with its name; a file is removed and a folder made with
  // its name.
  if (QFileInfo(caminho).isDir()) {
    QDir(caminho).removeRecursively();
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  } else {
    QFile::remove(caminho);
    ASSERT_TRUE(QDir().mkpath(caminho));
  }
}

struct CasoNaoGravavel {
  const char* nome;
  const char* arquivo;  // in the data directory, or "ARQ" for the archive folder
  const char* citado;   // what the message names
};

void PrintTo(const CasoNaoGravavel& c, std::ostream* os) { *os << c.nome; }

class NaoGravavel : public Fluxo, public ::testing::WithParamInterface<CasoNaoGravavel> {};

TEST_P(NaoGravavel, NothingIsSentAndTheFileIsNamed) {
  const CasoNaoGravavel& caso = GetParam();
  // "ARQ" is the archive folder in the exchange directory; it is created first so that it is
  // replaced by a file.
  const QString alvo = QString::fromLatin1(caso.arquivo) == "ARQ" ? m.Troca("ARQ")
                                                                  : ArquivoDados(m.dados, caso.arquivo);
  if (QString::fromLatin1(caso.arquivo) == "ARQ") QDir().mkpath(alvo);
  TornaNaoGravavel(alvo);
  m.dialogos().clear();
  PreAutoriza(RespostaPre());
  const QStringList textos = m.dialogos().texts();
  ASSERT_EQ(textos.size(), 1) << textos.join(" | ").toStdString();
  // The sale's files are checked before sending, so a refusal means no FP_ENV.TXT.
  EXPECT_TRUE(textos.at(0).startsWith("A venda não poderia ser registrada; nada foi enviado ao Autorizador."))
      << textos.at(0).toStdString();
  EXPECT_TRUE(textos.at(0).contains(QString::fromLatin1(caso.citado), Qt::CaseInsensitive)) << textos.at(0).toStdString();
  EXPECT_FALSE(QFile::exists(m.Troca("FP_ENV.TXT"))) << "a request reached the authorizer";
  EXPECT_TRUE(form->ebpreat->isEnabled());
  EXPECT_FALSE(form->ebConfirma->isEnabled());
}

// The sale table, its three index files, the printed-document table and the archive folder.
INSTANTIATE_TEST_SUITE_P(Casos, NaoGravavel,
                         ::testing::Values(CasoNaoGravavel{"Ecfmovim", "ECFMOVIM.DBF", "ECFMOVIM.DBF"},
                                           CasoNaoGravavel{"Ecfcodmo", "ECFCODMO.CDX", "ECFCODMO.CDX"},
                                           CasoNaoGravavel{"Ecfnummo", "ECFNUMMO.CDX", "ECFNUMMO.CDX"},
                                           CasoNaoGravavel{"Ecfdatmo", "ECFDATMO.CDX", "ECFDATMO.CDX"},
                                           CasoNaoGravavel{"Ecfarqge", "ECFARQGE.DBF", "ECFARQGE.DBF"},
                                           CasoNaoGravavel{"PastaArq", "ARQ", "FPopular/ARQ"}),
                         [](const auto& info) { return std::string(info.param.nome); });

// Read-only files stop only a user other than root.
TEST_F(Fluxo, ReadOnlyTableStopsThePreAuthorizationForAnOrdinaryUser) {
  // Root writes read-only files, so this case only holds for another user.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  // Read permission only, for owner and group.
  QFile::setPermissions(ArquivoDados(m.dados, "ECFMOVIM.DBF"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  m.dialogos().clear();
  PreAutoriza(RespostaPre());
  ASSERT_EQ(m.dialogos().texts().size(), 1);
  EXPECT_TRUE(m.dialogos().texts().at(0).contains("ECFMOVIM", Qt::CaseInsensitive));
  EXPECT_FALSE(QFile::exists(m.Troca("FP_ENV.TXT")));
}

enum class Falha { LinhaBloqueada, IndiceBloqueado, TabelaRetirada };
enum class Depois { NovaTentativa, ProximoInicio };

struct CasoPendente {
  const char* nome;
  Falha falha;
  Depois depois;
  const char* motivo;  // in the cashier's message
};

void PrintTo(const CasoPendente& c, std::ostream* os) { *os << c.nome; }

class Pendente : public Fluxo, public ::testing::WithParamInterface<CasoPendente> {
 protected:
  // Puts back the lock retry policy saved when the fixture was built.
  void TearDown() override { xbase::SetLockRetryPolicy(politicaAntes); }

  // Makes the sale's row unwritable as another program would, until Solta().
  void Impede(Falha falha) {
    // Replaced for the test and restored in TearDown.
    xbase::SetLockRetryPolicy({3, 1, 3});
    const QString dbf = ArquivoDados(m.dados, "ECFMOVIM.DBF");
    switch (falha) {
      // Finds today's row of the coupon, closes the table, reads the DBF header to place that
      // record, then locks one byte of it exclusively through a separate descriptor.
      case Falha::LinhaBloqueada: {
        auto t = xbase::Table::Open(QFile::encodeName(dbf).toStdString());
        uint32_t linha = 0;
        for (t->First(); !t->Eof(); t->Next())
          if (t->GetString("CUPOM") == cupom.toStdString() && t->GetDate("DATA") == apptest::kHoje.toJulianDay())
            linha = t->RecNo();
        ASSERT_NE(linha, 0u);
        // The table is closed before its file is opened again for the lock.
        t.reset();
        QFile f(dbf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray cab = f.read(65536);
        const auto h = xbase::ParseDbfHeader(std::string_view(cab.constData(), static_cast<size_t>(cab.size())),
                                             static_cast<uint64_t>(f.size()), "ECFMOVIM.DBF");
        outro = ::open(QFile::encodeName(dbf).constData(), O_RDWR);
        ASSERT_GE(outro, 0);
        const xbase::LockLayout layout{(h.flags & 1) != 0, h.header_length, h.record_length};
        ASSERT_TRUE(trava.TryAcquire(outro, layout.RecordOffset(linha), 1, true));
        break;
      }
      case Falha::IndiceBloqueado:
        // Locks the index file's lock byte through a descriptor of its own.
        outro = ::open(QFile::encodeName(ArquivoDados(m.dados, "ECFNUMMO.CDX")).constData(), O_RDWR);
        ASSERT_GE(outro, 0);
        ASSERT_TRUE(trava.TryAcquire(outro, xbase::kIndexLockOffset, 1, true));
        break;
      case Falha::TabelaRetirada:
        // The window's table is closed first so the file can be renamed away under it.
        form->ibdECFMOVIM->close();
        ASSERT_TRUE(QFile::rename(dbf, dbf + ".fora"));
        retirada = dbf;
        break;
    }
  }
  // Undoes whichever of the three failures Impede made: lock released, descriptor closed, table
  // renamed back.
  void Solta() {
    trava.Release();
    if (outro >= 0) ::close(outro);
    outro = -1;
    if (!retirada.isEmpty()) {
      ASSERT_TRUE(QFile::rename(retirada + ".fora", retirada));
    }
    retirada.clear();
  }
  QStringList ArquivosPendentes() const {
    // Pending files of the program folder, sorted by name.
    return QDir(m.programa).entryList({"FPPENDENTE-*"}, QDir::Files, QDir::Name);
  }

  // Captured when the fixture is built, before Impede changes the policy.
  xbase::LockRetryPolicy politicaAntes = xbase::GetLockRetryPolicy();
  xbase::ByteRangeLock trava;
  int outro = -1;
  QString retirada;
};

// The authorizer confirms while today's row cannot be written: the authorization goes into a
// pending file, the cashier is told, and the row is written later by F3 or at the next start.
TEST_P(Pendente, AuthorizationIsKeptToldAndPostedLater) {
  const CasoPendente& caso = GetParam();
  PreAutoriza(RespostaPre());
  ASSERT_TRUE(form->ebConfirma->isEnabled());
  Impede(caso.falha);
  m.dialogos().clear();
  const QString bobinaAntes = m.Bobina();
  Confirma(RespostaConf("00R", kComprovante));

  // Told, never as a success: the number, the pending file, what to do.
  QStringList textos = m.dialogos().texts();
  ASSERT_EQ(textos.size(), 2) << textos.join(" | ").toStdString();
  EXPECT_EQ(textos.at(0), "AUTORIZACAO CONFIRMADA");
  EXPECT_TRUE(textos.at(1).startsWith(kAutorizada + "\nO registro da venda em ECFMOVIM.dbf não pôde ser gravado: "))
      << textos.at(1).toStdString();
  EXPECT_TRUE(textos.at(1).contains(QString::fromUtf8(caso.motivo))) << textos.at(1).toStdString();
  EXPECT_TRUE(textos.at(1).contains("ficou pendente em")) << textos.at(1).toStdString();
  const QStringList pendentes = ArquivosPendentes();
  ASSERT_EQ(pendentes.size(), 1);
  QFile arquivoPendente(QDir(m.programa).filePath(pendentes.at(0)));
  ASSERT_TRUE(arquivoPendente.open(QIODevice::ReadOnly));
  const QString conteudo = QString::fromUtf8(arquivoPendente.readAll());
  // The pending file holds each field as NAME=value.
  for (const QString& campo : {"CUPOM=" + cupom, QStringLiteral("CRM_ECF=12345"), QStringLiteral("SOLICIT=000042"),
                               QStringLiteral("UF_CRM=SP - São Paulo"), QStringLiteral("CPFCGC_CLI=52998224725"),
                               "COD_DSUS=" + kCodAut, QStringLiteral("NOME_CLI=MARIA APARECIDA DOS SANTOS")})
    EXPECT_TRUE(conteudo.contains(campo)) << campo.toStdString() << "\n" << conteudo.toStdString();
  // The receipt is the patient's; it is printed and recorded all the same.
  EXPECT_TRUE(m.Bobina().mid(bobinaAntes.size()).contains(kComprovante.at(1)));
  EXPECT_EQ(LinhasEcfarqge().size(), 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->registroPendente());
  EXPECT_TRUE(form->ebConfirma->isEnabled());
  // The confirmation button now records the pending row instead of sending.
  EXPECT_EQ(form->ebConfirma->text(), "&Gravar pendente - F3");
  EXPECT_FALSE(form->ebpreat->isEnabled());

  // F3 while the problem lasts: still pending, said so, nothing sent again.
  if (caso.depois == Depois::NovaTentativa && caso.falha != Falha::TabelaRetirada) {
    m.dialogos().clear();
    // Removed first, so its absence afterwards shows nothing was sent again.
    QFile::remove(m.Troca("FP_ENV.TXT"));
    form->FormKeyDown(Qt::Key_F3);
    ASSERT_EQ(m.dialogos().texts().size(), 1);
    EXPECT_TRUE(m.dialogos().texts().at(0).startsWith("Ainda pendente")) << m.dialogos().texts().at(0).toStdString();
    EXPECT_FALSE(QFile::exists(m.Troca("FP_ENV.TXT")));
    EXPECT_EQ(ArquivosPendentes().size(), 1);
    EXPECT_TRUE(form->registroPendente());
  }

  Solta();
  m.dialogos().clear();
  // With the problem gone, F3 writes the row and, the confirmation being full, closes the window
  // and advances the request number.
  if (caso.depois == Depois::NovaTentativa) {
    form->FormKeyDown(Qt::Key_F3);
    textos = m.dialogos().texts();
    ASSERT_EQ(textos.size(), 1) << textos.join(" | ").toStdString();
    EXPECT_EQ(textos.at(0), "Registro pendente gravado na tabela da loja:\n  cupom " + cupom +
                                " de 11/12/2026, autorização " + kCodAut);
    EXPECT_FALSE(form->isVisible()) << "a full confirmation, now recorded, ends the program";
    EXPECT_EQ(form->edtSolicitacao->text(), "000043");
  } else {
    // The old window goes first, so only the new one's startup posts the pending row.
    form.reset();
    form = m.AbreJanela();
    textos = m.dialogos().texts();
    ASSERT_EQ(textos.size(), 1) << textos.join(" | ").toStdString();
    EXPECT_EQ(textos.at(0), "Ao abrir o programa:\nRegistro pendente gravado na tabela da loja:\n  cupom " + cupom +
                                " de 11/12/2026, autorização " + kCodAut);
    EXPECT_FALSE(form->registroPendente());
  }
  // Today's row, second with the coupon's number, now holds the authorization, CRM and state.
  EXPECT_EQ(LinhasEcfmovim({"COD_DSUS", "CRM_ECF", "UF_CRM"}).at(1),
            (QStringList{"11/12/2026", kCodAut, "12345", "SP - São Paulo"}));
  EXPECT_TRUE(ArquivosPendentes().isEmpty());
}

// Each failure is resolved once by a new F3 and once by reopening the program.
INSTANTIATE_TEST_SUITE_P(
    Casos, Pendente,
    ::testing::Values(
        CasoPendente{"LinhaBloqueadaNovaTentativa", Falha::LinhaBloqueada, Depois::NovaTentativa, "bloqueado por outro usuário"},
        CasoPendente{"LinhaBloqueadaProximoInicio", Falha::LinhaBloqueada, Depois::ProximoInicio, "bloqueado por outro usuário"},
        CasoPendente{"IndiceBloqueadoNovaTentativa", Falha::IndiceBloqueado, Depois::NovaTentativa, "ECFNUMMO"},
        CasoPendente{"IndiceBloqueadoProximoInicio", Falha::IndiceBloqueado, Depois::ProximoInicio, "ECFNUMMO"},
        CasoPendente{"TabelaRetiradaNovaTentativa", Falha::TabelaRetirada, Depois::NovaTentativa, "ECFMOVIM"},
        CasoPendente{"TabelaRetiradaProximoInicio", Falha::TabelaRetirada, Depois::ProximoInicio, "ECFMOVIM"}),
    [](const auto& info) { return std::string(info.param.nome); });

// What a crash, a full disk or a second confirmation may leave behind.
TEST(PendentesAoAbrir, DamagedIsKeptAsideAndTheLaterOfTwoForOneSaleWins) {
  Maquina m;
  const QString cupom = m.CriaLojaDemo();
  // Two pending records for the same sale, a minute apart by their own time, each with a different
  // CRM and authorization.
  shopdb::RegistroPendente antigo{cupom, apptest::kHoje, QDateTime(apptest::kHoje, QTime(10, 0)), "111", "000040",
                                  "MG - Minas Gerais", "52998224725", "111.111.111.111.111", "MARIA", {}};
  shopdb::RegistroPendente novo = antigo;
  novo.gravadoEm = antigo.gravadoEm.addSecs(60);
  novo.autorizacao = kCodAut;
  novo.crm = "222";
  // Written in the reverse of their times, so the later time must win, not the later write.
  shopdb::GravaPendente(m.programa, novo);  // written first, later by its time
  shopdb::GravaPendente(m.programa, antigo);
  // A name of the pending pattern, so the startup pass finds it.
  const QString danificado = QDir(m.programa).filePath("FPPENDENTE-000099-20261211-090000000.TXT");
  {
    QFile f(danificado);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Truncated mid-field, so it cannot be read whole.
    f.write("FPOPULAR PENDENTE 1\nCUPOM=000099\nCOD_DSUS=1");  // cut short
  }

  // Opening the window runs the startup pass, reported in one warning.
  auto form = m.AbreJanela();
  const QStringList textos = m.dialogos().texts();
  ASSERT_EQ(textos.size(), 1) << textos.join(" | ").toStdString();
  const QString& t = textos.at(0);
  EXPECT_TRUE(t.contains("gravado na tabela da loja:\n  cupom " + cupom + " de 11/12/2026, autorização " + kCodAut))
      << t.toStdString();
  EXPECT_TRUE(t.contains("Substituído por um registro mais recente da mesma venda:\n  cupom " + cupom +
                         " de 11/12/2026, autorização 111.111.111.111.111 (guardado em "))
      << t.toStdString();
  EXPECT_TRUE(t.contains("danificado, guardado à parte")) << t.toStdString();
  EXPECT_TRUE(t.contains(QDir::toNativeSeparators(danificado) + ".danificado está incompleto")) << t.toStdString();
  EXPECT_EQ(m.dialogos().shown().at(0).icon, platform::DialogIcon::Warning);

  EXPECT_TRUE(QFile::exists(danificado + ".danificado"));
  // The earlier record is renamed aside with .substituido; the later one's file is gone once it is
  // written.
  EXPECT_TRUE(QFile::exists(antigo.arquivo + ".substituido"));
  EXPECT_FALSE(QFile::exists(novo.arquivo));
  shopdb::TableHandle movim(shopdb::ibdECFMOVIM());
  movim.setDirectory(m.dados);
  movim.open();
  QString codDsus, crm;
  for (movim.first(); !movim.eof(); movim.next())
    if (movim.fieldAsString("CUPOM") == cupom && movim.fieldAsDate("DATA") == apptest::kHoje) {
      codDsus = movim.fieldAsString("COD_DSUS");
      crm = movim.fieldAsString("CRM_ECF");
    }
  // The row has the later record's authorization and CRM "222".
  EXPECT_EQ(codDsus, kCodAut);
  EXPECT_EQ(crm, "222");
}

}  // namespace
