/*
 * Places one line edit per model column in a strip under a horizontal header and emits
 * filtroAlterado with the column and text on each edit. A bottom viewport margin set in
 * updateGeometries reserves the strip, and posicionaEditores lines the edits up with their
 * sections after resizes and moves. The number of edits is the column count at the last
 * criaEditores call.
 */
#include "search/cabecalho_filtro.h"

#include <QLineEdit>

namespace search {

const QString CabecalhoFiltro::kDica = QStringLiteral("Click aqui para definir um Filtro");

CabecalhoFiltro::CabecalhoFiltro(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  connect(this, &QHeaderView::sectionResized, this, &CabecalhoFiltro::posicionaEditores);
  connect(this, &QHeaderView::sectionMoved, this, &CabecalhoFiltro::posicionaEditores);
}

void CabecalhoFiltro::criaEditores() {
  // Rebuilding deletes the old editors, so pointers returned by editor() before this call no
  // longer point to live editors.
  qDeleteAll(editores_);
  editores_.clear();
  const int colunas = model() ? model()->columnCount() : 0;
  for (int i = 0; i < colunas; ++i) {
    auto* e = new QLineEdit(this);
    e->setPlaceholderText(kDica);
    e->setToolTip(kDica);
    e->setFrame(false);
    e->setObjectName(QStringLiteral("filtro%1").arg(i));
    // i is captured by value, so each editor reports its own logical column.
    connect(e, &QLineEdit::textChanged, this, [this, i](const QString& texto) { emit filtroAlterado(i, texto); });
    e->show();
    editores_.append(e);
  }
  updateGeometries();
}

QLineEdit* CabecalhoFiltro::editor(int coluna) const {
  return coluna >= 0 && coluna < editores_.size() ? editores_[coluna] : nullptr;
}

int CabecalhoFiltro::alturaEditor() const { return fontMetrics().height() + 6; }

QSize CabecalhoFiltro::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  if (!editores_.isEmpty()) s.setHeight(s.height() + alturaEditor());
  return s;
}

void CabecalhoFiltro::updateGeometries() {
  // Set before the base call, so the viewport geometry read by posicionaEditores already leaves
  // room for the strip.
  setViewportMargins(0, 0, 0, editores_.isEmpty() ? 0 : alturaEditor());
  QHeaderView::updateGeometries();
  posicionaEditores();
}

void CabecalhoFiltro::posicionaEditores() {
  const int topo = viewport()->geometry().bottom() + 1;
  for (int i = 0; i < editores_.size(); ++i) {
    QLineEdit* e = editores_[i];
    if (isSectionHidden(i)) {
      e->hide();
      continue;
    }
    // sectionViewportPosition takes the logical index, so after a section move each editor follows
    // its column.
    e->setGeometry(viewport()->x() + sectionViewportPosition(i), topo, sectionSize(i), alturaEditor());
    e->show();
  }
}

}  // namespace search
