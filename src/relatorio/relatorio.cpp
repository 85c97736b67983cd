/*
 * Builds the authorization report for a period by matching the shop's sales against the archive of
 * answer copies, and writes it as CSV. Monta checks the dates and hands off to Montagem. Its
 * executa reads the sales table, the items and their descriptions, and lists the archive. It then
 * checks each sale against its confirmation, pre-authorization and cancellation copies, adds the
 * copies no sale claimed, sorts and totals. The maps filled while reading the sales are what the
 * later stages look things up in, so the steps only work in that order. A failing sales table or a
 * stop from the progress callback throws; other tables and copies that cannot be read go to
 * ilegiveis and the report goes on.
 */
#include "relatorio/relatorio.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "exchange/arquivamento.h"
#include "exchange/registros.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shopdb/data_directory.h"
#include "shopdb/table_handle.h"

namespace relatorio {

namespace {

using namespace exchange;

// Table scans call back every so many records, the archive's comparison
// every so many copies, so that a window can repaint and stop.
constexpr int kPassoProgresso = 4096;
constexpr int kPassoCopias = 128;
// Where each stage ends on the progress bar, as a year's report spends its
// time: the tables are read quickly, reading two copies per authorization is
// most of the work.
constexpr double kFimMovimento = 0.15;
constexpr double kFimItens = 0.2;
constexpr double kFimArquivo = 0.3;
// The checking stage's share, 0.3 to 0.95, is spread evenly over the sales in executa.
constexpr double kFimConferencia = 0.95;

// A copy from the archive: an empty caminho means none was found, a non-empty erro means the file
// exists but cannot be used, and linhas may be filled even then.
struct Copia {
  QString caminho;
  QStringList linhas;
  QString erro;  // not empty: unreadable, with the reason
};

// Checks the first line: the three characters Posicoes takes from positions 3 to 5 must be two
// digits and a capital letter and, when status is not empty, one of its codes. A file that cannot
// be read comes back with no lines.
Copia LeCopia(const QString& caminho, const QStringList& status) {
  Copia c{caminho, {}, {}};
  try {
    c.linhas = platform::files::readTextFile(caminho);
  } catch (const std::exception& e) {
    c.erro = platform::errorText(e);
    return c;
  }
  static const QRegularExpression codigo(QStringLiteral("^[0-9]{2}[A-Z]$"));
  if (c.linhas.isEmpty() || c.linhas.at(0).trimmed().isEmpty()) {
    c.erro = QStringLiteral("arquivo vazio");
  } else if (!codigo.match(Posicoes(c.linhas.at(0), 3, 5)).hasMatch()) {
    c.erro = QStringLiteral("não é uma resposta do Autorizador");
  } else if (!status.isEmpty() && !status.contains(Posicoes(c.linhas.at(0), 3, 5))) {
    c.erro = QStringLiteral("resposta de outro tipo (%1)").arg(Posicoes(c.linhas.at(0), 3, 5));
  }
  return c;
}

// Amount as a copy shows it, with a comma before the cents, into cents: "12,34" gives 12 * 100 +
// 34 = 1234.
qint64 Centesimos(const QString& exibido) {
  const int virgula = exibido.indexOf(u',');
  return exibido.left(virgula).toLongLong() * 100 + exibido.mid(virgula + 1).toLongLong();
}

// Key shared by copy names and sales: coupon 123 becomes "123-" followed by the date as yyyyMMdd.
QString ChaveCopia(const QString& cupom, QDate data) {
  return cupom + u'-' + data.toString(QStringLiteral("yyyyMMdd"));
}

// The date of a copy's name; QDate::fromString is slow for a year's archive.
QDate DataDoNome(QStringView yyyymmdd) {
  // Plain integer parsing; a name with an impossible day, such as month 13, gives an invalid QDate
  // that ListaArquivo drops.
  return QDate(yyyymmdd.mid(0, 4).toInt(), yyyymmdd.mid(4, 2).toInt(), yyyymmdd.mid(6, 2).toInt());
}

// The archive's copies of the period: "R"/"P" by coupon and date, "C" by number.
struct Arquivo {
  // A second file with the same key, for example one differing only in the case of its letter,
  // replaces the first.
  QHash<QString, QString> r, p;  // ChaveCopia → path
  QHash<QString, QString> c;     // number → path
};

// Copies named up to the day after the period: a sale of its last day may
// have been confirmed after midnight. `passo` is called every so many files.
Arquivo ListaArquivo(const QString& diretorio, QDate de, QDate ate, const std::function<void()>& passo) {
  Arquivo a;
  static const QRegularExpression nome(QStringLiteral("^([RP])([0-9]+)-([0-9]{8})\\.TXT$"),
                                       QRegularExpression::CaseInsensitiveOption);
  // Unsorted, without a stat per file: a year's archive holds tens of thousands.
  int n = 0;
  for (QDirIterator it(platform::localPath(diretorio), QDir::Files); it.hasNext();) {
    it.next();
    // passo runs every 128 entries, whether or not they match the pattern.
    if (++n % kPassoCopias == 0) passo();
    const QRegularExpressionMatch m = nome.match(it.fileName());
    if (!m.hasMatch()) continue;
    const QDate data = DataDoNome(m.capturedView(3));
    // Drops names whose date is not a real day and copies dated before de or after the day after
    // ate.
    if (!data.isValid() || data < de || data > ate.addDays(1)) continue;
    (m.captured(1).toUpper() == u"R" ? a.r : a.p).insert(ChaveCopia(m.captured(2), data), it.filePath());
  }
  // A cancellation copy's name is C and the authorization number with no date, so each one is
  // listed whatever the period and Montagem filters them later.
  static const QRegularExpression cancelado(QStringLiteral("^C(.+)\\.TXT$"), QRegularExpression::CaseInsensitiveOption);
  // The cancellations folder under whatever spelling the archive has.
  for (QDirIterator it(platform::localPath(diretorio + QStringLiteral("\\Cancelados")), QDir::Files); it.hasNext();) {
    it.next();
    const QRegularExpressionMatch m = cancelado.match(it.fileName());
    // Keyed by the number alone, e.g. C12345.TXT under "12345".
    if (m.hasMatch()) a.c.insert(m.captured(1), it.filePath());
  }
  return a;
}

// One dated sale carrying an authorization number; kept for every date so numbers repeated across
// periods are found.
struct Venda {
  QDate data;
  QString cupom;
};

// One report's build: its state lives in the fields, executa runs once and moves r_ out at the
// end.
class Montagem {
 public:
  Montagem(const Fontes& f, QDate de, QDate ate, const Progresso& p) : fontes_(f), progresso_(p) {
    r_.de = de;
    r_.ate = ate;
    r_.cnpj = f.cnpj;
  }

  // Items need the rows, descriptions need the items, the checks need the archive and the sales
  // maps, and CopiasSemVenda needs the copies and cancellations ConfereVenda marked.
  Relatorio executa() {
    LeMovimento();
    LeItens();
    LeDescricoes();
    arquivo_ = ListaArquivo(fontes_.arquivo, r_.de, r_.ate, [this] { avanca(kFimItens); });
    avanca(kFimArquivo);
    for (qsizetype k = 0; k < r_.linhas.size(); ++k) {
      // E.g. 1000 sales, at k = 500: 0.3 + 0.65 * 500 / 1000 = 0.625.
      if (k % kPassoCopias == 0) avanca(kFimArquivo + (kFimConferencia - kFimArquivo) * k / r_.linhas.size());
      ConfereVenda(r_.linhas[k]);
    }
    avanca(kFimConferencia);
    CopiasSemVenda();
    // By date, then coupon compared as text, so rows added by CopiasSemVenda take their place;
    // coupon "10" sorts before "9".
    std::sort(r_.linhas.begin(), r_.linhas.end(), [](const Linha& a, const Linha& b) {
      return a.data != b.data ? a.data < b.data : a.cupom < b.cupom;
    });
    Totaliza();
    avanca(1);
    return std::move(r_);
  }

 private:
  // With no callback, as from the command line, nothing stops the build; a callback returning
  // false throws and Monta never returns.
  void avanca(double fracao) {
    if (progresso_ && !progresso_(fracao)) throw platform::Error(QStringLiteral("Relatório interrompido."));
  }

  // One row per sale of the period with an authorization number; vendasDoNumero_ and
  // vendasAutorizadas_ get every sale with a number, inside the period or not. A table that cannot
  // be opened ends the report.
  void LeMovimento() {
    // Read in natural order: no index file needs to be opened, or be sound.
    shopdb::TableHandle mov({QStringLiteral("ibdECFMOVIM"), QStringLiteral("ECFMOVIM.DBF"), {}});
    mov.setDirectory(fontes_.dados);
    try {
      mov.open();
    } catch (const std::exception& e) {
      throw platform::Error(QStringLiteral("As vendas da loja (ECFMOVIM) não puderam ser lidas: %1\n"
                                           "Se outro programa está com a tabela aberta, tente de novo daqui a pouco.")
                                .arg(platform::errorText(e)));
    }
    // At least 1 so an empty table never divides by zero; qMin caps the fraction if recordCount
    // falls short. With 100000 records, record 4096 reports 0.15 * 0.04096, about 0.006.
    const double registros = qMax<qint64>(1, mov.recordCount());
    int n = 0;
    for (mov.first(); !mov.eof(); mov.next()) {
      if (++n % kPassoProgresso == 0) avanca(kFimMovimento * qMin(1.0, n / registros));
      const QString numero = mov.fieldAsString(QStringLiteral("COD_DSUS")).trimmed();
      // Only sales carrying an authorization number take part.
      if (numero.isEmpty()) continue;
      const QDate data = mov.fieldAsDate(QStringLiteral("DATA"));
      const QString cupom = mov.fieldAsString(QStringLiteral("CUPOM")).trimmed();
      // Recorded before the period check, so a number reused in another period and a coupon sold
      // the next day are still seen.
      vendasDoNumero_[numero].append({data, cupom});
      vendasAutorizadas_.insert(ChaveCopia(cupom, data));
      if (!data.isValid() || data < r_.de || data > r_.ate) continue;
      Linha l;
      l.data = data;
      l.cupom = cupom;
      l.autorizacao = numero;
      l.nomePaciente = mov.fieldAsString(QStringLiteral("NOME_CLI"));
      l.cpf = mov.fieldAsString(QStringLiteral("CPFCGC_CLI"));
      l.crm = mov.fieldAsString(QStringLiteral("CRM_ECF"));
      l.uf = mov.fieldAsString(QStringLiteral("UF_CRM")).left(2);
      l.situacao = kAutorizada;
      r_.linhas.append(l);
    }
    avanca(kFimMovimento);
  }

  // The items of the period's coupons, in the order the sale lookup lists them.
  void LeItens() {
    // Several rows can share a coupon number on different days, hence a list of indices per
    // coupon.
    QHash<QString, QList<int>> linhaDoCupom;
    for (int k = 0; k < r_.linhas.size(); ++k) linhaDoCupom[r_.linhas.at(k).cupom].append(k);
    // No sale in the period: the items table is not opened.
    if (linhaDoCupom.isEmpty()) return;
    shopdb::TableHandle itens({QStringLiteral("ibqItens"), QStringLiteral("SIPROECF.DBF"), {}});
    itens.setDirectory(fontes_.dados);
    try {
      itens.open();
      const double registros = qMax<qint64>(1, itens.recordCount());
      int n = 0;
      for (itens.first(); !itens.eof(); itens.next()) {
        if (++n % kPassoProgresso == 0)
          avanca(kFimMovimento + (kFimItens - kFimMovimento) * qMin(1.0, n / registros));
        const auto it = linhaDoCupom.constFind(itens.fieldAsString(QStringLiteral("CUPOM_PRO")).trimmed());
        if (it == linhaDoCupom.constEnd()) continue;
        // A coupon number of another day may share the items' table: every
        // row of the period with that number gets them.
        Item item;
        item.codigo = itens.fieldAsString(QStringLiteral("CODPRO_PRO"));
        item.caixas = itens.fieldAsFloat(QStringLiteral("QTDE"));
        for (int k : it.value()) r_.linhas[k].itens.append(item);
      }
    } catch (const std::exception& e) {
      // A failure here only lists the table as unreadable; items read before it stay on their
      // rows.
      r_.ilegiveis << QStringLiteral("SIPROECF (itens das vendas): %1").arg(platform::errorText(e));
    }
    avanca(kFimItens);
  }

  // Fills each item's description from a full scan of the ITEM table; a code not found keeps an
  // empty description, which the window replaces with the code.
  void LeDescricoes() {
    QSet<QString> codigos;
    for (const Linha& l : r_.linhas)
      for (const Item& i : l.itens) codigos.insert(i.codigo);
    if (codigos.isEmpty()) return;
    QHash<QString, QString> descricao;
    shopdb::TableHandle produtos({QStringLiteral("ibdProdutos"), QStringLiteral("ITEM"), {}});
    produtos.setDirectory(fontes_.dados);
    try {
      produtos.open();
      for (produtos.first(); !produtos.eof(); produtos.next()) {
        const QString codigo = produtos.fieldAsString(QStringLiteral("CODITEM"));
        if (codigos.contains(codigo)) descricao.insert(codigo, produtos.fieldAsString(QStringLiteral("DESCRICAO")));
      }
    } catch (const std::exception& e) {
      r_.ilegiveis << QStringLiteral("ITEM (descrições): %1").arg(platform::errorText(e));
    }
    for (Linha& l : r_.linhas)
      for (Item& i : l.itens) i.descricao = descricao.value(i.codigo);
  }

  void Ilegivel(const Copia& c) {
    r_.ilegiveis << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(c.caminho), c.erro);
  }

  // What the Ministry and the patient pay per item, from the pre-authorization
  // copy (the first of `chaves` the archive has); an item the confirmation
  // left out pays nothing.
  void Valores(Linha& l, const QStringList& chaves, const QStringList& confirmacao) {
    QString caminho;
    for (const QString& chave : chaves)
      if (caminho.isEmpty()) caminho = arquivo_.p.value(chave);
    // No P copy: the amounts stay as they were and valoresConhecidos is not set.
    if (caminho.isEmpty()) return;
    const Copia p = LeCopia(caminho, {kPreAutorizado});
    if (!p.erro.isEmpty()) return Ilegivel(p);
    // Works on a copy of the items, so a line that fails to parse leaves the row untouched.
    QList<Item> itens = l.itens;
    for (int k = 1; k < p.linhas.size(); ++k) {
      ItemPreAutorizado lido;
      try {
        lido = LeItemPreAutorizacao(p.linhas.at(k));
      } catch (const std::exception&) {
        return Ilegivel({caminho, {}, QStringLiteral("linha %1 cortada ou ilegível").arg(k + 1)});
      }
      // k grows by one and each extra item is appended, so itens has at least k entries after this
      // and itens[k - 1] below is always valid.
      if (k > itens.size()) {
        // Items the shop's table no longer holds: the authorizer writes the
        // product code before the amounts.
        Item extra;
        extra.codigo = Posicoes(p.linhas.at(k), 3, 15).trimmed();
        itens.append(extra);
      }
      // With no confirmation lines, as when the confirmation copy is missing or unreadable, every
      // item counts; otherwise line k must exist and confirm its item.
      const bool confirmado =
          confirmacao.isEmpty() || (k < confirmacao.size() && LeItemConfirmacao(confirmacao.at(k)).confirmado());
      Item& item = itens[k - 1];
      // ItemContaNosTotais, given the item's message, further decides whether the amounts count.
      if (confirmado && ItemContaNosTotais(lido.mensagem)) {
        item.ministerio = Centesimos(lido.valorMS);
        item.paciente = Centesimos(lido.valorPaciente);
      }
    }
    l.itens = itens;
    // Row totals are recomputed as the sum of the items' amounts in cents.
    l.ministerio = l.paciente = 0;
    for (const Item& i : l.itens) {
      l.ministerio += i.ministerio;
      l.paciente += i.paciente;
    }
    l.valoresConhecidos = true;
  }

  // Marks the number as seen before reading, so even an unreadable cancellation copy is not listed
  // again by CopiasSemVenda; a full cancellation code gives kCancelada, a partial one
  // kCanceladaParcial.
  void Cancelamento(Linha& l) {
    const QString caminho = arquivo_.c.value(l.autorizacao);
    if (caminho.isEmpty()) return;
    cancelamentosVistos_.insert(l.autorizacao);
    const Copia c = LeCopia(caminho, {kCancelado, kCanceladoParcial});
    if (!c.erro.isEmpty()) return Ilegivel(c);
    l.situacao = Posicoes(c.linhas.at(0), 3, 5) == kCancelado ? kCancelada : kCanceladaParcial;
  }

  // An empty Copia, with no path, means the archive has no R copy under the key; any status code
  // is accepted.
  Copia LeConfirmacao(const QString& chave) {
    const QString caminho = arquivo_.r.value(chave);
    return caminho.isEmpty() ? Copia{} : LeCopia(caminho, {});
  }

  // Empty for a missing or unreadable copy, which then never matches a sale's number.
  static QString NumeroDaCopia(const Copia& c) {
    if (c.caminho.isEmpty() || !c.erro.isEmpty()) return {};
    return LeCabecalhoConfirmacao(c.linhas.at(0)).codigo.trimmed();
  }

  // The confirmation copy is named with the day the answer came: the sale's,
  // or the next one when the confirmation crossed midnight. The next day's
  // copy is the sale's when it carries the sale's number, or when the sale's
  // day has none and no authorized sale of the next day has the coupon.
  // Returns the key of the copy taken, empty when there is none.
  QString ConfirmacaoDaVenda(const Linha& l, Copia& copia) {
    const QString doDia = ChaveCopia(l.cupom, l.data);
    copia = LeConfirmacao(doDia);
    if (!copia.caminho.isEmpty() && NumeroDaCopia(copia) == l.autorizacao) return doDia;
    const QString doSeguinte = ChaveCopia(l.cupom, l.data.addDays(1));
    Copia seguinte = LeConfirmacao(doSeguinte);
    // E.g. coupon 57 with no copy on its own day: the next day's R copy for 57 is taken even with
    // another number, unless a sale with a number has coupon 57 on that next day; ConfereVenda
    // then reports the difference.
    if (!seguinte.caminho.isEmpty() &&
        (NumeroDaCopia(seguinte) == l.autorizacao ||
         (copia.caminho.isEmpty() && !vendasAutorizadas_.contains(doSeguinte)))) {
      copia = std::move(seguinte);
      return doSeguinte;
    }
    // Neither matches: the day's copy, if any, is kept so ConfereVenda can report its different
    // number or its unreadable file.
    return copia.caminho.isEmpty() ? QString() : doDia;
  }

  // Checks one sale of the period: finds its confirmation, reports a missing copy or a different
  // number, takes the amounts, applies a cancellation and reports a number used by more than one
  // sale.
  void ConfereVenda(Linha& l) {
    Copia r;
    const QString chave = ConfirmacaoDaVenda(l, r);
    // chavesP starts with the sale's own day; the confirmation's key goes in front when there is
    // one.
    QStringList confirmacao, chavesP{ChaveCopia(l.cupom, l.data)};
    if (chave.isEmpty()) {
      // The detail names the path where the confirmation copy was expected.
      l.inconsistencias.append({Caso::SemCopiaR,
                                QStringLiteral("cupom %1 de %2, autorização %3: falta %4")
                                    .arg(l.cupom, l.data.toString(QStringLiteral("dd/MM/yyyy")), l.autorizacao,
                                         CaminhoArquivoConfirmacao(l.cupom, l.data))});
    } else {
      // Marked as used even when unreadable, so CopiasSemVenda does not list it again.
      copiasUsadas_.insert(chave);
      // Pre-authorized the day of the confirmation or, before midnight, the sale's.
      chavesP.prepend(chave);
      if (!r.erro.isEmpty()) {
        Ilegivel(r);
      } else {
        confirmacao = r.linhas;
        const Cabecalho cab = LeCabecalhoConfirmacao(r.linhas.at(0));
        // A partial confirmation turns the row into kAutorizadaParcial; a cancellation found later
        // can still override it.
        if (cab.codretorno == kConfirmadoParcial) l.situacao = kAutorizadaParcial;
        // The copy's patient name fills in only when the sale has none.
        if (l.nomePaciente.isEmpty()) l.nomePaciente = cab.paciente;
        const QString numero = cab.codigo.trimmed();
        if (numero != l.autorizacao)
          l.inconsistencias.append({Caso::NumeroDiferente,
                                    QStringLiteral("cupom %1: a venda registra %2, a cópia %3 traz \"%4\"")
                                        .arg(l.cupom, l.autorizacao, QDir::toNativeSeparators(r.caminho), numero)});
      }
    }
    // Called even with no confirmation: chavesP then holds only the sale's day and every
    // pre-authorized item counts.
    Valores(l, chavesP, confirmacao);
    Cancelamento(l);
    const QList<Venda>& vendas = vendasDoNumero_.value(l.autorizacao);
    // Reported once per number, on the first of its rows checked, listing every sale with that
    // number in or out of the period.
    if (vendas.size() > 1 && !repetidosVistos_.contains(l.autorizacao)) {
      repetidosVistos_.insert(l.autorizacao);
      QStringList cupons;
      for (const Venda& v : vendas)
        cupons << QStringLiteral("%1 de %2").arg(v.cupom, v.data.toString(QStringLiteral("dd/MM/yyyy")));
      l.inconsistencias.append({Caso::NumeroRepetido, QStringLiteral("autorização %1 nos cupons %2")
                                                          .arg(l.autorizacao, cupons.join(QStringLiteral(", ")))});
    }
  }

  // Copies of the period that no sale of the period claimed; those of the
  // day after belong to the next period.
  void CopiasSemVenda() {
    int n = 0;
    for (auto it = arquivo_.r.constBegin(); it != arquivo_.r.constEnd(); ++it) {
      // Progress stays at 0.95 here, but the call still lets a stop request end the build.
      if (++n % kPassoCopias == 0) avanca(kFimConferencia);
      if (copiasUsadas_.contains(it.key())) continue;
      const int traco = it.key().lastIndexOf(u'-');
      const QDate data = DataDoNome(QStringView(it.key()).mid(traco + 1));
      // Copies of the day after ate were listed only for sales whose confirmation crossed
      // midnight.
      if (data > r_.ate) continue;
      const Copia r = LeCopia(it.value(), {});
      if (!r.erro.isEmpty()) {
        Ilegivel(r);
        continue;
      }
      const Cabecalho cab = LeCabecalhoConfirmacao(r.linhas.at(0));
      const QString numero = cab.codigo.trimmed();
      // Only a confirmed number is an authorization; a copy of a refusal is not.
      if ((cab.codretorno != kConfirmado && cab.codretorno != kConfirmadoParcial) ||
          !NumeroAutorizacaoValido(numero) || vendasDoNumero_.contains(numero))
        continue;
      // A row for a confirmed copy whose number no sale of any date carries; coupon and date come
      // from the copy's key.
      Linha l;
      l.cupom = it.key().left(traco);
      l.data = data;
      l.autorizacao = numero;
      l.nomePaciente = cab.paciente;
      l.situacao = cab.codretorno == kConfirmadoParcial ? kAutorizadaParcial : kAutorizada;
      // Pre-authorization looked up under the copy's own key, with the copy's lines as the
      // confirmation.
      Valores(l, {it.key()}, r.linhas);
      Cancelamento(l);
      l.inconsistencias.append({Caso::SemRegistro, QStringLiteral("autorização %1 em %2, nenhuma venda a registra")
                                                       .arg(numero, QDir::toNativeSeparators(it.value()))});
      r_.linhas.append(l);
    }
    for (auto it = arquivo_.c.constBegin(); it != arquivo_.c.constEnd(); ++it) {
      // Skips cancellations a sale of the period already looked up and those whose number any sale
      // carries.
      if (cancelamentosVistos_.contains(it.key()) || vendasDoNumero_.contains(it.key())) continue;
      // A cancellation copy carries no date but the day it was written.
      const QDate data = QFileInfo(it.value()).lastModified().date();
      // Filtered by the file's modification day, so a copy written after ate is left for a later
      // period.
      if (data < r_.de || data > r_.ate) continue;
      Linha l;
      l.data = data;
      l.autorizacao = it.key();
      const Copia c = LeCopia(it.value(), {kCancelado, kCanceladoParcial});
      if (!c.erro.isEmpty()) {
        Ilegivel(c);
        continue;
      }
      l.situacao = Posicoes(c.linhas.at(0), 3, 5) == kCancelado ? kCancelada : kCanceladaParcial;
      l.inconsistencias.append({Caso::CancelamentoSemRegistro,
                                QStringLiteral("autorização %1 cancelada em %2, nenhuma venda a registra")
                                    .arg(it.key(), QDir::toNativeSeparators(it.value()))});
      r_.linhas.append(l);
    }
  }

  // Adds each row to its day in porDia and to the period total. A row whose only case is a
  // cancellation without a sale counts as a cancellation but not as an authorization. A full
  // cancellation adds no money, while a partial one keeps the whole amount.
  void Totaliza() {
    for (const Linha& l : r_.linhas) {
      TotalDia& dia = r_.porDia[l.data];
      const bool soCancelamento = l.inconsistencias.size() == 1 &&
                                  l.inconsistencias.at(0).caso == Caso::CancelamentoSemRegistro;
      for (TotalDia* t : {&dia, &r_.total}) {
        if (!soCancelamento) ++t->autorizacoes;
        if (l.situacao == kCancelada || l.situacao == kCanceladaParcial) ++t->cancelamentos;
        // A partial cancellation's answer does not say what it took back.
        if (l.situacao != kCancelada) {
          t->ministerio += l.ministerio;
          t->paciente += l.paciente;
        }
      }
    }
  }

  Fontes fontes_;
  Progresso progresso_;
  Relatorio r_;
  Arquivo arquivo_;
  // Every sale with a number, any date: finds repeated numbers and tells which copies no sale
  // claims.
  QHash<QString, QList<Venda>> vendasDoNumero_;
  QSet<QString> vendasAutorizadas_;  // ChaveCopia of every row with a number, whatever its date
  // R keys claimed by a sale, numbers whose C copy a sale looked up, and numbers already reported
  // as repeated.
  QSet<QString> copiasUsadas_, cancelamentosVistos_, repetidosVistos_;
};

// Quotes a field holding a separator, quote or line break and doubles inner quotes: ab"c becomes
// "ab""c".
QString CampoCsv(QString texto) {
  if (texto.contains(u';') || texto.contains(u'"') || texto.contains(u'\n'))
    texto = u'"' + texto.replace(u'"', QStringLiteral("\"\"")) + u'"';
  return texto;
}

// Up to 10 significant digits with a decimal comma: 2.5 gives "2,5", 3 gives "3".
QString Caixas(double caixas) { return QString::number(caixas, 'g', 10).replace(u'.', u','); }

}  // namespace

// Short name of a case for the table, CSV and command-line output; a value outside the listed
// cases gives an empty text.
QString TextoCaso(Caso caso) {
  switch (caso) {
    case Caso::SemCopiaR: return QStringLiteral("autorizada sem a cópia R no arquivo");
    case Caso::SemRegistro: return QStringLiteral("autorizada pelo programa sem registro na loja");
    case Caso::NumeroDiferente: return QStringLiteral("número diferente do da cópia R");
    case Caso::CancelamentoSemRegistro: return QStringLiteral("cancelamento sem venda registrada");
    case Caso::NumeroRepetido: return QStringLiteral("número repetido em outra venda");
  }
  return {};
}

// Advice shown under each case in the window's list; empty for a value outside the listed cases.
QString OQueFazer(Caso caso) {
  switch (caso) {
    case Caso::SemCopiaR:
      return QStringLiteral("Peça ao Autorizador a segunda via da resposta e guarde-a em C:\\FPopular\\ARQ; "
                            "sem ela a venda não tem documento para a auditoria.");
    case Caso::SemRegistro:
      return QStringLiteral("O programa autorizou uma venda que a loja não registrou: localize o cupom e "
                            "registre a autorização, ou cancele-a no Autorizador se a venda não aconteceu.");
    case Caso::NumeroDiferente:
      return QStringLiteral("Confira no Autorizador qual número vale para este cupom e corrija o registro da venda.");
    case Caso::CancelamentoSemRegistro:
      return QStringLiteral("Confira no Autorizador a que venda da loja pertence este cancelamento.");
    case Caso::NumeroRepetido:
      return QStringLiteral("Uma autorização vale para uma só venda: confira os cupons no Autorizador e "
                            "corrija o registro errado.");
  }
  return {};
}

// Counts cases, not rows: a row with two cases counts twice.
int Relatorio::inconsistencias() const {
  int n = 0;
  for (const Linha& l : linhas) n += int(l.inconsistencias.size());
  return n;
}

// The settings file gives the data directory and the CNPJ from section FP; the archive directory
// is fixed. A missing data directory throws with the settings file's path.
Fontes FontesDoPrograma() {
  platform::IniFile ini(shopdb::settingsFile());
  Fontes f;
  f.dados = shopdb::dataDirectory(ini);
  f.cnpj = ini.readString(QStringLiteral("FP"), QStringLiteral("CNPJ")).trimmed();
  f.arquivo = exchange::kDiretorioArquivo;
  if (f.dados.isEmpty()) throw platform::Error(shopdb::missingDataDirectoryText(ini.path()));
  return f;
}

// Rejects invalid dates and a start after the end before any table is opened.
Relatorio Monta(const Fontes& fontes, QDate de, QDate ate, const Progresso& progresso) {
  if (!de.isValid() || !ate.isValid())
    throw platform::Error(QStringLiteral("Informe as datas do período como dd/mm/aaaa."));
  if (de > ate)
    throw platform::Error(QStringLiteral("A data inicial (%1) é posterior à final (%2).")
                              .arg(de.toString(QStringLiteral("dd/MM/yyyy")), ate.toString(QStringLiteral("dd/MM/yyyy"))));
  return Montagem(fontes, de, ate, progresso).executa();
}

// Cents as text with a comma and no thousands separator: 1234 gives "12,34"; -5 gives "-", 0 and 5
// padded to "05", that is "-0,05".
QString Valor(qint64 centesimos) {
  return QStringLiteral("%1%2,%3")
      .arg(centesimos < 0 ? QStringLiteral("-") : QString())
      .arg(qAbs(centesimos) / 100)
      .arg(qAbs(centesimos) % 100, 2, 10, QChar(u'0'));
}

// Header plus one CRLF-ended line per row with semicolon separators; items are code x boxes joined
// by |, and the whole text goes through platform::toAnsi.
QByteArray Csv(const Relatorio& r) {
  QString t = QStringLiteral(
      "data;cupom;autorizacao;paciente;cpf;crm;uf;itens;valor_ministerio;valor_paciente;situacao;inconsistencia\r\n");
  for (const Linha& l : r.linhas) {
    QStringList itens, casos;
    for (const Item& i : l.itens) itens << i.codigo + QStringLiteral(" x ") + Caixas(i.caixas);
    for (const Inconsistencia& i : l.inconsistencias) casos << TextoCaso(i.caso);
    const QStringList campos{l.data.toString(QStringLiteral("dd/MM/yyyy")), l.cupom, l.autorizacao, l.nomePaciente,
                             l.cpf, l.crm, l.uf, itens.join(u'|'), Valor(l.ministerio), Valor(l.paciente),
                             l.situacao, casos.join(QStringLiteral(", "))};
    QStringList saida;
    for (const QString& c : campos) saida << CampoCsv(c);
    t += saida.join(u';') + QStringLiteral("\r\n");
  }
  return platform::toAnsi(t);
}

// The text is built before the file is opened; a failed open, a short write or a failed flush
// throws with the file name and Qt's reason.
void GravaCsv(const Relatorio& r, const QString& arquivo) {
  QFile f(arquivo);
  const QByteArray dados = Csv(r);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size() || !f.flush())
    throw platform::Error(QStringLiteral("O arquivo %1 não pôde ser gravado: %2").arg(arquivo, f.errorString()));
}

}  // namespace relatorio
