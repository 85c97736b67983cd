/*
 * Simulates an authorizer that answers fixed-width request records. responde checks the 01 and 02
 * records, then sends the request to a pre-authorization, confirmation or cancellation handler
 * according to the type of the third record. Each handler returns answer lines built from padded
 * fields. The scenario decides beneficiaries, products and listed cancellation numbers. The run's
 * own state lives in codigos_ (every number handed out), preAutorizacoes_ (items and the stored
 * confirmation answer, keyed by pre-authorization code) and vendas_ (sales, keyed by authorization
 * number). A confirmation needs a pre-authorization from an earlier call on the same object, and
 * cancelling an unlisted number needs a sale from an earlier confirmation. Falhas only change the
 * lines of an answer: semItens drops the item lines and malformado spoils a field.
 */
#include "autorizador.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>
#include <optional>

namespace autorizador {

namespace {

// Builds a fixed-width field by cutting to largura and then padding on the right with spaces:
// "ABC" at width 5 becomes "ABC  ", and a longer text loses its tail.
QString ajusta(const QString& texto, int largura) {
  return texto.left(largura).leftJustified(largura, u' ');
}

// Integer digits zero-filled to `inteiros`, then two decimals: the answer's
// amount fields.
QString valor(qint64 centesimos, int inteiros) {
  // Example: valor(2100, 13) gives "000000000002100", which is 15 characters read as 21,00;
  // valor(6000, 3) gives "06000".
  return QString::number(centesimos).rightJustified(inteiros + 2, u'0');
}

// Display form with a comma and two decimals: 2100 gives "21,00" and 5 gives "0,05".
QString exibe(qint64 centesimos) {
  return QStringLiteral("%1,%2").arg(centesimos / 100).arg(centesimos % 100, 2, 10, QChar(u'0'));
}

// Empty text counts as not digits, so an empty field is refused.
bool soDigitos(const QString& t) {
  if (t.isEmpty()) return false;
  for (QChar c : t)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// An item record ("04", "07") split into its product code and the fixed
// fields after it (`largura` digits). The code has no width of its own, so it
// is the longest known code the record begins with; only a code nobody knows
// is taken as whatever stands before the last `largura` characters. A record
// whose fields then are not exactly `largura` digits (a field written wider,
// a sign) is refused, never read from its other end: 1000 pills written in
// six digits would otherwise pass as a different product or quantity.
struct RegistroItem {
  QString codigo;
  QString campos;
};
std::optional<RegistroItem> divideRegistroItem(const QString& registro, int largura,
                                               const QStringList& conhecidos) {
  // Drops the two-character record type ("04" or "07").
  const QString corpo = registro.mid(2);
  QString codigo;
  for (const QString& c : conhecidos)
    if (corpo.startsWith(c) && c.size() > codigo.size()) codigo = c;
  // This fallback runs only when no known code matched. "1234567" followed by 25 digits is 32
  // characters, and chopping 25 leaves "1234567" as the code.
  if (codigo.isEmpty() && corpo.size() > largura) codigo = corpo.chopped(largura);
  const QString campos = corpo.mid(codigo.size());
  // Example: the known code 7891862193718 followed by a six-digit quantity leaves 26 characters of
  // fields against largura 25, so the record is refused rather than split again at another place.
  if (codigo.isEmpty() || campos.size() != largura || !soDigitos(campos)) return std::nullopt;
  return RegistroItem{codigo, campos};
}

// Header line layout: "01", then the three-character status, then the message padded to 200, then
// the second field padded to largura (beneficiary at 100, authorization number at 19), then the
// unpadded code. The status therefore sits at positions 2 to 4, which is where confirmacao reads
// it back.
QString cabecalho(const QString& status, const QString& msg, const QString& segundo,
                  int largura, const QString& codigo = {}) {
  return QStringLiteral("01") + status + ajusta(msg, 200) + ajusta(segundo, largura) + codigo;
}

// The item prefix is 15 characters including "02", which a 13-digit code fills exactly. The fields
// that follow start at position 15.
QString linhaItem(const QString& codigo) { return ajusta(QStringLiteral("02") + codigo, 15); }

// Tipo::Invalida, and any value the switch does not list, falls through to the label for an
// invalid request.
QString nomeTipo(Tipo t) {
  switch (t) {
    case Tipo::PreAutorizacao: return QStringLiteral("pré-autorização");
    case Tipo::Confirmacao: return QStringLiteral("confirmação");
    case Tipo::Cancelamento: return QStringLiteral("cancelamento");
    case Tipo::Invalida: break;
  }
  return QStringLiteral("requisição inválida");
}

}  // namespace

// Draws five groups of 000 to 999 joined by dots, giving 19 characters, the width confirmacao
// reads with mid(8, 19) and cancelamento with right(19). codigos_ holds both pre-authorization and
// authorization numbers, so the loop draws again until it finds an unused number. As a result, a
// confirmation's authorization number never equals the code of its pre-authorization.
QString Autorizador::novoCodigo() {
  for (;;) {
    QStringList grupos;
    for (int i = 0; i < 5; ++i)
      grupos << QString::number(QRandomGenerator::global()->bounded(1000)).rightJustified(3, u'0');
    const QString codigo = grupos.join(u'.');
    if (!codigos_.contains(codigo)) {
      codigos_.insert(codigo);
      return codigo;
    }
  }
}

// An empty result means the request is accepted. Each check is skipped when the scenario leaves
// the login or password empty. Otherwise the record, after its two-character type, only has to
// start with the value, so extra characters after it are ignored. A missing record reads as empty
// text and fails any non-empty check.
QString Autorizador::confereAcesso(const QStringList& req) const {
  const Estabelecimento& e = cenario_.estabelecimento;
  if (!e.login.isEmpty() && !req.value(0).mid(2).startsWith(e.login))
    return QStringLiteral("Login do estabelecimento inválido.");
  if (!e.senha.isEmpty() && !req.value(1).mid(2).startsWith(e.senha))
    return QStringLiteral("Senha do estabelecimento inválida.");
  return {};
}

Resposta Autorizador::responde(const QStringList& req, const Falhas& falhas) {
  // Read with value() before the size check, so an empty request gives an empty type instead of
  // indexing out of range.
  const QString tipo = req.value(2).left(2);
  Resposta r;
  // The handlers index req[2] directly, which relies on this check for at least three records.
  if (req.size() >= 3 && req[0].startsWith(QStringLiteral("01")) &&
      req[1].startsWith(QStringLiteral("02"))) {
    if (tipo == QStringLiteral("03")) r = preAutorizacao(req, falhas);
    else if (tipo == QStringLiteral("05")) r = confirmacao(req, falhas);
    else if (tipo == QStringLiteral("06")) r = cancelamento(req, falhas);
  }
  // Every handler path returns at least one line, so an empty list means no handler ran: fewer
  // than three records, a wrong 01 or 02 record, or a type other than 03, 05 or 06.
  if (r.linhas.isEmpty()) {
    r.tipo = Tipo::Invalida;
    r.status = QStringLiteral("99S");
    r.linhas << cabecalho(r.status, QStringLiteral("Arquivo de envio inválido: registros 01, 02 e "
                                                   "03, 05 ou 06 esperados."), {}, 100);
    r.resumo = QStringLiteral("requisição inválida");
  }
  // Prefixes the type and status to the summary, for example "pré-autorização: 00S Pré-autorização
  // concedida.".
  r.resumo = nomeTipo(r.tipo) + QStringLiteral(": ") + r.status + QStringLiteral(" ") + r.resumo;
  return r;
}

Resposta Autorizador::preAutorizacao(const QStringList& req, const Falhas& falhas) {
  Resposta r{Tipo::PreAutorizacao, {}, {}, {}};
  // Each refusal replaces the lines with a single header and returns a copy. Nothing is stored, so
  // the same request can be sent again.
  auto recusa = [&r](const QString& status, const QString& msg, const QString& nome = {}) {
    r.status = status;
    r.resumo = msg;
    r.linhas = {cabecalho(status, msg, nome, 100)};
    return r;
  };
  // Record 03 is read from its end: the CNPJ before the fixed fields is sent as is.
  const QString r03 = req[2];
  // 37 is "03" plus the six-digit request number plus the 29 fixed characters read from the end.
  // At exactly 37 characters the CNPJ is empty.
  if (r03.size() < 37) return recusa(QStringLiteral("99S"), QStringLiteral("Registro 03 incompleto."));
  const QString solicitacao = r03.mid(2, 6);
  const int n = r03.size();
  // Read from the end: the date is the last 10 characters, the CRM is 6 characters starting 18
  // from the end, and the CPF is 11 characters starting 29 from the end. The two characters
  // between the CRM and the date are not read. In a 51-character record the CNPJ is positions 8 to
  // 21, which is 14 digits.
  const QString data = r03.right(10);
  const QString crm = r03.mid(n - 18, 6).trimmed();
  const QString cpf = r03.mid(n - 29, 11);
  const QString cnpj = r03.mid(8, n - 37);
  // The checks run in this order, so a request with several faults gets the status of the first
  // one: 99S for layout, 02S for access or CNPJ, 05S for the prescription, 03S for the
  // beneficiary.
  if (!soDigitos(solicitacao))
    return recusa(QStringLiteral("99S"), QStringLiteral("Número da solicitação inválido."));
  if (const QString erro = confereAcesso(req); !erro.isEmpty()) return recusa(QStringLiteral("02S"), erro);
  if (!cenario_.estabelecimento.cnpj.isEmpty() && cnpj != cenario_.estabelecimento.cnpj)
    return recusa(QStringLiteral("02S"), QStringLiteral("CNPJ não cadastrado no programa."));
  if (!QDate::fromString(data, QStringLiteral("dd/MM/yyyy")).isValid())
    return recusa(QStringLiteral("05S"), QStringLiteral("Data da receita inválida."));
  if (crm.isEmpty()) return recusa(QStringLiteral("05S"), QStringLiteral("CRM do médico não informado."));
  const Beneficiario b = cenario_.beneficiario(cpf);
  // Only Desconhecido refuses the whole request. Recusa and Parcial each name one product and act
  // on that item, Recusa here and Parcial at confirmation.
  if (b.desfecho == Desfecho::Desconhecido)
    return recusa(QStringLiteral("03S"), QStringLiteral("Beneficiário não encontrado na base do programa."));

  PreAut pre{b, solicitacao, {}, {}};
  // Records from the fourth on are items. One bad record refuses the whole request and names its
  // 1-based line, so the first item is "linha 4".
  for (int i = 3; i < req.size(); ++i) {
    const QString& r04 = req[i];
    const std::optional<RegistroItem> partes =
        r04.startsWith(QStringLiteral("04"))
            ? divideRegistroItem(r04, 25, cenario_.medicamentos.keys())
            : std::nullopt;
    if (!partes)
      return recusa(QStringLiteral("99S"),
                    QStringLiteral("Registro 04 inválido na linha %1: depois do código, "
                                   "quantidade, preço e posologia com 5, 15 e 5 dígitos.")
                        .arg(i + 1));
    // Quantity is 5 digits in hundredths of a pill ("06000" is 60,00). Price is 15 digits in
    // centavos. Posologia is 5 digits in hundredths per day.
    const QString qtde = partes->campos.left(5), preco = partes->campos.mid(5, 15),
                  posologia = partes->campos.right(5);
    Item item;
    item.codigo = partes->codigo;
    item.qtdeCentesimos = qtde.toLongLong();
    const auto med = cenario_.medicamentos.constFind(item.codigo);
    // Outcomes are tried in this order: unknown product gives 02SM, the beneficiary's refused
    // product gives 01SM, and posologia above the maximum gives 03SM. Only the last branch
    // authorizes the item.
    if (med == cenario_.medicamentos.cend()) {
      item.mensagem = QStringLiteral("02SM - Medicamento não faz parte do programa.");
    } else if (b.desfecho == Desfecho::Recusa && b.medicamento == item.codigo) {
      item.descricao = med->descricao;
      item.mensagem = QStringLiteral("01SM - Medicamento não autorizado para o beneficiário.");
    } else if (posologia.toLongLong() > std::llround(med->maximoDiario * 100)) {
      item.descricao = med->descricao;
      item.mensagem = QStringLiteral("03SM - Posologia acima do máximo diário (%1 comp./dia).")
                          .arg(exibe(std::llround(med->maximoDiario * 100)));
    } else {
      item.descricao = med->descricao;
      // The whole requested quantity is authorized and never reduced.
      item.qtdeAutorizada = item.qtdeCentesimos;
      const qint64 precoCentavos = preco.toLongLong();
      qint64 total = precoCentavos;
      // When comprimidosPorCaixa is set, the price is per box and boxes are rounded up. Example:
      // quantity 6000 with porCaixa 3000 gives (6000 + 2999) / 3000 = 2 boxes, so 2000 × 2 = 4000.
      // Without a box size, the price covers the whole quantity.
      if (med->comprimidosPorCaixa > 0) {
        const qint64 porCaixa = qint64(med->comprimidosPorCaixa) * 100;
        total = precoCentavos * ((item.qtdeAutorizada + porCaixa - 1) / porCaixa);
      }
      // valorReferencia per pill times hundredths of pills gives centavos: 0,35 × 6000 = 2100.
      // Capping at the total means the programme never pays more than the price and the patient's
      // share does not go below zero (4000 − 2100 = 1900).
      item.valorMS = std::min<qint64>(std::llround(med->valorReferencia * double(item.qtdeAutorizada)), total);
      item.valorPaciente = total - item.valorMS;
      item.mensagem = QStringLiteral("00SM - Medicamento pré-autorizado.");
    }
    pre.itens << item;
  }
  // Reached only when the request had no item records at all.
  if (pre.itens.isEmpty())
    return recusa(QStringLiteral("99S"), QStringLiteral("Nenhum medicamento informado."));

  int autorizados = 0;
  for (const Item& item : pre.itens) autorizados += item.autorizado() ? 1 : 0;
  QString codigo;
  // When nothing is authorized, no code is drawn and pre is not kept, so no confirmation can
  // follow a 04S.
  if (autorizados == 0) {
    r.status = QStringLiteral("04S");
    r.resumo = QStringLiteral("Nenhum medicamento pré-autorizado.");
  } else {
    r.status = QStringLiteral("00S");
    r.resumo = autorizados == pre.itens.size()
                   ? QStringLiteral("Pré-autorização concedida.")
                   : QStringLiteral("Pré-autorização concedida; há medicamento não autorizado.");
    codigo = novoCodigo();
    // Stores a copy of the items under the code; confirmacao looks them up by that code.
    preAutorizacoes_.insert(codigo, pre);
  }
  // The header is built before the code is added to resumo. The message field therefore carries
  // only the summary, and the code goes in its own field at the end.
  r.linhas << cabecalho(r.status, r.resumo, b.nome, 100, codigo);
  // With semItens only the header is written, but the pre-authorization is still stored and can be
  // confirmed.
  if (!falhas.semItens) {
    for (const Item& item : pre.itens) {
      QString qtde = valor(item.qtdeAutorizada, 3);
      // An 'A' in the quantity's second digit keeps the line's width but makes the quantity fail
      // to read as a number.
      if (falhas.malformado) qtde[1] = u'A';
      // Field widths are 15 + 5 + 15 + 15 + 200 characters.
      r.linhas << linhaItem(item.codigo) + qtde + valor(item.valorMS, 13) +
                      valor(item.valorPaciente, 13) + ajusta(item.mensagem, 200);
    }
  }
  if (!codigo.isEmpty()) r.resumo += QStringLiteral(" Código ") + codigo + u'.';
  return r;
}

Resposta Autorizador::confirmacao(const QStringList& req, const Falhas& falhas) {
  Resposta r{Tipo::Confirmacao, {}, {}, {}};
  auto recusa = [&r](const QString& status, const QString& msg) {
    r.status = status;
    r.resumo = msg;
    r.linhas = {cabecalho(status, msg, {}, 100)};
    return r;
  };
  const QString r05 = req[2];
  // Record 05 holds the 19-character code at position 8, and the cupom is everything after it.
  // Positions 2 to 7 are not read.
  const QString codpreaut = r05.mid(8, 19);
  const QString cupom = r05.mid(27);
  if (const QString erro = confereAcesso(req); !erro.isEmpty()) return recusa(QStringLiteral("02R"), erro);
  auto it = preAutorizacoes_.find(codpreaut);
  if (it == preAutorizacoes_.end())
    return recusa(QStringLiteral("03R"), QStringLiteral("Pré-autorização não encontrada."));
  PreAut& pre = *it;
  if (!pre.confirmacao.isEmpty()) {  // the same answer again: the client may have missed it
    r.linhas = pre.confirmacao;
    // The status is read back from header positions 2 to 4. No new number is drawn and no second
    // sale is stored. Refusals above store nothing, so only a completed confirmation is repeated.
    r.status = r.linhas.first().mid(2, 3);
    r.resumo = QStringLiteral("confirmação repetida");
    return r;
  }

  Venda venda{cupom, {}, false};
  QStringList linhasItens;
  int naoConfirmados = 0;
  qint64 totalMS = 0, totalPaciente = 0;
  // Items are taken by value, so messages set here go only into this answer and the sale. The
  // stored pre-authorization keeps its own items unchanged.
  for (Item item : pre.itens) {
    // Items refused at pre-authorization do not count as not confirmed. A beneficiary with one
    // 01SM item still gets 00R when the rest is confirmed.
    if (!item.autorizado()) {
      item.mensagem = QStringLiteral("02RM - Medicamento não pré-autorizado.");
    } else if (pre.beneficiario.desfecho == Desfecho::Parcial &&
               pre.beneficiario.medicamento == item.codigo) {
      // The Parcial beneficiary's product passed pre-authorization but is refused here, which
      // turns the status into 01R.
      item.mensagem = QStringLiteral("01RM - Medicamento não confirmado pelo DATASUS.");
      ++naoConfirmados;
    } else {
      item.mensagem = QStringLiteral("00RM - Medicamento confirmado.");
      totalMS += item.valorMS;
      totalPaciente += item.valorPaciente;
      venda.itens << item;
    }
    linhasItens << linhaItem(item.codigo) + ajusta(item.mensagem, 200);
  }

  QString codaut;
  // When nothing is confirmed the answer is 04R with no number and no sale. The answer is still
  // stored below, so a repeat gets 04R again.
  if (venda.itens.isEmpty()) {
    r.status = QStringLiteral("04R");
    r.resumo = QStringLiteral("Nenhum medicamento confirmado.");
  } else {
    r.status = naoConfirmados == 0 ? QStringLiteral("00R") : QStringLiteral("01R");
    r.resumo = naoConfirmados == 0 ? QStringLiteral("Venda autorizada.")
                                   : QStringLiteral("Venda autorizada parcialmente.");
    // Drawn from the same pool as pre-authorization codes.
    codaut = novoCodigo();
    vendas_.insert(codaut, venda);
  }
  QString cab = cabecalho(r.status, r.resumo, pre.beneficiario.nome, 100, codaut);
  if (falhas.malformado) cab.truncate(150);  // no beneficiary, no authorization number
  r.linhas << cab;
  // semItens drops only the item lines; the receipt below is still added after the header.
  if (!falhas.semItens) r.linhas << linhasItens;

  if (!codaut.isEmpty()) {
    // The receipt is 48 characters wide. The 14-character "Beneficiário: " label plus a name cut
    // to 34 makes 48, and item lines are cut to 48.
    const QString traco(48, u'-');
    QStringList c{traco,
                  QStringLiteral("FARMÁCIA POPULAR DO BRASIL").rightJustified(37),
                  QStringLiteral("COMPROVANTE DE AUTORIZAÇÃO - SIMULADO").rightJustified(42),
                  QStringLiteral("Autorização: ") + codaut,
                  QStringLiteral("Solicitação: ") + pre.solicitacao + QStringLiteral("  Cupom: ") + cupom,
                  QStringLiteral("Beneficiário: ") + pre.beneficiario.nome.left(34),
                  QStringLiteral("CPF: ") + pre.beneficiario.cpf,
                  QStringLiteral("Data: ") +
                      QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))};
    // Only confirmed items are in the sale, so refused items never appear on the receipt or in its
    // totals.
    for (const Item& item : venda.itens) {
      c << (item.codigo + u' ' + item.descricao).left(48);
      c << QStringLiteral("  Qtde %1  MS %2  Pac. %3")
               .arg(exibe(item.qtdeAutorizada), exibe(item.valorMS), exibe(item.valorPaciente));
    }
    c << QStringLiteral("Total Min. Saúde: ") + exibe(totalMS).rightJustified(12)
      << QStringLiteral("Total Paciente:   ") + exibe(totalPaciente).rightJustified(12)
      << QString() << QStringLiteral("  ") + QString(40, u'_')
      << QStringLiteral("  Assinatura do beneficiário") << traco;
    // Each receipt line gets the "07" record type.
    for (const QString& linha : c) r.linhas << QStringLiteral("07") + linha;
    r.resumo += QStringLiteral(" Autorização ") + codaut + u'.';
  }
  // pre refers into preAutorizacoes_, so the whole answer is kept. That includes any fault effects
  // and the receipt timestamp, and a repeat returns it verbatim.
  pre.confirmacao = r.linhas;
  return r;
}

Resposta Autorizador::cancelamento(const QStringList& req, const Falhas& falhas) {
  Resposta r{Tipo::Cancelamento, {}, {}, {}};
  // Taken before the length check, so a refusal still echoes whatever stands in the last 19
  // characters.
  const QString autorizacao = req[2].right(19);
  auto recusa = [&](const QString& status, const QString& msg) {
    r.status = status;
    r.resumo = msg;
    r.linhas = {cabecalho(status, msg, autorizacao, 19)};
    return r;
  };
  // 21 is the two-character type plus the 19-character number.
  if (req[2].size() < 21) return recusa(QStringLiteral("99E"), QStringLiteral("Registro 06 incompleto."));
  if (const QString erro = confereAcesso(req); !erro.isEmpty()) return recusa(QStringLiteral("02E"), erro);

  // The scenario list is checked before this run's sales. Desconhecida and OutraLoja refuse here;
  // other listed outcomes go on to the items.
  const auto previsto = cenario_.cancelamentos.constFind(autorizacao);
  const bool listado = previsto != cenario_.cancelamentos.cend();
  if (listado && previsto->desfecho == DesfechoCancelamento::Desconhecida)
    return recusa(QStringLiteral("03E"), QStringLiteral("Autorização não encontrada."));
  if (listado && previsto->desfecho == DesfechoCancelamento::OutraLoja)
    return recusa(QStringLiteral("06E"), QStringLiteral("Autorização pertence a outro estabelecimento."));
  // A number that is neither listed nor sold in this run gets 03E.
  auto it = vendas_.find(autorizacao);
  if (!listado && it == vendas_.end())
    return recusa(QStringLiteral("03E"), QStringLiteral("Autorização não encontrada."));
  // Only sales of this run are marked cancelled. A listed number keeps no state, so every request
  // for it gets the same answer again.
  if (it != vendas_.end() && it->cancelada) return recusa(QStringLiteral("04E"), QStringLiteral("Venda já cancelada."));

  // A listed number answers by the scenario over the items sent; a sale of
  // this run by what is left of it.
  QStringList conhecidos = cenario_.medicamentos.keys();
  // The sale's codes join the scenario's so that item records split at them.
  if (it != vendas_.end())
    for (const Item& item : it->itens) conhecidos << item.codigo;
  QStringList linhasItens;
  QStringList cancelados, restantes;
  // Records from the fourth on must be "07" records with a 5-digit quantity. One bad record
  // refuses the whole request with 99E.
  for (int i = 3; i < req.size(); ++i) {
    const QString& r07 = req[i];
    const std::optional<RegistroItem> partes =
        r07.startsWith(QStringLiteral("07")) ? divideRegistroItem(r07, 5, conhecidos) : std::nullopt;
    if (!partes)
      return recusa(QStringLiteral("99E"),
                    QStringLiteral("Registro 07 inválido na linha %1: depois do código, "
                                   "quantidade com 5 dígitos.")
                        .arg(i + 1));
    const QString codigo = partes->codigo;
    bool cancela = false;
    // For a listed number, every code sent is cancelled, known or not, except the product of a
    // partial outcome, which is reported as remaining.
    if (listado) {
      cancela = !(previsto->desfecho == DesfechoCancelamento::Parcial && previsto->medicamento == codigo);
      if (!cancela) restantes << codigo;
    } else {
      // For a sale of this run, the first item with the code is removed, so a code sent twice is
      // cancelled twice only if the sale held it twice. A code not in the sale gets 01EM "não
      // consta".
      for (int k = 0; k < it->itens.size() && !cancela; ++k) {
        if (it->itens[k].codigo == codigo) {
          it->itens.removeAt(k);
          cancela = true;
        }
      }
    }
    if (cancela) cancelados << codigo;
    linhasItens << linhaItem(codigo) +
                       ajusta(cancela ? QStringLiteral("00EM - Medicamento cancelado.")
                                      : listado ? QStringLiteral("01EM - Medicamento não cancelado.")
                                                : QStringLiteral("01EM - Medicamento não consta da autorização."),
                              200);
  }
  // When nothing was cancelled (no item records, or none matched), the answer is 05E and the sale
  // is left as it was.
  if (cancelados.isEmpty()) return recusa(QStringLiteral("05E"), QStringLiteral("Nenhum medicamento da venda informado."));
  if (it != vendas_.end()) {
    // For a sale, what remains is the items left after the removals. The sale is marked cancelled
    // only once it is empty, so a later request can cancel the rest.
    if (!listado)
      for (const Item& item : it->itens) restantes << item.codigo;
    it->cancelada = restantes.isEmpty();
  }
  // 00E when nothing remains; otherwise 01E, with the remaining codes named in the summary.
  r.status = restantes.isEmpty() ? QStringLiteral("00E") : QStringLiteral("01E");
  r.resumo = restantes.isEmpty()
                 ? QStringLiteral("Cancelamento efetuado.")
                 : QStringLiteral("Cancelamento parcial efetuado. Continua autorizado: %1.").arg(restantes.join(", "));
  r.linhas << cabecalho(r.status, r.resumo, autorizacao, 19);
  if (!falhas.semItens) r.linhas << linhasItens;
  return r;
}

}  // namespace autorizador
