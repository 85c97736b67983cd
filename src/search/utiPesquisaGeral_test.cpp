/*
 * Drives TfrmPesquisaGeral against a demo shop built in a temporary directory, through one
 * SqlHandle that the fixture shares across the dialogs of a test. Most tests fill a dialog either
 * through a preset or through adicionaCampo plus the fixture's carrega, then read its state: the
 * grid's model, cdsPesquisa, the filter label and the key. Modal cases go through
 * AbrePesquisaItem, with a queued action acting on the dialog once its loop runs. The long-result
 * tests pump the event loop until carregando() turns false, because rows past kPrimeirasLinhas
 * arrive only from there.
 */
#include "search/utiPesquisaGeral.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

#include "controls/eBotoes.h"
#include "controls/ebotoes2.h"
#include "loja_demo.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "search/presets_pesquisa.h"
#include "shopdb/query_texts.h"
#include "shopdb/sql_handle.h"

namespace {

// A demo shop with its products, clients, sellers and the search tables.
class PesquisaTest : public ::testing::Test {
 protected:
  // Every test starts from the same shop: the demo products, clients and sellers, plus the tables
  // the presets read.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    demoshop::LojaDemo loja(dir_.path());
    for (const auto& p : demoshop::ProdutosDemo()) loja.adiciona(p);
    for (const auto& c : demoshop::ClientesDemo()) loja.adiciona(c);
    for (const auto& v : demoshop::VendedoresDemo()) loja.adiciona(v);
    loja.criaTabelasPesquisa();
    // The shared handle reads its tables from this directory, so any preset a test applies loads
    // the demo rows.
    query_.setDirectory(dir_.path());
  }

  // Loads `statement` as it is into the dialog (the loader keeping the query).
  void carrega(TfrmPesquisaGeral& d, const QString& statement) {
    query_.setText(statement);
    // manterConsulta is true, so the loader runs the statement just set instead of a preset's
    // text; the empty filtro adds no where line.
    d.CarregaPesquisa(QStringLiteral("teste"), QString(), &query_, true);
  }

  // The rows the grid shows, as the text of one column.
  static QStringList coluna(TfrmPesquisaGeral& d, int c) {
    QStringList out;
    // Reads through the grid's model, so the list reflects the active filter and sorting and, in
    // grid mode, only the rows fetched so far.
    auto* m = d.gridPesquisa->model();
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, c).data().toString();
    return out;
  }

  // 1..total as CODIGO, with "Nome " and the number as NOME.
  static QString numeros(int total) {
    // A recursive count; numeros(3) yields the rows (1, "Nome 1"), (2, "Nome 2") and (3, "Nome
    // 3").
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "SELECT i AS CODIGO, 'Nome ' || i AS NOME FROM n")
        .arg(total);
  }

  QTemporaryDir dir_;
  // Each Prepara replaces this handle's statement, so a check on query_.text() must follow the
  // Prepara it is testing.
  shopdb::SqlHandle query_;
};

TEST_F(PesquisaTest, EveryPresetRunsItsStatementAndShowsItsColumnsInBothDialects) {
  // The definitions, the table keys and the enum share one order, so index i selects the same
  // preset in all three.
  const auto& defs = search::definicoesPreset();
  ASSERT_EQ(defs.size(), kPresetsPesquisa);
  ASSERT_EQ(shopdb::searchPresetTableKeys().size(), kPresetsPesquisa);
  for (DialetoConsulta dialeto : {DialetoConsulta::Advantage, DialetoConsulta::Segundo}) {
    for (int i = 0; i < kPresetsPesquisa; ++i) {
      const QString tabela = shopdb::searchPresetTableKeys()[i];
      SCOPED_TRACE(tabela.toStdString() + (dialeto == DialetoConsulta::Segundo ? " (second dialect)" : ""));
      TfrmPesquisaGeral d(nullptr, dialeto);
      // qryCarregado is true, yet the next check expects the rebuilt statement, since the loader
      // does not consult it.
      ASSERT_NO_THROW(d.Prepara(static_cast<PresetPesquisa>(i), true, query_, QString()));
      const auto& def = defs[i];
      EXPECT_EQ(d.windowTitle(), def.titulo);
      EXPECT_EQ(query_.text(), dialeto == DialetoConsulta::Segundo ? shopdb::searchTextSecondDialect(tabela)
                                                                   : shopdb::searchText(tabela));
      EXPECT_TRUE(query_.active());
      EXPECT_GT(d.cdsPesquisa().linhas(), 0);
      EXPECT_EQ(d.cdsPesquisa().atual(), d.cdsPesquisa().linhas() - 1);  // the loader leaves the last row current
      ASSERT_EQ(d.gridPesquisa->model()->columnCount(), def.colunas.size());
      for (int c = 0; c < def.colunas.size(); ++c) {
        EXPECT_EQ(d.gridPesquisa->model()->headerData(c, Qt::Horizontal).toString(), def.colunas[c].titulo);
        EXPECT_EQ(d.gridPesquisa->columnWidth(c), def.colunas[c].largura);
      }
      // The definition counts its focused column from 1; the dialog counts from 0.
      EXPECT_EQ(d.colunaFocada(), def.focada - 1);
      // Confirming the first row reads its key; only SINFSERV's key names a
      // field its statement does not return.
      d.show();
      d.Confirma = true;
      if (i == static_cast<int>(PresetPesquisa::SINFSERV)) {
        try {
          d.RetornaChavePesquisa();
          ADD_FAILURE() << "SINFSERV's key field serie_nfs is not in its result";
        } catch (const platform::Error& e) {
          EXPECT_TRUE(e.message().contains("serie_nfs")) << e.message().toStdString();
        }
      } else {
        EXPECT_FALSE(d.RetornaChavePesquisa().isEmpty());
      }
    }
  }
}

TEST_F(PesquisaTest, PresetsWithTheirOwnRules) {
  {  // SINF keys by no_reg in the second dialect only.
    TfrmPesquisaGeral a;
    a.PreparaPesquisaSINF(false, query_, QString());
    // In the first dialect no_reg is absent from SINF's key list.
    EXPECT_EQ(a.campoChavePrimaria, "codigo_nf;serie_nf");
    TfrmPesquisaGeral b(nullptr, DialetoConsulta::Segundo);
    b.PreparaPesquisaSINF(false, query_, QString());
    EXPECT_EQ(b.campoChavePrimaria, "no_reg;codigo_nf;serie_nf");
    b.show();
    b.Confirma = true;
    // The three key fields no_reg, codigo_nf and serie_nf are joined in list order with dashes.
    EXPECT_EQ(b.RetornaChavePesquisa(), "00000001-000101-1");
  }
  {  // SINFENT2 leaving out notes of value zero, with and without a filter of the caller.
    // The demo holds two SINFENT2 notes, one of them of value zero, so leaving out zero notes
    // keeps one.
    TfrmPesquisaGeral todas;
    todas.PreparaPesquisaSINFENT2(false, query_, false, QString());
    EXPECT_EQ(todas.cdsPesquisa().linhas(), 2);
    TfrmPesquisaGeral semZero;
    semZero.PreparaPesquisaSINFENT2(false, query_, true, QString());
    // With an empty caller filter, the zero-value condition follows " where " directly, which
    // gives the double space.
    EXPECT_TRUE(query_.text().endsWith(" where  vrtot_NF<>0 ")) << query_.text().toStdString();
    EXPECT_EQ(semZero.cdsPesquisa().linhas(), 1);
    TfrmPesquisaGeral comFiltro;
    comFiltro.PreparaPesquisaSINFENT2(false, query_, true, QStringLiteral("MODELO_ENT='57'"));
    // The caller's filter comes first and is joined with AND; no remaining note matches it, so
    // nothing is loaded.
    EXPECT_TRUE(query_.text().endsWith(" where MODELO_ENT='57' AND vrtot_NF<>0 ")) << query_.text().toStdString();
    EXPECT_EQ(comFiltro.cdsPesquisa().linhas(), 0);
  }
  {  // The item search joins the group's name and focuses "Nome".
    TfrmPesquisaGeral d;
    d.PreparaPesquisaItem(false, query_, QString());
    EXPECT_EQ(d.cdsPesquisa().linhas(), demoshop::ProdutosDemo().size());
    EXPECT_EQ(d.gridPesquisa->model()->headerData(d.colunaFocada(), Qt::Horizontal).toString(), "Nome");
    // Column 8 carries the group name that the item statement joins in.
    EXPECT_TRUE(coluna(d, 8).contains("FARMACIA POPULAR"));
  }
}

TEST_F(PesquisaTest, KeyJoinsItsFieldsWithADash) {
  struct Caso {
    const char* chaves;
    const char* select;
    const char* chave;
  };
  // Each case gives the ';' list of key fields, the statement and the expected key.
  const Caso casos[] = {
      {"A", "SELECT 'X1' AS A", "X1"},
      {"codigo_nf;serie_nf", "SELECT '123' AS CODIGO_NF, 1 AS SERIE_NF", "123-1"},
      {"A;B", "SELECT '' AS A, '1' AS B", "1"},           // nothing built yet: no separator
      {"A;B;C", "SELECT '1' AS A, '' AS B, '3' AS C", "1--3"},
      {"A;B", "SELECT 'a''b' AS A, 2.5 AS B", "a'b-2,5"},  // numbers as the handle reads them
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.select);
    TfrmPesquisaGeral d;
    // Only column A is in the grid; key field B is read from the result row, not from the grid.
    d.adicionaCampo("A", "A", 50);
    carrega(d, c.select);
    d.campoChavePrimaria = c.chaves;
    d.show();
    // Before Confirma is set the key is empty, even with a row current.
    EXPECT_EQ(d.RetornaChavePesquisa(), "") << "not confirmed";
    d.Confirma = true;
    EXPECT_EQ(d.RetornaChavePesquisa(), c.chave);
  }
}

TEST_F(PesquisaTest, KeyIsEmptyWithoutARowAnOpenTableOrAKeyList) {
  TfrmPesquisaGeral vazio;
  vazio.adicionaCampo("A", "A", 50);
  // WHERE 0 opens the result with no rows, so there is no row to take a key from.
  carrega(vazio, "SELECT 'x' AS A WHERE 0");
  vazio.campoChavePrimaria = "A";
  vazio.show();
  vazio.Confirma = true;
  EXPECT_EQ(vazio.RetornaChavePesquisa(), "");

  TfrmPesquisaGeral semChaves;
  semChaves.PreparaPesquisaItem(false, query_, QString());
  // Never shown, confirmed, but with an empty key list.
  semChaves.campoChavePrimaria.clear();
  semChaves.Confirma = true;
  EXPECT_EQ(semChaves.RetornaChavePesquisa(), "");

  // A filter that leaves no row: nothing is chosen.
  TfrmPesquisaGeral filtrado;
  filtrado.PreparaPesquisaItem(false, query_, QString());
  filtrado.show();
  // Column 2's filter matches no product, so the grid has no current row.
  filtrado.editorFiltro(2)->setText("nenhum produto assim");
  EXPECT_EQ(filtrado.gridPesquisa->model()->rowCount(), 0);
  filtrado.Confirma = true;
  EXPECT_EQ(filtrado.RetornaChavePesquisa(), "");
}

// Runs the item search through the entry function, acting on the modal
// dialog once it is up.
QString pesquisaItem(shopdb::SqlHandle& query, const std::function<void(TfrmPesquisaGeral&)>& acao) {
  // Queued with a zero delay, the action runs only once the modal loop inside AbrePesquisaItem is
  // processing events.
  QTimer::singleShot(0, [&] {
    TfrmPesquisaGeral* d = nullptr;
    // The dialog is found among the visible top-level widgets; if several match, the last one
    // wins.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && qobject_cast<TfrmPesquisaGeral*>(w)) d = static_cast<TfrmPesquisaGeral*>(w);
    if (d == nullptr) {
      ADD_FAILURE() << "no search dialog";
      return;
    }
    acao(*d);
    // Each action must close the dialog; otherwise it is rejected here so that the modal loop ends
    // and the test goes on.
    if (d->isVisible()) {
      ADD_FAILURE() << "the dialog is still open";
      d->reject();
    }
  });
  return AbrePesquisaItem(false, query);
}

TEST_F(PesquisaTest, EnterAndDoubleClickReturnTheKeyEscapeAndClosingReturnNone) {
  // The key of the one product that the filter "losart" leaves.
  const QString losartana = "7896004703398";
  struct Caso {
    const char* nome;
    std::function<void(TfrmPesquisaGeral&)> acao;
    QString chave;
  };
  // Column 2 is the item search's name column, the one it focuses.
  auto digitaLosartana = [](TfrmPesquisaGeral& d) { QTest::keyClicks(d.editorFiltro(2), "losart"); };
  const Caso casos[] = {
      {"Enter in the filter row", [&](TfrmPesquisaGeral& d) {
         digitaLosartana(d);
         QTest::keyClick(d.editorFiltro(2), Qt::Key_Return);
       }, losartana},
      {"Enter in the grid", [&](TfrmPesquisaGeral& d) {
         digitaLosartana(d);
         d.gridPesquisa->setFocus();
         QTest::keyClick(d.gridPesquisa, Qt::Key_Enter);
       }, losartana},
      {"double click", [&](TfrmPesquisaGeral& d) {
         digitaLosartana(d);
         // Lets the grid apply the filter before the row's rectangle is measured.
         QApplication::processEvents();
         const QRect r = d.gridPesquisa->visualRect(d.gridPesquisa->model()->index(0, 2));
         // The single click makes the row current before the double click confirms it.
         QTest::mouseClick(d.gridPesquisa->viewport(), Qt::LeftButton, {}, r.center());
         QTest::mouseDClick(d.gridPesquisa->viewport(), Qt::LeftButton, {}, r.center());
       }, losartana},
      {"confirm button on the second row", [&](TfrmPesquisaGeral& d) {
         d.gridPesquisa->setFocus();
         // The shown dialog starts on the first row, so Down makes the second demo product
         // current.
         QTest::keyClick(d.gridPesquisa, Qt::Key_Down);
         d.btn1->click();
       }, demoshop::ProdutosDemo()[1].codigo},
      {"Escape in the filter row", [&](TfrmPesquisaGeral& d) {
         digitaLosartana(d);
         QTest::keyClick(d.editorFiltro(2), Qt::Key_Escape);
       }, ""},
      {"Escape on the check box", [&](TfrmPesquisaGeral& d) {
         d.chkRecursoAvancado->setFocus();
         QTest::keyClick(d.chkRecursoAvancado, Qt::Key_Escape);
       }, ""},
      {"close button", [&](TfrmPesquisaGeral& d) { d.eBitBtn21->click(); }, ""},
      {"window closed", [&](TfrmPesquisaGeral& d) { d.close(); }, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each call builds and releases its own dialog; afterwards no modal widget may remain.
    EXPECT_EQ(pesquisaItem(query_, c.acao), c.chave);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  // Every earlier dialog was released, so there is no current dialog to show.
  EXPECT_EQ(MostraPesquisa(), "") << "no dialog left to show";
  // The caller's query keeps the item search open.
  EXPECT_TRUE(query_.active());
  EXPECT_EQ(query_.text(), shopdb::itemSearchText());
}

TEST_F(PesquisaTest, ShownDialogFocusesTheFirstRowAndTheFilterOfTheFocusedColumn) {
  TfrmPesquisaGeral d;
  d.PreparaPesquisaItem(false, query_, QString());
  d.show();
  // Activating the window lets the focus reach the filter editor.
  QApplication::setActiveWindow(&d);
  EXPECT_EQ(d.gridPesquisa->currentIndex().row(), 0);
  // The item search focuses column 2, so its filter editor takes the focus.
  EXPECT_EQ(QApplication::focusWidget(), d.editorFiltro(2));
  EXPECT_EQ(d.editorFiltro(2)->placeholderText(), "Click aqui para definir um Filtro");
  EXPECT_EQ(d.chkRecursoAvancado->text(), "Desabilitar Recursos Avançados do \"Grid\"");
  EXPECT_FALSE(d.chkRecursoAvancado->isChecked());
  EXPECT_EQ(d.size(), QSize(726, 497));
}

TEST_F(PesquisaTest, FilterRowIgnoresCaseAndAccentsAndTakesEveryCharacterLiterally) {
  struct Caso {
    PresetPesquisa preset;
    int coluna;
    const char* texto;
    QStringList linhas;  // the filtered column as shown
  };
  // The two demo suppliers, in the order the grid shows them.
  const QStringList fornecedores{"DISTRIBUIDORA SÃO JOSÉ LTDA", "LABORATÓRIO GENÉRICO S.A."};
  const Caso casos[] = {
      {PresetPesquisa::Fornecedor, 2, "", fornecedores},
      {PresetPesquisa::Fornecedor, 2, "sao jose", {fornecedores[0]}},
      {PresetPesquisa::Fornecedor, 2, "SÃO JOSÉ", {fornecedores[0]}},
      {PresetPesquisa::Fornecedor, 2, "laboratório generico", {fornecedores[1]}},
      {PresetPesquisa::Fornecedor, 2, "Genérico S.A.", {fornecedores[1]}},
      {PresetPesquisa::Fornecedor, 2, "s.a", {fornecedores[1]}},
      {PresetPesquisa::Fornecedor, 2, "ltda ", {}},
      {PresetPesquisa::ATEND_FUNCIONARIO, 1, "d'avila", {"MÁRCIA D'ÁVILA"}},
      {PresetPesquisa::ATEND_FUNCIONARIO, 1, "conceicao", {"JOÃO DA CONCEIÇÃO"}},
      {PresetPesquisa::C450, 1, "10%", {"DESCONTO DE 10% NA NOTA"}},
      {PresetPesquisa::C450, 1, "%", {"DESCONTO DE 10% NA NOTA"}},
      {PresetPesquisa::C450, 1, "1_", {}},
      {PresetPesquisa::C460, 1, "_", {"ESTORNO_PARCIAL"}},
      {PresetPesquisa::C460, 1, "lançamento", {"OBSERVAÇÃO DO LANÇAMENTO FISCAL"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    TfrmPesquisaGeral d;
    d.Prepara(c.preset, false, query_, QString());
    d.show();
    // Inserted one character at a time, as typing would, so each partial filter is applied on the
    // way.
    for (QChar ch : QString::fromUtf8(c.texto)) d.editorFiltro(c.coluna)->insert(ch);  // key by key
    EXPECT_EQ(coluna(d, c.coluna), c.linhas);
    // An empty filter shows "Sem filtro"; any other shows the typed text.
    if (*c.texto == 0)
      EXPECT_EQ(d.lbFiltroAtivo->text(), "Sem filtro");
    else
      EXPECT_TRUE(d.lbFiltroAtivo->text().contains(QString::fromUtf8(c.texto)));
  }
}

TEST_F(PesquisaTest, FiltersOfSeveralColumnsMustAllMatchAndTheFocusedRowFollows) {
  TfrmPesquisaGeral d;
  d.PreparaPesquisaTipoMov(false, query_, QString());
  d.show();
  // Column 3 is the sign column; "+" leaves two of the four movement types.
  d.editorFiltro(3)->setText("+");  // "Sinal TM"
  EXPECT_EQ(coluna(d, 1), (QStringList{"1102", "1202"}));
  // Both filters must hold: of the two "+" rows, only 1202 is a devolução.
  d.editorFiltro(2)->setText("devolucao");
  EXPECT_EQ(coluna(d, 1), (QStringList{"1202"}));
  // Sinal TM was typed first, yet the label lists Nome first and joins the filters with "e".
  EXPECT_EQ(d.lbFiltroAtivo->text(), "Nome contém \"devolucao\" e Sinal TM contém \"+\"");
  d.Confirma = true;
  EXPECT_EQ(d.RetornaChavePesquisa(), "1202");
  d.editorFiltro(2)->clear();
  d.editorFiltro(3)->clear();
  // Clearing both filters brings back all four demo rows.
  EXPECT_EQ(d.gridPesquisa->model()->rowCount(), 4);
  EXPECT_EQ(d.lbFiltroAtivo->text(), "Sem filtro");
}

TEST_F(PesquisaTest, GridModeFetchesRowsAsTheViewScrolls) {
  TfrmPesquisaGeral d;
  d.adicionaCampo("Código", "CODIGO", 80);
  d.adicionaCampo("Nome", "NOME", 200);
  // 1000 rows is below kPrimeirasLinhas, so the load completes at once.
  carrega(d,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
          "SELECT i AS CODIGO, 'Nome ' || i AS NOME FROM n");
  d.campoChavePrimaria = "CODIGO";
  d.show();
  auto* grid = d.gridPesquisa;
  EXPECT_EQ(grid->model()->rowCount(), 1000);

  // Checking the box switches to grid mode; the events let the change apply, after which the model
  // holds one block and sorting is off.
  d.chkRecursoAvancado->setChecked(true);
  QApplication::processEvents();
  const int bloco = search::ModeloPesquisa::kBlocoGrade;
  EXPECT_EQ(grid->model()->rowCount(), bloco);
  EXPECT_FALSE(grid->isSortingEnabled());
  EXPECT_EQ(grid->currentIndex().row(), 0);
  // Scrolling to the bottom fetches one more block.
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_EQ(grid->model()->rowCount(), 2 * bloco);

  // A filter looks at the rows fetched so far while they fill the screen...
  d.editorFiltro(1)->setText("nome 1");
  EXPECT_TRUE(grid->model()->canFetchMore({}));
  // Of the first 200 rows, "nome 1" matches 1, 10..19 and 100..199: 1 + 10 + 100 = 111, with more
  // still to fetch.
  EXPECT_EQ(grid->model()->rowCount(), 1 + 10 + 100);  // of the first 200
  // ...and one that leaves fewer fetches on until the screen is full or the
  // table ends, as nothing is left to scroll.
  d.editorFiltro(1)->setText("nome 99");
  // Eleven matches cannot fill the view, so fetching runs on to the table's end.
  EXPECT_FALSE(grid->model()->canFetchMore({}));
  EXPECT_EQ(coluna(d, 1).size(), 11);  // 99 and 990..999
  EXPECT_EQ(coluna(d, 1).first(), "Nome 99");
  d.Confirma = true;
  EXPECT_EQ(d.RetornaChavePesquisa(), "99");

  // Leaving grid mode turns sorting back on and keeps the same eleven rows.
  d.chkRecursoAvancado->setChecked(false);
  EXPECT_TRUE(grid->isSortingEnabled());
  EXPECT_EQ(coluna(d, 1).size(), 11);
}

TEST_F(PesquisaTest, LongResultShowsItsFirstRowsAndTheFilterReachesTheRestAsTheyCome) {
  // 3 * 2000 + 7 = 6007 rows, so the load needs slices beyond the first 2000.
  const int total = 3 * TfrmPesquisaGeral::kPrimeirasLinhas + 7;
  const QString statement = numeros(total);
  const QString ultimo = QString::number(total);
  for (bool grade : {false, true}) {
    SCOPED_TRACE(grade ? "grid mode" : "full mode");
    TfrmPesquisaGeral d;
    // The mode is set before the load, so each mode is tested from its first rows.
    d.setModoGrade(grade);
    d.adicionaCampo("Código", "CODIGO", 80);
    d.adicionaCampo("Nome", "NOME", 200);
    d.campoChavePrimaria = "CODIGO";
    carrega(d, statement);
    EXPECT_TRUE(d.carregando());
    // Only the first kPrimeirasLinhas rows are copied before the event loop runs.
    EXPECT_EQ(d.cdsPesquisa().linhas(), TfrmPesquisaGeral::kPrimeirasLinhas);
    d.show();
    EXPECT_GT(d.gridPesquisa->model()->rowCount(), 0);
    EXPECT_EQ(d.gridPesquisa->currentIndex().row(), 0);

    // Typed before the last row is read, the filter still finds it.
    d.editorFiltro(1)->setText("nome " + ultimo);
    // Row 6007 has not been read yet, so the filter shows nothing for now.
    EXPECT_EQ(coluna(d, 1).size(), 0);
    while (d.carregando()) QApplication::processEvents();
    EXPECT_EQ(d.cdsPesquisa().linhas(), total);
    EXPECT_EQ(coluna(d, 1), QStringList{"Nome " + ultimo});
    d.Confirma = true;
    EXPECT_EQ(d.RetornaChavePesquisa(), ultimo);

    // And every row is there once the filter is cleared.
    d.editorFiltro(1)->clear();
    auto* m = d.gridPesquisa->model();
    while (m->canFetchMore({})) m->fetchMore({});
    EXPECT_EQ(m->rowCount(), total);
  }
}

TEST_F(PesquisaTest, LongResultUnshownKeepsTheLastRowCurrentAndClosingStopsTheReading) {
  // 2 * 2000 + 1 = 4001 rows, which the event loop must finish reading.
  const int total = 2 * TfrmPesquisaGeral::kPrimeirasLinhas + 1;
  const QString statement = numeros(total);
  {
    TfrmPesquisaGeral d;
    d.adicionaCampo("Código", "CODIGO", 80);
    carrega(d, statement);
    while (d.carregando()) QApplication::processEvents();
    // Never shown, the dialog ends its load with the last row current.
    EXPECT_EQ(d.cdsPesquisa().atual(), total - 1);
  }
  {
    TfrmPesquisaGeral d;
    d.adicionaCampo("Código", "CODIGO", 80);
    carrega(d, statement);
    d.show();
    // Closing stops the reading: the count stays the same through twenty rounds of events, but the
    // unread rows are kept pending.
    d.close();
    const int lidas = d.cdsPesquisa().linhas();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(d.cdsPesquisa().linhas(), lidas);
    EXPECT_TRUE(d.carregando());
    d.show();  // shown again, it reads on
    while (d.carregando()) QApplication::processEvents();
    EXPECT_EQ(d.cdsPesquisa().linhas(), total);
  }
}

TEST_F(PesquisaTest, OddRowsAreMoneyGreen) {
  TfrmPesquisaGeral d;
  d.PreparaPesquisaItem(false, query_, QString());
  d.show();
  // The filter leaves seven rows, enough to compare odd and even ones.
  QTest::keyClicks(d.editorFiltro(2), "c/30 comp");
  ASSERT_EQ(d.gridPesquisa->model()->rowCount(), 7);
  // A screenshot is saved only when the environment names a folder.
  const QByteArray pasta = qgetenv("QX_SCREENSHOTS_DIR");
  if (!pasta.isEmpty()) {
    const QString arquivo = QDir(QString::fromLocal8Bit(pasta)).filePath("search-dialog.png");
    EXPECT_TRUE(d.grab().save(arquivo)) << arquivo.toStdString();
  }
  // Without a selection or current row, no highlight covers the row colours being sampled.
  d.gridPesquisa->clearSelection();
  d.gridPesquisa->setCurrentIndex({});
  const QImage tela = d.gridPesquisa->viewport()->grab().toImage();
  // Samples near the right edge of column 2, 2 px below each row's top, scaled by the device pixel
  // ratio because the grabbed image is in device pixels.
  const int x = d.gridPesquisa->columnViewportPosition(2) + d.gridPesquisa->columnWidth(2) - 4;  // past the text
  auto cor = [&](int linha) {
    return tela.pixelColor(x * tela.devicePixelRatio(),
                           (d.gridPesquisa->rowViewportPosition(linha) + 2) * tela.devicePixelRatio());
  };
  // Rows 1 and 3 are filled with (192, 220, 192); rows 0 and 2 are not.
  EXPECT_EQ(cor(1), QColor(192, 220, 192));
  EXPECT_EQ(cor(3), QColor(192, 220, 192));
  EXPECT_NE(cor(0), QColor(192, 220, 192));
  EXPECT_NE(cor(2), QColor(192, 220, 192));
}

TEST_F(PesquisaTest, MissingTableIsNamedAndNothingIsWritten) {
  QTemporaryDir vazio;
  // Without the demo data there is no SIT450, so the C450 search cannot run.
  demoshop::LojaDemo loja(vazio.path());  // the system's tables only, none of the search's
  // Records each file's size and modification time, so any write to the directory would show.
  auto estado = [&] {
    std::map<QString, std::pair<qint64, QDateTime>> arquivos;
    for (QDirIterator it(vazio.path(), QDir::Files); it.hasNext();) {
      const QFileInfo f(it.next());
      arquivos[f.fileName()] = {f.size(), f.lastModified()};
    }
    return arquivos;
  };
  const auto antes = estado();
  shopdb::SqlHandle query;
  query.setDirectory(vazio.path());
  TfrmPesquisaGeral d;
  try {
    d.PreparaPesquisaC450(false, query, QString());
    ADD_FAILURE() << "SIT450 does not exist";
  } catch (const platform::Error& e) {
    // The message names both the search's title and the missing table.
    EXPECT_TRUE(e.message().contains("Pesquisa de Informação Complementar")) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains("Tabela SIT450 não encontrada")) << e.message().toStdString();
  }
  // After the failure the dialog keeps no result and no rows.
  EXPECT_FALSE(d.cdsPesquisa().aberto());
  EXPECT_EQ(d.gridPesquisa->model()->rowCount(), 0);

  // Through the entry function the error box names it and the key is empty.
  QFile::remove(QDir(vazio.path()).filePath("SIGRUPO.DBF"));
  const auto semGrupo = estado();
  // Records the dialog boxes shown in this scope, so the error box can be checked.
  platform::ScopedDialogs dialogs;
  EXPECT_EQ(AbrePesquisaItem(false, query), "");
  ASSERT_EQ(dialogs.recorder.shown().size(), 1);
  EXPECT_EQ(dialogs.recorder.shown()[0].kind, platform::DialogKind::ErrorBox);
  EXPECT_TRUE(dialogs.recorder.shown()[0].text.contains("Tabela SIGRUPO não encontrada"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The failed searches leave every file as it was; the only difference from the start is the one
  // file removed.
  EXPECT_EQ(estado(), semGrupo);
  EXPECT_EQ(antes.size(), semGrupo.size() + 1);
}

}  // namespace
