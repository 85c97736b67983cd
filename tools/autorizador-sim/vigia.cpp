/*
 * Watches an exchange folder for FP_ENV.TXT requests and answers each new one once with
 * FP_REQ.TXT. verifica is the single step. It skips the look while a spawned Windows writer is
 * still running. It reads the request under a shared OFD lock and compares its device, inode, size
 * and mtime with the request answered last. It then asks the Autorizador for the answer and
 * applies the configured faults. Finally it either writes the answer here (temporary file,
 * exclusive lock, fsync, rename) or hands it to a writer run under Wine, whose pid and source file
 * stay in members until a later verifica or aguardaEscritor reaps it. espera and g_parar let a set
 * flag cut every wait short.
 */
#include "vigia.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Passed to posix_spawnp so the writer inherits this process's environment, WINEPREFIX included.
extern char** environ;

namespace autorizador {

// volatile sig_atomic_t so it can be set from a signal handler and still be seen by the loops that
// poll it.
volatile std::sig_atomic_t g_parar = 0;

void espera(double segundos) {
  // Sleeps in slices of at most 50 ms so a set g_parar is noticed within one slice; 0.12 s becomes
  // 120 ms, slept as 50, 50 and 20. Zero, negative or sub-millisecond values return at once.
  for (qint64 restam = qint64(segundos * 1000); restam > 0 && !g_parar; restam -= 50)
    usleep(useconds_t(std::min<qint64>(restam, 50)) * 1000);
}

namespace {

QString textoErrno() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Locks the whole file (l_len 0 reaches to the end and beyond) without blocking: a conflicting
// holder makes it return false at once. An OFD lock belongs to the open file description, so
// closing the descriptor releases it.
bool travaTudo(int fd, short tipo) {
  struct flock fl{};
  fl.l_type = tipo;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// "A\r\nB\r\n" gives ["A","B"]: CRLF and lone CR both become LF, and only the one empty piece left
// by the final line end is dropped. Empty input therefore gives an empty list.
QStringList linhasDe(const QByteArray& bytes) {
  QString texto = platform::fromAnsi(bytes);
  texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  texto.replace(u'\r', u'\n');
  QStringList linhas = texto.split(u'\n');
  if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
  return linhas;
}

// The kind comes from the first two characters of the third line; a request with fewer lines gets
// an empty string from value() and so Invalida.
Tipo tipoDaRequisicao(const QStringList& requisicao) {
  const QString registro = requisicao.value(2).left(2);
  if (registro == QStringLiteral("03")) return Tipo::PreAutorizacao;
  if (registro == QStringLiteral("05")) return Tipo::Confirmacao;
  if (registro == QStringLiteral("06")) return Tipo::Cancelamento;
  return Tipo::Invalida;
}

// Every line ends in CRLF; ["X"] without bom gives "X\r\n", with bom the three mark bytes followed
// by the UTF-8 "X\r\n".
QByteArray bytesDa(const QStringList& linhas, bool bom) {
  QByteArray bytes;
  if (bom) bytes = QByteArray("\xEF\xBB\xBF");
  for (const QString& linha : linhas)
    bytes += (bom ? linha.toUtf8() : platform::toAnsi(linha)) + QByteArray("\r\n");
  return bytes;
}

// The name a Windows program under Wine gives a Linux path: C: inside the
// prefix's drive_c, Z: (the whole file system) elsewhere.
QString caminhoWindows(const QString& linux) {
  // Without WINEPREFIX, Wine's default prefix in the home folder is assumed.
  QString prefixo = qEnvironmentVariable("WINEPREFIX");
  if (prefixo.isEmpty()) prefixo = QDir::homePath() + QStringLiteral("/.wine");
  const QString driveC = QDir(prefixo + QStringLiteral("/drive_c")).canonicalPath();
  QString absoluto = QFileInfo(linux).absoluteFilePath();
  // Only the folder is resolved, since the file itself (FP_REQ.TXT) may not exist yet; if the
  // folder cannot be resolved the plain absolute path is used. /tmp/x becomes Z:\tmp\x.
  const QString canonico = QFileInfo(QFileInfo(linux).absolutePath()).canonicalFilePath();
  if (!canonico.isEmpty()) absoluto = canonico + u'/' + QFileInfo(linux).fileName();
  QString windows = !driveC.isEmpty() && absoluto.startsWith(driveC + u'/')
                        ? QStringLiteral("C:") + absoluto.mid(driveC.size())
                        : QStringLiteral("Z:") + absoluto;
  return windows.replace(u'/', u'\\');
}

// Returns the descriptor still holding the lock, or -1 with *motivo.
int gravaResposta(const QString& dir, const QByteArray& bytes, QString* motivo) {
  // The pid in the hidden temporary name keeps two simulators on one folder from sharing it;
  // O_TRUNC clears a leftover from an earlier run with the same pid.
  const QByteArray temp = QFile::encodeName(dir + QStringLiteral("/.FP_REQ.TXT.%1.tmp").arg(getpid()));
  const QByteArray final = QFile::encodeName(dir + QStringLiteral("/FP_REQ.TXT"));
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *motivo = QFile::decodeName(temp) + QStringLiteral(": ") + textoErrno();
    return -1;
  }
  // The lock stays with the inode through the rename, so the client finds FP_REQ.TXT locked until
  // the returned descriptor is closed.
  bool ok = travaTudo(fd, F_WRLCK);
  // Retries short writes and EINTR; a write of 0 bytes counts as failure so the loop cannot spin.
  for (qsizetype feito = 0; ok && feito < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + feito, size_t(bytes.size() - feito));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    feito += std::max<ssize_t>(n, 0);
  }
  // fsync comes before rename so the name only ever points at complete data; rename replaces any
  // previous answer in one step.
  ok = ok && ::fsync(fd) == 0 && ::rename(temp.constData(), final.constData()) == 0;
  // motivo is built before close and unlink so it carries the errno of the step that failed.
  if (!ok) {
    *motivo = QFile::decodeName(final) + QStringLiteral(": ") + textoErrno();
    ::close(fd);
    ::unlink(temp.constData());
    return -1;
  }
  // The caller owns the descriptor and releases the lock by closing it.
  return fd;
}

}  // namespace

// A change in any of device, inode, size or nanosecond mtime, including replacement by a new file,
// makes the request count as new.
bool Vigia::Identidade::operator==(const Identidade& o) const {
  return dev == o.dev && ino == o.ino && tamanho == o.tamanho && mtime.tv_sec == o.mtime.tv_sec &&
         mtime.tv_nsec == o.mtime.tv_nsec;
}

Vigia::Vigia(QString dir, Autorizador& autorizador, OpcoesVigia opcoes,
             std::function<void(const QString&)> log)
    : dir_(std::move(dir)), autorizador_(autorizador), opcoes_(opcoes), log_(std::move(log)) {}

// No writer running counts as finished. With esperar false, WNOHANG makes a still-running writer
// return false. Once it is reaped, or waitpid fails, the pid is cleared and the source file
// removed, so this runs once per writer.
bool Vigia::escritorTerminou(bool esperar) {
  if (escritor_ <= 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(escritor_, &status, esperar ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  escritor_ = -1;
  ::unlink(origem_.constData());
  if (r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    log_(QStringLiteral("Resposta liberada pelo escritor-windows"));
  else
    log_(QStringLiteral("O escritor-windows falhou (estado %1)").arg(status));
  return true;
}

// Blocks until the writer exits; returns at once when none is running.
void Vigia::aguardaEscritor() { escritorTerminou(true); }

Vigia::Passo Vigia::entregaAoEscritor(const QByteArray& bytes, bool falha, const QString& resumo) {
  // Kept in origem_ so escritorTerminou can remove it after the writer ends.
  origem_ = QFile::encodeName(dir_ + QStringLiteral("/.FP_REQ.TXT.%1.origem").arg(getpid()));
  QFile origem(QFile::decodeName(origem_));
  // A short write counts as failure, like an open that fails.
  if (!origem.open(QIODevice::WriteOnly) || origem.write(bytes) != bytes.size()) {
    log_(QStringLiteral("Não foi possível gravar %1: %2").arg(origem.fileName(), origem.errorString()));
    return Passo::Falhou;
  }
  // Closed before the spawn so the writer reads the full contents.
  origem.close();
  // Paths are given as Wine names. Fault options are added only when faults apply; seconds become
  // milliseconds, so pausaPedacos 0.25 is passed as "250", and pedacos is at least 1.
  QStringList args{opcoes_.wine, opcoes_.escritorWindows, caminhoWindows(origem.fileName()),
                   caminhoWindows(dir_ + QStringLiteral("/FP_REQ.TXT"))};
  if (falha) {
    args << QStringLiteral("/pedacos") << QString::number(std::max(1, opcoes_.pedacos))
         << QStringLiteral("/pausa") << QString::number(qint64(opcoes_.pausaPedacos * 1000))
         << QStringLiteral("/segurar") << QString::number(qint64(opcoes_.segurar * 1000));
    if (opcoes_.lockFile) args << QStringLiteral("/lockfile");
  }
  // guardados owns the 8-bit strings and is filled completely before any pointer is taken, so
  // growing it cannot invalidate argv.
  std::vector<QByteArray> guardados;
  std::vector<char*> argv;
  for (const QString& a : args) guardados.push_back(a.toLocal8Bit());
  for (QByteArray& a : guardados) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Wine's output goes where ours goes; its server outlives the writer and
  // keeps whatever it inherited open.
  if (::posix_spawnp(&escritor_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    // The pid is reset so escritorTerminou treats the failed start as no writer.
    escritor_ = -1;
    log_(QStringLiteral("Não foi possível executar %1: %2").arg(args.join(u' '), textoErrno()));
    ::unlink(origem_.constData());
    return Passo::Falhou;
  }
  // Rearms the notice so a new request during this writer's run is logged once.
  avisouNova_ = false;
  // mid(4) skips the program and the two paths, logging only the fault options.
  log_(QStringLiteral("Resposta entregue ao escritor-windows (%1): %2").arg(resumo, args.mid(4).join(u' ')));
  return Passo::Respondeu;
}

Vigia::Passo Vigia::verifica() {
  const QByteArray envio = QFile::encodeName(dir_ + QStringLiteral("/FP_ENV.TXT"));
  // While the writer runs, nothing is read and the result is Nada.
  if (!escritorTerminou(false)) {
    // A client that takes answers before they are whole starts its next
    // exchange now; say so, and answer only once the writer is done.
    struct stat st{};
    // respondida_ was set before delivery, so the identity differs only once the client has
    // rewritten the request.
    if (!avisouNova_ && ::stat(envio.constData(), &st) == 0 &&
        !(Identidade{st.st_dev, st.st_ino, st.st_size, st.st_mtim} == respondida_)) {
      avisouNova_ = true;
      log_(QStringLiteral("Requisição nova com a resposta anterior ainda sendo gravada"));
    }
    return Passo::Nada;
  }
  const int fd = ::open(envio.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing request is the normal idle case, not a failure.
    if (errno == ENOENT) return Passo::Nada;
    log_(QStringLiteral("Não foi possível abrir %1: %2").arg(QFile::decodeName(envio), textoErrno()));
    return Passo::Falhou;
  }
  if (!travaTudo(fd, F_RDLCK)) {  // the client is still writing it
    ::close(fd);
    return Passo::Nada;
  }
  struct stat st{};
  ::fstat(fd, &st);
  const Identidade id{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  // Already answered: keeps each request answered once however often it is looked at.
  if (id == respondida_) {
    ::close(fd);
    return Passo::Nada;
  }
  QByteArray bytes;
  char buf[8192];
  // Reads to end of file, retrying EINTR.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      log_(QStringLiteral("Não foi possível ler %1: %2").arg(QFile::decodeName(envio), textoErrno()));
      ::close(fd);
      return Passo::Falhou;
    }
    bytes.append(buf, n);
  }
  ::close(fd);

  // Without its final line end a request may still be on its way (created,
  // not yet locked); one that stays so for a second is answered as it is.
  if (!bytes.endsWith('\n')) {
    // vistas_ counts consecutive looks at the same unfinished identity and restarts at 0 when it
    // changes. With intervaloMs 200, looks 1 to 5 give 0 to 800 ms and return Nada; the sixth
    // gives 1000 and the request is answered.
    vistas_ = id == vista_ ? vistas_ + 1 : 0;
    vista_ = id;
    if (vistas_ * std::max(1, opcoes_.intervaloMs) < 1000) return Passo::Nada;
  }
  // Marked before the answer is made, so an answer that fails to be written is not retried for the
  // same file.
  respondida_ = id;

  const QStringList requisicao = linhasDe(bytes);
  // falharEm Invalida applies the faults to every request; otherwise only to requests of that
  // kind.
  const bool falha = opcoes_.falharEm == Tipo::Invalida || opcoes_.falharEm == tipoDaRequisicao(requisicao);
  Falhas falhas;
  falhas.malformado = falha && opcoes_.malformado;
  falhas.semItens = falha && opcoes_.semItens;
  const Resposta resposta = autorizador_.responde(requisicao, falhas);
  // The delay applies only to requests under fault and may end early on g_parar.
  if (falha && opcoes_.atraso > 0) {
    log_(QStringLiteral("Atrasando a resposta em %1 s").arg(opcoes_.atraso));
    espera(opcoes_.atraso);
  }
  const QByteArray saida = bytesDa(resposta.linhas, falha && opcoes_.bom);
  // With a writer configured, the answer goes to Wine and nothing is written here.
  if (!opcoes_.escritorWindows.isEmpty()) return entregaAoEscritor(saida, falha, resposta.resumo);
  QString motivo;
  const int resp = gravaResposta(dir_, saida, &motivo);
  if (resp < 0) {
    log_(QStringLiteral("Não foi possível gravar a resposta: %1").arg(motivo));
    return Passo::Falhou;
  }
  // Released before it is reported, so whoever reads the log finds it free.
  const bool segura = falha && opcoes_.segurar > 0;
  // Without the hold, the lock is released at once; with it, the descriptor stays open for segurar
  // seconds.
  if (!segura) ::close(resp);
  log_(QStringLiteral("Resposta gravada (%1)").arg(resposta.resumo));
  if (segura) {
    log_(QStringLiteral("Mantendo a resposta aberta por %1 s").arg(opcoes_.segurar));
    espera(opcoes_.segurar);
    ::close(resp);
    log_(QStringLiteral("Resposta liberada"));
  }
  return Passo::Respondeu;
}

}  // namespace autorizador
