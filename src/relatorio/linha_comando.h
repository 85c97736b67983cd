// fpopular --relatorio DE ATE [--csv ARQUIVO] [--pdf ARQUIVO]: the report
// without a window, for the owner's scripts and the demo.
#ifndef QX_RELATORIO_LINHA_COMANDO_H_
#define QX_RELATORIO_LINHA_COMANDO_H_

#include <QStringList>

namespace relatorio {

// args after "--relatorio". Prints the totals and what does not match;
// returns 0, 1 when something could not be read or written (named on
// stderr), 2 for a wrong command line.
int LinhaDeComando(const QStringList& args);

}  // namespace relatorio

#endif  // QX_RELATORIO_LINHA_COMANDO_H_
