// The cancellation window over a small shop of its own: lookups, the manual
// entry, the exchange with answers written where the authorizer would write
// them, the archive copy and the printout.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "cancel/fpCancelaVenda.h"
#include "cancel/impressao_texto.h"
#include "controls/string_grid.h"
#include "exchange/aguarde_fp.h"
#include "qt_print.h"
#include "exchange/testing/pausa_com_resposta.h"
#include "exchange/troca.h"
#include "loja_demo.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "search/utiPesquisaGeral.h"
#include "shopdb/catalogue.h"
#include "shopdb/data_directory.h"
#include "shopdb/table_handle.h"

namespace {

using platform::DialogKind;
using platform::DialogResult;

const QDate kHoje(2026, 12, 11);
const QString kLosartana = QStringLiteral("7896004703398");   // 30 pills a box
const QString kMetformina = QStringLiteral("7896422506359");  // 30
const QString kCaixa20 = QStringLiteral("7890000000020");     // 20
const QString kSemComprimidos = QStringLiteral("7890000000000");
const QString kSumido = QStringLiteral("7899999999999");      // never in ITEM

const QString kAutVarias = QStringLiteral("111.222.333.444.555");
const QString kAutSemVendedor = QStringLiteral("222.333.444.555.666");
const QString kAutSemMovimento = QStringLiteral("333.444.555.666.777");

const QString kNaoEncontrada =
    QStringLiteral("Autorização não encontrada na Base de Dados, insira os produtos manualmente.");

// Builds an answer header: "01", a three-character status, the message cut or padded to exactly
// 200 characters, then the authorization. For example, status "00E" and a 19-character number give
// 2 + 3 + 200 + 19 = 224 characters.
QString Cabecalho(const QString& status, const QString& msg, const QString& autorizacao) {
  return "01" + status + msg.leftJustified(200, u' ', true) + autorizacao;
}

// Fixture: a whole shop in a temporary folder, with drive C and the program folder redirected
// there. Dialogs are recorded and answered from a queue, and the clock and the exchange pause are
// faked. A fresh cancellation window is built for each test.
class Cancelamento : public ::testing::Test {
 protected:
  // The folders, the drive variable, the program folder and the dialog hook come first. The window
  // is built last, after the settings file is written, because creation already reads its
  // settings.
  void SetUp() override {
    driveC = tmp.filePath("c");
    programa = tmp.filePath("programa");
    dados = tmp.filePath("dados");
    QDir().mkpath(driveC + "/FPopular");
    QDir().mkpath(programa);
    qputenv("QX_DRIVE_C", QFile::encodeName(driveC));
    platform::setProgramFolderForTesting(programa);
    platform::installDialogs(&dialogos);

    // Writes the shop's tables into `dados`. The demo products, clients and sellers are added
    // first, so the sales below can name them.
    demoshop::LojaDemo loja(dados);
    for (const demoshop::Produto& p : demoshop::ProdutosDemo()) loja.adiciona(p);
    loja.adiciona(demoshop::Produto{kCaixa20, "AMOXICILINA 500MG C/20", 20, 10});
    loja.adiciona(demoshop::Produto{kSemComprimidos, "SEM COMPRIMIDOS", 0, 10});
    for (const demoshop::Cliente& c : demoshop::ClientesDemo()) loja.adiciona(c);
    for (const demoshop::Vendedor& v : demoshop::VendedoresDemo()) loja.adiciona(v);
    // A seller with an empty password. The lookup of the sale made by this seller must warn about
    // it.
    loja.adiciona(demoshop::Vendedor{"0003", "SEM SENHA", "sem.senha", ""});

    // cupom, day, printer, seller, items (none: a header without movements), number
    const struct {
      const char* cupom;
      QDate data;
      const char* impressora;
      const char* vendedor;
      QList<demoshop::ItemVenda> itens;
      QString codDsus;
    } vendas[] = {
        // The same coupon number on another printer and another day: its
        // movements must not join the sale's.
        {"000123", kHoje.addDays(-30), "002", "0001", {{kCaixa20, 3}}, {}},
        {"000123", kHoje, "001", "0001", {{kLosartana, 1.5}, {kMetformina, 1}, {kLosartana, 2}}, kAutVarias},
        {"000124", kHoje, "001", "0003", {{kSumido, 1}, {kMetformina, 2}, {kSumido, 1}}, kAutSemVendedor},
        {"000125", kHoje, "001", "0009", {}, kAutSemMovimento},
    };
    // `comItens` is false only for the coupon with an empty item list. That sale gets a header row
    // and no movements.
    for (const auto& v : vendas) {
      demoshop::Venda venda;
      venda.cupom = v.cupom;
      venda.data = v.data;
      venda.impressora = v.impressora;
      venda.vendedor = v.vendedor;
      venda.cliente = "000001";
      venda.itens = v.itens;
      venda.comItens = !v.itens.isEmpty();
      venda.codDsus = v.codDsus;
      loja.adiciona(venda);
    }
    // Points the settings file in the program folder at `dados`. The window reads its login,
    // password and tax number from there.
    demoshop::EscreveIni(programa, dados);

    janela = std::make_unique<TfrmCancelaVendaFP>();
    // No default printer, so printing writes a PDF under the archive folder and says so.
    janela->impressoraPadrao = [] { return QString(); };
    janela->show();
    // Makes the window the active one, which the focus and key tests rely on.
    QApplication::setActiveWindow(janela.get());
  }

  void TearDown() override {
    // Undoes SetUp in reverse order. The window goes first, then the dialog hook, the program
    // folder and the drive variable.
    janela.reset();
    platform::installDialogs(nullptr);
    platform::setProgramFolderForTesting(QString());
    qunsetenv("QX_DRIVE_C");
  }

  // The grid's item rows: code and tablets.
  QList<QStringList> Itens() const {
    // Starts at row 1 because row 0 holds the column titles. Rows with an empty code are skipped,
    // so cleared rows never count.
    QList<QStringList> itens;
    for (int r = 1; r < janela->StringGrid1->RowCount(); ++r)
      if (!janela->StringGrid1->Cells(0, r).isEmpty())
        itens << QStringList{janela->StringGrid1->Cells(0, r), janela->StringGrid1->Cells(2, r)};
    return itens;
  }

  void Busca(const QString& autorizacao) {
    // Sets the text directly, past the mask's key handling, then runs the lookup.
    janela->MaskEdit1->setText(autorizacao);
    janela->Button1Click();
  }

  // Runs the exchange; `resposta` appears after the pause (none: the
  // directory stays empty and the cashier gives up), and the wait dialog's
  // ticks are played at once.
  void Cancela(std::optional<QStringList> resposta) {
    // The answer is held by the pause stub and written when the exchange pauses. With std::nullopt
    // the return file never appears.
    pausa.resposta = std::move(resposta);
    // Interval 0 fires on each pass of the event loop, including the wait dialog's own loop inside
    // eBitBtn1Click. The timer lives on this stack frame, so it stops when Cancela returns.
    QTimer tic;
    tic.setInterval(0);
    QObject::connect(&tic, &QTimer::timeout, [this] {
      // Ticks before the wait dialog exists, or after it closes, do nothing.
      if (exchange::frmAguardeFP != nullptr && exchange::frmAguardeFP->isVisible()) {
        pausa.respondeSePendente();
        // One check tick when the answer is present. Otherwise, giving up stands in for waiting
        // forever.
        if (platform::files::exists(exchange::kArquivoRetorno))
          exchange::frmAguardeFP->ChecagemTimer();
        else
          exchange::frmAguardeFP->eBitBtn1Click();  // the cashier gives up
      }
    });
    tic.start();
    janela->eBitBtn1Click();
  }

  // Sends a press and its release straight to the widget, with no modifiers. `texto` is the
  // character a key types.
  void Tecla(QWidget* alvo, int key, const QString& texto = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, texto);
    QApplication::sendEvent(alvo, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, texto);
    QApplication::sendEvent(alvo, &release);
  }

  // Types into the authorization field from its start: digits as keys, a
  // blank by moving over the position; the dots are the mask's.
  void Digita(const char* texto) {
    janela->MaskEdit1->clear();
    janela->MaskEdit1->setFocus();
    janela->MaskEdit1->setCursorPosition(0);
    // A character that is neither a digit nor a blank is skipped, so dots in `texto` only mark
    // where the mask's dots fall.
    for (QChar c : QString::fromUtf8(texto)) {
      if (c == u' ')
        Tecla(janela->MaskEdit1, Qt::Key_Right);
      else if (c.isDigit())
        Tecla(janela->MaskEdit1, Qt::Key_0 + c.digitValue(), QString(c));
    }
  }

  // The archive copy of an accepted answer: C plus the authorization plus .TXT, under the
  // redirected drive's FPopular/ARQ/Cancelados.
  QString Arquivo(const QString& autorizacao) const {
    return driveC + "/FPopular/ARQ/Cancelados/C" + autorizacao + ".TXT";
  }

  // Declared first, so the temporary folder is removed after every other member.
  QTemporaryDir tmp;
  QString driveC, programa, dados;
  platform::RecordingDialogs dialogos;
  // The clock's time also becomes the stamp in printout file names.
  platform::FakeClock relogio{QDateTime(kHoje, QTime(15, 45, 10))};
  // Declared after `relogio`, so the clock exists when the scope installs it. The same holds for
  // `pausa` and `escopoPausa`.
  platform::ScopedClock escopoRelogio{&relogio};
  exchangetest::PausaComResposta pausa;
  platform::ScopedPause escopoPausa{&pausa};
  // Declared last, so it is destroyed before the clock and pause scopes even when TearDown has not
  // run.
  std::unique_ptr<TfrmCancelaVendaFP> janela;
};

// --- Creation and the authorization field -----------------------------------------

TEST_F(Cancelamento, CreationReadsItsOwnSettingsAndShowsTheFirstPage) {
  // These values come from the settings written by EscreveIni. That proves creation reads them on
  // its own.
  EXPECT_EQ(janela->Login, "drogariademo");
  EXPECT_EQ(janela->Senha, "fp2026demo");
  EXPECT_EQ(janela->CNPJ, "11222333000181");
  EXPECT_FALSE(janela->PodeInserir);
  EXPECT_EQ(janela->PGCancelFP->currentWidget(), janela->TSDados);
  EXPECT_EQ(janela->StringGrid1->Cells(0, 0), " Código");
  EXPECT_EQ(janela->StringGrid1->Cells(2, 0), " Qtde (Comp.)");
  // The quantity field starts at one box, written with a decimal comma.
  EXPECT_EQ(janela->EdtQtde->text(), "1,00");
  EXPECT_TRUE(dialogos.shown().isEmpty()) << dialogos.texts().join("|").toStdString();
}

// The data directory follows the main window's rule: a blank key is said by
// each lookup and the manual entry, naming the key and the settings file,
// and the current folder never stands in, shop tables there or not.
TEST_F(Cancelamento, BlankDataDirectoryIsSaidByEveryLookupAndNoFolderStandsIn) {
  // Two spaces count as a blank key. A window rebuilt after the change must stay silent at
  // creation.
  platform::IniFile(programa + "/QxECF.ini").writeString("QX", "Diretorio", "  ");
  janela = std::make_unique<TfrmCancelaVendaFP>();
  janela->show();
  EXPECT_TRUE(dialogos.shown().isEmpty()) << "the main window said it at start";
  const QString antes = QDir::currentPath();
  // The data folder becomes the current folder, so the tables are reachable by a relative path. A
  // lookup that used the current folder would find them.
  QDir::setCurrent(dados);
  Busca(kAutVarias);
  janela->PodeInserir = true;
  janela->edtProduto->setText(kLosartana);
  janela->ebConfirmaProClick();
  // Restored before the checks, so a failing check cannot leave later tests in the data folder.
  QDir::setCurrent(antes);
  const QString falta = shopdb::missingDataDirectoryText(programa + "/QxECF.ini");
  EXPECT_TRUE(falta.contains("Diretorio da seção [QX]")) << falta.toStdString();
  // One message from the lookup and one from the manual entry, each the same text.
  EXPECT_EQ(dialogos.texts(), (QStringList{falta, falta}));
  EXPECT_TRUE(Itens().isEmpty());
}

TEST_F(Cancelamento, AuthorizationFieldIsAlways19CharactersAndOnlyOuterBlanksFailTheLengthRule) {
  struct Caso {
    const char* digitado;
    const char* texto;
    bool passa;
  } casos[] = {
      {"123.456.789.012.345", "123.456.789.012.345", true},
      {"123.456.7 9.012.345", "123.456.7 9.012.345", true},  // inner blank: sent as typed
      {"123.456.789.012.34", "123.456.789.012.34 ", false},
      {"", "   .   .   .   .   ", false},
  };
  // A single item row, so that an empty list cannot be the reason for a refusal.
  janela->StringGrid1->setCells(0, 1, kLosartana);  // one item, so only the number is judged
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.digitado);
    dialogos.clear();
    Digita(c.digitado);
    EXPECT_EQ(janela->Autorizacao(), QString::fromUtf8(c.texto));
    // A passing number reaches the confirmation question. No ends the run there, so nothing is
    // sent.
    dialogos.queueAnswer(DialogResult::No);
    janela->eBitBtn1Click();
    ASSERT_EQ(dialogos.shown().size(), 1);
    EXPECT_EQ(dialogos.shown().at(0).text, c.passa ? QStringLiteral("Confirma o cancelamento desta venda?")
                                                   : QStringLiteral("Numero da autorização do DATASUS inválido!"));
  }
  // The inner blank reaches the lookup as typed: no sale has it.
  Digita("111.222.3 3.444.555");
  janela->Button1Click();
  EXPECT_EQ(dialogos.texts().last(), kNaoEncontrada);
}

// --- Lookup -------------------------------------------------------------------------------

TEST_F(Cancelamento, LookupListsOneRowPerMovementOfTheCouponOnly) {
  // Sale 000123 of this day and printer: its three movements, in order. The older 000123 on
  // printer 002 must not appear.
  Busca(kAutVarias);
  EXPECT_TRUE(dialogos.shown().isEmpty()) << dialogos.texts().join("|").toStdString();
  // Tablets are boxes times tablets per box: 1.5 × 30 = 45, 1 × 30 = 30, 2 × 30 = 60.
  const QList<QStringList> esperado = {{kLosartana, "45,00"}, {kMetformina, "30,00"}, {kLosartana, "60,00"}};
  EXPECT_EQ(Itens(), esperado);
  EXPECT_EQ(janela->StringGrid1->Cells(1, 2), "CLORIDRATO DE METFORMINA 850MG C/30 COMP");
  EXPECT_EQ(janela->loginVendedor, "carlos.lima");
  EXPECT_EQ(janela->SenhaVendedor, "vend1234");
  EXPECT_FALSE(janela->PodeInserir);
  EXPECT_FALSE(janela->Panel6->isVisible());
  // The quantity field keeps the last movement's boxes.
  EXPECT_EQ(janela->EdtQtde->text(), "2");

  // A second lookup starts from an empty list.
  Busca(kAutVarias);
  EXPECT_EQ(Itens().size(), 3);
}

TEST_F(Cancelamento, LookupNotFoundAsksForManualEntryAndLeavesTheListEmpty) {
  // A row left over from before the lookup. A failed lookup still clears it.
  janela->StringGrid1->setCells(0, 1, kLosartana);
  Busca("999.999.999.999.999");
  EXPECT_EQ(dialogos.texts(), QStringList{kNaoEncontrada});
  EXPECT_TRUE(Itens().isEmpty());
}

TEST_F(Cancelamento, SellerWithoutPasswordIsWarnedMissingItemIsNamedAndTheRestStillListed) {
  // Sale 000124: seller 0003 has no password, and two of its three movements name a code missing
  // from the items table.
  Busca(kAutSemVendedor);
  // One warning about the seller, then one "not found" per missing movement.
  ASSERT_EQ(dialogos.shown().size(), 3) << dialogos.texts().join("|").toStdString();
  const platform::ShownDialog& aviso = dialogos.shown().at(0);
  EXPECT_EQ(aviso.kind, DialogKind::MessageDlg);
  EXPECT_EQ(aviso.icon, platform::DialogIcon::Warning);
  EXPECT_EQ(aviso.text, "Vendedor sem Senha \"\" ou sem usuario \"sem.senha\", codigo \"0003\"");
  EXPECT_EQ(dialogos.shown().at(1).text, "Produto não encontrado!");
  EXPECT_EQ(dialogos.shown().at(2).text, "Produto não encontrado!");
  // Only the known item is listed, 2 boxes × 30 = 60 tablets.
  EXPECT_EQ(Itens(), (QList<QStringList>{{kMetformina, "60,00"}}));
  // The missing item was the last movement: the panel stays up, armed, with its code.
  EXPECT_TRUE(janela->Panel6->isVisible());
  EXPECT_TRUE(janela->PodeInserir);
  EXPECT_EQ(janela->edtProduto->text(), kSumido);
}

TEST_F(Cancelamento, UnknownSellerEmptiesTheSellerPairAndACouponWithoutMovementsListsNothing) {
  // A successful lookup first, so the emptied seller pair shows that values from an earlier lookup
  // are cleared.
  Busca(kAutVarias);
  Busca(kAutSemMovimento);
  EXPECT_EQ(dialogos.texts(),
            QStringList{"Vendedor sem Senha \"\" ou sem usuario \"\", codigo \"0009\""});
  EXPECT_TRUE(janela->loginVendedor.isEmpty());
  EXPECT_TRUE(janela->SenhaVendedor.isEmpty());
  EXPECT_TRUE(Itens().isEmpty());
}

TEST_F(Cancelamento, NumberRecordedTwiceTakesTheFirstRowInNaturalOrder) {
  // A later sale carrying the same number (a mistyped record): the lookup
  // takes the earlier row, a coupon without movements.
  demoshop::Venda repetida;
  // Coupon 000126 carries the same number as 000125 and is added after it.
  repetida.cupom = "000126";
  repetida.data = kHoje;
  repetida.vendedor = "0001";
  repetida.cliente = "000001";
  repetida.itens = {{kLosartana, 1}};
  repetida.codDsus = kAutSemMovimento;
  // Opens the existing shop rather than writing a new one, so the fixture's sales stay in place.
  demoshop::LojaDemo::Existente(dados).adiciona(repetida);
  Busca(kAutSemMovimento);
  EXPECT_TRUE(Itens().isEmpty());
  EXPECT_EQ(dialogos.texts(), QStringList{"Vendedor sem Senha \"\" ou sem usuario \"\", codigo \"0009\""});
}

TEST_F(Cancelamento, LookupLeavesOtherCursorsOnTheTablesAsTheyWere) {
  // The main window's own cursors, open with a filter and a current record.
  shopdb::TableHandle movim(shopdb::ibdMovimento());
  movim.setDirectory(dados);
  movim.setFilter("CODITM_MOV='" + kCaixa20 + "'");
  movim.setFiltered(true);
  movim.open();
  movim.first();
  ASSERT_FALSE(movim.eof());
  shopdb::TableHandle ecfmovim(shopdb::ibdECFMOVIM());
  ecfmovim.setDirectory(dados);
  ecfmovim.open();
  ASSERT_TRUE(ecfmovim.locate("CUPOM", "000125"));

  Busca(kAutVarias);
  // A number with no sale, so the lookup returns early. That early path must leave the cursors
  // alone too.
  Busca("999.999.999.999.999");  // ends early

  EXPECT_TRUE(movim.active());
  EXPECT_TRUE(movim.filtered());
  EXPECT_EQ(movim.fieldAsString("CODITM_MOV"), kCaixa20);
  // The filter still applies: Caixa20 has one movement, so a single step reaches the end.
  movim.next();
  EXPECT_TRUE(movim.eof());
  EXPECT_EQ(ecfmovim.fieldAsString("CUPOM"), "000125");
}

// --- Manual entry --------------------------------------------------------------------------

TEST_F(Cancelamento, InsertArmsTheEntryAndBoxesOfTwentyGiveThirtyTabletsAndRequestField03000) {
  janela->StringGrid1->setFocus();
  // Insert on the grid arms the entry, shows the panel and moves focus to the quantity with its
  // text selected.
  Tecla(janela->StringGrid1, Qt::Key_Insert);
  EXPECT_TRUE(janela->PodeInserir);
  EXPECT_TRUE(janela->Panel6->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), janela->EdtQtde);
  EXPECT_EQ(janela->EdtQtde->selectedText(), "1,00");

  // "." becomes ","; a letter is dropped with a beep.
  Tecla(janela->EdtQtde, Qt::Key_1, "1");
  Tecla(janela->EdtQtde, Qt::Key_Period, ".");
  Tecla(janela->EdtQtde, Qt::Key_A, "a");
  Tecla(janela->EdtQtde, Qt::Key_5, "5");
  EXPECT_EQ(janela->EdtQtde->text(), "1,5");
  EXPECT_EQ(dialogos.beeps(), 1);
  // Leaving the field gives five characters with two decimals, padded on the left.
  janela->edtProduto->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(janela->EdtQtde->text(), " 1,50");

  janela->edtProduto->setText(kCaixa20);
  janela->StringGrid1->setFocus(Qt::TabFocusReason);  // leaving the product field confirms it
  // 1.5 boxes × 20 tablets = 30 tablets.
  EXPECT_EQ(Itens(), (QList<QStringList>{{kCaixa20, "30,00"}}));
  EXPECT_FALSE(janela->PodeInserir);
  EXPECT_FALSE(janela->Panel6->isVisible());

  janela->MaskEdit1->setText(kAutVarias);
  Cancela(QStringList{Cabecalho("00E", "Cancelamento efetuado.", kAutVarias)});
  // The fourth request line, index 3, is the first item. Tablets are sent as five digits with two
  // implied decimals, so 30 becomes 03000.
  EXPECT_EQ(janela->FP_ENV.value(3), "07" + kCaixa20 + "03000");
}

TEST_F(Cancelamento, QuantityIsNormalisedWhenTheFieldIsLeft) {
  const struct {
    const char* digitado;
    const char* fica;
  } casos[] = {{"", " 1,00"}, {"0", " 1,00"}, {",", " 1,00"}, {"2", " 2,00"}, {"12,5", "12,50"}, {"1,,2", " 1,00"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitado);
    janela->EdtQtde->setText(c.digitado);
    janela->EdtQtdeExit();
    EXPECT_EQ(janela->EdtQtde->text(), c.fica);
  }
}

TEST_F(Cancelamento, ProductConfirmationRefusesAndKeepsTheEntryArmed) {
  const struct {
    QString codigo;
    const char* aviso;
  } casos[] = {{"   ", "Informe o código do produto"},
               {kSumido, "Produto não encontrado!"},
               {kSemComprimidos, "Quantidade de Comprimidos deve ser maior que 0!"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.aviso);
    dialogos.clear();
    // Armed by hand before each case, so the refusal itself must leave it armed.
    janela->PodeInserir = true;
    janela->edtProduto->setText(c.codigo);
    janela->ebConfirmaProClick();
    EXPECT_EQ(dialogos.texts(), QStringList{QString::fromUtf8(c.aviso)});
    EXPECT_TRUE(janela->PodeInserir);
    EXPECT_TRUE(janela->Panel6->isVisible());
    EXPECT_TRUE(Itens().isEmpty());
  }
  // Not armed: no test at all, nothing added.
  dialogos.clear();
  janela->PodeInserir = false;
  janela->edtProduto->setText(kSumido);
  janela->ebConfirmaProClick();
  EXPECT_TRUE(dialogos.shown().isEmpty());
  EXPECT_TRUE(Itens().isEmpty());
}

TEST_F(Cancelamento, DeleteAsksFirstOnItemRowsAndNothingOnRowZero) {
  Busca(kAutVarias);
  ASSERT_EQ(Itens().size(), 3);
  // Moves the grid's current row to the title row.
  janela->StringGrid1->setCurrentCell(-1, -1);  // row 0: the titles
  ASSERT_EQ(janela->StringGrid1->Row(), 0);
  // On the title row, Delete asks nothing and removes nothing.
  janela->StringGrid1KeyDown(Qt::Key_Delete);
  EXPECT_TRUE(dialogos.shown().isEmpty());

  // No to the question keeps all three rows.
  janela->StringGrid1->setRow(1);
  dialogos.queueAnswer(DialogResult::No);
  janela->StringGrid1KeyDown(Qt::Key_Delete);
  ASSERT_EQ(dialogos.shown().size(), 1);
  const platform::ShownDialog& q = dialogos.shown().at(0);
  EXPECT_EQ(q.text, "Deseja realmente excluir este item?");
  EXPECT_EQ(q.caption, "Exclusão de Item");
  EXPECT_EQ(q.icon, platform::DialogIcon::Question);
  EXPECT_EQ(q.buttons, platform::DialogButtons::YesNo);
  EXPECT_EQ(Itens().size(), 3);

  // Yes on row 1: the rows below move up.
  dialogos.queueAnswer(DialogResult::Yes);
  janela->StringGrid1->setFocus();
  janela->StringGrid1->setRow(1);
  // The key event, unlike the direct call above, goes through the grid's own key handling.
  Tecla(janela->StringGrid1, Qt::Key_Delete);
  EXPECT_EQ(Itens(), (QList<QStringList>{{kMetformina, "30,00"}, {kLosartana, "60,00"}}));
  EXPECT_EQ(janela->StringGrid1->Cells(0, 0), " Código");
}

// While the item search is up: picks the row of `codigo` and presses Enter,
// or presses Escape when codigo is empty.
void EscolheNaPesquisa(const QString& codigo, bool* viu) {
  // Posted with a zero delay, so it runs inside the modal loop of the search dialog that the next
  // call opens. `viu` tells whether such a dialog was the active modal widget.
  QTimer::singleShot(0, [codigo, viu] {
    auto* dialogo = qobject_cast<TfrmPesquisaGeral*>(QApplication::activeModalWidget());
    *viu = dialogo != nullptr;
    if (dialogo == nullptr) return;
    QAbstractItemModel* modelo = dialogo->gridPesquisa->model();
    // Selects a cell holding `codigo` in any column. With an empty code no cell is selected before
    // Escape.
    for (int r = 0; r < modelo->rowCount() && !codigo.isEmpty(); ++r) {
      for (int c = 0; c < modelo->columnCount(); ++c) {
        if (modelo->index(r, c).data().toString() == codigo) {
          dialogo->gridPesquisa->setCurrentIndex(modelo->index(r, c));
          break;
        }
      }
    }
    QWidget* alvo = dialogo->gridPesquisa;
    alvo->setFocus();
    QKeyEvent tecla(QEvent::KeyPress, codigo.isEmpty() ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(alvo, &tecla);
  });
}

TEST_F(Cancelamento, ItemSearchFromF8OrTheButtonPutsTheChosenCodeInAndConfirmsIt) {
  janela->StringGrid1->setFocus();
  // Armed by Insert, with a quantity of 2 boxes that is normalised when focus moves to the product
  // field.
  Tecla(janela->StringGrid1, Qt::Key_Insert);
  janela->EdtQtde->setText("2");
  janela->edtProduto->setFocus(Qt::TabFocusReason);

  bool viu = false;
  EscolheNaPesquisa(kCaixa20, &viu);
  Tecla(janela->edtProduto, Qt::Key_F8);
  EXPECT_TRUE(viu);
  // The chosen code is confirmed without another key: 2 × 20 = 40 tablets, and the panel closes.
  EXPECT_EQ(Itens(), (QList<QStringList>{{kCaixa20, "40,00"}}));
  EXPECT_FALSE(janela->Panel6->isVisible());
  EXPECT_TRUE(dialogos.shown().isEmpty()) << dialogos.texts().join("|").toStdString();

  // Escape gives an empty key: nothing changes.
  viu = false;
  EscolheNaPesquisa(QString(), &viu);
  janela->SpeedButton1Click();
  EXPECT_TRUE(viu);
  EXPECT_EQ(Itens().size(), 1);

  // The button, straight from the list.
  EscolheNaPesquisa(kMetformina, &viu);
  // The quantity field still holds 2 boxes, so the second pick gives 2 × 30 = 60 tablets.
  janela->SpeedButton1->click();
  EXPECT_EQ(Itens(), (QList<QStringList>{{kCaixa20, "40,00"}, {kMetformina, "60,00"}}));
}

// --- Exchange -------------------------------------------------------------------------------

TEST_F(Cancelamento, ExchangeWritesRecords01020607ArchivesAndShowsTheAnswer) {
  // The three movements of sale 000123 are the items sent.
  Busca(kAutVarias);
  dialogos.clear();
  const QStringList resposta = {Cabecalho("00E", "Cancelamento efetuado.", kAutVarias),
                                "02" + kLosartana + "00EM - Medicamento cancelado."};
  janela->MaskEdit1->setFocus();
  // The answer to the confirmation question that F2 raises.
  dialogos.queueAnswer(DialogResult::No);
  Tecla(janela->MaskEdit1, Qt::Key_F2);  // F2 from any control of the first page

  // No to the question: nothing is sent.
  ASSERT_EQ(dialogos.shown().size(), 1);
  EXPECT_FALSE(platform::files::exists(exchange::kArquivoEnvio));
  EXPECT_EQ(dialogos.shown().at(0).caption, "Confirmação");
  dialogos.clear();
  Cancela(resposta);

  // The exchange pauses once, for 1000, before the answer is read.
  EXPECT_EQ(pausa.pausas, QList<int>{1000});
  const QStringList req = platform::files::readTextFile(exchange::kArquivoEnvio);
  // Header lines: 01 with the shop login and seller login, 02 with the two passwords, 06 with the
  // tax number and authorization. One 07 line per item follows, in grid order.
  EXPECT_EQ(req, (QStringList{"01drogariademocarlos.lima", "02fp2026demovend1234",
                              "0611222333000181" + kAutVarias, "07" + kLosartana + "04500",
                              "07" + kMetformina + "03000", "07" + kLosartana + "06000"}));
  ASSERT_EQ(dialogos.shown().size(), 2) << dialogos.texts().join("|").toStdString();
  EXPECT_EQ(dialogos.shown().at(0).caption, "Confirmação");
  const platform::ShownDialog& info = dialogos.shown().at(1);
  EXPECT_EQ(info.kind, DialogKind::MessageBox);
  EXPECT_EQ(info.caption, "QX Farmácia Popular");
  EXPECT_EQ(info.icon, platform::DialogIcon::Information);
  EXPECT_EQ(info.text, "Cancelamento efetuado.");

  EXPECT_EQ(platform::files::readTextFile(Arquivo(kAutVarias)), resposta);
  EXPECT_EQ(janela->PGCancelFP->currentWidget(), janela->TSRetorno);
  const QString memo = janela->MemoRetorno->toPlainText();
  EXPECT_EQ(memo, "Arquivo de Retorno do Cancelamento da Venda: " + kAutVarias + "\n\n" + resposta.join('\n'));
  // The whole memo text is selected after the answer is shown.
  EXPECT_EQ(janela->MemoRetorno->textCursor().selectedText().size(), memo.size());
  // The list and the number stay for a repeat.
  EXPECT_EQ(Itens().size(), 3);
  EXPECT_EQ(janela->Autorizacao(), kAutVarias);

  // F2 is the first page's key only.
  dialogos.clear();
  Tecla(janela->MemoRetorno, Qt::Key_F2);
  EXPECT_TRUE(dialogos.shown().isEmpty());
}

TEST_F(Cancelamento, OnlyCancelledAnswersAreArchivedAndASecondOneReplacesTheFirst) {
  // One item filled in by hand, so no lookup is needed.
  janela->StringGrid1->setCells(0, 1, kLosartana);
  janela->StringGrid1->setCells(2, 1, "30,00");
  janela->MaskEdit1->setText(kAutVarias);
  const struct {
    const char* status;
    bool arquivado;
  } casos[] = {{"03E", false}, {"04E", false}, {"01E", true}, {"00E", true}, {"99S", false}};
  QString ultimoArquivado;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.status);
    const QStringList resposta = {Cabecalho(c.status, QStringLiteral("Resposta %1").arg(c.status), kAutVarias)};
    Cancela(resposta);
    if (c.arquivado) ultimoArquivado = resposta.first();
    EXPECT_EQ(platform::files::exists(Arquivo(kAutVarias)), !ultimoArquivado.isEmpty());
    if (!ultimoArquivado.isEmpty()) {
      EXPECT_EQ(platform::files::readTextFile(Arquivo(kAutVarias)), QStringList{ultimoArquivado});
    }
    EXPECT_TRUE(janela->MemoRetorno->toPlainText().endsWith(resposta.first()));
    // Back to the first page, where the next run starts.
    janela->PGCancelFP->setCurrentWidget(janela->TSDados);
  }
  // The two archived answers used the same file name, so the second replaced the first.
  EXPECT_EQ(QDir(driveC + "/FPopular/ARQ/Cancelados").entryList(QDir::Files).size(), 1);

  // A header cut before its status is no cancellation: shown, not archived.
  QDir(driveC + "/FPopular/ARQ/Cancelados").removeRecursively();
  // A header of four characters, too short to hold a status.
  Cancela(QStringList{"0100"});
  EXPECT_FALSE(platform::files::exists(Arquivo(kAutVarias)));
  EXPECT_TRUE(janela->MemoRetorno->toPlainText().endsWith("\n0100"));
}

TEST_F(Cancelamento, FailuresOfTheExchangeAreToldAndNothingIsArchived) {
  janela->StringGrid1->setCells(0, 1, kLosartana);
  janela->StringGrid1->setCells(2, 1, "30,00");
  janela->MaskEdit1->setText(kAutVarias);

  // No item rows.
  janela->StringGrid1->ClearRow(1);
  janela->eBitBtn1Click();
  EXPECT_EQ(dialogos.texts(), QStringList{"Insira os itens da Farmácia Popular que serão cancelados."});
  janela->StringGrid1->setCells(0, 1, kLosartana);
  janela->StringGrid1->setCells(2, 1, "30,00");

  // The cashier gives up waiting.
  dialogos.clear();
  // Both Yes answers are taken in order: the first by the confirmation, the second when the timer
  // gives up and asks whether to stop waiting.
  dialogos.queueAnswer(DialogResult::Yes);  // the question
  dialogos.queueAnswer(DialogResult::Yes);  // "really cancel the wait?"
  Cancela(std::nullopt);
  EXPECT_EQ(dialogos.texts().last(), "Cancelamento não efetuado.");

  // An answer file without any line.
  dialogos.clear();
  // The answer file exists but has no line.
  Cancela(QStringList{});
  EXPECT_TRUE(dialogos.texts().last().contains("vazio")) << dialogos.texts().join("|").toStdString();
  EXPECT_EQ(janela->PGCancelFP->currentWidget(), janela->TSDados);

  // An old answer the authorizer still holds cannot be removed.
  dialogos.clear();
  platform::files::writeTextFile(exchange::kArquivoRetorno, {"velho"});
  {
    // A shared hold keeps the old answer file in place while the run tries to remove it.
    platform::files::FileHold preso(exchange::kArquivoRetorno, platform::files::FileHold::Mode::Shared);
    pausa.pausas.clear();
    janela->eBitBtn1Click();
  }
  EXPECT_EQ(dialogos.texts().last(), exchange::kMsgFalhaExclusao);
  // The run stops before pausing, because the old answer could not be removed.
  EXPECT_TRUE(pausa.pausas.isEmpty());

  // No failure case created the archive folder.
  EXPECT_FALSE(QDir(driveC + "/FPopular/ARQ").exists());
}

TEST_F(Cancelamento, ArchiveThatCannotBeWrittenSaysTheCancellationWasAcceptedAndNamesTheFile) {
  // A file where the archive folder should be.
  QDir().mkpath(driveC + "/FPopular/ARQ");
  // A plain file in the archive folder's place, so creating the folder and writing the copy fail.
  QFile bloqueio(driveC + "/FPopular/ARQ/Cancelados");
  ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
  bloqueio.close();
  janela->StringGrid1->setCells(0, 1, kLosartana);
  janela->StringGrid1->setCells(2, 1, "30,00");
  janela->MaskEdit1->setText(kAutVarias);
  Cancela(QStringList{Cabecalho("00E", "Cancelamento efetuado.", kAutVarias)});
  const QStringList textos = dialogos.texts();
  ASSERT_GE(textos.size(), 3);
  // The third dialog comes after the question and the answer. It says the cancellation was
  // accepted and gives the file path in drive C form.
  EXPECT_TRUE(textos.at(2).startsWith("O cancelamento foi aceito pelo DATASUS")) << textos.at(2).toStdString();
  EXPECT_TRUE(textos.at(2).contains("C:\\FPopular\\ARQ\\Cancelados\\C" + kAutVarias + ".TXT"));
  EXPECT_EQ(janela->PGCancelFP->currentWidget(), janela->TSRetorno);
}

// --- Answer page ------------------------------------------------------------------------------

TEST_F(Cancelamento, CopyNeedsASelection) {
  janela->MemoRetorno->setPlainText("linha um\nlinha dois");
  // Nothing selected yet, so the copy asks for a selection.
  janela->CopiarClick();
  EXPECT_EQ(dialogos.texts(), QStringList{"Selecione o texto a ser copiado."});
  janela->MemoRetorno->selectAll();
  janela->CopiarClick();
  // A selection copies without any further dialog.
  EXPECT_EQ(dialogos.shown().size(), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "linha um\nlinha dois");
}

TEST_F(Cancelamento, PrintingAnEmptyMemoDoesNothingAndWithoutAPrinterWritesAPdfAndSaysWhere) {
  // Only blanks and line breaks, so printing does nothing and creates no folder.
  janela->MemoRetorno->setPlainText(" \n \n");
  janela->eBitBtn4Click();
  EXPECT_TRUE(dialogos.shown().isEmpty());
  EXPECT_FALSE(QDir(driveC + "/FPopular/ARQ").exists());

  janela->MaskEdit1->setText(kAutVarias);
  janela->MemoRetorno->setPlainText("Arquivo de Retorno do Cancelamento da Venda: " + kAutVarias + "\n\nlinha");
  janela->eBitBtn4Click();
  // The name joins the authorization with the fake clock's day and time as yyyyMMdd-HHmmss.
  const QString pdf = driveC + "/FPopular/ARQ/Cancelados/Impressao-C" + kAutVarias + "-20261211-154510.pdf";
  ASSERT_EQ(dialogos.texts(),
            QStringList{"Nenhuma impressora configurada: o relatório foi gravado em " + pdf});
  EXPECT_EQ(janela->ultimaImpressao.arquivoPdf, pdf);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file starts with the PDF signature.
  EXPECT_TRUE(f.read(5) == "%PDF-");

  // A printer that is not there is a printing error, not a silent nothing.
  dialogos.clear();
  // A named printer that does not exist must give an error instead of falling back to a PDF.
  janela->impressoraPadrao = [] { return QStringLiteral("impressora-que-nao-existe"); };
  janela->eBitBtn4Click();
  ASSERT_EQ(dialogos.texts().size(), 1);
  EXPECT_TRUE(dialogos.texts().at(0).startsWith("Erro na impressão do texto.")) << dialogos.texts().at(0).toStdString();
}

TEST(ImpStrings, PdfThatCannotBeWrittenIsAPrintingError) {
  QTemporaryDir tmp;
  // A plain file named "pasta", so a PDF inside it cannot be created.
  QFile arquivo(tmp.filePath("pasta"));
  ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
  arquivo.close();
  EXPECT_THROW(cancel::ImpStrings({"linha"}, QString(), tmp.filePath("pasta/relatorio.pdf")), cancel::ErroImpressao);

  // Many lines break into pages: a longer document, never a cut one.
  QStringList curtas{"uma linha"}, longas;
  for (int i = 0; i < 400; ++i) longas << QStringLiteral("linha %1").arg(i);
  cancel::ImpStrings(curtas, QString(), tmp.filePath("curto.pdf"));
  cancel::ImpStrings(longas, QString(), tmp.filePath("longo.pdf"));
  auto paginas = [&](const QString& nome) {
    QFile f(tmp.filePath(nome));
    f.open(QIODevice::ReadOnly);
    const QString texto = QString::fromLatin1(f.readAll());
    // Counts page objects. The lookahead leaves out the /Pages tree node, so the count is the
    // number of pages.
    return texto.count(QRegularExpression("/Type\\s*/Page(?!s)"));
  };
  EXPECT_EQ(paginas("curto.pdf"), 1);
  EXPECT_GT(paginas("longo.pdf"), 1);
}

}  // namespace
