// The search dialog's in-memory table (`cdsPesquisa`): every row of the
// query's result, copied as the query reads it, read only, with a current
// row.
#ifndef QX_SEARCH_RESULTADO_PESQUISA_H_
#define QX_SEARCH_RESULTADO_PESQUISA_H_

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace shopdb {
class SqlHandle;
}

namespace search {

class ResultadoPesquisa {
 public:
  // Takes the rows the open query has read (REQUIRES: query.active()). The
  // copy is independent of the query from then on; the current row is the
  // last.
  void abre(const shopdb::SqlHandle& query);
  // Appends the rows the query read since; returns how many. The current
  // row stays.
  int acrescenta(const shopdb::SqlHandle& query);
  void fecha();  // closing a closed table does nothing
  bool aberto() const { return aberto_; }

  int linhas() const { return static_cast<int>(rows_.size()); }
  const QStringList& campos() const { return campos_; }
  // The column of a field, without regard to case; -1 when the result lacks it.
  int coluna(const QString& campo) const;

  // A value as text, as the SQL handle reads it: numbers with the decimal
  // comma, null as empty. REQUIRES: 0 <= linha < linhas(), valid coluna.
  QString texto(int linha, int coluna) const;

  // The current row; -1 when there is none (no rows, or the grid shows none).
  int atual() const { return atual_; }
  void posiciona(int linha) { atual_ = linha; }

 private:
  bool aberto_ = false;
  QStringList campos_;
  QVector<QVector<QVariant>> rows_;
  int atual_ = -1;
};

// Text as the filter row compares it: lower case, accents and other
// combining marks dropped ("Ação" and "acao" fold alike). Nothing else
// changes, so quotes, "%" and "_" stay literal.
QString dobraTexto(QStringView texto);
// Appends dobraTexto(texto) to destino.
void acrescentaDobrado(QString& destino, QStringView texto);

}  // namespace search

#endif  // QX_SEARCH_RESULTADO_PESQUISA_H_
