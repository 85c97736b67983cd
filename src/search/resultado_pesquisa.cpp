/*
 * ResultadoPesquisa copies a query's field names and read rows into memory, extends that copy as
 * the query reads more, and renders cells as text. The file also provides the folding used by the
 * filter row. Each character becomes lower case, combining marks are removed and accented letters
 * are reduced to their base letter. Characters below U+0100 go through a 256-entry table built on
 * first use, and characters above it are folded one by one.
 */
#include "search/resultado_pesquisa.h"

#include <array>

#include "shopdb/sql_handle.h"

namespace search {

void ResultadoPesquisa::abre(const shopdb::SqlHandle& query) {
  campos_ = query.fieldNames();
  rows_ = query.rowsRead();
  aberto_ = true;
  // With no rows this gives -1, matching "no current row".
  atual_ = linhas() - 1;
}

int ResultadoPesquisa::acrescenta(const shopdb::SqlHandle& query) {
  const QVector<QVector<QVariant>>& lidas = query.rowsRead();
  const int antes = linhas();
  // rowsRead() holds every row read since the query opened, so the first `antes` rows, already
  // copied, are skipped. For example, 300 copied of 556 read appends 256 and returns 256.
  rows_.append(lidas.begin() + antes, lidas.end());
  return linhas() - antes;
}

void ResultadoPesquisa::fecha() {
  aberto_ = false;
  campos_.clear();
  rows_.clear();
  atual_ = -1;
}

int ResultadoPesquisa::coluna(const QString& campo) const {
  for (int i = 0; i < campos_.size(); ++i)
    if (campos_[i].compare(campo, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString ResultadoPesquisa::texto(int linha, int coluna) const {
  const QVariant& v = rows_[linha][coluna];
  switch (v.typeId()) {
    case QMetaType::QString:
      return v.toString();
    case QMetaType::Double:
      return shopdb::floatToString(v.toDouble());
    case QMetaType::LongLong:
      return QString::number(v.toLongLong());
    default:
      // Any other type falls back to QVariant's own conversion; only a null value becomes an empty
      // string.
      return v.isNull() ? QString() : v.toString();
  }
}

namespace {

// Folds one character outside ASCII: its canonical decomposition's base
// letter, lower case; 0 for a combining mark.
char16_t dobraCaractere(QChar c) {
  // A result of 0 tells acrescentaDobrado to drop the character.
  if (c.isMark()) return 0;
  // Loops because a decomposition can itself decompose; its first character is the base, and later
  // characters are marks that are discarded.
  while (c.decompositionTag() == QChar::Canonical) {
    const QString d = c.decomposition();
    if (d.isEmpty()) break;
    c = d.at(0);
  }
  return c.toCaseFolded().unicode();
}

// The shops' text is Windows-1252, so nearly every character lies below
// U+0100: those fold through a table built once.
const std::array<char16_t, 256>& tabelaLatin1() {
  static const std::array<char16_t, 256> tabela = [] {
    std::array<char16_t, 256> t{};
    // ASCII has no marks or decompositions, so lower-casing is all it needs; codes 128 to 255 take
    // the full fold.
    for (int i = 0; i < 256; ++i) t[i] = i < 128 ? QChar(i).toLower().unicode() : dobraCaractere(QChar(i));
    return t;
  }();
  return tabela;
}

}  // namespace

void acrescentaDobrado(QString& destino, QStringView texto) {
  const auto& tabela = tabelaLatin1();
  const qsizetype antes = destino.size();
  // Grows to the input length first, because each character yields at most one, then truncates to
  // what was written, since dropped marks shorten the output.
  destino.resize(antes + texto.size());
  char16_t* o = reinterpret_cast<char16_t*>(destino.data()) + antes;
  qsizetype n = 0;
  for (QChar c : texto) {
    const char16_t u = c.unicode();
    const char16_t d = u < 256 ? tabela[u] : dobraCaractere(c);
    if (d != 0) o[n++] = d;
  }
  destino.truncate(antes + n);
}

QString dobraTexto(QStringView texto) {
  QString out;
  acrescentaDobrado(out, texto);
  return out;
}

}  // namespace search
