// TfrmPesquisaGeral: the generic record search. A preset sets the title,
// the key fields and the grid's columns and loads its table's rows through
// the caller's SQL handle; the operator filters, picks a row, and the caller
// reads the row's key (RetornaChavePesquisa).
//
// The dialog never writes: it replaces the handle's statement and reads the
// result. The handle stays open after the dialog is gone, holding that
// statement.
#ifndef QX_SEARCH_UTIPESQUISAGERAL_H_
#define QX_SEARCH_UTIPESQUISAGERAL_H_

#include <QDialog>
#include <QString>

#include "search/modelo_pesquisa.h"
#include "search/resultado_pesquisa.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class TeBitBtn;
class TeBitBtn2;

namespace platform {
class Error;
}
namespace shopdb {
class SqlHandle;
}
namespace search {
class CabecalhoFiltro;
}

// The two statement dialects the loader knows. The shop's SQL handle reads
// both; the second writes SUBSTRING(x from a for b) and keys SINF by no_reg.
enum class DialetoConsulta { Advantage, Segundo };

// The 28 presets, in the dialog's order (the order of
// shopdb::searchPresetTableKeys()).
enum class PresetPesquisa {
  ATEND_FUNCIONARIO, C450, C460, CEDENTE, LFCODCFO, SIESTEST, SIBANCOS, SIRBDOC,
  COBRANCANOSSONUMERO, CIAP, TABAJUST, CTHISTOR, CTLANCAM, CTTPLAN, Cliente, CondicaoPagamento,
  Fornecedor, Siestpro, GropoEmpresa, GropoProdutos, Item, SINFENT2, SIFICMED, SINF, SINFSERV,
  TipoMov, Transportador, Vendedor
};
inline constexpr int kPresetsPesquisa = 28;

class TfrmPesquisaGeral : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmPesquisaGeral(QWidget* parent = nullptr, DialetoConsulta dialeto = DialetoConsulta::Advantage);
  ~TfrmPesquisaGeral() override;

  // Each preset: title, key list, columns, focused column, then the loader
  // rebuilds and runs `query` (qryCarregado is not consulted). Apply one
  // preset per dialog. Errors of the SQL engine (a table the data directory
  // lacks, a rejected statement) are platform::Error naming the search and
  // the table; the dialog keeps no rows then.
  void Prepara(PresetPesquisa preset, bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional,
               bool IngnorarConhecimentos = false);

  void PreparaPesquisaATEND_FUNCIONARIO(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaC450(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaC460(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaCEDENTE(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaLFCODCFO(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaSIESTEST(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaSIBANCOS(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaSIRBDOC(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaCOBRANCANOSSONUMERO(bool qryCarregado, shopdb::SqlHandle& query,
                                          const QString& filtroAdicional);
  void PreparaPesquisaCIAP(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaTABAJUST(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaCTHISTOR(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaCTLANCAM(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaCTTPLAN(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaCliente(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaCondicaoPagamento(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaFornecedor(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaSiestpro(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaGropoEmpresa(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaGropoProdutos(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaItem(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  // With IngnorarConhecimentos, notes of value zero are left out.
  void PreparaPesquisaSINFENT2(bool qryCarregado, shopdb::SqlHandle& query, bool IngnorarConhecimentos,
                               const QString& filtroAdicional);
  void PreparaPesquisaSIFICMED(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaSINF(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaSINFSERV(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaTipoMov(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaTransportador(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);
  void PreparaPesquisaVendedor(bool qryCarregado, shopdb::SqlHandle& query, const QString& filtroAdicional);

  // Appends a grid column: caption, field, width in pixels.
  void adicionaCampo(const QString& tituloCampo, const QString& Nomecampo, int largura);

  // The loader: unless manterConsulta, the handle's statement becomes the
  // table's search text in the dialog's dialect, with " where " + filtro as
  // a further line when filtro is not empty, and runs; then its rows are
  // copied into cdsPesquisa. The first kPrimeirasLinhas come at once, so the
  // grid shows them; the rest follow from the event loop in slices that
  // keep the dialog responsive, the filter and sorting taking them in as
  // they come. The query must outlive that load (it stops when the dialog
  // closes, or with a new load). `tabela` names the search in error
  // messages.
  void CarregaPesquisa(const QString& tabela, const QString& filtro, shopdb::SqlHandle* query, bool manterConsulta);
  static constexpr int kPrimeirasLinhas = 2000;
  // Rows remain to be read into cdsPesquisa.
  bool carregando() const { return carga_ != nullptr; }

  // The chosen row's key fields joined with "-" (an empty value adds no
  // separator); empty unless cdsPesquisa is open, the key list is not empty
  // and the operator confirmed. A key field the result lacks is a
  // platform::Error naming it.
  QString RetornaChavePesquisa() const;

  // The grid shows every row (false) or fetches them as it scrolls (true);
  // the check box drives it.
  void setModoGrade(bool ligado);

  QLineEdit* editorFiltro(int coluna) const;
  int colunaFocada() const { return colunaFocada_; }
  const search::ResultadoPesquisa& cdsPesquisa() const { return cdsPesquisa_; }
  search::FiltroPesquisa& filtro() { return *filtro_; }
  DialetoConsulta dialeto() const { return dialeto_; }

  bool Confirma = false;
  QString campoChavePrimaria;

  QCheckBox* chkRecursoAvancado = nullptr;
  QTableView* gridPesquisa = nullptr;
  QLabel* lbFiltroAtivo = nullptr;  // the filter box: the active filter in words
  TeBitBtn* btn1 = nullptr;
  TeBitBtn2* eBitBtn21 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void done(int resultado) override;

 private:
  void criaLayout();
  void focaColuna(int coluna);
  void btn1Click();
  void eBitBtn21Click();
  void filtroAlterado(int coluna, const QString& texto);
  void linhaAtualAlterada();
  void focaPrimeiraLinha();
  void preencheGrade();
  void carregaMais();
  void paraCarga();
  platform::Error erroCarga(const QString& tabela, const platform::Error& e) const;

  DialetoConsulta dialeto_;
  search::ResultadoPesquisa cdsPesquisa_;
  search::ModeloPesquisa* modelo_ = nullptr;
  search::FiltroPesquisa* filtro_ = nullptr;
  search::CabecalhoFiltro* cabecalho_ = nullptr;
  shopdb::SqlHandle* carga_ = nullptr;  // the query still being read
  QString tabelaCarga_;
  QTimer* temporizadorCarga_ = nullptr;
  int colunaFocada_ = 0;
  bool jaAtivado_ = false;
};

// The item search for a caller: a new dialog with PreparaPesquisaItem and no
// filter, then MostraPesquisa. A search that cannot load (a missing table)
// shows the error box naming it and returns an empty key.
QString AbrePesquisaItem(bool qryCarregado, shopdb::SqlHandle& query);

// Shows the current dialog modally, returns its key (empty when the operator
// closed it or pressed Escape, or when there is no current dialog) and
// releases the dialog. A key that cannot be read shows the error box and
// returns empty.
QString MostraPesquisa();

#endif  // QX_SEARCH_UTIPESQUISAGERAL_H_
