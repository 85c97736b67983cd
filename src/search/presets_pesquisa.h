// What each of the search dialog's presets shows: title, key fields,
// columns and the focused column. The table keys and statements are
// shopdb's (searchPresetTableKeys, searchText).
#ifndef QX_SEARCH_PRESETS_PESQUISA_H_
#define QX_SEARCH_PRESETS_PESQUISA_H_

#include <QString>
#include <QVector>

#include "search/modelo_pesquisa.h"

namespace search {

struct DefinicaoPreset {
  QString titulo;
  QString chaves;                    // key fields separated by ";"
  QString chavesSegundoDialeto;      // when the second dialect keys otherwise; else empty
  QVector<ColunaPesquisa> colunas;
  int focada = 1;                    // counted from 1
};

// The presets in the dialog's order (PresetPesquisa).
const QVector<DefinicaoPreset>& definicoesPreset();

}  // namespace search

#endif  // QX_SEARCH_PRESETS_PESQUISA_H_
