/*
 * ModeloPesquisa presents the in-memory result as a table model whose columns are added one at a
 * time and bound to result columns by field name. It hands rows to the view either all at once or,
 * in grid mode, in blocks of kBlocoGrade; entregues_ counts the rows the view knows about.
 * FiltroPesquisa sits on top as a proxy that keeps at most one condition per column. It accepts a
 * row only when every folded condition text occurs in that row's folded cell, and ModeloPesquisa
 * builds those folded cells lazily, column by column, in textoDobrado. When the result changes,
 * recarrega (after open or close) or acrescentaLinhas (after an append) must be called so that
 * bindings, folded caches and row counts stay in step.
 */
#include "search/modelo_pesquisa.h"

#include <algorithm>

namespace search {

ModeloPesquisa::ModeloPesquisa(const ResultadoPesquisa& resultado, QObject* parent)
    : QAbstractTableModel(parent), resultado_(resultado) {}

void ModeloPesquisa::adicionaColuna(const ColunaPesquisa& coluna) {
  // The new column always goes at the end, so its index is the old column count.
  const int n = static_cast<int>(colunas_.size());
  beginInsertColumns({}, n, n);
  colunas_.append(coluna);
  // If the table is still closed, the binding stays -1 until the next recarrega resolves it again.
  camposResultado_.append(resultado_.aberto() ? resultado_.coluna(coluna.campo) : -1);
  dobrados_.append(ColunaDobrada());
  endInsertColumns();
}

// Resets the model because the row count and every binding can change at once; the folded caches
// are dropped because they describe the old rows.
void ModeloPesquisa::recarrega() {
  beginResetModel();
  for (int i = 0; i < colunas_.size(); ++i) {
    camposResultado_[i] = resultado_.aberto() ? resultado_.coluna(colunas_[i].campo) : -1;
    dobrados_[i] = ColunaDobrada();
  }
  // For example, in grid mode 250 rows give 100 and 40 rows give 40; outside grid mode 250 rows
  // give 250.
  entregues_ = modoGrade_ ? std::min(kBlocoGrade, resultado_.linhas()) : resultado_.linhas();
  endResetModel();
}

void ModeloPesquisa::acrescentaLinhas(int novas) {
  // Grid mode hands them out as the view asks (canFetchMore).
  if (novas <= 0 || modoGrade_) return;
  const int linhas = resultado_.linhas();
  // The range starts at entregues_ rather than at linhas() - novas, so it covers every row the
  // view still lacks; for example, 300 known rows plus 256 new ones insert rows 300 to 555.
  beginInsertRows({}, entregues_, linhas - 1);
  entregues_ = linhas;
  endInsertRows();
}

// Uses the same row-count rule as recarrega; the reset makes the view drop rows beyond the first
// block when grid mode turns on.
void ModeloPesquisa::setModoGrade(bool ligado) {
  if (ligado == modoGrade_) return;
  beginResetModel();
  modoGrade_ = ligado;
  entregues_ = modoGrade_ ? std::min(kBlocoGrade, resultado_.linhas()) : resultado_.linhas();
  endResetModel();
}

// An unbound column (-1) yields an empty string, so a filter typed in such a column matches no
// row.
QString ModeloPesquisa::texto(int linha, int coluna) const {
  const int campo = camposResultado_[coluna];
  return campo < 0 ? QString() : resultado_.texto(linha, campo);
}

// inicio[r] is where row r starts in d.texto, so inicio.size() - 1 rows are already folded; the
// test is true while fewer rows than linhas() are folded, and the loop resumes at the first
// unfolded row. For example, cells "Ação", "x" and "" give texto "acaox" and inicio [0, 4, 5, 5].
QStringView ModeloPesquisa::textoDobrado(int linha, int coluna) const {
  ColunaDobrada& d = dobrados_[coluna];
  const int linhas = resultado_.linhas();
  if (d.inicio.size() <= linhas) {
    if (d.inicio.isEmpty()) d.inicio.append(0);
    d.inicio.reserve(linhas + 1);
    for (int r = static_cast<int>(d.inicio.size()) - 1; r < linhas; ++r) {
      acrescentaDobrado(d.texto, texto(r, coluna));
      d.inicio.append(d.texto.size());
    }
  }
  // The length is the gap between consecutive offsets, which can be shorter than the cell because
  // folding drops marks; an empty cell gives an empty view.
  return QStringView(d.texto).mid(d.inicio[linha], d.inicio[linha + 1] - d.inicio[linha]);
}

// Reports only the rows handed out so far, not every row of the result.
int ModeloPesquisa::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : entregues_; }

int ModeloPesquisa::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QVariant ModeloPesquisa::data(const QModelIndex& index, int role) const {
  // Rows past entregues_ belong to the result but not yet to the view, so they give no data.
  if (!index.isValid() || index.row() >= entregues_) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return texto(index.row(), index.column());
  return {};
}

QVariant ModeloPesquisa::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < colunas_.size())
    return colunas_[section].titulo;
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ModeloPesquisa::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

// Outside grid mode, entregues_ already equals linhas() after each reload or report through
// acrescentaLinhas, so in practice only grid mode fetches more.
bool ModeloPesquisa::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && entregues_ < resultado_.linhas();
}

void ModeloPesquisa::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  // For example, 200 rows handed out of 250 gives ate = 250 and inserts rows 200 to 249.
  const int ate = std::min(entregues_ + kBlocoGrade, resultado_.linhas());
  beginInsertRows({}, entregues_, ate - 1);
  entregues_ = ate;
  endInsertRows();
}

FiltroPesquisa::FiltroPesquisa(ModeloPesquisa& modelo, QObject* parent)
    : QSortFilterProxyModel(parent), modelo_(modelo) {
  setSourceModel(&modelo);
}

// Condicoes are kept in the order they were first typed. Empty text removes the column's
// condition; unchanged text returns early so no re-filter happens. The needle is folded here,
// once, instead of once per row.
void FiltroPesquisa::setFiltro(int coluna, const QString& texto) {
  auto it = std::find_if(condicoes_.begin(), condicoes_.end(), [&](const Condicao& c) { return c.coluna == coluna; });
  if (texto.isEmpty()) {
    if (it == condicoes_.end()) return;
    condicoes_.erase(it);
  } else if (it == condicoes_.end()) {
    condicoes_.append({coluna, texto, dobraTexto(texto)});
  } else {
    if (it->texto == texto) return;
    *it = {coluna, texto, dobraTexto(texto)};
  }
  // One layout change for the whole view: removing thousands of scattered
  // row ranges one by one costs far more.
  invalidate();
}

QString FiltroPesquisa::filtro(int coluna) const {
  for (const Condicao& c : condicoes_)
    if (c.coluna == coluna) return c.texto;
  return {};
}

// Does nothing when there are no conditions, so no needless re-filter happens.
void FiltroPesquisa::limpa() {
  if (condicoes_.isEmpty()) return;
  condicoes_.clear();
  invalidate();
}

QString FiltroPesquisa::descricao() const {
  // Works on a sorted copy, so the description follows column order while condicoes_ keeps its
  // typed order. For example, "x" typed in column 2 and then "Ab" in column 0 describes column 0
  // first. The text shown is as typed, not folded.
  QVector<Condicao> porColuna = condicoes_;
  std::sort(porColuna.begin(), porColuna.end(), [](const Condicao& a, const Condicao& b) { return a.coluna < b.coluna; });
  QStringList partes;
  for (const Condicao& c : porColuna)
    partes << QStringLiteral("%1 contém \"%2\"").arg(modelo_.colunas()[c.coluna].titulo, c.texto);
  return partes.join(QStringLiteral(" e "));
}

// This is an AND over all conditions, so no conditions accept every row. It stops at the first
// miss. The first call for a column folds that whole column, through textoDobrado.
bool FiltroPesquisa::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  for (const Condicao& c : condicoes_)
    if (!modelo_.textoDobrado(sourceRow, c.coluna).contains(c.dobrado)) return false;
  return true;
}

}  // namespace search
