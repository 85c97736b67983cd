/*
 * TfrmPesquisaGeral is the search dialog. A Prepara* call applies a preset's columns and key
 * fields, and CarregaPesquisa opens the query partially: it copies the first rows into
 * cdsPesquisa_ and reads the rest in timer-driven slices so the dialog stays responsive. The grid
 * shows the rows through ModeloPesquisa and FiltroPesquisa, and CabecalhoFiltro's edits feed the
 * filter. The grid's current row is mirrored into cdsPesquisa_, from which RetornaChavePesquisa
 * builds the key on confirm. AbrePesquisaItem creates and prepares the dialog held in
 * frmPesquisaGeral; MostraPesquisa takes ownership, runs it modally, returns the key and deletes
 * it.
 */
#include "search/utiPesquisaGeral.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "controls/eBotoes.h"
#include "controls/ebotoes2.h"
#include "controls/window_placement.h"
#include "platform/error.h"
#include "search/cabecalho_filtro.h"
#include "search/presets_pesquisa.h"
#include "shopdb/query_texts.h"
#include "shopdb/sql_handle.h"

namespace {

// clMoneyGreen of the original palette.
const QColor kVerdeDinheiro(192, 220, 192);

// A slice of the background load: short enough that a keystroke waiting
// behind it is not felt.
constexpr int kFatiaCargaMs = 15;
// Rows requested per fetch call; a slice repeats fetches until the query completes or the slice
// time runs out.
constexpr int kLinhasPorLeitura = 256;

// The dialog MostraPesquisa shows: made by AbrePesquisaItem, released after.
QPointer<TfrmPesquisaGeral> frmPesquisaGeral;

}  // namespace

TfrmPesquisaGeral::TfrmPesquisaGeral(QWidget* parent, DialetoConsulta dialeto)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                  Qt::WindowCloseButtonHint),
      dialeto_(dialeto) {
  criaLayout();
  // A zero-interval timer fires whenever the event loop is idle, so each timeout is one load slice
  // between user events.
  temporizadorCarga_ = new QTimer(this);
  temporizadorCarga_->setInterval(0);
  connect(temporizadorCarga_, &QTimer::timeout, this, &TfrmPesquisaGeral::carregaMais);
  // Installed on the whole application so key presses reach eventFilter before the focused
  // control; it is removed in the destructor.
  qApp->installEventFilter(this);
}

TfrmPesquisaGeral::~TfrmPesquisaGeral() { qApp->removeEventFilter(this); }

void TfrmPesquisaGeral::criaLayout() {
  setWindowTitle(QStringLiteral("Pesquisa"));
  resize(726, 497);

  chkRecursoAvancado = new QCheckBox(QStringLiteral("Desabilitar Recursos Avançados do \"Grid\""), this);

  modelo_ = new search::ModeloPesquisa(cdsPesquisa_, this);
  filtro_ = new search::FiltroPesquisa(*modelo_, this);
  gridPesquisa = new QTableView(this);
  gridPesquisa->setObjectName(QStringLiteral("gridPesquisaDBTableView1"));
  cabecalho_ = new search::CabecalhoFiltro(gridPesquisa);
  gridPesquisa->setHorizontalHeader(cabecalho_);
  // The view sees the proxy, so view indexes must go through filtro_->mapToSource to reach result
  // rows.
  gridPesquisa->setModel(filtro_);
  gridPesquisa->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridPesquisa->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridPesquisa->setSelectionMode(QAbstractItemView::SingleSelection);
  gridPesquisa->setAlternatingRowColors(true);
  QPalette paleta = gridPesquisa->palette();
  paleta.setColor(QPalette::AlternateBase, kVerdeDinheiro);
  gridPesquisa->setPalette(paleta);
  gridPesquisa->verticalHeader()->hide();
  // A fixed row height lets preencheGrade compute how many rows fit on screen.
  gridPesquisa->verticalHeader()->setDefaultSectionSize(gridPesquisa->fontMetrics().height() + 4);
  gridPesquisa->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  gridPesquisa->setWordWrap(false);
  gridPesquisa->horizontalHeader()->setMinimumSectionSize(1);  // presets have 10-pixel columns
  // Setting no sort section before enabling sorting keeps the rows in source order instead of
  // sorting by the first column.
  gridPesquisa->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  gridPesquisa->setSortingEnabled(true);

  lbFiltroAtivo = new QLabel(this);
  lbFiltroAtivo->setObjectName(QStringLiteral("filterBox"));
  lbFiltroAtivo->setFrameShape(QFrame::StyledPanel);
  lbFiltroAtivo->setText(QStringLiteral("Sem filtro"));

  auto* barra = new QWidget(this);
  barra->setFixedHeight(70);
  btn1 = new TeBitBtn(barra);
  btn1->setKindPersonalizado(TKindPersonalizado::eConfirmar);
  btn1->setFixedSize(90, 42);
  btn1->setAutoDefault(false);
  eBitBtn21 = new TeBitBtn2(barra);
  eBitBtn21->setKindPersonalizado(TKindPersonalizado::eFechar);
  eBitBtn21->setFixedSize(90, 42);
  eBitBtn21->setAutoDefault(false);
  auto* botoes = new QHBoxLayout(barra);
  botoes->setContentsMargins(200, 14, 200, 14);
  botoes->addWidget(btn1);
  botoes->addStretch();
  botoes->addWidget(eBitBtn21);

  auto* corpo = new QVBoxLayout(this);
  corpo->setContentsMargins(0, 0, 0, 0);
  corpo->setSpacing(0);
  corpo->addWidget(chkRecursoAvancado);
  corpo->addWidget(gridPesquisa, 1);
  corpo->addWidget(lbFiltroAtivo);
  corpo->addWidget(barra);

  connect(btn1, &QPushButton::clicked, this, &TfrmPesquisaGeral::btn1Click);
  connect(eBitBtn21, &QPushButton::clicked, this, &TfrmPesquisaGeral::eBitBtn21Click);
  connect(gridPesquisa, &QAbstractItemView::doubleClicked, this, &TfrmPesquisaGeral::btn1Click);
  connect(chkRecursoAvancado, &QCheckBox::toggled, this, &TfrmPesquisaGeral::setModoGrade);
  connect(cabecalho_, &search::CabecalhoFiltro::filtroAlterado, this, &TfrmPesquisaGeral::filtroAlterado);
  connect(gridPesquisa->horizontalScrollBar(), &QScrollBar::valueChanged, cabecalho_,
          &search::CabecalhoFiltro::posicionaEditores);
  connect(gridPesquisa->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfrmPesquisaGeral::linhaAtualAlterada);
  // Filter or sort changes and resets can move or drop the current row, so the mirrored row is
  // recomputed.
  connect(filtro_, &QAbstractItemModel::layoutChanged, this, &TfrmPesquisaGeral::linhaAtualAlterada);
  connect(filtro_, &QAbstractItemModel::modelReset, this, &TfrmPesquisaGeral::linhaAtualAlterada);
}

// --- Presets -------------------------------------------------------------------

void TfrmPesquisaGeral::Prepara(PresetPesquisa preset, bool, shopdb::SqlHandle& query,
                                const QString& filtroAdicional, bool IngnorarConhecimentos) {
  // The enum value indexes both definicoesPreset and searchPresetTableKeys, so the two lists must
  // share the dialog's preset order.
  const int indice = static_cast<int>(preset);
  const search::DefinicaoPreset& def = search::definicoesPreset().at(indice);
  const QString tabela = shopdb::searchPresetTableKeys().at(indice);

  setWindowTitle(def.titulo);
  // The second dialect's keys apply only when the preset defines them; otherwise both dialects
  // share the same keys.
  campoChavePrimaria =
      dialeto_ == DialetoConsulta::Segundo && !def.chavesSegundoDialeto.isEmpty() ? def.chavesSegundoDialeto : def.chaves;
  for (const search::ColunaPesquisa& c : def.colunas) adicionaCampo(c.titulo, c.campo, c.largura);
  // focada counts from 1, so for example focada 1 focuses column 0.
  focaColuna(def.focada - 1);

  QString filtro = filtroAdicional;
  // For example, "x=1" becomes "x=1 AND vrtot_NF<>0 ", and an empty filter becomes " vrtot_NF<>0
  // ".
  if (preset == PresetPesquisa::SINFENT2 && IngnorarConhecimentos)
    filtro = filtro.isEmpty() ? QStringLiteral(" vrtot_NF<>0 ") : filtro + QStringLiteral(" AND vrtot_NF<>0 ");
  CarregaPesquisa(tabela, filtro, &query, false);
}

void TfrmPesquisaGeral::PreparaPesquisaATEND_FUNCIONARIO(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::ATEND_FUNCIONARIO, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaC450(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::C450, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaC460(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::C460, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaCEDENTE(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::CEDENTE, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaLFCODCFO(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::LFCODCFO, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaSIESTEST(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::SIESTEST, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaSIBANCOS(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::SIBANCOS, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaSIRBDOC(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::SIRBDOC, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaCOBRANCANOSSONUMERO(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::COBRANCANOSSONUMERO, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaCIAP(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::CIAP, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaTABAJUST(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::TABAJUST, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaCTHISTOR(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::CTHISTOR, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaCTLANCAM(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::CTLANCAM, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaCTTPLAN(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::CTTPLAN, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaCliente(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::Cliente, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaCondicaoPagamento(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::CondicaoPagamento, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaFornecedor(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::Fornecedor, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaSiestpro(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::Siestpro, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaGropoEmpresa(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::GropoEmpresa, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaGropoProdutos(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::GropoProdutos, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaItem(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::Item, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaSINFENT2(bool q, shopdb::SqlHandle& query, bool IngnorarConhecimentos,
                                                const QString& f) {
  Prepara(PresetPesquisa::SINFENT2, q, query, f, IngnorarConhecimentos);
}
void TfrmPesquisaGeral::PreparaPesquisaSIFICMED(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::SIFICMED, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaSINF(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::SINF, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaSINFSERV(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::SINFSERV, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaTipoMov(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::TipoMov, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaTransportador(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::Transportador, q, query, f);
}
void TfrmPesquisaGeral::PreparaPesquisaVendedor(bool q, shopdb::SqlHandle& query, const QString& f) {
  Prepara(PresetPesquisa::Vendedor, q, query, f);
}

// Width can be set only after the insert creates the column; the editors are rebuilt so there is
// one per column.
void TfrmPesquisaGeral::adicionaCampo(const QString& tituloCampo, const QString& Nomecampo, int largura) {
  modelo_->adicionaColuna({tituloCampo, Nomecampo, largura});
  const int coluna = modelo_->columnCount() - 1;
  gridPesquisa->setColumnWidth(coluna, largura);
  cabecalho_->criaEditores();
}

void TfrmPesquisaGeral::focaColuna(int coluna) { colunaFocada_ = coluna; }

// --- Loader ---------------------------------------------------------------------

void TfrmPesquisaGeral::CarregaPesquisa(const QString& tabela, const QString& filtro, shopdb::SqlHandle* query,
                                        bool manterConsulta) {
  // Any earlier load is stopped first so carregaMais never reads the old query, and the table is
  // emptied so the grid is blank even if the query is null or fails.
  paraCarga();
  cdsPesquisa_.fecha();
  modelo_->recarrega();
  if (query == nullptr) return;
  try {
    if (!manterConsulta) {
      query->close();
      query->setText(dialeto_ == DialetoConsulta::Segundo ? shopdb::searchTextSecondDialect(tabela)
                                                          : shopdb::searchText(tabela));
      if (!filtro.isEmpty()) query->addLine(QStringLiteral(" where ") + filtro);
    }
    // Only the first kPrimeirasLinhas rows are read here; carregaMais reads the rest.
    query->openPartial(kPrimeirasLinhas);
  } catch (const platform::Error& e) {
    // Rethrown with the dialog title and table as a prefix; the table stays closed and the model
    // empty.
    throw erroCarga(tabela, e);
  }
  cdsPesquisa_.abre(*query);
  // Old filter texts are dropped along with the rows they were typed for.
  filtro_->limpa();
  modelo_->recarrega();
  // The timer starts even while the dialog is hidden, so rows can arrive before it is shown.
  if (!query->complete()) {
    carga_ = query;
    tabelaCarga_ = tabela;
    temporizadorCarga_->start();
  }
}

// For example, this gives "<title> (tabela <tabela>): <message>".
platform::Error TfrmPesquisaGeral::erroCarga(const QString& tabela, const platform::Error& e) const {
  return platform::Error(QStringLiteral("%1 (tabela %2): %3").arg(windowTitle(), tabela, e.message()));
}

// At least one fetch runs per timeout; for example, if each fetch takes 4 ms, four fetches (1024
// rows) fit into one slice.
void TfrmPesquisaGeral::carregaMais() {
  QElapsedTimer fatia;
  fatia.start();
  try {
    do carga_->fetch(kLinhasPorLeitura);
    while (!carga_->complete() && fatia.elapsed() < kFatiaCargaMs);
  } catch (const platform::Error& e) {
    // The rows read before stay; the operator is told the list is short.
    paraCarga();
    // runGuarded reports the error without letting it escape the timer slot.
    platform::runGuarded([&] { throw erroCarga(tabelaCarga_, e); });
    return;
  }
  // Rows are copied once per slice, so the view sees one insert per slice instead of one per
  // fetch.
  modelo_->acrescentaLinhas(cdsPesquisa_.acrescenta(*carga_));
  if (carga_->complete()) paraCarga();
  preencheGrade();
  // While hidden, the current row stays the last one, as abre leaves it; once visible, the first
  // row is selected if the grid has no current row.
  if (!isVisible())
    cdsPesquisa_.posiciona(cdsPesquisa_.linhas() - 1);  // as a whole load leaves it
  else if (!gridPesquisa->currentIndex().isValid())
    focaPrimeiraLinha();  // the filter's first match may have just come
}

// Clearing carga_ also keeps showEvent from restarting a finished or failed load.
void TfrmPesquisaGeral::paraCarga() {
  temporizadorCarga_->stop();
  carga_ = nullptr;
}

// --- Key ------------------------------------------------------------------------

QString TfrmPesquisaGeral::RetornaChavePesquisa() const {
  QString chave;
  // The key is empty when the table is closed, no key fields are set, or btn1Click never set
  // Confirma.
  if (!cdsPesquisa_.aberto() || campoChavePrimaria.isEmpty() || !Confirma) return chave;
  const int linha = cdsPesquisa_.atual();
  // Fields are joined with "-"; for example, keys "COD;LOJA" with values "12" and "3" give "12-3".
  for (const QString& campo : campoChavePrimaria.split(u';')) {
    const int coluna = cdsPesquisa_.coluna(campo);
    // This field check runs before the row test, so a missing key field throws even when no row is
    // current.
    if (coluna < 0)
      throw platform::Error(
          QStringLiteral("%1: o campo %2 não existe no resultado da pesquisa.").arg(windowTitle(), campo));
    // With no current row, every field is still checked but nothing is appended, so the key is
    // empty.
    if (linha < 0 || linha >= cdsPesquisa_.linhas()) continue;
    const QString valor = cdsPesquisa_.texto(linha, coluna);
    if (!chave.isEmpty()) chave += u'-';
    chave += valor;
  }
  return chave;
}

// --- Operator actions -----------------------------------------------------------

void TfrmPesquisaGeral::btn1Click() {
  // Confirma is set before close so RetornaChavePesquisa sees it after exec returns.
  Confirma = true;
  close();
}

void TfrmPesquisaGeral::eBitBtn21Click() {
  // Closing the table makes RetornaChavePesquisa return empty regardless of Confirma.
  cdsPesquisa_.fecha();
  close();
}

void TfrmPesquisaGeral::setModoGrade(bool ligado) {
  // Keeps the checkbox in step when this is called directly; the toggled signal then re-enters
  // with matching state.
  if (chkRecursoAvancado->isChecked() != ligado) {
    chkRecursoAvancado->setChecked(ligado);  // comes back here through toggled
    return;
  }
  // Grid mode gives up the grid's own work over all rows: no sorting.
  gridPesquisa->setSortingEnabled(!ligado);
  if (ligado) {
    // Clearing the indicator and calling sort(-1) returns the proxy to source order before blocks
    // are handed out.
    gridPesquisa->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    filtro_->sort(-1);
  }
  modelo_->setModoGrade(ligado);
  preencheGrade();
  focaPrimeiraLinha();
}

// In grid mode the view fetches more rows only when scrolled to its end; a
// filter that leaves fewer rows than fit on screen leaves nothing to scroll,
// so rows are fetched here until the screen is full or the table ends.
void TfrmPesquisaGeral::preencheGrade() {
  if (!modelo_->modoGrade()) return;
  // For example, a 400-pixel viewport with 20-pixel rows gives 21 rows; the extra one covers a
  // partly visible last row.
  const int altura = std::max(1, gridPesquisa->verticalHeader()->defaultSectionSize());
  const int pagina = gridPesquisa->viewport()->height() / altura + 1;
  while (filtro_->rowCount() < pagina && modelo_->canFetchMore({})) modelo_->fetchMore({});
}

void TfrmPesquisaGeral::filtroAlterado(int coluna, const QString& texto) {
  // Filtering can shrink the visible rows below a screenful, so the grid is refilled right after.
  filtro_->setFiltro(coluna, texto);
  preencheGrade();
  const QString descricao = filtro_->descricao();
  lbFiltroAtivo->setText(descricao.isEmpty() ? QStringLiteral("Sem filtro") : descricao);
  if (!gridPesquisa->currentIndex().isValid()) focaPrimeiraLinha();
}

void TfrmPesquisaGeral::focaPrimeiraLinha() {
  // With nothing shown there is no current row, so a confirm yields an empty key.
  if (filtro_->rowCount() == 0) {
    cdsPesquisa_.posiciona(-1);
    return;
  }
  // max keeps the column valid when no focused column is set below 0.
  const QModelIndex primeira = filtro_->index(0, std::max(0, colunaFocada_));
  gridPesquisa->selectionModel()->setCurrentIndex(primeira,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The table's current row follows the grid's focused row; with no row shown
// there is none, so confirming gives an empty key.
void TfrmPesquisaGeral::linhaAtualAlterada() {
  // Returns early while hidden.
  if (!isVisible()) return;  // until shown, the loader's last row stays current
  const QModelIndex atual = gridPesquisa->currentIndex();
  if (!atual.isValid()) {
    cdsPesquisa_.posiciona(-1);
    return;
  }
  // Model rows match result rows one to one, so the source row is the result row.
  cdsPesquisa_.posiciona(filtro_->mapToSource(atual).row());
}

QLineEdit* TfrmPesquisaGeral::editorFiltro(int coluna) const { return cabecalho_->editor(coluna); }

// The dialog reads the keyboard before its controls: Escape closes it from
// anywhere; Enter in the grid or its filter row confirms the focused row.
bool TfrmPesquisaGeral::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses while visible are considered; everything else passes through untouched.
  if (event->type() != QEvent::KeyPress || !isVisible()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees the whole application, so keys aimed at other windows are let through.
  if (widget == nullptr || widget->window() != this) return false;
  const int tecla = static_cast<QKeyEvent*>(event)->key();
  if (tecla == Qt::Key_Escape) {
    close();
    return true;
  }
  if ((tecla == Qt::Key_Return || tecla == Qt::Key_Enter) &&
      (widget == gridPesquisa || gridPesquisa->isAncestorOf(widget))) {
    btn1Click();
    return true;
  }
  return false;
}

void TfrmPesquisaGeral::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Resumes a load that done stopped, or one started while the dialog was hidden.
  if (carga_ != nullptr) temporizadorCarga_->start();
  controls::centreOnScreen(this);
  gridPesquisa->setFocus();
  preencheGrade();
  focaPrimeiraLinha();
  // Focus ends on the focused column's filter edit when there is one; otherwise it stays on the
  // grid.
  if (QLineEdit* e = cabecalho_->editor(colunaFocada_)) e->setFocus();
}

void TfrmPesquisaGeral::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  preencheGrade();
}

// A closed dialog reads no further; shown again, it reads on.
void TfrmPesquisaGeral::done(int resultado) {
  // carga_ is kept, so showing the dialog again resumes reading.
  temporizadorCarga_->stop();
  QDialog::done(resultado);
}

bool TfrmPesquisaGeral::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // The first activation is skipped so the focus showEvent gave the filter edit stays; later
    // activations return focus to the grid.
    if (jaAtivado_) gridPesquisa->setFocus();
    jaAtivado_ = true;
  }
  return QDialog::event(event);
}

// --- Entry functions ------------------------------------------------------------

QString AbrePesquisaItem(bool qryCarregado, shopdb::SqlHandle& query) {
  // Deleting through the QPointer also covers a dialog already gone, since it is then null.
  delete frmPesquisaGeral;
  frmPesquisaGeral = new TfrmPesquisaGeral(QApplication::activeWindow());
  const bool carregou =
      platform::runGuarded([&] { frmPesquisaGeral->PreparaPesquisaItem(qryCarregado, query, QString()); });
  // On a failed prepare the dialog is deleted and the QPointer becomes null, so the caller gets an
  // empty key.
  if (!carregou) {
    delete frmPesquisaGeral;
    return {};
  }
  return MostraPesquisa();
}

QString MostraPesquisa() {
  // Ownership moves to the unique_ptr and the global is cleared, so the dialog is deleted on
  // return and never deleted twice.
  std::unique_ptr<TfrmPesquisaGeral> dialogo(frmPesquisaGeral.data());
  frmPesquisaGeral = nullptr;
  if (!dialogo) return {};
  dialogo->exec();
  QString chave;
  // Key errors are reported through runGuarded, and the key then stays empty.
  platform::runGuarded([&] { chave = dialogo->RetornaChavePesquisa(); });
  return chave;
}
