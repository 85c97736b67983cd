/*
 * Maps the grid's numbering onto QTableWidget. Row 0 addresses the horizontal header item, and any
 * row r of 1 or more addresses table row r-1. Every accessor therefore subtracts one and accepts
 * rows 0 through rowCount(). Writing a cell first widens its column to the text's measured width.
 */
#include "controls/string_grid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

TStringGrid::TStringGrid(QWidget* parent, int columns) : QTableWidget(parent) {
  QTableWidget::setColumnCount(columns);
  QTableWidget::setRowCount(1);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditable(false);
  setCurrentCell(0, 0);
}

// setRowCount(3) keeps two table rows; any value under 2 still leaves one data row.
void TStringGrid::setRowCount(int rows) { QTableWidget::setRowCount(std::max(2, rows) - 1); }

void TStringGrid::setColCount(int columns) { QTableWidget::setColumnCount(std::max(1, columns)); }

QString TStringGrid::Cells(int col, int row) const {
  // row may equal rowCount() because table rows are shifted by one: with rowCount() 1, rows 0 and
  // 1 are both valid.
  if (col < 0 || col >= columnCount() || row < 0 || row > rowCount()) return {};
  const QTableWidgetItem* it = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
  return it == nullptr ? QString() : it->text();
}

int TStringGrid::LarguraNecessaria(const QString& text, int row) const {
  const QFontMetrics fm = row == 0 ? horizontalHeader()->fontMetrics() : fontMetrics();
  // The view leaves the focus frame's margin and one pixel on each side of
  // the text; the header adds its own frame.
  const int margem = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int quadro = row == 0 ? style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) : 0;
  // Example: a data-cell text 40 px wide with a focus-frame margin of 2 gives margem 3, so the
  // cell needs 40 + 2*3 + 2 = 48 px.
  return fm.horizontalAdvance(text) + 2 * (margem + quadro) + 2;
}

void TStringGrid::setCells(int col, int row, const QString& text) {
  if (col < 0 || col >= columnCount() || row < 0 || row > rowCount()) return;
  // Only widens: a shorter text keeps the column's current width.
  if (const int largura = LarguraNecessaria(text, row); largura > columnWidth(col)) setColumnWidth(col, largura);
  if (row == 0) {
    QTableWidgetItem* it = horizontalHeaderItem(col);
    if (it == nullptr) {
      setHorizontalHeaderItem(col, new QTableWidgetItem(text));
    } else {
      it->setText(text);
    }
    return;
  }
  QTableWidgetItem* it = item(row - 1, col);
  if (it == nullptr) {
    setItem(row - 1, col, new QTableWidgetItem(text));
  } else {
    it->setText(text);
  }
}

void TStringGrid::ClearRow(int row) {
  if (row < 1 || row > rowCount()) return;
  for (int c = 0; c < columnCount(); ++c)
    if (QTableWidgetItem* it = item(row - 1, c)) it->setText(QString());
}

void TStringGrid::setRow(int row) {
  // Keeps the current column, or column 0 when none is current (currentColumn gives -1).
  if (row >= 1 && row <= rowCount()) setCurrentCell(row - 1, std::max(0, currentColumn()));
}

void TStringGrid::setCol(int col) {
  if (col >= 0 && col < columnCount()) setCurrentCell(std::max(0, currentRow()), col);
}

bool TStringGrid::Editable() const { return editTriggers() != QAbstractItemView::NoEditTriggers; }

void TStringGrid::setEditable(bool editable) {
  setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed
                           : QAbstractItemView::NoEditTriggers);
}
