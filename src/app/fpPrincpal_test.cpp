// Start-up, the idle window, its keys and the sale lookup, on a machine of
// the test's own with the simulated printer and a demo shop.
#include "app/fpPrincpal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/testing/app_test_support.h"
#include "app/typed_length_edit.h"
#include "cancel/fpCancelaVenda.h"
#include "controls/eDateEdit.h"
#include "controls/string_grid.h"
#include "loja_demo.h"
#include "platform/datetime.h"
#include "platform/files.h"

using apptest::Maquina;
using platform::DialogKind;

namespace {

// The start-up shows this text when the [FP] data are incomplete. The start-up cases count it in
// the dialog transcript, so showing it twice fails as surely as never showing it.
const QString kPreencha = QStringLiteral("Preencha os dados da Farmácia Popular no arquivo: QxECF.ini");

// Builds the settings text as a [QX] section with Diretorio set to the given data folder and
// station 001, followed by the caller's [FP] text as it stands. Lines end in CR LF, as the
// expected INI contents below do. For example, IniDaLoja("/d", "") gives
// "[QX]\r\nDiretorio=/d\r\nEstacao=001\r\n".
QString IniDaLoja(const QString& dados, const QString& fp) {
  return "[QX]\r\nDiretorio=" + dados + "\r\nEstacao=001\r\n" + fp;
}

// Returns one grid row as a list with one entry per column, left to right, so a whole row is
// checked against one expected list. Row 0 is the header row.
QStringList Linha(TStringGrid* g, int row) {
  QStringList l;
  for (int c = 0; c < g->ColCount(); ++c) l << g->Cells(c, row);
  return l;
}

// Keys go where the system delivers them: to the focused control.
void Tecla(TForm1& form, int key) {
  // A focused control of another window, or no focus at all, sends the key to the form itself.
  // That way the key starts where a real press would and travels up from the control.
  QWidget* alvo = QApplication::focusWidget();
  QTest::keyClick(alvo != nullptr && alvo->window() == &form ? alvo : &form, Qt::Key(key));
}

// --- Start-up -----------------------------------------------------------------

struct CasoInicio {
  // The name is all PrintTo writes and what the generated test is called after, so a failure names
  // its case.
  const char* nome;
  const char* fp;          // the [FP] section, or nullptr for no INI file at all
  bool mensagem;           // "Preencha os dados..." shown (once)
  const char* login;       // Login after start-up
  const char* iniContem;   // a text the INI holds afterwards
};
// Gives gtest a readable value for this parameter, the case name, instead of the struct's raw
// bytes.
void PrintTo(const CasoInicio& c, std::ostream* os) { *os << c.nome; }

class Inicio : public ::testing::TestWithParam<CasoInicio> {};

TEST_P(Inicio, ProgrammeDataMessageAndKeys) {
  const CasoInicio& caso = GetParam();
  Maquina m;
  m.CriaLojaDemo();
  // The SemIni case starts with no settings file at all. The start-up must then write one holding
  // an empty [FP] section.
  if (caso.fp == nullptr) {
    QFile::remove(m.programa + "/QxECF.ini");
  } else {
    m.EscreveIni(IniDaLoja(m.dados, QString::fromUtf8(caso.fp)));
  }
  auto form = m.AbreJanela();
  // Comparing the count with 1 or 0, not with "contains", also catches the message appearing
  // twice. On failure the whole transcript is printed, joined with "|".
  EXPECT_EQ(m.dialogos().texts().count(kPreencha), caso.mensagem ? 1 : 0)
      << m.dialogos().texts().join("|").toStdString();
  // LoginComEspacos expects "loja01" here while the file still reads "LOGIN=   loja01  ". The
  // value is trimmed for use but left in the file as written.
  EXPECT_EQ(form->Login, QString::fromUtf8(caso.login));
  EXPECT_TRUE(m.LeIni().contains(QString::fromUtf8(caso.iniContem))) << m.LeIni().toStdString();
}

// SoCnpjEmBranco shows that a CNPJ of only spaces counts as missing: the message appears and the
// file afterwards holds an empty CNPJ. Completo and LoginComEspacos have every key filled, so no
// message is shown.
INSTANTIATE_TEST_SUITE_P(
    Casos, Inicio,
    ::testing::Values(
        CasoInicio{"SemIni", nullptr, true, "", "[FP]\r\nLOGIN=\r\nSENHA=\r\nCNPJ=\r\n"},
        CasoInicio{"SoCnpjEmBranco", "[FP]\r\nLOGIN=loja01\r\nSENHA=s3nha\r\nCNPJ=   \r\n", true, "loja01", "CNPJ=\r\n"},
        CasoInicio{"Completo", "[FP]\r\nLOGIN=loja01\r\nSENHA=s3nha\r\nCNPJ=11222333000181\r\n", false, "loja01",
                   "CNPJ=11222333000181"},
        CasoInicio{"LoginComEspacos", "[FP]\r\nLOGIN=   loja01  \r\nSENHA=s3nha\r\nCNPJ=11222333000181\r\n", false,
                   "loja01", "LOGIN=   loja01  "}),
    [](const auto& info) { return std::string(info.param.nome); });

// The next request number is the highest SOLICIT plus one, kept at six digits: 000041 becomes
// 000042.
TEST(InicioTest, NextRequestNumberFollowsTheHighestOne) {
  Maquina m;
  m.CriaLojaDemo();  // its highest SOLICIT is 000041
  auto form = m.AbreJanela();
  EXPECT_EQ(form->edtSolicitacao->text(), "000042");
}

// Removing the exchange folder from the test machine's drive brings up exactly one message. The
// later start-up steps still run, as the request number and the login show.
TEST(InicioTest, MissingExchangeDirectoryIsToldAndStartUpGoesOn) {
  Maquina m;
  m.CriaLojaDemo();
  QDir(m.driveC + "/FPopular").removeRecursively();
  auto form = m.AbreJanela();
  EXPECT_EQ(m.dialogos().texts(), QStringList{"Instale o Autorizador da Farmácia Popular"});
  EXPECT_EQ(form->edtSolicitacao->text(), "000042");
  EXPECT_EQ(form->Login, "drogariademo");
}

// The data folder points nowhere, so the first table read fails behind the error boundary. The
// test checks how that single error box is worded and that the rest of the window is still set up.
TEST(InicioTest, UnreachableDataDirectoryIsToldPlainlyAndTheWindowStaysCoherent) {
  Maquina m;
  m.EscreveIni(IniDaLoja(m.dados + "/naoexiste", "[FP]\r\nLOGIN=loja01\r\nSENHA=s\r\nCNPJ=1\r\n"));
  auto form = m.AbreJanela();
  ASSERT_EQ(m.dialogos().shown().size(), 1);
  const platform::ShownDialog& erro = m.dialogos().shown().at(0);
  EXPECT_EQ(erro.kind, DialogKind::ErrorBox);
  // What failed and what to do up front, naming the folder; SQLite's words
  // and the statement only in the details.
  EXPECT_TRUE(erro.text.startsWith("Não foi possível ler o próximo número de solicitação.\n")) << erro.text.toStdString();
  EXPECT_TRUE(erro.text.contains(m.dados + "/naoexiste")) << erro.text.toStdString();
  EXPECT_TRUE(erro.text.contains("tente de novo")) << erro.text.toStdString();
  // The SQL statement must not reach the cashier's text. It belongs only in the details checked
  // next.
  EXPECT_FALSE(erro.text.contains("SELECT")) << erro.text.toStdString();
  EXPECT_TRUE(erro.details.contains("Comando:  SELECT MAX(SOLICIT)")) << erro.details.toStdString();
  EXPECT_TRUE(erro.line().contains("[detalhes: ")) << "the headless transcript shows them";
  EXPECT_TRUE(form->isVisible());
  // Only what depends on the tables is missing.
  EXPECT_EQ(form->Login, "loja01");
  // Grid headers, today's emission date and login come from steps that need no table, so they are
  // filled despite the error. The request number stays at its starting 000001.
  EXPECT_EQ(form->StringGrid1->Cells(0, 0), " Código");
  EXPECT_EQ(form->StringGrid2->Cells(5, 0), " Mensagem Retorno");
  EXPECT_EQ(platform::dateOf(form->eDateEmissao->DateValue()), apptest::kHoje);
  EXPECT_EQ(form->edtSolicitacao->text(), "000001");
}

// A blank Diretorio must not fall back to the current folder, even when the demo tables are right
// there. The lookup must fail with the settings message instead of finding the sale.
TEST(InicioTest, BlankDataDirectoryNamesTheSettingsFileAndKey) {
  Maquina m;
  m.CriaLojaDemo();
  m.EscreveIni("[QX]\r\nDiretorio=   \r\n[FP]\r\nLOGIN=loja01\r\nSENHA=s\r\nCNPJ=1\r\n");
  QDir::setCurrent(m.dados);  // the tables are right here, and still not taken from here
  auto form = m.AbreJanela();
  form->btnBuscarCuponsClick();
  // The current folder is restored before any assertion, so an ASSERT that returns early cannot
  // leave it pointing at the data folder.
  QDir::setCurrent(QDir::tempPath());
  const QStringList textos = m.dialogos().texts();
  ASSERT_EQ(textos.size(), 2) << textos.join("|").toStdString();
  EXPECT_TRUE(textos.at(0).startsWith("A pasta de dados da loja não está configurada: preencha a chave Diretorio "
                                      "da seção [QX] do arquivo QxECF.ini (" + m.programa + "/QxECF.ini)"))
      << textos.at(0).toStdString();
  // The lookup says it again rather than read the current folder's tables.
  EXPECT_TRUE(textos.at(1).startsWith("Não foi possível consultar a venda.\n" + textos.at(0)))
      << textos.at(1).toStdString();
  EXPECT_EQ(form->StringGrid1->Cells(0, 1), "");
  EXPECT_EQ(form->edtSolicitacao->text(), "000001");
  EXPECT_EQ(form->StringGrid1->Cells(0, 0), " Código");
}

TEST(InicioTest, IdleStateAfterStartUp) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  EXPECT_TRUE(m.dialogos().shown().isEmpty()) << m.dialogos().texts().join("|").toStdString();
  EXPECT_EQ(form->windowTitle(), "Pré Autorizador Farmacia Popular");
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_FALSE(form->PageControl1->isTabEnabled(1));
  // Two rows are the header plus one empty data row, the grid's state with no sale loaded.
  EXPECT_EQ(form->StringGrid1->RowCount(), 2);
  EXPECT_EQ(Linha(form->StringGrid1, 0), (QStringList{" Código", " Descrição", " Qtde (Comp.)", " Qtde (Caixa)",
                                                      " Posologia", " Preço", " Vr. Total"}));
  EXPECT_EQ(Linha(form->StringGrid2, 0), (QStringList{" Código", " Descrição", " Qtde Autor.", " Vr. Min. Saúde",
                                                      " Vr. Paciente", " Mensagem Retorno"}));
  EXPECT_FALSE(form->ebConfirma->isEnabled());
  EXPECT_TRUE(form->ebpreat->isEnabled() && form->btnBuscarCupons->isEnabled() && form->btnFechar->isEnabled() &&
              form->btn4->isEnabled());
  EXPECT_FALSE(form->btn1->isVisible());
  EXPECT_FALSE(form->tabPosolog->isVisible());
  EXPECT_FALSE(form->Panel6->isVisible());
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  // Each total shows 0,00 with a decimal comma before any lookup.
  for (QLabel* l : {form->LbValorTotalVenda, form->lbValorTotalMS, form->LbValorTotalPagar}) EXPECT_EQ(l->text(), "0,00");
  EXPECT_EQ(platform::dateOf(form->eDateEmissao->DateValue()), apptest::kHoje);
  EXPECT_EQ(form->CBEstadoCRM->currentText(), "MG - Minas Gerais");
  // 26 entries, the full list from Estados(), with MG preselected.
  EXPECT_EQ(form->CBEstadoCRM->count(), 26);
  // The CNPJ is read from the INI into the field even though the field stays hidden.
  EXPECT_EQ(form->edtCNPJ->text(), "11222333000181");
  EXPECT_FALSE(form->edtCNPJ->isVisible());
}

// --- Keys ---------------------------------------------------------------------

TEST(TeclasTest, F2RunsThePreAuthorizationEvenWithItsButtonDisabled) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->ebpreat->setEnabled(false);
  form->edtCRM->setFocus();
  Tecla(*form, Qt::Key_F2);
  EXPECT_EQ(m.dialogos().texts(), QStringList{"Insira pelo menos um item para a autorização!"});
}

// Unlike F2, F3 checks that the confirm button is enabled. So no dialog appears, no FP_ENV.TXT is
// written to the exchange folder, and the test machine records no pause.
TEST(TeclasTest, F3DoesNothingWhileTheConfirmationIsDisabled) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->edtCRM->setFocus();
  Tecla(*form, Qt::Key_F3);
  EXPECT_TRUE(m.dialogos().shown().isEmpty());
  EXPECT_FALSE(QFile::exists(m.Troca("FP_ENV.TXT")));
  EXPECT_TRUE(m.pausa.pausas.isEmpty());
}

// The CRM is filled so that moving the focus away from it is not refused. F6 shows the answer page
// even though its tab stays disabled. F5 goes back and puts the focus on the item grid.
TEST(TeclasTest, F6ShowsTheAnswerPageWhileItIsDisabledAndF5GoesBack) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->edtCRM->setFocus();
  form->edtCRM->setText("12345");  // an empty CRM would keep the focus
  Tecla(*form, Qt::Key_F6);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_FALSE(form->PageControl1->isTabEnabled(1));
  Tecla(*form, Qt::Key_F5);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(form->focusWidget(), form->StringGrid1) << form->focusWidget()->objectName().toStdString();
}

// Escape with the product panel open only closes the panel and clears PodeInserir, returning the
// focus to the grid. Only the second Escape closes the window.
TEST(TeclasTest, EscapeClosesTheProductPanelFirstThenTheWindow) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->PodeInserir = true;
  form->Panel6->show();
  form->edtCRM->setText("12345");
  form->edtProduto->setFocus();
  ASSERT_TRUE(form->Panel6->isVisible()) << form->PageControl1->currentIndex();
  Tecla(*form, Qt::Key_Escape);
  EXPECT_FALSE(form->Panel6->isVisible());
  EXPECT_FALSE(form->PodeInserir);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->focusWidget(), form->StringGrid1);
  Tecla(*form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

// The empty-CRM check does not apply when the window closes by Escape, so no dialog is shown.
TEST(TeclasTest, EscapeFromAnEmptyCrmClosesWithoutTheCrmMessage) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->edtCRM->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), form->edtCRM);
  Tecla(*form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(m.dialogos().shown().isEmpty()) << m.dialogos().texts().join("|").toStdString();
}

// F1 starts the lookup, which loads the demo sale's three items (four rows with the header).
TEST(TeclasTest, AKeyReachesTheWindowOnceAndGoesOnToTheControl) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->edtCRM->setFocus();
  // F1 in a line edit is ignored by it and offered to every parent: the
  // lookup still runs once.
  Tecla(*form, Qt::Key_F1);
  EXPECT_EQ(form->StringGrid1->RowCount(), 4);
  EXPECT_TRUE(m.dialogos().shown().isEmpty());
  // Ordinary keys still reach the line edit unchanged after the window has seen F1.
  QTest::keyClicks(form->edtCRM, "12345");
  EXPECT_EQ(form->edtCRM->text(), "12345");
}

// --- Fields -------------------------------------------------------------------

TEST(CamposTest, MaximumLengthLimitsTypingButNotTheProgram) {
  // Typing stops at the field's maximum of seven characters. Text set by the program bypasses the
  // limit, so the fourteen-character CPF stays whole.
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->edtCRM->setFocus();
  QTest::keyClicks(form->edtCRM, "123456789");
  EXPECT_EQ(form->edtCRM->text(), "1234567");
  form->edtCPF->setText("390.533.447-05");
  EXPECT_EQ(form->edtCPF->text(), "390.533.447-05");
}

struct CasoCrm {
  const char* nome;
  const char* texto;
  bool paraSair;   // the focus goes to "Sair"
  bool mensagem;
};
void PrintTo(const CasoCrm& c, std::ostream* os) { *os << c.nome; }

class Crm : public ::testing::TestWithParam<CasoCrm> {};

TEST_P(Crm, EmptyCrmIsRefusedUnlessLeavingForSair) {
  const CasoCrm& caso = GetParam();
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->edtCRM->setFocus();
  form->edtCRM->setText(QString::fromUtf8(caso.texto));
  // Clicking Sair moves the focus to btnFechar, which the CRM check lets pass even with an empty
  // CRM. The window then closes.
  if (caso.paraSair)
    QTest::mouseClick(form->btnFechar, Qt::LeftButton);
  else
    QTest::keyClick(form->edtCRM, Qt::Key_Tab);
  EXPECT_EQ(m.dialogos().texts(),
            caso.mensagem ? QStringList{"É obrigatório informar o CRM do médico."} : QStringList{});
  if (caso.mensagem) {
    EXPECT_EQ(QApplication::focusWidget(), form->edtCRM);
  }
  if (caso.paraSair) {
    EXPECT_FALSE(form->isVisible());
  }
}

// Only an empty CRM is refused. Spaces pass, and leaving for Sair is never refused.
INSTANTIATE_TEST_SUITE_P(Casos, Crm,
                         ::testing::Values(CasoCrm{"VazioPorTab", "", false, true},
                                           CasoCrm{"EspacosPassam", "   ", false, false},
                                           CasoCrm{"Preenchido", "12345", false, false},
                                           CasoCrm{"VazioParaSair", "", true, false}),
                         [](const auto& info) { return std::string(info.param.nome); });

// Losing the focus because the window is deactivated does not count as leaving the CRM. The empty
// CRM raises no message.
TEST(CamposTest, LosingTheWindowActivationIsNoLeavingOfTheCrm) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->edtCRM->setFocus();
  QFocusEvent saida(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(form->edtCRM, &saida);
  EXPECT_TRUE(m.dialogos().shown().isEmpty());
}

// --- Sale lookup --------------------------------------------------------------

TEST(ConsultaTest, TodaysCouponFillsTheGridCpfSellerAndTotals) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->btnBuscarCuponsClick();
  ASSERT_TRUE(m.dialogos().shown().isEmpty()) << m.dialogos().texts().join("|").toStdString();
  // The coupon number comes from the simulated printer, six digits.
  EXPECT_EQ(form->vgbcupom, "000001");
  ASSERT_EQ(form->StringGrid1->RowCount(), 4);
  // The first item has 60 tablets in two boxes at 12,90 each, so its total is 2 × 12,90 = 25,80.
  EXPECT_EQ(Linha(form->StringGrid1, 1), (QStringList{"7896004703398", "LOSARTANA POTASSICA 50MG C/30 COMP", "60,00",
                                                      " 2,00", " 1,00", "12,90", "25,80"}));
  EXPECT_EQ(form->StringGrid1->Cells(0, 2), "7896422506359");
  EXPECT_EQ(form->StringGrid1->Cells(0, 3), "7896714200217");
  EXPECT_EQ(form->edtCPF->text(), "52998224725");
  EXPECT_EQ(form->UsuarioVen, "carlos.lima");
  EXPECT_EQ(form->senhaVen, "vend1234");
  // The three item totals add up to 49,10. With no authorization yet, the Ministry's share is
  // 0,00, so the amount to pay equals the sale total.
  EXPECT_EQ(form->LbValorTotalVenda->text(), "49,10");
  EXPECT_EQ(form->LbValorTotalPagar->text(), "49,10");
  EXPECT_EQ(form->lbValorTotalMS->text(), "0,00");
  // The lookup leaves the page, the buttons and the CRM alone.
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_FALSE(form->ebConfirma->isEnabled());
}

// A second lookup rebuilds the grid rather than appending to it, so rows and total are the same as
// after one.
TEST(ConsultaTest, TwoLookupsGiveTheSameRowsAsOne) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->btnBuscarCuponsClick();
  QList<QStringList> uma;
  for (int r = 1; r < form->StringGrid1->RowCount(); ++r) uma << Linha(form->StringGrid1, r);
  form->btnBuscarCuponsClick();
  QList<QStringList> duas;
  for (int r = 1; r < form->StringGrid1->RowCount(); ++r) duas << Linha(form->StringGrid1, r);
  EXPECT_EQ(uma, duas);
  EXPECT_EQ(form->LbValorTotalVenda->text(), "49,10");
}

// With the sale's second item missing from the product table, the lookup warns once, naming its
// code, and leaves it out. The total drops from 49,10 to 40,60, the missing item's 8,50.
TEST(ConsultaTest, ItemWhoseProductIsGoneIsLeftOutAndNamed) {
  Maquina m;
  m.CriaLojaDemo();
  apptest::MudaProduto(m.dados, "7896422506359", true);  // the sale's second item
  auto form = m.AbreJanela();
  form->btnBuscarCuponsClick();
  ASSERT_EQ(m.dialogos().shown().size(), 1);
  EXPECT_EQ(m.dialogos().shown().at(0).icon, platform::DialogIcon::Warning);
  EXPECT_EQ(m.dialogos().shown().at(0).text,
            "Produto do cupom não encontrado no cadastro de produtos, item não incluído: 7896422506359");
  ASSERT_EQ(form->StringGrid1->RowCount(), 3);
  EXPECT_EQ(Linha(form->StringGrid1, 1).mid(0, 2),
            (QStringList{"7896004703398", "LOSARTANA POTASSICA 50MG C/30 COMP"}));
  EXPECT_EQ(Linha(form->StringGrid1, 2).mid(0, 2), (QStringList{"7896714200217", "SINVASTATINA 20MG C/30 COMP"}));
  EXPECT_EQ(form->LbValorTotalVenda->text(), "40,60");
  EXPECT_EQ(form->edtCPF->text(), "52998224725");
}

struct CasoCupom {
  const char* nome;
  int diasAtras;        // the sale's date relative to today
  const char* codDsus;  // already authorized when filled
  const char* aviso;    // %1 is the coupon number
};
void PrintTo(const CasoCupom& c, std::ostream* os) { *os << c.nome; }

class CupomRecusado : public ::testing::TestWithParam<CasoCupom> {};

// Builds a shop whose only sale is a one-item coupon registered in the simulated printer. Its date
// and authorization code come from the case, so the lookup must refuse it.
TEST_P(CupomRecusado, WarnsAndLeavesTheGridEmpty) {
  const CasoCupom& caso = GetParam();
  Maquina m;
  const QString cupom = m.RegistraVendaNaImpressora();
  {
    demoshop::LojaDemo loja(m.dados);
    for (const auto& p : demoshop::ProdutosDemo()) loja.adiciona(p);
    for (const auto& c : demoshop::ClientesDemo()) loja.adiciona(c);
    for (const auto& v : demoshop::VendedoresDemo()) loja.adiciona(v);
    demoshop::Venda v;
    v.cupom = cupom;
    v.data = apptest::kHoje.addDays(-caso.diasAtras);
    v.vendedor = "0001";
    v.cliente = "000001";
    v.itens = {{"7896004703398", 1}};
    v.codDsus = QString::fromUtf8(caso.codDsus);
    loja.adiciona(v);
    // The shop object lives only inside this block, so it is gone before the window opens and
    // reads the tables.
    demoshop::EscreveIni(m.programa, m.dados);
  }
  auto form = m.AbreJanela();
  form->btnBuscarCuponsClick();
  ASSERT_EQ(m.dialogos().shown().size(), 1);
  const platform::ShownDialog& d = m.dialogos().shown().at(0);
  EXPECT_EQ(d.kind, DialogKind::MessageDlg);
  EXPECT_EQ(d.icon, platform::DialogIcon::Warning);
  const QString aviso = QString::fromUtf8(caso.aviso);
  // Warnings containing %1 get the coupon number filled in; others are compared as written.
  EXPECT_EQ(d.text, aviso.contains("%1") ? aviso.arg(cupom) : aviso);
  EXPECT_EQ(form->StringGrid1->RowCount(), 2);
  EXPECT_EQ(form->StringGrid1->Cells(1, 1), "");
}

// A filled authorization code means the sale was already authorized. A sale from yesterday is not
// found by today's lookup.
INSTANTIATE_TEST_SUITE_P(
    Casos, CupomRecusado,
    ::testing::Values(CasoCupom{"JaAutorizado", 0, "266.864.685.748.302", "ESTA VENDA JA FOI AUTORIZADA"},
                      CasoCupom{"DeOutroDia", 1, "", "Cupom não encontrado! Nro \"%1\" no dia \"11/12/2026\"."}),
    [](const auto& info) { return std::string(info.param.nome); });

// --- Posology editor, product panel, other buttons ------------------------------

TEST(PosologiaTest, EnterOpensTheEditorAndConfirmWritesTheNewValue) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->btnBuscarCuponsClick();
  form->StringGrid1->setFocus();
  form->StringGrid1->setRow(2);
  QTest::keyClick(form->StringGrid1, Qt::Key_Return);
  ASSERT_TRUE(form->tabPosolog->isVisible());
  EXPECT_TRUE(form->PodeInserir);
  EXPECT_EQ(form->edtAltPosologia->text(), " 1,00");
  EXPECT_EQ(QApplication::focusWidget(), form->edtAltPosologia);
  QTest::keyClicks(form->edtAltPosologia, "2");  // replaces the selected text
  form->btn2Click();
  EXPECT_FALSE(form->tabPosolog->isVisible());
  EXPECT_EQ(form->StringGrid1->Cells(4, 2), " 2,00");
  EXPECT_EQ(form->StringGrid1->Cells(4, 1), " 1,00");
  EXPECT_EQ(form->LbValorTotalVenda->text(), "49,10");
}

// A double click opens the editor on the current row, the first one. Text that is not a number
// gives an error box and keeps the editor open with the cell unchanged. Cancel then closes it
// without writing.
TEST(PosologiaTest, TextThatIsNoNumberKeepsTheEditorOpenAndTheCell) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->btnBuscarCuponsClick();
  form->StringGrid1DblClick();
  form->edtAltPosologia->setText("dois");
  form->btn2Click();
  ASSERT_EQ(m.dialogos().shown().size(), 1);
  EXPECT_EQ(m.dialogos().shown().at(0).kind, DialogKind::ErrorBox);
  EXPECT_TRUE(form->tabPosolog->isVisible());
  EXPECT_EQ(form->StringGrid1->Cells(4, 1), " 1,00");
  form->btnCancelarClick();
  EXPECT_FALSE(form->tabPosolog->isVisible());
  EXPECT_EQ(form->StringGrid1->Cells(4, 1), " 1,00");
}

struct CasoPainel {
  const char* nome;
  const char* produto;
  const char* mensagem;  // empty: the row is appended
};
void PrintTo(const CasoPainel& c, std::ostream* os) { *os << c.nome; }

class Painel : public ::testing::TestWithParam<CasoPainel> {};

TEST_P(Painel, ConfirmActionOfTheProductPanel) {
  const CasoPainel& caso = GetParam();
  Maquina m;
  m.CriaLojaDemo();
  // A product registered without its pill count.
  demoshop::LojaDemo::Existente(m.dados).adiciona(demoshop::Produto{"7890000000099", "AVULSO", 0, 1.0});
  auto form = m.AbreJanela();
  form->PodeInserir = true;
  form->Panel6->show();
  form->edtProduto->setText(QString::fromUtf8(caso.produto));
  form->btnConfirmaClick();
  const QString esperada = QString::fromUtf8(caso.mensagem);
  // On success the panel closes, PodeInserir is cleared and the trimmed code is appended with one
  // box. On refusal the panel stays open with the focus back on the code field and no row added.
  if (esperada.isEmpty()) {
    EXPECT_TRUE(m.dialogos().shown().isEmpty());
    EXPECT_FALSE(form->Panel6->isVisible());
    EXPECT_FALSE(form->PodeInserir);
    EXPECT_EQ(form->StringGrid1->Cells(0, 1), QString::fromUtf8(caso.produto).trimmed());
    EXPECT_EQ(form->StringGrid1->Cells(3, 1), " 1,00");
  } else {
    EXPECT_EQ(m.dialogos().texts(), QStringList{esperada});
    EXPECT_TRUE(form->Panel6->isVisible());
    EXPECT_TRUE(form->PodeInserir);
    EXPECT_EQ(QApplication::focusWidget(), form->edtProduto);
    EXPECT_EQ(form->StringGrid1->Cells(0, 1), "");
  }
}

// A code of only spaces counts as missing. A known code with surrounding spaces is trimmed and
// found.
INSTANTIATE_TEST_SUITE_P(Casos, Painel,
                         ::testing::Values(CasoPainel{"SemCodigo", "  ", "Informe o código do produto"},
                                           CasoPainel{"Desconhecido", "123", "Produto não encontrado!"},
                                           CasoPainel{"SemComprimidos", "7890000000099",
                                                      "Quantidade de Comprimidos deve ser maior que 0!"},
                                           CasoPainel{"Encontrado", " 7891058001346 ", ""}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(BotoesTest, ReversalButtonOpensTheCancellationWindowModallyAndReleasesIt) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  QPointer<QWidget> aberta;
  bool modal = false;
  // The timer fires inside the modal window's own event loop. It records which window is modal and
  // closes it, letting btn4Click return.
  QTimer::singleShot(0, [&] {
    aberta = QApplication::activeModalWidget();
    modal = aberta != nullptr && aberta->isModal();
    if (aberta) aberta->close();
  });
  form->btn4Click();
  ASSERT_NE(aberta, nullptr);
  EXPECT_TRUE(modal);
  EXPECT_NE(qobject_cast<TfrmCancelaVendaFP*>(aberta.data()), nullptr);
  // Processing the deferred deletions clears the QPointer, which shows the window was deleted once
  // it closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(aberta, nullptr);
  EXPECT_TRUE(m.dialogos().shown().isEmpty());
}

TEST(BotoesTest, HiddenTestButtonPutsATestCpf) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  // All 27 test CPFs are checked to be 11 digits each. The button must put one of them into the
  // CPF field.
  EXPECT_EQ(TForm1::CpfsTeste().size(), 27);
  for (const QString& cpf : TForm1::CpfsTeste()) {
    EXPECT_EQ(cpf.size(), 11);
    EXPECT_TRUE(std::all_of(cpf.begin(), cpf.end(), [](QChar c) { return c.isDigit(); }));
  }
  form->btn1Click();
  EXPECT_TRUE(TForm1::CpfsTeste().contains(form->edtCPF->text()));
}

// The layout was drawn for Tahoma 8; with whatever font the machine gives
// (these tests do not load Tahoma), no code, price or caption is cut.
TEST(LegibilidadeTest, GridTextsAndButtonCaptionsFitWithTheFallbackFont) {
  Maquina m;
  m.CriaLojaDemo();
  auto form = m.AbreJanela();
  form->btnBuscarCuponsClick();
  ASSERT_EQ(form->StringGrid1->RowCount(), 4);
  for (TStringGrid* g : {form->StringGrid1, form->StringGrid2}) {
    // A 13-digit code is put in row 1 of both grids, so the widest code is measured in the answer
    // grid too, which is still empty after the lookup.
    g->setCells(0, 1, "7896004703398");
    for (int c = 0; c < g->ColCount(); ++c)
      for (int r = 0; r < g->RowCount(); ++r)
        EXPECT_LE(g->LarguraNecessaria(g->Cells(c, r), r), g->ColWidths(c)) << g->Cells(c, r).toStdString();
  }
  // Each bar button must be at least its size hint, so its caption is not cut with the machine's
  // font.
  for (QPushButton* b : {form->btnBuscarCupons, form->ebpreat, form->ebConfirma, form->btnFechar, form->btn4}) {
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
    EXPECT_GE(b->height(), b->sizeHint().height()) << b->objectName().toStdString();
  }
  // Sair must end before btn4 begins, so the bar's last two buttons do not overlap.
  EXPECT_LE(form->btnFechar->geometry().right(), form->btn4->geometry().left()) << "the bar's buttons do not overlap";
}

}  // namespace
