/*
 * Builds the archive paths of the authorizer's answers and writes the answer lines to them.
 * Confirmation and pre-authorization copies share one helper that puts R or P before the coupon
 * and the date after it. Cancellation copies go to their own subdirectory, named by the
 * authorization. Each writer returns the path it wrote, so the caller can show or record it.
 */
#include "exchange/arquivamento.h"

#include "platform/clock.h"
#include "platform/files.h"

namespace exchange {

namespace {

QString CaminhoDoCupom(QChar letra, const QString& cupom, QDate data) {
  // With cupom "000960" and letter R the name is "R000960-" followed by the date as eight digits,
  // then ".TXT".
  return kDiretorioArquivo + u'\\' + letra + cupom + u'-' + data.toString(QStringLiteral("yyyyMMdd")) +
         QStringLiteral(".TXT");
}

QString ArquivaDoCupom(QChar letra, const QStringList& resposta, const QString& cupom) {
  // One level only: without C:\FPopular the write below fails and names the file.
  if (!platform::files::directoryExists(kDiretorioArquivo))
    platform::files::createDirectory(kDiretorioArquivo);
  // The date is read from the platform clock at write time, so the name matches
  // CaminhoArquivoConfirmacao or CaminhoArquivoPreAutorizacao called with today's date.
  const QString caminho = CaminhoDoCupom(letra, cupom, platform::now().date());
  platform::files::writeTextFile(caminho, resposta);
  return caminho;
}

}  // namespace

QString CaminhoArquivoConfirmacao(const QString& cupom, QDate data) { return CaminhoDoCupom(u'R', cupom, data); }

QString CaminhoArquivoPreAutorizacao(const QString& cupom, QDate data) { return CaminhoDoCupom(u'P', cupom, data); }

QString CaminhoArquivoCancelamento(const QString& autorizacao) {
  return kDiretorioCancelados + QStringLiteral("\\C") + autorizacao + QStringLiteral(".TXT");
}

QString ArquivaConfirmacao(const QStringList& resposta, const QString& cupom) {
  return ArquivaDoCupom(u'R', resposta, cupom);
}

QString ArquivaPreAutorizacao(const QStringList& resposta, const QString& cupom) {
  return ArquivaDoCupom(u'P', resposta, cupom);
}

QString ArquivaCancelamento(const QStringList& resposta, const QString& autorizacao) {
  if (!platform::files::directoryExists(kDiretorioCancelados))
    platform::files::forceDirectories(kDiretorioCancelados);
  const QString caminho = CaminhoArquivoCancelamento(autorizacao);
  platform::files::writeTextFile(caminho, resposta);
  return caminho;
}

}  // namespace exchange
