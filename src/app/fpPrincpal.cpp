/*
 * The pre-authorization window, built by hand at fixed coordinates, with keys routed through an
 * application-wide event filter. F1 fills StringGrid1 from the day's coupon. F2 sends records 01
 * to 04 through exchange::runExchange and fills StringGrid2 and the totals from the answer. F3
 * sends the confirmation, archives the answer, records the authorization in ECFMOVIM through a
 * pending file, and prints the receipt with an ECFARQGE row. State passes between these steps in
 * members such as vgbcupom, codpreaut, codretorno, codaut, FP_ENV and FP_REQ, and
 * registroPendente_ switches F3 to re-recording pending rows.
 */
#include "app/fpPrincpal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTextCursor>
#include <QTabWidget>

#include <fcntl.h>
#include <unistd.h>

#include "app/typed_length_edit.h"
#include "controls/eBotoes.h"
#include "controls/ebotoes2.h"
#include "controls/eDateEdit.h"
#include "controls/Enter.h"
#include "controls/string_grid.h"
#include "exchange/arquivamento.h"
#include "exchange/registros.h"
#include "exchange/troca.h"
#include "cancel/fpCancelaVenda.h"
#include "relatorio/janela_relatorio.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/regional.h"
#include "printer/eECF.h"
#include "shopdb/catalogue.h"
#include "shopdb/data_directory.h"
#include "shopdb/pendentes.h"
#include "shopdb/query_texts.h"
#include "shopdb/sql_handle.h"
#include "shopdb/table_handle.h"
#include "util/eFuncoes.h"

namespace {

// Its existence is checked at start-up only to tell the user to install the authorizer.
const QString kDirTroca = QStringLiteral("C:\\FPopular");
const QString kHint = QStringLiteral("Pressione <INSERT> para inserir um medicamento, ou <DELETE> para excluir.");

// Grid cells hold text, so every total is parsed back with num and written again with fmt.
QString fmt(double value) { return FormataDuasCasas(value); }
double num(const QString& text) { return LeNumero(text); }

// The label is parented, so the parent widget owns and deletes it. The default size fits one line
// of the window's 8-point font.
QLabel* label(QWidget* parent, const QString& text, int x, int y, int w = 130, int h = 17) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  return l;
}

// A command button of the window's own family with a preset kind.
QPushButton* botaoPreset(QWidget* parent, TKindPersonalizado kind, const char* nome) {
  // The kind is set before the name and geometry, which callers assign afterwards.
  auto* b = new TeBitBtn2(parent);
  b->setKindPersonalizado(kind);
  b->setObjectName(nome);
  return b;
}

}  // namespace

// --- Fixed lists ----------------------------------------------------------

const QStringList& TForm1::Estados() {
  // Each entry reads "UF - name". The combo box is filled from this list, and the default is
  // picked by its exact text "MG - Minas Gerais".
  static const QStringList estados = {
      QStringLiteral("AC - Acre"),           QStringLiteral("AL - Alagoas"),
      QStringLiteral("AM - Amazonas"),       QStringLiteral("BA - Bahia"),
      QStringLiteral("CE - Ceará"),          QStringLiteral("DF - Distrito Federal"),
      QStringLiteral("ES - Espírito Santo"), QStringLiteral("GO - Góias"),
      QStringLiteral("MA - Maranhão"),       QStringLiteral("MG - Minas Gerais"),
      QStringLiteral("MS - Mato Grosso do Sul"), QStringLiteral("MT - Mato Grosso"),
      QStringLiteral("PA - Pará"),           QStringLiteral("PB - Paraíba"),
      QStringLiteral("PE - Pernambuco "),    QStringLiteral("PI - Piaui"),
      QStringLiteral("PR - Paraná"),         QStringLiteral("RJ - Rio de Janeiro"),
      QStringLiteral("RN - Rio Grande do Norte"), QStringLiteral("RO - Rondonia "),
      QStringLiteral("RR - Roraima"),        QStringLiteral("RS - Rio Grande do Sul"),
      QStringLiteral("SC - Santa Catarina"), QStringLiteral("SE - Sergipe"),
      QStringLiteral("SP - São Paulo"),      QStringLiteral("TO - Tocantins"),
  };
  return estados;
}

// Test data for the hidden button: formally valid CPF numbers of nobody.
const QStringList& TForm1::CpfsTeste() {
  // Only btn1Click reads this list, and btn1 is placed on the button bar but hidden.
  static const QStringList cpfs = {
      "11144477735", "52998224725", "12345678909", "98765432100", "39053344705",
      "45317828791", "74682489070", "86288366757", "71428793860", "24843803480",
      "06672012057", "33258752542", "01234567890", "48012335084", "82463325089",
      "15350946056", "73615267008", "27474478006", "60548237002", "91534685054",
      "05287719062", "36818523049", "58415773008", "42216582085", "81797460005",
      "17088145012", "65377234091",
  };
  return cpfs;
}

// --- Construction ---------------------------------------------------------

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      ibqSolicitacao(std::make_unique<shopdb::SqlHandle>()),
      ibdProdutos(std::make_unique<shopdb::TableHandle>(shopdb::ibdProdutos())),
      ibdECFMOVIM(std::make_unique<shopdb::TableHandle>(shopdb::ibdECFMOVIM())),
      ibdECFARQGE(std::make_unique<shopdb::TableHandle>(shopdb::ibdECFARQGE())),
      ePrinter(std::make_unique<TePrinter>()) {
  // The printer object is configured before any widget exists, so no handler can reach it
  // unconfigured.
  ePrinter->setImpressora(TECFModelo::Bematec3);
  ePrinter->setPronto(false);
  ePrinter->setPortaSerial(0);
  ePrinter->setImpressoraMFD(true);
  // Widgets first, then their connections, since connectHandlers connects to the buttons
  // createLayout creates.
  createLayout();
  connectHandlers();
  // Installed only after the layout exists, because eventFilter dereferences Panel6 and edtCRM on
  // every event.
  qApp->installEventFilter(this);
  // A failing start-up step is told; the window opens anyway.
  guarded(QStringLiteral("iniciar o programa"), [this] { FormCreate(); });
}

// The filter is application-wide, so it must be removed before this window goes.
TForm1::~TForm1() { qApp->removeEventFilter(this); }

// Returns true when the handler finished. Any exception becomes an error dialog and false, and
// nothing is rethrown, so a failing action leaves the window running.
bool TForm1::guarded(const QString& acao, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    // A std::exception brings its text and its details; any other thrown value gets a generic
    // reason.
    platform::dialogs().detailedErrorBox(MensagemDeErro(acao, platform::errorText(e)), platform::errorDetails(e));
  } catch (...) {
    platform::dialogs().errorBox(MensagemDeErro(acao, QStringLiteral("Erro inesperado sem descrição.")));
  }
  return false;
}

QString TForm1::MensagemDeErro(const QString& acao, const QString& motivo) {
  // With acao "consultar a venda" the box opens "Não foi possível consultar a venda." and puts the
  // reason on the next line.
  return QStringLiteral("Não foi possível %1.\n%2\nCorrija o que está indicado e tente de novo; se o erro "
                        "continuar, chame o suporte e mostre os detalhes desta mensagem.")
      .arg(acao, motivo);
}

void TForm1::createLayout() {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Pré Autorizador Farmacia Popular"));
  setFont(QFont("Tahoma", 8));
  // Every child geometry assumes 911 by 612: the background covers it, and the 58-high button bar
  // at y 554 ends exactly at the bottom.
  setFixedSize(911, 612);
  // Centred on the primary screen when there is one; otherwise the window keeps its default
  // position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // One flat background under everything, as the original's tab control.
  tabBackground = new QTabWidget(this);
  // One page with its tab bar hidden gives the flat background; every other widget is a child of
  // its page, fundo.
  tabBackground->setDocumentMode(true);
  tabBackground->tabBar()->hide();
  auto* fundo = new QWidget;
  tabBackground->addTab(fundo, QString());
  tabBackground->setGeometry(0, 0, 911, 612);

  createRequestPanel(fundo);
  createPages(fundo);
  createButtonBar(fundo);

  ktntr1 = new TKTEnter(this);
  // The Enter helper colours the focused control yellow.
  ktntr1->FocusColor = QColor(255, 255, 0);
  // Enter in the item grid must reach the grid (posology editor), and the
  // state list keeps its own keys.
  QStringList classes;
  // Only class names that contain neither "grid" nor "combo", in any case, are kept for the Enter
  // helper.
  for (const QString& nome : TKTEnter::DefaultClassList())
    if (!nome.contains("grid", Qt::CaseInsensitive) && !nome.contains("combo", Qt::CaseInsensitive)) classes << nome;
  ktntr1->setClassList(classes);
}

void TForm1::createRequestPanel(QWidget* parent) {
  auto* painel = new QFrame(parent);
  painel->setObjectName("pnlSolicitacao");
  painel->setGeometry(4, 10, 456, 227);

  label(painel, QStringLiteral("Código Solicitação.:"), 8, 12);
  edtSolicitacao = new TypedLengthEdit(painel);
  edtSolicitacao->setObjectName("edtSolicitacao");
  // Six typed characters; "000001" stays until ProximaSolicitacao replaces it with the next
  // number.
  edtSolicitacao->setTypedMaxLength(6);
  edtSolicitacao->setText("000001");
  // Disabled and reachable only by click, so the tab order starts at the CRM.
  edtSolicitacao->setEnabled(false);
  edtSolicitacao->setFocusPolicy(Qt::ClickFocus);
  edtSolicitacao->setGeometry(120, 8, 90, 21);

  label(painel, QStringLiteral("CRM Médico...:"), 232, 12, 90);
  edtCRM = new TypedLengthEdit(painel);
  edtCRM->setObjectName("edtCRM");
  // At most seven typed characters, which the headless demo relies on when it compares the field.
  edtCRM->setTypedMaxLength(7);
  edtCRM->setGeometry(322, 8, 120, 21);

  label(painel, QStringLiteral("Data Emissão.......:"), 8, 42);
  eDateEmissao = new TeDateEdit(painel);
  eDateEmissao->setObjectName("eDateEmissao");
  eDateEmissao->setEnabled(false);
  eDateEmissao->setGeometry(120, 38, 100, 21);

  label(painel, QStringLiteral("UF - CRM......:"), 232, 42, 90);
  CBEstadoCRM = new QComboBox(painel);
  CBEstadoCRM->setObjectName("CBEstadoCRM");
  CBEstadoCRM->setEditable(false);
  CBEstadoCRM->addItems(Estados());
  // The state list starts on Minas Gerais.
  CBEstadoCRM->setCurrentIndex(Estados().indexOf(QStringLiteral("MG - Minas Gerais")));
  CBEstadoCRM->setGeometry(322, 38, 126, 21);

  label(painel, QStringLiteral("CPF Participante...:"), 8, 72);
  edtCPF = new TypedLengthEdit(painel);
  edtCPF->setObjectName("edtCPF");
  edtCPF->setTypedMaxLength(11);
  // All zeros until a coupon lookup sets the CPF from CPF_CLI.
  edtCPF->setText("00000000000");
  edtCPF->setEnabled(false);
  edtCPF->setFocusPolicy(Qt::ClickFocus);
  edtCPF->setGeometry(120, 68, 100, 21);

  // The CNPJ label and field stay hidden, yet the field's text, read from the ini file, is sent in
  // record 03.
  lbCNPJ = label(painel, QStringLiteral("CNPJ Estab.........:"), 232, 72, 90);
  lbCNPJ->hide();
  edtCNPJ = new TypedLengthEdit(painel);
  edtCNPJ->setObjectName("edtCNPJ");
  edtCNPJ->setTypedMaxLength(14);
  edtCNPJ->setEnabled(false);
  edtCNPJ->setGeometry(322, 68, 126, 21);
  edtCNPJ->hide();

  grpTotais = new QGroupBox(QStringLiteral(" Totalizadores"), painel);
  grpTotais->setGeometry(8, 100, 440, 92);
  QFont negrito = font();
  negrito.setBold(true);
  QFont valor = font();
  valor.setPointSize(14);
  valor.setBold(true);
  // Each entry points at the member to fill, so the loop below creates and stores all three value
  // labels.
  const struct {
    const char* titulo;
    QLabel** alvo;
    const char* nome;
  } totais[] = {
      {"Total da Venda:", &LbValorTotalVenda, "LbValorTotalVenda"},
      {"Total Min. Saúde:", &lbValorTotalMS, "lbValorTotalMS"},
      {"Total a Pagar:", &LbValorTotalPagar, "LbValorTotalPagar"},
  };
  // The columns start at x 10, 154 and 298, 144 apart.
  int x = 10;
  for (const auto& t : totais) {
    QLabel* titulo = label(grpTotais, QString::fromUtf8(t.titulo), x, 22, 130);
    titulo->setFont(negrito);
    *t.alvo = label(grpTotais, QStringLiteral("0,00"), x, 44, 130, 30);
    (*t.alvo)->setObjectName(t.nome);
    (*t.alvo)->setFont(valor);
    (*t.alvo)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    x += 144;
  }
  lbDica = label(painel, kHint, 8, 200, 440);
  lbDica->setObjectName("lbDica");

  // Memo1 holds the receipt text. It takes no focus, and ImprimeComprovanteFP reads it back line
  // by line.
  Memo1 = new QPlainTextEdit(parent);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setGeometry(464, 10, 443, 227);
}

void TForm1::createPages(QWidget* parent) {
  PageControl1 = new QTabWidget(parent);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setGeometry(4, 240, 903, 314);

  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  PageControl1->addTab(TabSheet1, QStringLiteral("Solicitação de Produtos <F5>"));
  // Seven columns, used by index elsewhere: 0 code, 1 description, 2 tablets, 3 boxes, 4 posology,
  // 5 price, 6 line total.
  StringGrid1 = new TStringGrid(TabSheet1, 7);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setGeometry(0, 0, 897, 288);
  StringGrid1->setEditable(false);
  {
    const int larguras[] = {106, 239, 84, 81, 88, 99, 65};
    for (int c = 0; c < 7; ++c) StringGrid1->setColWidths(c, larguras[c]);
    QPalette p = StringGrid1->palette();
    p.setColor(QPalette::Base, QPalette().color(QPalette::ToolTipBase));
    StringGrid1->setPalette(p);
  }

  // Posology editor, over the item grid.
  tabPosolog = new QFrame(TabSheet1);
  tabPosolog->setObjectName("tabPosolog");
  tabPosolog->setFrameShape(QFrame::Panel);
  tabPosolog->setAutoFillBackground(true);
  tabPosolog->setGeometry(300, 60, 289, 137);
  label(tabPosolog, QStringLiteral("Posologia (Comp/Dia).:"), 16, 30, 130);
  edtAltPosologia = new TypedLengthEdit(tabPosolog);
  edtAltPosologia->setObjectName("edtAltPosologia");
  edtAltPosologia->setText(" 1,00");
  edtAltPosologia->setGeometry(150, 26, 80, 21);
  auto* faixa = new QFrame(tabPosolog);
  faixa->setGeometry(0, 83, 289, 54);
  btn2 = botaoPreset(faixa, TKindPersonalizado::eConfirmar, "btn2");
  btn2->setGeometry(50, 5, 90, 44);
  btn3 = botaoPreset(faixa, TKindPersonalizado::eCancelar, "btn3");
  btn3->setGeometry(150, 5, 90, 44);
  tabPosolog->hide();

  // Product panel for manual entry; nothing on this window shows it.
  Panel6 = new QFrame(TabSheet1);
  Panel6->setObjectName("Panel6");
  Panel6->setFrameShape(QFrame::Panel);
  Panel6->setAutoFillBackground(true);
  Panel6->setGeometry(250, 40, 400, 180);
  label(Panel6, QStringLiteral("Quantidade (Caixa)...:"), 16, 20);
  // EdtQtde and edtPosologia are hidden but keep " 1,00". btnConfirmaClick reads EdtQtde, and
  // InserirItens copies edtPosologia into column 4 of every item.
  EdtQtde = new TypedLengthEdit(Panel6);
  EdtQtde->setObjectName("EdtQtde");
  EdtQtde->setText(" 1,00");
  EdtQtde->setGeometry(150, 16, 80, 21);
  EdtQtde->hide();
  label(Panel6, QStringLiteral("Posologia (Comp/Dia).:"), 16, 50);
  edtPosologia = new TypedLengthEdit(Panel6);
  edtPosologia->setObjectName("edtPosologia");
  edtPosologia->setText(" 1,00");
  edtPosologia->setGeometry(150, 46, 80, 21);
  edtPosologia->hide();
  label(Panel6, QStringLiteral("Código Produto........:"), 16, 80);
  edtProduto = new TypedLengthEdit(Panel6);
  edtProduto->setObjectName("edtProduto");
  edtProduto->setGeometry(150, 76, 180, 21);
  btnPesqProd = new QPushButton("...", Panel6);
  btnPesqProd->setObjectName("btnPesqProd");
  btnPesqProd->setGeometry(334, 76, 24, 21);
  btnConfirma = botaoPreset(Panel6, TKindPersonalizado::eConfirmar, "btnConfirma");
  btnConfirma->setGeometry(100, 120, 90, 44);
  btnCancelar = botaoPreset(Panel6, TKindPersonalizado::eCancelar, "btnCancelar");
  btnCancelar->setGeometry(210, 120, 90, 44);
  Panel6->hide();

  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  PageControl1->addTab(TabSheet2, QStringLiteral("Produtos Autorizados <F6>"));
  // Six columns: 0 code, 1 description, 2 quantity authorized, 3 Ministry value, 4 patient value,
  // 5 the authorizer's message.
  StringGrid2 = new TStringGrid(TabSheet2, 6);
  StringGrid2->setObjectName("StringGrid2");
  StringGrid2->setGeometry(0, 0, 897, 288);
  StringGrid2->setEditable(false);
  StringGrid2->setFocusPolicy(Qt::ClickFocus);
  {
    const int larguras[] = {97, 187, 81, 89, 76, 720};
    for (int c = 0; c < 6; ++c) StringGrid2->setColWidths(c, larguras[c]);
    QPalette p = StringGrid2->palette();
    p.setColor(QPalette::Base, QColor(210, 232, 210));
    StringGrid2->setPalette(p);
  }
  // The answers tab can't be chosen until an exchange enables it.
  PageControl1->setTabEnabled(1, false);
}

void TForm1::createButtonBar(QWidget* parent) {
  auto* barra = new QFrame(parent);
  barra->setObjectName("pnlBotoes");
  barra->setGeometry(0, 554, 911, 58);
  int x = 8;
  // The design widths, grown to what caption and picture need in the
  // window's font.
  auto tamanho = [](QPushButton* b, int largura) { return QSize(largura, 44).expandedTo(b->sizeHint()); };
  // Each placed button moves x past its width plus an 8-pixel gap.
  auto place = [&x, &tamanho](QPushButton* b, const char* nome, int largura) {
    b->setObjectName(nome);
    const QSize t = tamanho(b, largura);
    // Vertically centred in the 58-high bar: a 44-high button sits at y 7.
    b->setGeometry(x, (58 - t.height()) / 2, t.width(), t.height());
    x += t.width() + 8;
  };
  auto* buscar = new TeBitBtn2(barra);
  buscar->setKindPersonalizado(TKindPersonalizado::ePesquisar);
  buscar->setCaption(QStringLiteral("&Buscar\nUlt Cupom - F1"));
  buscar->setHint(QStringLiteral("Confirma a seleção."));
  btnBuscarCupons = buscar;
  place(btnBuscarCupons, "btnBuscarCupons", 130);

  auto* pre = new TeBitBtn(barra);
  pre->setKindPersonalizado(TKindPersonalizado::eConfirmar);
  pre->setCaption(QStringLiteral("&Pré-Autorização - F2"));
  pre->setHint(QStringLiteral("Faz o envio da pré-autorização dos medicamentos"));
  ebpreat = pre;
  place(ebpreat, "ebpreat", 170);

  auto* conf = new TeBitBtn(barra);
  conf->setKindPersonalizado(TKindPersonalizado::eConfirmar);
  conf->setCaption(QStringLiteral("&Confirma - F3"));
  conf->setHint(QStringLiteral("Confirma a seleção."));
  ebConfirma = conf;
  place(ebConfirma, "ebConfirma", 140);
  // Confirm stays disabled until a pre-authorized answer enables it.
  ebConfirma->setEnabled(false);

  btn1 = new QPushButton(barra);
  // btn1 is placed before it is hidden, so its width still pushes the buttons after it to the
  // right.
  place(btn1, "btn1", 40);
  btn1->hide();

  auto* sair = new TeBitBtn(barra);
  sair->setKindPersonalizado(TKindPersonalizado::eSair);
  btnFechar = sair;
  place(btnFechar, "btnFechar", 110);

  auto* relatorio = new TeBitBtn2(barra);
  relatorio->setKindPersonalizado(TKindPersonalizado::ePesquisar);
  relatorio->setCaption(QStringLiteral("&Relatório\nAutorizações - F9"));
  relatorio->setHint(QStringLiteral("Autorizações do período e o que não confere."));
  btnRelatorio = relatorio;
  place(btnRelatorio, "btnRelatorio", 110);

  auto* extornar = new TeBitBtn2(barra);
  extornar->setKindPersonalizado(TKindPersonalizado::eAlterar);
  extornar->setCaption(QStringLiteral("&Extornar\nVenda\nFPopular"));
  extornar->setHint(QStringLiteral("Altera o registro atual."));
  btn4 = extornar;
  btn4->setObjectName("btn4");
  const QSize t4 = tamanho(btn4, 130);
  // btn4 is anchored to the right edge: at width 130 it sits at x 773.
  btn4->setGeometry(911 - 8 - t4.width(), (58 - t4.height()) / 2, t4.width(), t4.height());
}

void TForm1::connectHandlers() {
  // Clicks and the keys handled in FormKeyDown lead to the same handlers.
  connect(btnBuscarCupons, &QPushButton::clicked, this, [this] { btnBuscarCuponsClick(); });
  connect(ebpreat, &QPushButton::clicked, this, [this] { ebpreatClick(); });
  connect(ebConfirma, &QPushButton::clicked, this, [this] { ebConfirmaClick(); });
  connect(btnFechar, &QPushButton::clicked, this, [this] { btnFecharClick(); });
  connect(btn4, &QPushButton::clicked, this, [this] { btn4Click(); });
  connect(btnRelatorio, &QPushButton::clicked, this, [this] { btnRelatorioClick(); });
  connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
  connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
  connect(btn3, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  connect(btnConfirma, &QPushButton::clicked, this, [this] { btnConfirmaClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid1DblClick(); });
}

// --- Keys and focus -------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only keys aimed at widgets of this window reach the preview, so dialogs opened from it keep
  // their own keys.
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    // Key preview: the window sees the key once, before the focused control,
    // and the key goes on. Qt offers a press that a child ignores to each
    // parent in turn; those deliveries carry the same event.
    if (type == QEvent::KeyRelease) {
      // A release clears the remembered press, so the next press counts again even if Qt reuses
      // the same event object.
      lastKeyEvent_ = nullptr;
    } else if (event != lastKeyEvent_) {
      // The pointer identifies the press, so its re-delivery to each parent does not run
      // FormKeyDown again.
      lastKeyEvent_ = event;
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Guarded because FormKeyDown can open dialogs or close the window before the grid check
      // runs.
      QPointer<QObject> alvo = watched;
      FormKeyDown(key);
      // Grid keys are handled after the window's own, and only when the press was aimed at the
      // grid itself.
      if (alvo && alvo == StringGrid1) StringGrid1KeyDown(key);
    }
    // False lets the key go on to the focused control.
    return false;
  }
  // The exit button answers Escape as a shortcut, which Qt fires before any
  // key press; while the product panel is up, Escape is the window's key.
  if (type == QEvent::ShortcutOverride && Panel6->isVisible() && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Accepting the override makes Qt deliver Escape as a key press instead of firing the exit
    // shortcut, so FormKeyDown hides the panel.
    event->accept();
    return false;
  }
  // The CRM check runs when focus leaves the field, given the widget that now has focus.
  if (watched == edtCRM && type == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Losing the window's activation (a message box) or opening a popup is
    // no leaving of the field on the original platform.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      edtCRMExit(QApplication::focusWidget());
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::FormKeyDown(int key) {
  // Each key is tested on its own. F5 shows the items page and puts focus on its grid.
  if (key == Qt::Key_F5) {
    PageControl1->setCurrentWidget(TabSheet1);
    StringGrid1->setFocus(Qt::OtherFocusReason);
  }
  if (key == Qt::Key_F6) PageControl1->setCurrentWidget(TabSheet2);
  if (key == Qt::Key_F2) ebpreatClick();
  // F3 does nothing while Confirm is disabled, matching the button.
  if (key == Qt::Key_F3 && ebConfirma->isEnabled()) ebConfirmaClick();
  // Escape hides the product panel when it is up, without inserting; otherwise it closes the
  // window.
  if (key == Qt::Key_Escape) {
    if (Panel6->isVisible()) {
      PodeInserir = false;
      Panel6->hide();
      StringGrid1->setFocus(Qt::OtherFocusReason);
    } else {
      close();
    }
  }
  if (key == Qt::Key_F1) btnBuscarCuponsClick();
  if (key == Qt::Key_F9) btnRelatorioClick();
}

void TForm1::edtCRMExit(QWidget* next) {
  // The guard stops the message box, whose own focus changes may produce a FocusOut, from asking
  // again. Leaving for the exit button, or with a CRM filled in, asks nothing.
  if (inCrmExit_ || !edtCRM->text().isEmpty() || next == btnFechar) return;
  inCrmExit_ = true;
  platform::dialogs().message(QStringLiteral("É obrigatório informar o CRM do médico."));
  edtCRM->setFocus(Qt::OtherFocusReason);
  inCrmExit_ = false;
}

// --- Start-up -------------------------------------------------------------

void TForm1::FormCreate() {
  // What depends on nothing that can fail comes first, so that a failed step
  // leaves a coherent window: titles and date there, only what depends on
  // the failed step empty.
  eDateEmissao->setDateValue(platform::toDateTime(platform::now()));
  // The grid titles and the first page are set before any step that can fail.
  PageControl1->setCurrentWidget(TabSheet1);
  PreencheGrid();

  platform::IniFile ini(shopdb::settingsFile());

  // With no data directory the tables get no directory, and the steps below that need one are
  // skipped.
  const QString diretorio = shopdb::dataDirectory(ini);
  if (diretorio.isEmpty()) {
    platform::dialogs().message(shopdb::missingDataDirectoryText(ini.path()));
  } else {
    ibqSolicitacao->setDirectory(diretorio);
    // The tables take the directory as the query reports it back, not the raw ini value, so all
    // four handles use the same path.
    const QString caminho = ibqSolicitacao->directory();
    ibdProdutos->setDirectory(caminho);
    ibdECFMOVIM->setDirectory(caminho);
    ibdECFARQGE->setDirectory(caminho);
  }

  if (!platform::files::directoryExists(kDirTroca))
    platform::dialogs().message(QStringLiteral("Instale o Autorizador da Farmácia Popular"));

  // tabelas is true only when a directory exists and the next request number could be read;
  // guarded has already reported the failure otherwise.
  const bool tabelas =
      !diretorio.isEmpty() && guarded(QStringLiteral("ler o próximo número de solicitação"), [this] { ProximaSolicitacao(); });

  // Keys whose trimmed value is empty are written back empty, so the ini file always lists them
  // for the user to fill.
  for (const char* chave : {"LOGIN", "SENHA", "CNPJ"}) {
    if (TiraEspacos(ini.readString("FP", chave)).isEmpty()) ini.writeString("FP", chave, QString());
  }
  Login = TiraEspacos(ini.readString("FP", "LOGIN"));
  Senha = TiraEspacos(ini.readString("FP", "SENHA"));
  VGBESTACAO = TiraEspacos(ini.readString("QX", "Estacao"));
  edtCNPJ->setText(TiraEspacos(ini.readString("FP", "CNPJ")));

  if (Login.isEmpty() || Senha.isEmpty() || edtCNPJ->text().isEmpty())
    platform::dialogs().message(QStringLiteral("Preencha os dados da Farmácia Popular no arquivo: QxECF.ini"));

  // The shop's tables are opened only after reading the request number worked.
  if (tabelas) {
    guarded(QStringLiteral("abrir as tabelas da loja"), [this] {
      ibdProdutos->open();
      ibdECFMOVIM->open();
    });
  }
  // A sale confirmed before the program last stopped may wait here still.
  if (!diretorio.isEmpty())
    guarded(QStringLiteral("gravar os registros pendentes"), [this] { GravaPendentes(true); });
}

// The next number is read through the shared query, so it runs only after the query has its
// directory.
void TForm1::ProximaSolicitacao() { edtSolicitacao->setText(shopdb::nextRequestNumber(*ibqSolicitacao)); }

void TForm1::PreencheGrid() {
  const QStringList itens = {" Código", " Descrição", " Qtde (Comp.)", " Qtde (Caixa)",
                             " Posologia", " Preço", " Vr. Total"};
  // Row 0 of each grid holds titles; data rows begin at 1 everywhere.
  for (int c = 0; c < itens.size(); ++c) StringGrid1->setCells(c, 0, itens[c]);
  const QStringList respostas = {" Código", " Descrição", " Qtde Autor.", " Vr. Min. Saúde",
                                 " Vr. Paciente", " Mensagem Retorno"};
  for (int c = 0; c < respostas.size(); ++c) StringGrid2->setCells(c, 0, respostas[c]);
}

// --- Sale lookup ----------------------------------------------------------

void TForm1::btnBuscarCuponsClick() {
  guarded(QStringLiteral("consultar a venda"), [this] {
    // Reset to the title row and one empty row, with the totals back at zero, before anything is
    // looked up.
    StringGrid1->setRowCount(2);
    StringGrid1->ClearRow(1);
    AtualizaTotalizadores(1);

    // The coupon and day are fixed here; the confirmation and the ECFMOVIM record reuse vgbcupom
    // and dataVenda.
    vgbcupom = ePrinter->Numero_Cupom();
    dataVenda = platform::now().date();
    const QString hoje = platform::regional::shortDate(dataVenda);
    const QString numero = vgbcupom;

    // The query is closed before its text changes and reopened for this coupon and day.
    ibqSolicitacao->close();
    ibqSolicitacao->setText(shopdb::couponLookupText(dataVenda, numero));
    ibqSolicitacao->open();
    // A COD_DSUS on the current row marks the sale as already authorized, and nothing is loaded.
    if (!ibqSolicitacao->fieldAsString("COD_DSUS").isEmpty()) {
      platform::dialogs().messageDlg(QStringLiteral("ESTA VENDA JA FOI AUTORIZADA"), platform::DialogIcon::Warning,
                                     platform::DialogButtons::Ok);
      return;
    }
    if (ibqSolicitacao->eof()) {
      platform::dialogs().messageDlg(
          QStringLiteral("Cupom não encontrado! Nro \"%1\" no dia \"%2\".").arg(numero, hoje),
          platform::DialogIcon::Warning, platform::DialogButtons::Ok);
      return;
    }
    // An item whose product is gone is left out and named: filling its row
    // from whichever product happens to be current would send another
    // medicine's code and price to the authorizer.
    QStringList semCadastro;
    // locate moves ibdProdutos onto the product, and InserirItens reads from that current record.
    // QTDE is the number of boxes sold.
    for (ibqSolicitacao->first(); !ibqSolicitacao->eof(); ibqSolicitacao->next()) {
      const QString codigo = ibqSolicitacao->fieldAsString("CODPRO_PRO");
      if (!ibdProdutos->locate("CODITEM", codigo)) {
        semCadastro << codigo;
        continue;
      }
      InserirItens(ibqSolicitacao->fieldAsFloat("QTDE"));
    }
    edtCPF->setText(ibqSolicitacao->fieldAsString("CPF_CLI"));
    senhaVen = ibqSolicitacao->fieldAsString("senha_fp");
    UsuarioVen = ibqSolicitacao->fieldAsString("Usuario_fp");
    // Missing products are reported together after the loop, so the found items are still loaded.
    if (!semCadastro.isEmpty())
      platform::dialogs().messageDlg(
          QStringLiteral("Produto do cupom não encontrado no cadastro de produtos, item não incluído: %1")
              .arg(semCadastro.join(QStringLiteral(", "))),
          platform::DialogIcon::Warning, platform::DialogButtons::Ok);
  });
}

void TForm1::InserirItens(double caixas) {
  // The first item fills the empty row 1. Each later one adds a row: with 3 rows, the next item
  // goes to row 3.
  if (!TiraEspacos(StringGrid1->Cells(1, 1)).isEmpty())
    StringGrid1->setRowCount(StringGrid1->RowCount() + 1);
  const int r = StringGrid1->RowCount() - 1;
  const double preco = ibdProdutos->fieldAsFloat("VENDANORM");
  StringGrid1->setCells(0, r, ibdProdutos->fieldAsString("CODITEM"));
  StringGrid1->setCells(1, r, ibdProdutos->fieldAsString("DESCRICAO"));
  // Tablets are boxes times QTDE_COMP: 2 boxes of 30 give 60.
  StringGrid1->setCells(2, r, fmt(caixas * ibdProdutos->fieldAsFloat("QTDE_COMP")));
  StringGrid1->setCells(3, r, fmt(caixas));
  StringGrid1->setCells(4, r, edtPosologia->text());
  StringGrid1->setCells(5, r, fmt(preco));
  // The line total is price times boxes: 2 boxes at 15,00 give 30,00.
  StringGrid1->setCells(6, r, fmt(preco * caixas));
  AtualizaTotalizadores(1);
}

void TForm1::AtualizaTotalizadores(int modo) {
  // Mode 1 sums column 6 of the item rows that have a description. The sum is shown as both the
  // sale and the amount to pay, and the Ministry total as 0,00.
  if (modo == 1) {
    lbValorTotalMS->setText("0,00");
    TotalPaciente = 0;
    for (int r = 1; r < StringGrid1->RowCount(); ++r) {
      if (!TiraEspacos(StringGrid1->Cells(1, r)).isEmpty()) TotalPaciente += num(StringGrid1->Cells(6, r));
    }
    LbValorTotalVenda->setText(fmt(TotalPaciente));
    LbValorTotalPagar->setText(fmt(TotalPaciente));
  } else if (modo == 2) {
    TotalPaciente = 0;
    TotalMS = 0;
    for (int r = 1; r < StringGrid2->RowCount(); ++r) {
      if (exchange::ItemContaNosTotais(StringGrid2->Cells(5, r))) {
        TotalPaciente += num(StringGrid2->Cells(4, r));
        TotalMS += num(StringGrid2->Cells(3, r));
      }
    }
    LbValorTotalPagar->setText(fmt(TotalPaciente));
    lbValorTotalMS->setText(fmt(TotalMS));
    LbValorTotalVenda->setText(fmt(TotalPaciente + TotalMS));
  }
}

// --- Posology editor and product panel ------------------------------------

void TForm1::StringGrid1KeyDown(int key) {
  // Enter on the grid opens the posology editor, as a double-click does.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) StringGrid1DblClick();
}

void TForm1::StringGrid1DblClick() {
  PodeInserir = true;
  // qMax keeps the title row 0 from ever being edited.
  edtAltPosologia->setText(StringGrid1->Cells(4, qMax(1, StringGrid1->Row())));
  tabPosolog->show();
  tabPosolog->raise();
  edtAltPosologia->setFocus(Qt::OtherFocusReason);
  edtAltPosologia->selectAll();
}

void TForm1::btn2Click() {
  guarded(QStringLiteral("alterar a posologia"), [this] {
    // The typed value is parsed and rewritten with two decimals before it replaces column 4.
    const QString novo = fmt(num(edtAltPosologia->text()));
    StringGrid1->setCells(4, qMax(1, StringGrid1->Row()), novo);
    tabPosolog->hide();
  });
}

void TForm1::btnCancelarClick() { tabPosolog->hide(); }

void TForm1::btnConfirmaClick() {
  guarded(QStringLiteral("incluir o medicamento"), [this] {
    // PodeInserir is set by StringGrid1DblClick and cleared when a product is inserted or Escape
    // hides the panel.
    if (!PodeInserir) return;
    const QString codigo = TiraEspacos(edtProduto->text());
    QString aviso;
    // Checked in order: a code is given, the product exists, and it has a positive tablet count.
    // The first failure is shown and focus returns to the code.
    if (codigo.isEmpty())
      aviso = QStringLiteral("Informe o código do produto");
    else if (!ibdProdutos->locate("CODITEM", codigo))
      aviso = QStringLiteral("Produto não encontrado!");
    else if (ibdProdutos->fieldAsInteger("QTDE_COMP") <= 0)
      aviso = QStringLiteral("Quantidade de Comprimidos deve ser maior que 0!");
    if (!aviso.isEmpty()) {
      platform::dialogs().message(aviso);
      edtProduto->setFocus(Qt::OtherFocusReason);
      return;
    }
    InserirItens(num(EdtQtde->text()));
    PodeInserir = false;
    Panel6->hide();
    StringGrid1->setFocus(Qt::OtherFocusReason);
  });
}

// --- Other buttons --------------------------------------------------------

void TForm1::btnFecharClick() { close(); }

void TForm1::btn4Click() {
  guarded(QStringLiteral("abrir o estorno da venda"), [this] {
    // When a callback is installed it replaces the default opening of the cancellation window.
    if (abreCancelamento) {
      abreCancelamento();
      return;
    }
    QPointer<TfrmCancelaVendaFP> janela;
    AbreFormulario(janela, nullptr, true, false, nullptr, ibqSolicitacao.get());
  });
}

void TForm1::btnRelatorioClick() {
  guarded(QStringLiteral("abrir o relatório de autorizações"), [this] {
    // Modal; the report covers today's date.
    relatorio::JanelaRelatorio janela(relatorio::FontesDoPrograma(), platform::now().date(), this);
    janela.exec();
  });
}

void TForm1::btn1Click() {
  // Fills the CPF with one entry of CpfsTeste, chosen at random.
  edtCPF->setText(CpfsTeste().at(QRandomGenerator::global()->bounded(CpfsTeste().size())));
}

// --- Pre-authorization ------------------------------------------------------

void TForm1::ebpreatClick() {
  guarded(QStringLiteral("enviar a pré-autorização"), [this] {
    // Earlier answers are wiped first, so a failed send shows no stale lines.
    for (int r = 1; r < StringGrid2->RowCount(); ++r)
      for (int c = 0; c < StringGrid2->ColCount(); ++c) StringGrid2->setCells(c, r, QString());
    if (TiraEspacos(StringGrid1->Cells(1, 1)).isEmpty()) {
      platform::dialogs().message(QStringLiteral("Insira pelo menos um item para a autorização!"));
      return;
    }
    // Once the authorizer has confirmed, a sale that cannot be recorded
    // leaves an authorization the shop's tables do not know of.
    const QString problema = ProblemaDeGravacao();
    if (!problema.isEmpty()) {
      platform::dialogs().messageBox(
          QStringLiteral("A venda não poderia ser registrada; nada foi enviado ao Autorizador.\n%1\nLibere a "
                         "gravação do que está indicado (permissão de escrita do arquivo ou da pasta, ou feche o "
                         "programa que o prende) e pressione F2 de novo.")
              .arg(problema),
          exchange::kCaptionFP, platform::DialogIcon::Warning, platform::DialogButtons::Ok);
      return;
    }
    AtualizaTotalizadores(1);
    // One answer row per item row, plus the title row.
    StringGrid2->setRowCount(StringGrid1->RowCount());
    // Both buttons are disabled while the exchange runs. Each way out below re-enables the
    // pre-authorization button, and only a pre-authorized answer enables Confirm.
    ebConfirma->setEnabled(false);
    ebpreat->setEnabled(false);
    Memo1->clear();

    // A request refused before it was written (a number too wide for its
    // field) leaves the button as the cashier needs it to correct and resend.
    bool montada = false;
    exchange::ResultadoTroca troca;
    try {
      // The lambda builds the request: records 01, 02 and 03, then one 04 per item row. Quantity
      // and posology are formatted to width 5 and the price to width 15.
      troca = exchange::runExchange(
          exchange::TipoTroca::PreAutorizacao,
          [this, &montada] {
            FP_ENV.clear();
            FP_ENV << exchange::Registro01(Login, UsuarioVen) << exchange::Registro02(Senha, senhaVen)
                   << exchange::Registro03(edtSolicitacao->text(), edtCNPJ->text(), edtCPF->text(),
                                           edtCRM->text(), CBEstadoCRM->currentText(),
                                           platform::dateOf(eDateEmissao->DateValue()));
            for (int r = 1; r < StringGrid1->RowCount(); ++r) {
              ean = StringGrid1->Cells(0, r);
              qtde = exchange::FormataValor(StringGrid1->Cells(2, r), 5);
              posologia = exchange::FormataValor(StringGrid1->Cells(4, r), 5);
              valor = exchange::FormataValor(StringGrid1->Cells(5, r), 15);
              FP_ENV << exchange::Registro04(ean, qtde, valor, posologia);
            }
            montada = true;
            return FP_ENV;
          },
          this, edtCPF->text());
    } catch (const std::exception&) {
      // If the request was never fully built, the button is enabled again for a correction. The
      // exception then goes on to guarded.
      if (!montada) ebpreat->setEnabled(true);
      throw;
    }
    // A refused exchange and one with no answer both leave the window ready to send again.
    if (troca.recusada) {
      platform::dialogs().message(QStringLiteral("Autorização Cancelada!"));
      ebpreat->setEnabled(true);
      return;
    }
    if (!troca.respondida()) {
      ebpreat->setEnabled(true);
      return;
    }
    try {
      PageControl1->setTabEnabled(1, true);
      PageControl1->setCurrentWidget(TabSheet2);
      StringGrid2->setFocus(Qt::OtherFocusReason);
      FP_REQ = troca.linhas();
      // An empty answer counts as invalid and ends in the catch below.
      if (FP_REQ.isEmpty()) throw platform::Error(QStringLiteral("Arquivo de retorno vazio."));
      const exchange::Cabecalho cab = exchange::LeCabecalhoPreAutorizacao(FP_REQ.at(0));
      msg = cab.msg;
      paciente = cab.paciente;
      codpreaut = cab.codigo;
      codretorno = cab.codretorno;
      // A pre-authorization must answer every item: without its lines the
      // totals would read 0,00 and the confirmation would go ahead blind.
      if (FP_REQ.size() > 1 || codretorno == exchange::kPreAutorizado) {
        for (int k = 1; k < StringGrid1->RowCount(); ++k) {
          if (k >= FP_REQ.size()) throw platform::Error(QStringLiteral("Faltam linhas de item na resposta."));
          StringGrid2->setCells(0, k, StringGrid1->Cells(0, k));
          StringGrid2->setCells(1, k, StringGrid1->Cells(1, k));
          exchange::ItemPreAutorizado item;
          auto mostra = [&] {
            StringGrid2->setCells(2, k, item.qtdeAutor);
            StringGrid2->setCells(3, k, item.valorMS);
            StringGrid2->setCells(4, k, item.valorPaciente);
            StringGrid2->setCells(5, k, item.mensagem);
          };
          try {
            // If a field fails to parse, the fields already read are shown and the error is
            // rethrown to the outer catch.
            exchange::LeItemPreAutorizacao(FP_REQ.at(k), &item);
          } catch (...) {
            mostra();  // the fields before the failing one
            throw;
          }
          mostra();
          // A quantity below one box sends the cashier back to the items page with Confirm still
          // disabled.
          if (!VerificaQtdeItem(StringGrid1->Cells(0, k), item.qtdeInteira)) {
            PageControl1->setCurrentWidget(TabSheet1);
            ebpreat->setEnabled(true);
            return;
          }
          // A zero patient value is written as "0,00" so the column reads uniformly.
          if (num(StringGrid2->Cells(4, k)) == 0) StringGrid2->setCells(4, k, "0,00");
        }
      }
      AtualizaTotalizadores(2);
      // The only record of what the Ministry and the patient pay per item;
      // failing to keep it never stops the sale.
      QString falhaArquivo;
      // Only a pre-authorized answer is archived, and an archiving failure is only reported
      // afterwards.
      if (codretorno == exchange::kPreAutorizado) {
        try {
          exchange::ArquivaPreAutorizacao(FP_REQ, vgbcupom);
        } catch (const std::exception& e) {
          falhaArquivo = platform::errorText(e);
        }
      }
      platform::dialogs().messageBox(msg, exchange::kCaptionFP, platform::DialogIcon::Information,
                                     platform::DialogButtons::Ok);
      if (!falhaArquivo.isEmpty())
        platform::dialogs().messageBox(
            QStringLiteral("A cópia da resposta do Autorizador não pôde ser guardada em %1: %2\n"
                           "A venda pode seguir; avise o suporte.")
                .arg(exchange::CaminhoArquivoPreAutorizacao(vgbcupom, platform::now().date()), falhaArquivo),
            exchange::kCaptionFP, platform::DialogIcon::Warning, platform::DialogButtons::Ok);
      if (codretorno == exchange::kPreAutorizado) {
        ebConfirma->setEnabled(true);
        ebConfirma->setFocus(Qt::OtherFocusReason);
      }
      ebpreat->setEnabled(true);
    } catch (const std::exception&) {
      PageControl1->setCurrentWidget(TabSheet1);
      ebpreat->setEnabled(true);
      platform::dialogs().message(
          QStringLiteral("Ocorreu um erro durante a Pré-Autorização. Arquivo de retorno inválido."));
    }
  });
}

bool TForm1::VerificaQtdeItem(const QString& codigo, int comprimidos) {
  if (!ibdProdutos->locate("CODITEM", codigo)) {
    // Silence here would leave the cashier on the item page without a reason.
    platform::dialogs().message(
        QStringLiteral("Produto %1 não encontrado no cadastro de produtos.").arg(codigo));
    return false;
  }
  if (comprimidos == 0) return true;
  const int porCaixa = ibdProdutos->fieldAsInteger("QTDE_COMP");
  if (porCaixa == 0)
    throw platform::Error(QStringLiteral("Produto %1 com quantidade de comprimidos zero.").arg(codigo));
  if (static_cast<double>(comprimidos) / porCaixa >= 1) return true;
  platform::dialogs().message(QStringLiteral(
      "Quantidade autorizada menor que a quantidade de comprimidos contidas em uma caixa.\n"
      "Verifique a quantidade de comprimidos cadastrada, Anticoncepcionais e Insulina devem ter "
      "quantidade igual a 1."));
  return false;
}

// --- Confirmation -----------------------------------------------------------

void TForm1::ebConfirmaClick() {
  // In pending mode F3 only writes the pending rows again, and it finishes the sale when none
  // fail.
  if (registroPendente_) {
    guarded(QStringLiteral("gravar o registro pendente"), [this] {
      if (GravaPendentes(false)) EncerraConfirmada();
    });
    return;
  }
  guarded(QStringLiteral("confirmar a autorização"), [this] {
    Memo1->clear();
    cupom = vgbcupom;
    // The confirmation sends records 01, 02 and 05, with the pre-authorization code and the
    // coupon.
    FP_ENV = {exchange::Registro01(Login, UsuarioVen), exchange::Registro02(Senha, senhaVen),
              exchange::Registro05(edtSolicitacao->text(), codpreaut, cupom)};
    const exchange::ResultadoTroca troca =
        exchange::runExchange(exchange::TipoTroca::Confirmacao, FP_ENV, this);
    if (!troca.respondida()) {
      ebConfirma->setEnabled(true);
      return;
    }
    PageControl1->setTabEnabled(1, true);
    PageControl1->setCurrentWidget(TabSheet2);
    // The raw answer is kept here, not troca.linhas() as in the pre-authorization.
    FP_REQ = troca.resposta;
    // The copy is kept whatever the answer says; failing to keep it must
    // never stop the recording of what the authorizer has confirmed.
    QString arquivo = exchange::CaminhoArquivoConfirmacao(cupom, platform::now().date());
    QString falhaArquivo;
    try {
      arquivo = exchange::ArquivaConfirmacao(FP_REQ, cupom);
    } catch (const std::exception& e) {
      falhaArquivo = platform::errorText(e);
    }
    auto avisaArquivo = [&](const QString& situacao) {
      if (falhaArquivo.isEmpty()) return;
      platform::dialogs().messageBox(
          (situacao.isEmpty() ? QString() : situacao + u'\n') +
              QStringLiteral("A cópia da resposta do Autorizador não pôde ser guardada em %1: %2\n"
                             "Anote o número da autorização e avise o suporte.")
                  .arg(arquivo, falhaArquivo),
          exchange::kCaptionFP, platform::DialogIcon::Warning, platform::DialogButtons::Ok);
    };
    // An unreadable answer stops everything before a header is read; Confirm is enabled again for
    // a retry.
    if (!troca.erroLeitura.isEmpty()) {
      // Nothing of an unreadable answer is taken for granted.
      platform::dialogs().message(
          QStringLiteral("Ocorreu um erro durante a Confirmação. Arquivo de retorno inválido.\n%1\n"
                         "Nada foi registrado nem impresso. Verifique com o Autorizador se a venda foi "
                         "autorizada antes de repeti-la.")
              .arg(troca.erroLeitura));
      avisaArquivo(QString());
      ebConfirma->setEnabled(true);
      return;
    }

    int linhasComprovante = 0;
    bool impresso = true;
    QString falhaRegistro;
    try {
      const exchange::Cabecalho cab = exchange::LeCabecalhoConfirmacao(FP_REQ.value(0));
      msg = cab.msg;
      paciente = cab.paciente;
      codretorno = cab.codretorno;
      // Answer line k belongs to item row k, and StringGrid2 grows when it has fewer rows. Items
      // not confirmed get 0,00 in columns 2 to 4.
      for (int k = 1; k < StringGrid1->RowCount(); ++k) {
        if (k >= StringGrid2->RowCount()) StringGrid2->setRowCount(k + 1);
        const exchange::ItemConfirmado item = exchange::LeItemConfirmacao(FP_REQ.value(k));
        StringGrid2->setCells(5, k, item.mensagem);
        if (!item.confirmado()) {
          StringGrid2->setCells(2, k, "0,00");
          StringGrid2->setCells(4, k, "0,00");
          StringGrid2->setCells(3, k, "0,00");
        }
      }
      if (codretorno == exchange::kConfirmado || codretorno == exchange::kConfirmadoParcial) {
        codaut = cab.codigo;
        // Recorded without its number the sale could neither be found as
        // authorized nor cancelled.
        if (!exchange::NumeroAutorizacaoValido(codaut)) {
          AtualizaTotalizadores(2);
          platform::dialogs().messageBox(
              QStringLiteral("A confirmação do Autorizador chegou sem um número de autorização válido "
                             "(\"%1\").\nNada foi registrado nem impresso. Verifique esta venda com o "
                             "Autorizador da Farmácia Popular antes de repeti-la.\nMensagem do Autorizador: %2")
                  .arg(TiraEspacosDireita(codaut), msg),
              exchange::kCaptionFP, platform::DialogIcon::Warning, platform::DialogButtons::Ok);
          avisaArquivo(QString());
          codaut.clear();
          return;
        }
        const QStringList comprovante = exchange::LinhasComprovante(FP_REQ);
        linhasComprovante = comprovante.size();
        Memo1->setPlainText(comprovante.join(u'\n'));
        Memo1->moveCursor(QTextCursor::Start);
        Memo1->ensureCursorVisible();
        // Recording runs before printing. A failed recording returns text instead of throwing, so
        // the receipt is still printed.
        falhaRegistro = RegistraAutorizacao();
        impresso = ImprimeComprovanteFP();
      }
    } catch (const std::exception& e) {
      platform::dialogs().message(msg);
      // The authorizer's message alone reads as success while the sale's
      // record or its printed-document row is missing: say what failed.
      platform::dialogs().errorBox(platform::errorText(e));
      avisaArquivo(QString());
      return;
    }
    AtualizaTotalizadores(2);
    platform::dialogs().messageBox(msg, exchange::kCaptionFP, platform::DialogIcon::Information,
                                   platform::DialogButtons::Ok);
    const bool autorizada = codretorno == exchange::kConfirmado || codretorno == exchange::kConfirmadoParcial;
    const QString situacao =
        autorizada ? QStringLiteral("A venda está autorizada: autorização %1.").arg(codaut) : QString();
    // impresso is false only when the receipt was too long to print.
    if (!impresso)
      platform::dialogs().messageBox(
          QStringLiteral("%1\nO comprovante enviado pelo Autorizador tem %2 linhas (o máximo é %3) e não foi "
                         "impresso. Confira a venda com o Autorizador.")
              .arg(situacao)
              .arg(linhasComprovante)
              .arg(kMaximoLinhasComprovante),
          exchange::kCaptionFP, platform::DialogIcon::Warning, platform::DialogButtons::Ok);
    avisaArquivo(situacao);
    // If recording failed, the items are locked and F3 switches to re-recording the pending row.
    if (!falhaRegistro.isEmpty()) {
      platform::dialogs().messageBox(QStringLiteral("%1\n%2").arg(situacao, falhaRegistro), exchange::kCaptionFP,
                                     platform::DialogIcon::Warning, platform::DialogButtons::Ok);
      ebpreat->setEnabled(false);
      StringGrid1->setEnabled(false);
      MostraRegistroPendente(true);
      return;
    }
    if (autorizada) {
      EncerraConfirmada();
      return;
    }
    platform::dialogs().message(QStringLiteral(
        "Solicitação não confirmada, provavelmente houve algum medicamento não confirmado na "
        "pré-autorização."));
  });
}

// A full confirmation closes the window, then resets for the next request. A partial one keeps the
// window open with the exit button focused.
void TForm1::EncerraConfirmada() {
  MostraRegistroPendente(false);
  ebConfirma->setEnabled(false);
  if (codretorno == exchange::kConfirmado) {
    ebpreat->setEnabled(false);
    btnFechar->setEnabled(false);
    StringGrid1->setEnabled(false);
    btnFecharClick();
    ebpreat->setEnabled(true);
    edtCRM->clear();
    ProximaSolicitacao();
  } else if (codretorno == exchange::kConfirmadoParcial) {
    platform::dialogs().message(QStringLiteral(
        "Houve medicamento(s) não confirmados pelo DATASUS e não irão constar no Cupom Fiscal."));
    ebpreat->setEnabled(false);
    btnFechar->setEnabled(true);
    btnFechar->setFocus(Qt::OtherFocusReason);
    StringGrid1->setEnabled(false);
  }
}

void TForm1::MostraRegistroPendente(bool pendente) {
  registroPendente_ = pendente;
  // ebConfirma is created as a TeBitBtn in createButtonBar, which this cast relies on.
  auto* botao = static_cast<TeBitBtn*>(ebConfirma);
  botao->setCaption(pendente ? QStringLiteral("&Gravar pendente - F3") : QStringLiteral("&Confirma - F3"));
  botao->setHint(pendente ? QStringLiteral("Grava na tabela da loja a venda já autorizada.")
                          : QStringLiteral("Confirma a seleção."));
  if (pendente) {
    ebConfirma->setEnabled(true);
    ebConfirma->setFocus(Qt::OtherFocusReason);
  }
}

// The row kept first in the pending file is the one posted: a recording
// that fails after the authorizer confirmed loses nothing.
QString TForm1::RegistraAutorizacao() {
  shopdb::RegistroPendente r;
  r.cupom = vgbcupom;
  r.data = dataVenda;
  r.gravadoEm = platform::now();
  r.crm = edtCRM->text();
  r.solicitacao = edtSolicitacao->text();
  r.uf = CBEstadoCRM->currentText();
  r.cpf = edtCPF->text();
  r.autorizacao = codaut;
  r.paciente = paciente;
  QString semPendente;
  try {
    // The pending file is written first. A failure there is remembered and does not stop the table
    // write.
    shopdb::GravaPendente(platform::programFolder(), r);
  } catch (const std::exception& e) {
    semPendente = platform::errorText(e);
  }
  try {
    shopdb::GravaNaTabela(*ibdECFMOVIM, r);
  } catch (const std::exception& e) {
    const QString motivo = QStringLiteral("O registro da venda em %1 não pôde ser gravado: %2\n")
                               .arg(ibdECFMOVIM->definition().fileName, platform::errorText(e));
    // When both writes fail, the message says the sale is not recorded at all.
    if (!semPendente.isEmpty())
      return motivo + semPendente +
             QStringLiteral("\nAnote o número da autorização e o cupom e chame o suporte: a venda não está "
                            "registrada.");
    // With only the table write failed, the message names the pending file kept in r.arquivo.
    return motivo + QStringLiteral("O registro ficou pendente em %1. Corrija o problema e pressione F3 (Gravar "
                                   "pendente); se o programa for fechado, ele será gravado na próxima vez que "
                                   "abrir.")
                        .arg(QDir::toNativeSeparators(r.arquivo));
  }
  // The pending file is removed only after the table write succeeded, and only if one was written.
  if (!r.arquivo.isEmpty()) shopdb::RemovePendente(r);
  return QString();
}

bool TForm1::GravaPendentes(bool inicio) {
  // Replays every pending file into ECFMOVIM. Each non-empty group of the result becomes one
  // titled paragraph.
  const shopdb::ResultadoPendentes res = shopdb::GravaPendentes(platform::programFolder(), *ibdECFMOVIM);
  QStringList partes;
  auto lista = [&](const QString& titulo, const QStringList& itens) {
    if (!itens.isEmpty()) partes << titulo + QStringLiteral(":\n  ") + itens.join(QStringLiteral("\n  "));
  };
  lista(QStringLiteral("Registro pendente gravado na tabela da loja"), res.gravados);
  lista(QStringLiteral("Substituído por um registro mais recente da mesma venda"), res.substituidos);
  lista(QStringLiteral("Ainda pendente (corrija e pressione F3 - Gravar pendente, ou será gravado na próxima "
                       "vez que o programa abrir)"),
        res.falhas);
  lista(QStringLiteral("Pendente sem a venda em ECFMOVIM (o arquivo continua guardado; chame o suporte)"),
        res.semVenda);
  lista(QStringLiteral("Arquivo de registro pendente danificado, guardado à parte (anote o número da autorização "
                       "e chame o suporte)"),
        res.danificados);
  // With nothing to report it stays silent and returns true.
  if (partes.isEmpty()) return true;
  if (inicio) partes.prepend(QStringLiteral("Ao abrir o programa:"));
  platform::dialogs().messageBox(partes.join(u'\n'), exchange::kCaptionFP,
                                 res.tudoGravado() ? platform::DialogIcon::Information : platform::DialogIcon::Warning,
                                 platform::DialogButtons::Ok);
  // At start-up, rows that still fail switch F3 to pending mode. Only failures make the result
  // false; pending files with no sale and damaged files do not.
  if (!res.falhas.isEmpty() && inicio) MostraRegistroPendente(true);
  return res.falhas.isEmpty();
}

namespace {

// A folder that exists and can be written, or that can be created.
QString pastaNaoGravavel(const QString& pasta) {
  // Walks up to the nearest existing ancestor. If only /a of /a/b/c exists, /a is checked, and the
  // walk stops at the root, whose parent path is itself.
  QString existente = platform::localPath(pasta);
  while (!QFileInfo::exists(existente) && QFileInfo(existente).dir().path() != existente)
    existente = QFileInfo(existente).dir().path();
  if (!QFileInfo(existente).isDir()) return QStringLiteral("%1 não é uma pasta").arg(QDir::toNativeSeparators(existente));
  // Write and search permission on the folder, checked for the effective ids, are what creating an
  // entry in it needs.
  if (::faccessat(AT_FDCWD, QFile::encodeName(existente).constData(), W_OK | X_OK, AT_EACCESS) != 0)
    return QStringLiteral("A pasta %1 não permite gravar").arg(QDir::toNativeSeparators(existente));
  return QString();
}

}  // namespace

QString TForm1::ProblemaDeGravacao() {
  QStringList problemas;
  // Each table reports its own reason, and all problems are collected before returning. An empty
  // string means every check passed.
  for (const shopdb::TableHandle* t : {ibdECFMOVIM.get(), ibdECFARQGE.get()}) {
    try {
      t->checkWritable();
    } catch (const std::exception& e) {
      problemas << platform::errorText(e);
    }
  }
  const QString arquivo = pastaNaoGravavel(exchange::kDiretorioArquivo);
  if (!arquivo.isEmpty()) problemas << arquivo + QStringLiteral(" (cópias das respostas do Autorizador)");
  const QString programa = pastaNaoGravavel(platform::programFolder());
  if (!programa.isEmpty()) problemas << programa + QStringLiteral(" (registros pendentes)");
  return problemas.join(u'\n');
}

bool TForm1::ImprimeComprovanteFP() {
  // An empty document still has one block, so it counts as 0 lines.
  const int n = Memo1->document()->isEmpty() ? 0 : Memo1->document()->blockCount();
  // A runaway answer would keep the printer and the window busy for minutes.
  if (n > kMaximoLinhasComprovante) return false;
  const QStringList linhas = Memo1->toPlainText().split('\n');
  try {
    for (int i = 1; i < n - 1; ++i) ePrinter->RelatorioGerencial(linhas.at(i));
  } catch (...) {
    // The gerencial report is closed even when a line fails, and the error is rethrown.
    ePrinter->Fecha_RelatorioGerencial();  // never leave the report open
    throw;
  }
  ePrinter->Fecha_RelatorioGerencial();
  // The printed-document row is logged only after the whole receipt was printed.
  insereRegImpresNaoFiscal("RG", "COMPROVANTE FPOPULAR");
  return true;
}

void TForm1::insereRegImpresNaoFiscal(const QString& tipo, const QString& referencia) {
  ibdECFARQGE->open();
  ibdECFARQGE->insert();
  // The three counters start at "0", and only the one matching the kind is taken from the printer:
  // "RG" sets CRG_ECF and "CC" sets CDC_ECF.
  ibdECFARQGE->setFieldFromString("COO_ECF", "0");
  ibdECFARQGE->setFieldFromString("CRG_ECF", "0");
  ibdECFARQGE->setFieldFromString("CDC_ECF", "0");
  if (tipo == "RG") ibdECFARQGE->setFieldFromString("CRG_ECF", ePrinter->ContadorRelGerencial());
  if (tipo == "CC") ibdECFARQGE->setFieldFromString("CDC_ECF", ePrinter->ContadorCreditoDebito());
  ibdECFARQGE->setFieldFromString("GNF_ECF", ePrinter->ContadorGeralNaoFiscal());
  ibdECFARQGE->setFieldFromString("DENOMI", tipo);
  ibdECFARQGE->setFieldFromString("REFER", referencia);
  platform::TDateTime data = 0;
  QString hora;
  ePrinter->DataHoraUltDocEmitido(data, hora);
  ibdECFARQGE->setFieldFromDate("DT_EMIS", platform::dateOf(data));
  ibdECFARQGE->setFieldFromString("HORA", hora);
  ibdECFARQGE->setFieldFromString("COD_IMP", VGBESTACAO);
  // COO_ECF is overwritten with the printer's current coupon number before the row is posted.
  ibdECFARQGE->setFieldFromString("COO_ECF", ePrinter->Numero_Cupom());
  ibdECFARQGE->post();
  // The table is opened and closed on each call, so it stays open only while this row is written.
  ibdECFARQGE->close();
}
