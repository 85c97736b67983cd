/*
 * Turns the sale state into fixed-width request records and cuts the answer lines back into
 * fields. For requests, FormataValor turns displayed amounts into fields of digits. The Registro
 * functions put a two-character record type before their fields and refuse any number field that
 * does not fill its width exactly. MontaRequisicao chains those records in order. For answers,
 * Posicoes is the 1-based cut that every header and item reader builds on; text fields also lose
 * their trailing blanks. The anonymous helpers hold the digit checks and the cashier-facing error
 * messages.
 */
#include "exchange/registros.h"

#include "platform/error.h"
#include "platform/regional.h"
#include "util/eFuncoes.h"

#include <QRegularExpression>

namespace exchange {

namespace {

QString cortaDireita(const QString& linha, int inicio, int fim) {
  // A line that ends inside the range gives only what is there, or an empty field.
  return TiraEspacosDireita(Posicoes(linha, inicio, fim));
}

bool soDigitos(const QString& texto) {
  // An empty text is not digits, and any sign or blank makes the text fail. So "-05", "+05" and "
  // 05" are refused here before toLongLong sees them.
  if (texto.isEmpty()) return false;
  for (QChar c : texto)
    if (c < u'0' || c > u'9') return false;
  return true;
}

qint64 inteiroDeDigitos(const QString& digitos, const QString& campo) {
  bool ok = soDigitos(digitos);
  // ok is also false when the digits overflow qint64, so a run of digits that is too long throws
  // too.
  qint64 valor = ok ? digitos.toLongLong(&ok) : 0;
  if (!ok)
    throw platform::ConvertError(
        QStringLiteral("'%1' não é um valor inteiro válido (%2 do arquivo de retorno)")
            .arg(digitos, campo));
  return valor;
}

// A field of digits must fill its width exactly: 1000 pills (FormataValor
// never cuts), a request number past 999999 or a sign would shift every field
// after it, and the authorizer would read another quantity or price without
// noticing. Such a request is refused before anything is written.
bool campoDeDigitos(const QString& campo, int largura) {
  // Example: "1000,00" at width 5 becomes "100000", which is six characters and so is refused. A
  // leading '-' fails the digit check.
  return campo.size() == largura && soDigitos(campo);
}

// An amount field back as the cashier saw it: "100000" is 1000,00.
QString exibeCampo(const QString& campo) {
  // Example: "00100" gives inteiros "001", stripped to "1", then "1,00". Fields shorter than three
  // characters are shown as they are.
  if (campo.size() < 3) return campo;
  QString inteiros = campo.chopped(2);
  const bool negativo = inteiros.startsWith(u'-');
  if (negativo) inteiros.remove(0, 1);
  while (inteiros.size() > 1 && inteiros.startsWith(u'0')) inteiros.remove(0, 1);
  return (negativo ? QStringLiteral("-") : QString()) + inteiros + u',' + campo.right(2);
}

void exigeValor(const QString& campo, int largura, const QString& oQue, const QString& produto) {
  if (campoDeDigitos(campo, largura)) return;
  throw platform::Error(
      QStringLiteral("%1 %2 do produto %3 está fora do que o Autorizador aceita (de 0,00 a %4). "
                     "A requisição não foi enviada.")
          .arg(oQue, exibeCampo(campo), produto, QString(largura - 2, u'9') + QStringLiteral(",99")));
}

}  // namespace

QString FormataValor(const QString& texto, int largura, int decimais) {
  const int virgula = texto.indexOf(platform::regional::kDecimalSeparator);
  // Without the separator the whole text is the integer part and the decimals are all zeros.
  // Example: "7" at width 5 gives "007" + "00".
  if (virgula < 0)
    return CompletaZeros(LeNumero(texto), largura - decimais, 0) + QString(decimais, u'0');
  const QString inteiros = TiraEspacos(texto.left(virgula));
  QString fracao = TiraEspacos(texto.mid(virgula + 1));
  // Example: "1,999" keeps fraction "99" and gives "00199"; "2,5" is padded to "50" and gives
  // "00250".
  if (fracao.size() > decimais)
    fracao.truncate(decimais);  // cut, as the authorizer expects, not rounded
  while (fracao.size() < decimais) fracao.append(u'0');
  return CompletaZeros(LeNumero(inteiros), largura - decimais, 0) + fracao;
}

QString FormataData(QDate data) {
  // The empty date still takes ten characters, so the record keeps its length.
  if (!data.isValid()) return QStringLiteral("00/00/0000");
  return platform::regional::shortDate(data);
}

QString Registro01(const QString& login, const QString& usuarioVen) {
  return QStringLiteral("01") + login + usuarioVen;
}

QString Registro02(const QString& senha, const QString& senhaVen) {
  return QStringLiteral("02") + senha + senhaVen;
}

QString Registro03(const QString& solicitacao, const QString& cnpj, const QString& cpf,
                   const QString& crm, const QString& estadoCRM, QDate dataEmissao) {
  const QString numero = TiraEspacos(solicitacao);
  // A sign is allowed here so that "-5" parses, and is then refused by the width check with the
  // message about the range rather than as a conversion error.
  static const QRegularExpression inteiro(QStringLiteral(R"(^[+-]?\d+$)"));
  bool ok = inteiro.match(numero).hasMatch();
  const qint64 valor = ok ? numero.toLongLong(&ok) : 0;
  if (!ok)
    throw platform::ConvertError(
        QStringLiteral("'%1' não é um número de solicitação válido").arg(solicitacao));
  const QString campo = CompletaZeros(double(valor), 6, 0);
  // Values such as -5 or 1000000 do not come out as six digits and are refused; 999999 is the
  // largest accepted.
  if (!campoDeDigitos(campo, 6))
    throw platform::Error(
        QStringLiteral("O número da solicitação %1 está fora do que o Autorizador aceita (de 000000 a "
                       "999999). A requisição não foi enviada.")
            .arg(numero));
  // Layout: "03", number (6), cnpj, cpf, CRM aligned left to 6, the state's first two characters
  // ("MG - Minas Gerais" gives "MG"), then the dd/MM/yyyy date. cnpj and cpf are written as given.
  return QStringLiteral("03") + campo + cnpj + cpf +
         AlinhaEsquerda(crm, 6) + estadoCRM.left(2) + FormataData(dataEmissao);
}

QString Registro04(const QString& ean, const QString& qtde, const QString& valor,
                   const QString& posologia) {
  // All three fields are checked before the line is built. The error names the first field that
  // fails, in the order quantity, price, posology.
  exigeValor(qtde, 5, QStringLiteral("A quantidade de comprimidos"), ean);
  exigeValor(valor, 15, QStringLiteral("O preço"), ean);
  exigeValor(posologia, 5, QStringLiteral("A posologia"), ean);
  // With a 13-digit EAN the record is 2+13+5+15+5 = 40 characters.
  return QStringLiteral("04") + ean + qtde + valor + posologia;
}

QString Registro05(const QString& solicitacao, const QString& codpreaut, const QString& cupom) {
  // Fields are joined unpadded, so an empty codpreaut leaves the request number and the coupon
  // side by side.
  return QStringLiteral("05") + solicitacao + codpreaut + cupom;
}

QString Registro06(const QString& cnpj, const QString& autorizacao) {
  return QStringLiteral("06") + cnpj + autorizacao;
}

QString Registro07(const QString& codigo, const QString& qtde) {
  exigeValor(qtde, 5, QStringLiteral("A quantidade de comprimidos"), codigo);
  return QStringLiteral("07") + codigo + qtde;
}

QStringList MontaRequisicao(const PreAutorizacao& d) {
  // Records 01–03 come first, then one 04 per item. With no items the request is those three
  // records.
  QStringList linhas{Registro01(d.acesso.login, d.acesso.usuarioVen),
                     Registro02(d.acesso.senha, d.acesso.senhaVen),
                     Registro03(d.solicitacao, d.cnpj, d.cpf, d.crm, d.estadoCRM, d.dataEmissao)};
  for (const ItemSolicitado& item : d.itens) {
    // The price goes before the posology, unlike the grid's column order.
    linhas << Registro04(item.codigo, FormataValor(item.qtdeComp, 5), FormataValor(item.preco, 15),
                         FormataValor(item.posologia, 5));
  }
  return linhas;
}

QStringList MontaRequisicao(const Confirmacao& d) {
  return {Registro01(d.acesso.login, d.acesso.usuarioVen),
          Registro02(d.acesso.senha, d.acesso.senhaVen),
          Registro05(d.solicitacao, d.codpreaut, d.cupom)};
}

QStringList MontaRequisicao(const Cancelamento& d) {
  QStringList linhas{Registro01(d.acesso.login, d.acesso.usuarioVen),
                     Registro02(d.acesso.senha, d.acesso.senhaVen),
                     Registro06(d.cnpj, d.autorizacao)};
  for (const ItemCancelado& item : d.itens)
    linhas << Registro07(item.codigo, FormataValor(item.qtdeComp, 5));
  return linhas;
}

QString Posicoes(const QString& linha, int inicio, int fim) {
  // Returns empty when the start is before 1, the end is before the start, or the start is past
  // the line. mid clips a range that runs past the end.
  if (inicio < 1 || fim < inicio || inicio > linha.size()) return {};
  return linha.mid(inicio - 1, fim - inicio + 1);
}

Cabecalho LeCabecalhoPreAutorizacao(const QString& linha) {
  // Field widths are 3, 200, 100 and 19.
  return {Posicoes(linha, 3, 5), cortaDireita(linha, 6, 205), cortaDireita(linha, 206, 305),
          Posicoes(linha, 306, 324)};
}

Cabecalho LeCabecalhoConfirmacao(const QString& linha) {
  // The confirmation shows three characters less of the message.
  return {Posicoes(linha, 3, 5), cortaDireita(linha, 6, 202), cortaDireita(linha, 206, 305),
          Posicoes(linha, 306, 324)};
}

CabecalhoCancelamento LeCabecalhoCancelamento(const QString& linha) {
  return {Posicoes(linha, 3, 5), cortaDireita(linha, 6, 205), cortaDireita(linha, 206, 224)};
}

QString ValorExibido(const QString& inteiros, const QString& decimais) {
  // Leading zeros go in the integer conversion, and the decimals are kept as given:
  // "0000000001234" and "56" give "1234,56".
  return QString::number(inteiroDeDigitos(inteiros, QStringLiteral("valor"))) + u',' + decimais;
}

ItemPreAutorizado LeItemPreAutorizacao(const QString& linha, ItemPreAutorizado* lido) {
  ItemPreAutorizado proprio;
  ItemPreAutorizado& item = lido != nullptr ? *lido : proprio;
  // The item is reset first, so a reused *lido loses its earlier fields. Each field is then
  // assigned in turn, so after a throw only the fields before the failing one are set.
  item = ItemPreAutorizado();
  item.qtdeAutor = ValorExibido(Posicoes(linha, 16, 18), Posicoes(linha, 19, 20));
  // The same positions are parsed again as an integer; the fractional part in 19–20 does not count
  // here.
  item.qtdeInteira = int(inteiroDeDigitos(Posicoes(linha, 16, 18), QStringLiteral("quantidade")));
  item.valorMS = ValorExibido(Posicoes(linha, 21, 33), Posicoes(linha, 34, 35));
  item.valorPaciente = ValorExibido(Posicoes(linha, 36, 48), Posicoes(linha, 49, 50));
  item.mensagem = cortaDireita(linha, 51, 250);
  return item;
}

ItemConfirmado LeItemConfirmacao(const QString& linha) {
  // The message starts at position 16 too, so it begins with the item code.
  return {Posicoes(linha, 16, 19), cortaDireita(linha, 16, 215)};
}

QStringList LinhasComprovante(const QStringList& resposta) {
  QStringList linhas;
  for (const QString& linha : resposta)
    if (Copia(linha, 1, 2) == QStringLiteral("07")) linhas << linha.mid(2);
  return linhas;
}

bool NumeroAutorizacaoValido(const QString& numero) {
  // The pattern is anchored, so only exactly 19 characters in this shape pass.
  static const QRegularExpression forma(QStringLiteral(R"(^[0-9]{3}\.[0-9]{3}\.[0-9]{3}\.[0-9]{3}\.[0-9]{3}$)"));
  return forma.match(numero).hasMatch();
}

bool ItemContaNosTotais(const QString& mensagem) {
  // Only the first four characters are compared, so a message with a leading blank never counts.
  const QString codigo = mensagem.left(4);
  return codigo == kItemPreAutorizado || codigo == kItemConfirmado;
}

}  // namespace exchange
