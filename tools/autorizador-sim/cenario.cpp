/*
 * Parses a hand-written scenario text into a Cenario. Each line loses everything after '#' and is
 * trimmed, bracketed headers choose one of five sections, and each remaining line is read by its
 * section's rules: key = value for estabelecimento and geral, and pipe-separated fields for
 * medicamentos, beneficiarios and cancelamentos. The anonymous Leitor carries the source name and
 * the current line number, which deTexto advances once per raw line, so every ErroCenario reads
 * "name:line: message". The first error stops the whole read. Duplicate entries in the three
 * tables are rejected rather than overwritten.
 */
#include "cenario.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace autorizador {

namespace {

// Carries only what error messages need; linha is 1-based because deTexto increments it before
// looking at a line, including blank and comment lines.
struct Leitor {
  QString nome;
  int linha = 0;

  // Always throws, so callers may rely on control never continuing past a failed check.
  [[noreturn]] void erro(const QString& texto) const {
    throw ErroCenario(QStringLiteral("%1:%2: %3").arg(nome).arg(linha).arg(texto));
  }

  double numero(const QString& texto, const QString& campo) const {
    QString t = texto.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || v < 0) erro(QStringLiteral("%1 inválido: '%2'").arg(campo, texto.trimmed()));
    return v;
  }

  // The first word chooses the outcome case-insensitively. recusa and parcial need exactly one
  // more word (the medicine), and the others need none. Blank text means Autorizado, which is how
  // a beneficiary line without a third field gets that outcome.
  Desfecho desfecho(const QString& texto, QString* medicamento) const {
    const QStringList partes = texto.simplified().split(u' ', Qt::SkipEmptyParts);
    const QString tipo = partes.value(0).toLower();
    const bool comMedicamento = tipo == QStringLiteral("recusa") || tipo == QStringLiteral("parcial");
    // The isEmpty exemption lets blank text through. An unknown single word passes this size check
    // and is caught by the final erro.
    if (partes.size() != (comMedicamento ? 2 : 1) && !partes.isEmpty())
      erro(QStringLiteral("resultado inválido: '%1' (use autorizado, desconhecido, "
                          "recusa <código> ou parcial <código>)").arg(texto.trimmed()));
    // Stores the second word, or an empty string when there is none, so outcomes without a
    // medicine leave the field empty.
    if (medicamento != nullptr) *medicamento = partes.value(1);
    if (tipo.isEmpty() || tipo == QStringLiteral("autorizado")) return Desfecho::Autorizado;
    if (tipo == QStringLiteral("desconhecido")) return Desfecho::Desconhecido;
    if (tipo == QStringLiteral("recusa")) return Desfecho::Recusa;
    if (tipo == QStringLiteral("parcial")) return Desfecho::Parcial;
    // Because erro is [[noreturn]], the function can end here without a return statement.
    erro(QStringLiteral("resultado inválido: '%1' (use autorizado, desconhecido, "
                        "recusa <código> ou parcial <código>)").arg(texto.trimmed()));
  }

  // Needs exactly two fields: an authorization of five dot-separated groups of three digits, e.g.
  // 111.222.333.444.555, and an outcome word. Only parcial takes a second word, the medicine.
  CancelamentoPrevisto cancelamento(const QStringList& campos) const {
    const QString uso = QStringLiteral(
        "esperado autorização | resultado (cancelado, parcial <código>, desconhecida ou outra-loja)");
    if (campos.size() != 2) erro(uso);
    CancelamentoPrevisto c;
    c.autorizacao = campos[0].trimmed();
    // Static, so the pattern is built once and shared by every call.
    static const QRegularExpression formato(QStringLiteral("^\\d{3}(\\.\\d{3}){4}$"));
    if (!formato.match(c.autorizacao).hasMatch())
      erro(QStringLiteral("autorização inválida: '%1' (use 999.999.999.999.999)").arg(c.autorizacao));
    const QStringList partes = campos[1].simplified().split(u' ', Qt::SkipEmptyParts);
    const QString tipo = partes.value(0).toLower();
    if (tipo == QStringLiteral("cancelado") && partes.size() == 1) {
      c.desfecho = DesfechoCancelamento::Cancelado;
    } else if (tipo == QStringLiteral("parcial") && partes.size() == 2) {
      c.desfecho = DesfechoCancelamento::Parcial;
      c.medicamento = partes[1];
    } else if (tipo == QStringLiteral("desconhecida") && partes.size() == 1) {
      c.desfecho = DesfechoCancelamento::Desconhecida;
    } else if (tipo == QStringLiteral("outra-loja") && partes.size() == 1) {
      c.desfecho = DesfechoCancelamento::OutraLoja;
    } else {
      erro(uso);
    }
    return c;
  }
};

}  // namespace

// An unlisted CPF gets a Beneficiario built from that CPF, nomePadrao, the [geral] default outcome
// and an empty medicine.
Beneficiario Cenario::beneficiario(const QString& cpf) const {
  if (auto it = beneficiarios.constFind(cpf); it != beneficiarios.cend()) return *it;
  return {cpf, nomePadrao, padrao, {}};
}

// The whole file is decoded as UTF-8 in one read, and the path becomes the name shown in error
// messages.
Cenario Cenario::ler(const QString& caminho) {
  QFile arquivo(caminho);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw ErroCenario(QStringLiteral("Não foi possível abrir o cenário %1: %2")
                          .arg(caminho, arquivo.errorString()));
  return deTexto(QString::fromUtf8(arquivo.readAll()), caminho);
}

// nome is used only to label errors. Fields not set by the text keep the defaults from the Cenario
// declaration.
Cenario Cenario::deTexto(const QString& texto, const QString& nome) {
  Cenario c;
  Leitor leitor{nome};
  QString secao;
  // Splitting on '\n' leaves a '\r' at the end of CRLF lines; the trimmed() call below removes it.
  const QStringList linhas = texto.split(u'\n');
  for (const QString& bruta : linhas) {
    ++leitor.linha;
    QString linha = bruta;
    // '#' starts a comment anywhere on a line, so no value can contain '#'.
    if (const int comentario = linha.indexOf(u'#'); comentario >= 0) linha.truncate(comentario);
    linha = linha.trimmed();
    if (linha.isEmpty()) continue;
    if (linha.startsWith(u'[')) {
      if (!linha.endsWith(u']')) leitor.erro(QStringLiteral("seção mal formada: '%1'").arg(linha));
      // The name is trimmed and lowercased, so "[ Geral ]" selects geral. A section may appear
      // again later, and its lines simply add to what came before.
      secao = linha.mid(1, linha.size() - 2).trimmed().toLower();
      if (secao != QStringLiteral("medicamentos") && secao != QStringLiteral("beneficiarios") &&
          secao != QStringLiteral("estabelecimento") && secao != QStringLiteral("geral") &&
          secao != QStringLiteral("cancelamentos"))
        leitor.erro(QStringLiteral("seção desconhecida: [%1]").arg(secao));
      continue;
    }
    // Any non-blank line before the first header is an error.
    if (secao.isEmpty()) leitor.erro(QStringLiteral("linha fora de uma seção: '%1'").arg(linha));

    if (secao == QStringLiteral("estabelecimento") || secao == QStringLiteral("geral")) {
      // Splits at the first '=', so a value such as a password may itself contain '='.
      const int igual = linha.indexOf(u'=');
      if (igual < 0) leitor.erro(QStringLiteral("esperado chave = valor: '%1'").arg(linha));
      const QString chave = linha.left(igual).trimmed().toLower();
      const QString valor = linha.mid(igual + 1).trimmed();
      if (secao == QStringLiteral("estabelecimento")) {
        // Unknown keys are errors, but a repeated known key silently replaces the earlier value.
        if (chave == QStringLiteral("login")) c.estabelecimento.login = valor;
        else if (chave == QStringLiteral("senha")) c.estabelecimento.senha = valor;
        else if (chave == QStringLiteral("cnpj")) c.estabelecimento.cnpj = valor;
        else leitor.erro(QStringLiteral("chave desconhecida: '%1'").arg(chave));
      } else if (chave == QStringLiteral("beneficiario_padrao")) {
        // Reuses the outcome parser, then restricts it to autorizado or desconhecido. An empty
        // value gives Autorizado.
        c.padrao = leitor.desfecho(valor, nullptr);
        if (c.padrao == Desfecho::Recusa || c.padrao == Desfecho::Parcial)
          leitor.erro(QStringLiteral("beneficiario_padrao aceita autorizado ou desconhecido"));
      } else if (chave == QStringLiteral("nome_padrao")) {
        c.nomePadrao = valor;
      } else {
        leitor.erro(QStringLiteral("chave desconhecida: '%1'").arg(chave));
      }
      continue;
    }

    // Empty fields are kept, so "x | 1 | 2 |" yields four fields, and the blank fourth one counts
    // as absent below.
    const QStringList campos = linha.split(u'|');
    if (secao == QStringLiteral("medicamentos")) {
      if (campos.size() < 3 || campos.size() > 5)
        leitor.erro(QStringLiteral("esperado código | valor de referência | máximo diário "
                                   "[| comprimidos por caixa] [| descrição]"));
      Medicamento m;
      m.codigo = campos[0].trimmed();
      if (m.codigo.isEmpty()) leitor.erro(QStringLiteral("código do medicamento vazio"));
      m.valorReferencia = leitor.numero(campos[1], QStringLiteral("valor de referência"));
      m.maximoDiario = leitor.numero(campos[2], QStringLiteral("máximo diário"));
      // When this field is missing or blank, comprimidosPorCaixa stays 0.
      if (campos.size() > 3 && !campos[3].trimmed().isEmpty()) {
        bool ok = false;
        m.comprimidosPorCaixa = campos[3].trimmed().toInt(&ok);
        if (!ok || m.comprimidosPorCaixa <= 0)
          leitor.erro(QStringLiteral("comprimidos por caixa inválido: '%1'").arg(campos[3].trimmed()));
      }
      // value(4) gives an empty string when there is no fifth field.
      m.descricao = campos.value(4).trimmed();
      if (c.medicamentos.contains(m.codigo))
        leitor.erro(QStringLiteral("medicamento repetido: %1").arg(m.codigo));
      c.medicamentos.insert(m.codigo, m);
    } else if (secao == QStringLiteral("cancelamentos")) {
      const CancelamentoPrevisto previsto = leitor.cancelamento(campos);
      if (c.cancelamentos.contains(previsto.autorizacao))
        leitor.erro(QStringLiteral("autorização repetida: %1").arg(previsto.autorizacao));
      c.cancelamentos.insert(previsto.autorizacao, previsto);
    } else {
      // Reached only for beneficiarios, the one section left after the checks above.
      if (campos.size() < 2 || campos.size() > 3)
        leitor.erro(QStringLiteral("esperado cpf | nome [| resultado]"));
      Beneficiario b;
      b.cpf = campos[0].trimmed();
      if (b.cpf.isEmpty()) leitor.erro(QStringLiteral("CPF vazio"));
      b.nome = campos[1].trimmed();
      // With only two fields, value(2) is empty, which the parser reads as Autorizado.
      b.desfecho = leitor.desfecho(campos.value(2), &b.medicamento);
      if (c.beneficiarios.contains(b.cpf))
        leitor.erro(QStringLiteral("beneficiário repetido: %1").arg(b.cpf));
      c.beneficiarios.insert(b.cpf, b);
    }
  }
  return c;
}

// Its '#' lines are comments, so when deTexto parses this text only the uncommented entries become
// data.
QString Cenario::exemplo() {
  return QStringLiteral(R"(# Cenário do autorizador simulado (UTF-8). "#" começa um comentário.

[estabelecimento]
# Opcional: quando presentes, login, senha e CNPJ da requisição são conferidos.
# login = farmacia01
# senha = segredo
# cnpj  = 12345678000199

[geral]
# CPF que não está em [beneficiarios]: autorizado ou desconhecido.
beneficiario_padrao = autorizado
nome_padrao = BENEFICIARIO SIMULADO

[medicamentos]
# código | valor de referência por comprimido | máximo diário (comprimidos/dia)
#        | comprimidos por caixa (opcional) | descrição (opcional)
# Sem comprimidos por caixa, o preço enviado vale pela quantidade inteira.
7891862193718 | 0,35 | 3 | 30 | LOSARTANA POTASSICA 50MG
7891015571899 | 0,12 | 2 | 30 | CAPTOPRIL 25MG

[beneficiarios]
# cpf | nome | resultado (opcional)
# resultado: autorizado, desconhecido, recusa <código>, parcial <código>
11122233344 | MARIA DA SILVA
22233344455 | - | desconhecido
33344455566 | JOSE DE SOUZA | recusa 7891015571899
44455566677 | ANA LIMA | parcial 7891015571899

[cancelamentos]
# autorização | resultado, para autorizações dadas antes (outra execução, outro caixa);
# as vendas confirmadas nesta execução são lembradas e não precisam estar aqui.
# resultado: cancelado, parcial <código que continua autorizado>, desconhecida, outra-loja
111.222.333.444.555 | cancelado
222.333.444.555.666 | parcial 7891015571899
333.444.555.666.777 | desconhecida
444.555.666.777.888 | outra-loja
)");
}

}  // namespace autorizador
