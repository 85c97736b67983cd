// One exchange with the authorizer, from the removal of the previous
// exchange's files to the answer's lines:
//
//   1. remove FP_REQ.TXT and FP_ENV.TXT by the rule of the kind of exchange,
//      and (pre-authorization) check the CPF;
//   2. pause 1000 ms through the pause port — the whole interface waits;
//   3. build the request and write FP_ENV.TXT whole, under an exclusive lock;
//   4. show TfrmAguardeFP modally until a new answer file can be read whole
//      (one the authorizer still writes or holds open is waited for, one from
//      before the request is never taken) or the cashier gives up;
//   5. on Retorno 1 the answer read by the dialog; otherwise show the kind's
//      cancellation message.
//
// Foreseen refusals show their message and come back as results. A request
// that cannot be written throws platform::Error out of runExchange, before
// the wait dialog, for the caller's error boundary.
#ifndef QX_EXCHANGE_TROCA_H_
#define QX_EXCHANGE_TROCA_H_

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/file_use.h"

#include <functional>

class QWidget;

namespace exchange {

inline const QString kDiretorioTroca = QStringLiteral("C:\\FPopular");
inline const QString kArquivoEnvio = QStringLiteral("C:\\FPopular\\FP_ENV.TXT");
inline const QString kArquivoRetorno = QStringLiteral("C:\\FPopular\\FP_REQ.TXT");

inline constexpr int kPausaAntesDoEnvio = 1000;  // ms
// A real answer is a few kilobytes; past this it is read no further and is
// invalid, so that a runaway file cannot freeze the counter.
inline constexpr qint64 kTamanhoMaximoRetorno = 1024 * 1024;

inline const QString kCaptionFP = QStringLiteral("QX Farmácia Popular");
inline const QString kPerguntaCancelar =
    QStringLiteral("Deseja realmente cancelar a transmissão/recebimento?");
inline const QString kMsgFalhaExclusao = QStringLiteral(
    "Falha ao excluir o arquivo do ultimo envio. O arquivo está aberto pelo Autorizador. "
    "Tente novamente ou reinicie o Autorizador.");
inline const QString kMsgCPFInvalido = QStringLiteral("CPF inválido.");
// The wait's status line once an answer has been in writing for a long time.
inline const QString kMsgRetornoEmEscrita =
    QStringLiteral("O Autorizador ainda não terminou de gravar o retorno.");

enum class TipoTroca { PreAutorizacao, Confirmacao, Cancelamento };

// "Pré-Autorização", "Confirmação", "Cancelamento": the wait dialog's Label3.
QString LegendaTroca(TipoTroca tipo);
// What the caller's cashier is told when the wait did not end with an answer.
QString MensagemSemRetorno(TipoTroca tipo);

// The pre-authorization's checks: removes the old answer file, then the old
// request file, then checks that the CPF has exactly 11 characters (length is
// the whole test). True when the pre-authorization must not start; its
// message ("Falha ao excluir..." or "CPF inválido.") has been shown then.
// Files removed before a later check failed stay removed.
bool ChecaIncons(const QString& cpf);

// The old files' removal of the other kinds. Confirmation: both deleted,
// answer first, any failure ignored and nothing shown; returns true (an old
// answer that stays is removed by the wait once released, never taken).
// Cancellation: as ChecaIncons without the CPF check; false (message shown)
// when a file that exists cannot be deleted.
bool RemoveArquivosAntigos(TipoTroca tipo);

// One look at the answer file.
struct LeituraRetorno {
  enum class Estado {
    Ausente,   // not there yet
    Antiga,    // there from before this exchange's request: never its answer
    EmUso,     // there, but another program may still be writing it
    Lida,      // read whole: linhas
    Invalida,  // unreadable or over kTamanhoMaximoRetorno: erro says why;
               // linhas holds what could be read (for the archive copy)
  };
  Estado estado = Estado::Ausente;
  QStringList linhas;
  QString erro;
  bool terminou() const { return estado == Estado::Lida || estado == Estado::Invalida; }
};

// Where nobody can tell whether the answer is still open (see
// platform/file_use.h), it counts as whole once it ends in CR LF and has kept
// its size and time this long.
inline constexpr int kRetornoEstavelMs = 3000;

// The wait's view of the answer file. An answer counts only when it is whole
// and new: written after this exchange's request, no longer open for writing
// by another program (under Wine the authorizer shows no lock while it
// writes), and readable under the shared lock without changing meanwhile. An
// answer from before the request is removed as soon as nobody has it open.
class EsperaRetorno {
 public:
  EsperaRetorno() = default;  // no request known: any answer is new
  // Right before the request is written: the answer file there then, if any.
  // Taken before, not after: a quick authorizer may answer in between, and
  // its answer would be taken for an old one and deleted.
  static EsperaRetorno antesDoEnvio();
  // Right after the request was written: its time.
  void registraEnvio();

  LeituraRetorno le();

  // How other programs use a file; tests replace it to reach the case where
  // openness cannot be told.
  std::function<platform::files::OtherUse(const QString&)> uso = [](const QString& caminho) {
    return platform::files::useByOthers(caminho);
  };

  struct Carimbo {
    bool existe = false;
    quint64 dev = 0, ino = 0;
    qint64 tamanho = -1, segundos = 0, nanos = 0;
    bool operator==(const Carimbo&) const = default;
    bool anteriorA(const Carimbo& outro) const;  // older modification time
  };

 private:
  Carimbo envio_;     // the request's, when known
  Carimbo antiga_;    // the answer present before the request was written
  Carimbo visto_;     // for the stability rule
  QDateTime vistoDesde_;
};

struct ResultadoTroca {
  bool recusada = false;    // stopped at step 1; no request was written
  quint8 retorno = 0;       // the wait dialog's Retorno: 0 closed, 1 answered, 2 cancelled
  QStringList requisicao;   // the lines written to FP_ENV.TXT (FP_ENV)
  QStringList resposta;     // the answer's lines (FP_REQ); with erroLeitura, what could be read
  QString erroLeitura;      // why the answer is invalid (unreadable, too long), else empty

  bool respondida() const { return retorno == 1; }
  // The answer's lines; throws platform::Error with erroLeitura when the
  // answer could not be read or was too long.
  const QStringList& linhas() const;
};

// Runs one exchange of the given kind. The request is built by montaRequisicao
// after the pause, so a conversion error in it, or a number too wide for its
// field (registros.h), leaves the old files removed and nothing written. The
// wait dialog is owned by owner and released before this returns. cpf is
// checked only for a pre-authorization. When Retorno is not 1
// MensagemSemRetorno(tipo) has been shown before this returns.
ResultadoTroca runExchange(TipoTroca tipo, const std::function<QStringList()>& montaRequisicao,
                           QWidget* owner, const QString& cpf = {});
ResultadoTroca runExchange(TipoTroca tipo, const QStringList& requisicao, QWidget* owner,
                           const QString& cpf = {});

}  // namespace exchange

#endif  // QX_EXCHANGE_TROCA_H_
