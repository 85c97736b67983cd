// autorizador-sim: a stand-in for the Farmácia Popular authorizer. It watches
// the exchange directory and answers each new FP_ENV.TXT exactly once with an
// FP_REQ.TXT (vigia.h), from a scenario file (cenario.h).
#include "autorizador.h"
#include "cenario.h"
#include "vigia.h"

#include "platform/codepage.h"
#include "platform/paths.h"

#include "cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// Tool name and help text handed to cli::Run; the text states the exit codes 0, 1 and 2.
const cli::Tool kTool{"autorizador-sim",
    "uso: autorizador-sim --cenario ARQUIVO [--dir DIRETORIO] [OPÇÕES]\n"
    "  Autorizador simulado da Farmácia Popular: responde cada FP_ENV.TXT novo do\n"
    "  diretório de troca com um FP_REQ.TXT.\n"
    "  --cenario ARQUIVO      arquivo de cenário (obrigatório)\n"
    "  --exemplo-cenario      escreve um cenário de exemplo e sai\n"
    "  --dir DIRETORIO        diretório de troca (padrão: C:\\FPopular, via QX_DRIVE_C ou o\n"
    "                         prefixo do Wine)\n"
    "  --atraso S             espera S segundos antes de responder\n"
    "  --segurar S            mantém a resposta aberta (bloqueada) por S segundos\n"
    "  --malformado           letras nos campos numéricos dos itens (cabeçalho da\n"
    "                         confirmação cortado)\n"
    "  --sem-itens            responde sem linhas de item\n"
    "  --bom                  grava a resposta em UTF-8 com marca de ordem de bytes\n"
    "  --falhar-em TIPO       aplica as falhas só a: pre-autorizacao, confirmacao,\n"
    "                         cancelamento ou todas (padrão)\n"
    "  --respostas N          sai depois de N respostas (0: nunca)\n"
    "  --intervalo-ms MS      intervalo entre as verificações do diretório (padrão 200)\n"
    "  --help                 mostra este texto\n"
    "Saída: 0 encerrado, 1 falha (cenário, diretório), 2 uso incorreto.\n"};

// Only sets the flag. The loop in executa tests it between checks, so a verifica call already
// running finishes before the program stops.
void aoSinal(int) { autorizador::g_parar = 1; }

// Adds the newline and flushes at once, so each message appears immediately even when stdout is a
// pipe. Vigia receives this function as its way to report.
void diz(const QString& texto) {
  std::fputs((texto + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}

// "todas" returns Tipo::Invalida with *ok true. Any other unrecognized name also returns Invalida
// but with *ok false, and that flag is the only way the caller tells the two apart.
autorizador::Tipo tipoDe(const QString& nome, bool* ok) {
  *ok = true;
  if (nome == QStringLiteral("pre-autorizacao")) return autorizador::Tipo::PreAutorizacao;
  if (nome == QStringLiteral("confirmacao")) return autorizador::Tipo::Confirmacao;
  if (nome == QStringLiteral("cancelamento")) return autorizador::Tipo::Cancelamento;
  *ok = nome == QStringLiteral("todas");
  return autorizador::Tipo::Invalida;
}

}  // namespace

// Parses and validates every option, loads the scenario, checks the directory, then polls the
// Vigia until a signal arrives or the reply count is reached. Any error is raised as an exception
// for cli::Run.
int executa(const QCoreApplication& app) {
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "Autorizador simulado da Farmácia Popular: responde cada FP_ENV.TXT novo do diretório de "
      "troca com um FP_REQ.TXT."));
  const QCommandLineOption oDir(QStringLiteral("dir"),
      QStringLiteral("Diretório de troca (padrão: C:\\FPopular, via QX_DRIVE_C ou o prefixo do Wine)."),
      QStringLiteral("diretório"));
  const QCommandLineOption oCenario(QStringLiteral("cenario"), QStringLiteral("Arquivo de cenário."),
                                    QStringLiteral("arquivo"));
  const QCommandLineOption oExemplo(QStringLiteral("exemplo-cenario"),
                                    QStringLiteral("Escreve um cenário de exemplo e sai."));
  const QCommandLineOption oAtraso(QStringLiteral("atraso"),
      QStringLiteral("Espera antes de responder, em segundos."), QStringLiteral("s"), QStringLiteral("0"));
  const QCommandLineOption oSegurar(QStringLiteral("segurar"),
      QStringLiteral("Mantém a resposta aberta (bloqueada) por estes segundos."), QStringLiteral("s"),
      QStringLiteral("0"));
  const QCommandLineOption oMalformado(QStringLiteral("malformado"),
      QStringLiteral("Responde com letras nos campos numéricos dos itens (o cabeçalho da confirmação "
                     "vem cortado)."));
  const QCommandLineOption oSemItens(QStringLiteral("sem-itens"),
                                     QStringLiteral("Responde sem linhas de item."));
  const QCommandLineOption oBom(QStringLiteral("bom"),
                                QStringLiteral("Grava a resposta em UTF-8 com marca de ordem de bytes."));
  const QCommandLineOption oFalharEm(QStringLiteral("falhar-em"),
      QStringLiteral("Aplica as falhas só a: pre-autorizacao, confirmacao, cancelamento ou todas."),
      QStringLiteral("tipo"), QStringLiteral("todas"));
  const QCommandLineOption oRespostas(QStringLiteral("respostas"),
      QStringLiteral("Sai depois de N respostas (0: nunca)."), QStringLiteral("n"), QStringLiteral("0"));
  const QCommandLineOption oIntervalo(QStringLiteral("intervalo-ms"),
      QStringLiteral("Intervalo entre as verificações do diretório."), QStringLiteral("ms"),
      QStringLiteral("200"));
  const QCommandLineOption oEscritor(QStringLiteral("escritor-windows"),
      QStringLiteral("Entrega cada resposta a este programa Windows (escritor-windows.exe), no Wine, "
                     "que a grava como um autorizador Windows."),
      QStringLiteral("exe"));
  const QCommandLineOption oWine(QStringLiteral("wine"),
      QStringLiteral("Comando do Wine para o escritor-windows."), QStringLiteral("comando"),
      QStringLiteral("wine"));
  const QCommandLineOption oPedacos(QStringLiteral("pedacos"),
      QStringLiteral("Com --escritor-windows: grava a resposta em N pedaços."), QStringLiteral("n"),
      QStringLiteral("1"));
  const QCommandLineOption oPausa(QStringLiteral("pausa-pedacos"),
      QStringLiteral("Com --escritor-windows: segundos entre os pedaços."), QStringLiteral("s"),
      QStringLiteral("0"));
  const QCommandLineOption oLockFile(QStringLiteral("lockfile"),
      QStringLiteral("Com --escritor-windows: LockFile sobre a resposta enquanto a grava."));
  p.addOptions({oDir, oCenario, oExemplo, oAtraso, oSegurar, oMalformado, oSemItens, oBom, oFalharEm,
                oRespostas, oIntervalo, oEscritor, oWine, oPedacos, oPausa, oLockFile});
  // Qt's parser reports an unknown option first. Any other parse failure is treated as an option
  // missing its value.
  if (!p.parse(app.arguments())) {
    // Qt's own texts are English: say it in Portuguese, naming the option.
    if (!p.unknownOptionNames().isEmpty())
      throw cli::UsageError("opção desconhecida: --" + p.unknownOptionNames().first().toStdString());
    throw cli::UsageError("falta o valor de uma opção (" + p.errorText().toStdString() + ")");
  }
  if (!p.positionalArguments().isEmpty())
    throw cli::UsageError("argumento inesperado: " + p.positionalArguments().first().toStdString());

  // Checked before the numeric options and before --cenario is required, so printing the sample
  // needs no other argument.
  if (p.isSet(oExemplo)) {
    std::fputs(autorizador::Cenario::exemplo().toUtf8().constData(), stdout);
    return 0;
  }
  // Every numeric option goes through this check: non-numbers and negatives are usage errors,
  // while zero and fractions pass.
  auto numero = [&](const QCommandLineOption& o, double* v) {
    bool ok = false;
    *v = p.value(o).toDouble(&ok);
    if (!ok || *v < 0)
      throw cli::UsageError(
          QStringLiteral("valor inválido para --%1: '%2'").arg(o.names().first(), p.value(o)).toStdString());
  };
  // Count-like values are read as doubles and truncated later by int(), so --respostas 2.5 stops
  // after 2 replies.
  double atraso = 0, segurar = 0, respostas = 0, intervalo = 0, pedacos = 1, pausa = 0;
  numero(oAtraso, &atraso);
  numero(oSegurar, &segurar);
  numero(oRespostas, &respostas);
  numero(oIntervalo, &intervalo);
  numero(oPedacos, &pedacos);
  numero(oPausa, &pausa);
  // The writer program must exist as a file when the option is given; the default wine command is
  // not checked.
  if (p.isSet(oEscritor) && !QFileInfo(p.value(oEscritor)).isFile())
    throw cli::UsageError(
        QStringLiteral("escritor-windows não encontrado: %1").arg(p.value(oEscritor)).toStdString());
  bool tipoOk = false;
  const autorizador::Tipo falharEm = tipoDe(p.value(oFalharEm), &tipoOk);
  if (!tipoOk)
    throw cli::UsageError(QStringLiteral("valor inválido para --falhar-em: '%1'").arg(p.value(oFalharEm)).toStdString());
  // The scenario is read only after every option has been validated. ErroCenario derives from
  // std::runtime_error, so scenario errors are kept apart from usage errors.
  if (!p.isSet(oCenario)) throw cli::UsageError("informe o cenário com --cenario (veja --exemplo-cenario)");
  autorizador::Cenario cenario = autorizador::Cenario::ler(p.value(oCenario));
  // An explicit --dir is made absolute against the working directory. Otherwise the Windows path
  // is translated by platform::localPath.
  const QString dir = p.isSet(oDir) ? QDir(p.value(oDir)).absolutePath()
                                    : platform::localPath(QStringLiteral("C:\\FPopular"));
  if (!QFileInfo(dir).isDir())
    throw std::runtime_error(QStringLiteral("diretório de troca não encontrado: %1").arg(dir).toStdString());

  // Installed only after every check passes, just before the loop that reads g_parar starts.
  std::signal(SIGINT, aoSinal);
  std::signal(SIGTERM, aoSinal);
  autorizador::OpcoesVigia opcoes;
  opcoes.atraso = atraso;
  opcoes.segurar = segurar;
  opcoes.malformado = p.isSet(oMalformado);
  opcoes.semItens = p.isSet(oSemItens);
  opcoes.bom = p.isSet(oBom);
  opcoes.falharEm = falharEm;
  // A zero interval is raised to 1 ms, which keeps the polling loop from spinning without pause.
  opcoes.intervaloMs = std::max(1, int(intervalo));
  // Stored as an absolute path, so the value does not depend on the working directory.
  if (p.isSet(oEscritor)) opcoes.escritorWindows = QFileInfo(p.value(oEscritor)).absoluteFilePath();
  opcoes.wine = p.value(oWine);
  // At least one piece, so --pedacos 0 behaves like 1.
  opcoes.pedacos = std::max(1, int(pedacos));
  opcoes.pausaPedacos = pausa;
  opcoes.lockFile = p.isSet(oLockFile);
  // The scenario is moved into the authorizer; cenario must not be used after this line.
  autorizador::Autorizador autorizadorSim(std::move(cenario));
  autorizador::Vigia vigia(dir, autorizadorSim, opcoes, diz);
  diz(QStringLiteral("Autorizador simulado aguardando requisições em %1").arg(dir));
  int feitas = 0;
  // After a reply the loop checks again at once without sleeping, so a burst of requests is not
  // slowed by the interval. With respostas 0 the count is never tested.
  while (!autorizador::g_parar) {
    if (vigia.verifica() == autorizador::Vigia::Passo::Respondeu) {
      if (respostas > 0 && ++feitas >= int(respostas)) break;
      continue;
    }
    // Converts milliseconds to seconds, e.g. the default 200 ms becomes 0.2.
    autorizador::espera(opcoes.intervaloMs / 1000.0);
  }
  // Runs whether the loop ended by signal or by reaching the count, before the closing message.
  vigia.aguardaEscritor();
  diz(QStringLiteral("Autorizador simulado encerrado"));
  return 0;
}

// The application object must exist before executa reads app.arguments() and before the parser
// uses it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("autorizador-sim"));
  return cli::Run(kTool, argc, argv, [&] { return executa(app); });
}
