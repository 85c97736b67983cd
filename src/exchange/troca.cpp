/*
 * Carries out one exchange with the authorizer through two files. The kind's removal rule runs
 * first; then runExchange pauses, builds and writes the request, and shows the wait dialog modally
 * while the global frmAguardeFP points at it. EsperaRetorno judges each look at the answer by stat
 * stamps, comparing it with the answer present before the request (antesDoEnvio) and with the
 * request's own stamp taken just after the write (registraEnvio), so those two calls must bracket
 * the write. A new answer is read only when no other program is writing it, or, where that cannot
 * be told, once it is stable and ends in CR LF.
 */
#include "exchange/troca.h"

#include "exchange/aguarde_fp.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QFile>

#include <sys/stat.h>

#include <memory>

namespace exchange {

namespace {

// True when the file is gone (or was never there).
bool excluiSeExistir(const QString& caminho) {
  return !platform::files::exists(caminho) || platform::files::remove(caminho);
}

// The answer file is removed before the request file. When the answer cannot be removed, || skips
// the request file. Either failure shows the deletion message once and gives false.
bool excluiOuAvisa() {
  if (!excluiSeExistir(kArquivoRetorno) || !excluiSeExistir(kArquivoEnvio)) {
    platform::dialogs().message(kMsgFalhaExclusao);
    return false;
  }
  return true;
}

}  // namespace

QString LegendaTroca(TipoTroca tipo) {
  switch (tipo) {
    case TipoTroca::PreAutorizacao: return QStringLiteral("Pré-Autorização");
    case TipoTroca::Confirmacao: return QStringLiteral("Confirmação");
    case TipoTroca::Cancelamento: return QStringLiteral("Cancelamento");
  }
  return {};
}

QString MensagemSemRetorno(TipoTroca tipo) {
  switch (tipo) {
    case TipoTroca::PreAutorizacao:
      return QStringLiteral("Requisição cancelada, não encontrado o arquivo de retorno.");
    case TipoTroca::Confirmacao:
      return QStringLiteral("Confirmação cancelada, não encontrado o arquivo de retorno.");
    case TipoTroca::Cancelamento: return QStringLiteral("Cancelamento não efetuado.");
  }
  return {};
}

// True means refuse. Removal runs before the length check, so a wrong CPF still leaves both old
// files deleted. A removal failure shows its own message instead of the CPF one. Example:
// "111.222.333-44" has 14 characters and is refused.
bool ChecaIncons(const QString& cpf) {
  if (!excluiOuAvisa()) return true;
  if (cpf.size() != 11) {
    platform::dialogs().message(kMsgCPFInvalido);
    return true;
  }
  return false;
}

bool RemoveArquivosAntigos(TipoTroca tipo) {
  switch (tipo) {
    case TipoTroca::PreAutorizacao:
    case TipoTroca::Cancelamento:
      return excluiOuAvisa();
    case TipoTroca::Confirmacao:
      // An old answer the authorizer still holds stays; the wait removes it
      // once released and never takes it for this request's answer.
      excluiSeExistir(kArquivoRetorno);
      excluiSeExistir(kArquivoEnvio);
      return true;
  }
  return true;
}

namespace {

// Device and inode tell a replaced file from the same one, while size and nanosecond modification
// time reveal a rewrite. When stat fails, the default stamp keeps existe false and tamanho -1.
EsperaRetorno::Carimbo carimbo(const QString& caminho) {
  EsperaRetorno::Carimbo c;
  struct stat st {};
  if (::stat(QFile::encodeName(platform::localPath(caminho)).constData(), &st) != 0) return c;
  c.existe = true;
  c.dev = st.st_dev;
  c.ino = st.st_ino;
  c.tamanho = st.st_size;
  c.segundos = st.st_mtim.tv_sec;
  c.nanos = st.st_mtim.tv_nsec;
  return c;
}

bool terminaEmCrLf(const QString& caminho) {
  QFile f(platform::localPath(caminho));
  // Seeks to read only the last two bytes. A file that cannot be opened, or one under two bytes,
  // counts as not ending in CR LF.
  if (!f.open(QIODevice::ReadOnly) || f.size() < 2 || !f.seek(f.size() - 2)) return false;
  return f.read(2) == "\r\n";
}

// A read cut at kTamanhoMaximoRetorno keeps its lines but is Invalida, and its message gives
// 1048576 / 1024 = 1024 KiB. A file-in-use exception becomes EmUso, so the wait looks again. Any
// other exception is Invalida, with the error's text or a fallback naming the file.
void leInteira(LeituraRetorno& leitura) {
  try {
    bool cortado = false;
    leitura.linhas = platform::files::readTextFile(kArquivoRetorno, kTamanhoMaximoRetorno, &cortado);
    leitura.estado = LeituraRetorno::Estado::Lida;
    if (cortado) {
      leitura.estado = LeituraRetorno::Estado::Invalida;
      leitura.erro = QStringLiteral("O arquivo de retorno %1 passa de %2 KiB e não foi lido até o fim.")
                         .arg(kArquivoRetorno)
                         .arg(kTamanhoMaximoRetorno / 1024);
    }
  } catch (const platform::files::FileInUse&) {
    leitura.estado = LeituraRetorno::Estado::EmUso;
  } catch (const std::exception& e) {
    leitura.estado = LeituraRetorno::Estado::Invalida;
    leitura.erro = platform::errorText(e);
    if (leitura.erro.isEmpty()) leitura.erro = QStringLiteral("Não foi possível ler ") + kArquivoRetorno;
  }
}

}  // namespace

// Equal times are not earlier, so an answer stamped in the request's own clock tick counts as new;
// device, inode and size play no part.
bool EsperaRetorno::Carimbo::anteriorA(const Carimbo& outro) const {
  return segundos < outro.segundos || (segundos == outro.segundos && nanos < outro.nanos);
}

EsperaRetorno EsperaRetorno::antesDoEnvio() {
  EsperaRetorno espera;
  espera.antiga_ = carimbo(kArquivoRetorno);
  return espera;
}

void EsperaRetorno::registraEnvio() { envio_ = carimbo(kArquivoEnvio); }

LeituraRetorno EsperaRetorno::le() {
  LeituraRetorno leitura;
  const Carimbo atual = carimbo(kArquivoRetorno);
  if (!atual.existe) {
    visto_ = {};
    return leitura;
  }
  // An answer is old when it equals, in every stamp field, the answer that was there before the
  // request, or when it was modified before the request was.
  if ((antiga_.existe && atual == antiga_) || (envio_.existe && atual.anteriorA(envio_))) {
    // Deleted only once the authorizer lets it go, so that nothing it still
    // writes is lost; until then the wait goes on.
    leitura.estado = platform::files::remove(kArquivoRetorno) ? LeituraRetorno::Estado::Ausente
                                                              : LeituraRetorno::Estado::Antiga;
    return leitura;
  }
  leitura.estado = LeituraRetorno::Estado::EmUso;
  const platform::files::OtherUse outro = uso(kArquivoRetorno);
  if (outro.beingWritten()) return leitura;
  // visto_ restarts the clock on any stamp change. With ticks a second apart, a file first seen at
  // 0 s is read at the look at 3 s, and only if it ends in CR LF.
  if (outro.open == platform::files::Openness::Unknown) {
    const QDateTime agora = platform::now();
    if (!(atual == visto_)) {
      visto_ = atual;
      vistoDesde_ = agora;
    }
    if (vistoDesde_.msecsTo(agora) < kRetornoEstavelMs || !terminaEmCrLf(kArquivoRetorno))
      return leitura;
  }
  leInteira(leitura);
  // Replaced or written to while being read: the next look reads it again.
  if (leitura.terminou() && !(carimbo(kArquivoRetorno) == atual)) {
    leitura = LeituraRetorno();
    leitura.estado = LeituraRetorno::Estado::EmUso;
  }
  return leitura;
}

const QStringList& ResultadoTroca::linhas() const {
  if (!erroLeitura.isEmpty()) throw platform::Error(erroLeitura);
  return resposta;
}

ResultadoTroca runExchange(TipoTroca tipo, const std::function<QStringList()>& montaRequisicao,
                           QWidget* owner, const QString& cpf) {
  ResultadoTroca resultado;
  const bool pode = tipo == TipoTroca::PreAutorizacao ? !ChecaIncons(cpf)
                                                      : RemoveArquivosAntigos(tipo);
  if (!pode) {
    resultado.recusada = true;
    return resultado;
  }

  platform::sleepMs(kPausaAntesDoEnvio);
  resultado.requisicao = montaRequisicao();
  EsperaRetorno espera = EsperaRetorno::antesDoEnvio();
  platform::files::writeTextFile(kArquivoEnvio, resultado.requisicao);
  espera.registraEnvio();

  {
    // Owned here so that an exception from a nested handler cannot leak it.
    std::unique_ptr<TfrmAguardeFP> dialogo(new TfrmAguardeFP(owner));
    frmAguardeFP = dialogo.get();
    dialogo->Espera = std::move(espera);
    dialogo->setLegenda(LegendaTroca(tipo));
    // Declared after dialogo, so it is destroyed first: the global is cleared on every exit from
    // the block, an exception out of exec included, before the dialog is deleted.
    struct Limpa {
      ~Limpa() { frmAguardeFP = nullptr; }
    } limpa;
    dialogo->exec();
    resultado.retorno = dialogo->Retorno;
    resultado.resposta = dialogo->Resposta.linhas;
    resultado.erroLeitura = dialogo->Resposta.erro;
  }

  // For Retorno 0 or 2, clearing both fields makes linhas() return an empty list instead of
  // throwing.
  if (resultado.retorno != 1) {
    // An answer that came while the cashier said Yes is left unread.
    resultado.resposta.clear();
    resultado.erroLeitura.clear();
    platform::dialogs().message(MensagemSemRetorno(tipo));
  }
  return resultado;
}

ResultadoTroca runExchange(TipoTroca tipo, const QStringList& requisicao, QWidget* owner,
                           const QString& cpf) {
  // The lambda captures requisicao by reference, which holds because it is called only within this
  // call.
  return runExchange(tipo, [&requisicao] { return requisicao; }, owner, cpf);
}

}  // namespace exchange
