// The grid's view of the in-memory table: the preset's columns over the
// result's fields, and the filter row's proxy.
#ifndef QX_SEARCH_MODELO_PESQUISA_H_
#define QX_SEARCH_MODELO_PESQUISA_H_

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVector>

#include "search/resultado_pesquisa.h"

namespace search {

struct ColunaPesquisa {
  QString titulo;  // caption
  QString campo;   // field name, matched without regard to case
  int largura = 0;
};

// One row per row of the in-memory table. A column whose field the result
// lacks shows empty cells.
//
// Grid mode: rows come out in blocks of kBlocoGrade as the view asks for more
// (canFetchMore / fetchMore), so the view never holds every row at once.
// Otherwise every row is there from the start.
class ModeloPesquisa : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kBlocoGrade = 100;

  explicit ModeloPesquisa(const ResultadoPesquisa& resultado, QObject* parent = nullptr);

  void adicionaColuna(const ColunaPesquisa& coluna);
  const QVector<ColunaPesquisa>& colunas() const { return colunas_; }

  // The in-memory table was opened or closed: rows and field bindings again.
  void recarrega();
  // `novas` rows were appended to the in-memory table.
  void acrescentaLinhas(int novas);

  bool modoGrade() const { return modoGrade_; }
  void setModoGrade(bool ligado);

  // The cell's text folded for the filter (dobraTexto), kept per column once
  // the filter first asks for it (and for rows appended since). Valid until
  // the model reloads or rows are appended.
  QStringView textoDobrado(int linha, int coluna) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  QString texto(int linha, int coluna) const;

  const ResultadoPesquisa& resultado_;
  QVector<ColunaPesquisa> colunas_;
  QVector<int> camposResultado_;               // result column per column, -1 if absent
  // A column's folded cells one after another, and where each row's starts
  // (one allocation per column instead of one per cell).
  struct ColunaDobrada {
    QString texto;
    QVector<qsizetype> inicio;  // folded rows + 1 entries; empty until needed
  };
  mutable QVector<ColunaDobrada> dobrados_;
  bool modoGrade_ = false;
  int entregues_ = 0;  // rows the view has
};

// The filter row: one text per column; a row shows when each non-empty text
// occurs in its cell, compared as dobraTexto folds both, literally.
class FiltroPesquisa : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit FiltroPesquisa(ModeloPesquisa& modelo, QObject* parent = nullptr);

  void setFiltro(int coluna, const QString& texto);
  QString filtro(int coluna) const;
  void limpa();

  // The active filter in words, column by column ("Nome contém "dipi""),
  // empty when none.
  QString descricao() const;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  struct Condicao {
    int coluna;
    QString texto;   // as typed
    QString dobrado;
  };
  ModeloPesquisa& modelo_;
  QVector<Condicao> condicoes_;
};

}  // namespace search

#endif  // QX_SEARCH_MODELO_PESQUISA_H_
