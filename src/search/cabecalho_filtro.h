// The grid's column header with the filter row under the captions: one line
// edit per column, kept under its column as columns are resized or the grid
// scrolls sideways.
#ifndef QX_SEARCH_CABECALHO_FILTRO_H_
#define QX_SEARCH_CABECALHO_FILTRO_H_

#include <QHeaderView>
#include <QVector>

class QLineEdit;

namespace search {

class CabecalhoFiltro : public QHeaderView {
  Q_OBJECT

 public:
  // The filter row's hint text.
  static const QString kDica;

  explicit CabecalhoFiltro(QWidget* parent = nullptr);

  // One edit per column of the model; call after columns change.
  void criaEditores();
  QLineEdit* editor(int coluna) const;
  int editores() const { return static_cast<int>(editores_.size()); }

  QSize sizeHint() const override;

  // Puts each edit under its column; the grid calls it when it scrolls sideways.
  void posicionaEditores();

 signals:
  void filtroAlterado(int coluna, const QString& texto);

 protected:
  void updateGeometries() override;

 private:
  int alturaEditor() const;

  QVector<QLineEdit*> editores_;
};

}  // namespace search

#endif  // QX_SEARCH_CABECALHO_FILTRO_H_
