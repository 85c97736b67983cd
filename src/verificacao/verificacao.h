// `fpopular --verificar`: what a support technician runs after setting a
// pharmacy up, before the first sale. Every check reads only; none creates,
// repairs or rewrites anything. Each check gives one line, "ok" or what is
// wrong and how to fix it.
#ifndef QX_VERIFICACAO_VERIFICACAO_H_
#define QX_VERIFICACAO_VERIFICACAO_H_

#include <QString>

#include <functional>

namespace verificacao {

struct Linha {
  bool ok = true;
  QString assunto;  // what was checked: "QxECF.ini", "tabela ITEM"...
  QString texto;    // what was found; when not ok, also how to fix it
};

using Saida = std::function<void(const Linha&)>;

// Runs every check in order over the program folder's QxECF.ini, giving each
// line to `saida` as soon as it is known (a big shop's tables take a while).
// True when every check passed.
bool verifica(const QString& pastaPrograma, const Saida& saida);

// The line as printed: "ok     assunto: texto" / "FALHA  assunto: texto".
QString formata(const Linha& linha);

// The command: prints every line on standard output (UTF-8) and a summary;
// exit status 0 only when everything passed, 1 otherwise.
int executa();

}  // namespace verificacao

#endif  // QX_VERIFICACAO_VERIFICACAO_H_
