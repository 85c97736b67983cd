/*
 * Fills a demo shop with a month of programme sales and writes the authorizer answer copies the
 * program keeps for them. RegistraMesDemo builds each sale deterministically from its running
 * count n and the demo products and clients. It then passes the sale to RegistraVenda, which adds
 * the ECFMOVIM row through LojaDemo, and to ArquivaAutorizacao, which writes the P and R copies;
 * two sales also get a cancellation copy. Every record line is assembled from fixed-width pieces:
 * Campo for text and Digitos for amounts in hundredths. Folder arguments go through
 * platform::localPath, so a Windows path such as C:\FPopular\ARQ lands in a local folder.
 */
#include "mes_demo.h"

#include <QDir>
#include <QFileInfo>

#include "platform/files.h"
#include "platform/paths.h"

namespace demoshop {

namespace {

// Always exactly largura characters: longer text is cut, shorter text is padded with spaces, e.g.
// Campo("Pré-autorizado.", 200) is those 15 characters plus 185 spaces.
QString Campo(const QString& texto, int largura) { return texto.left(largura).leftJustified(largura, u' '); }

// Zero-pads a hundredths amount to inteiros digits plus two implied decimals with no separator,
// e.g. Digitos(1234, 13) gives "000000000001234"; longer numbers are not cut.
QString Digitos(qint64 centesimos, int inteiros) {
  return QString::number(centesimos).rightJustified(inteiros + 2, u'0');
}

// Positions 1-15 of an item line: the record type and the product code.
QString InicioItem(const QString& codigo) { return Campo(QStringLiteral("02") + codigo, 15); }

// Creates the parent folder first so copies can go into Cancelados or a fresh ARQ; mkpath's result
// is not checked.
void Grava(const QString& arquivo, const QStringList& linhas) {
  QDir().mkpath(QFileInfo(arquivo).absolutePath());
  platform::files::writeTextFile(arquivo, linhas);
}

}  // namespace

// The P copy is a header ("0100S", a 200-character message, a 100-character patient, "PRE" and the
// coupon zero-padded to 16) followed by one line per item.
void ArquivaAutorizacao(const QString& arquivo, const VendaAutorizada& v, const QString& numeroR) {
  const QString dir = platform::localPath(arquivo);
  const QString sufixo = v.cupom + u'-' + v.data.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".TXT");
  QStringList p{QStringLiteral("0100S") + Campo(QStringLiteral("Pré-autorizado."), 200) + Campo(v.paciente, 100) +
                QStringLiteral("PRE") + v.cupom.rightJustified(16, u'0')};
  bool parcial = false;
  QStringList r;
  for (const ItemAutorizado& i : v.itens) {
    // Quantity is boxes times 30 pills with three integer digits, e.g. 2 boxes gives Digitos(60,
    // 3) = "00060"; the ministry and patient shares take 15 characters each.
    p << InicioItem(i.codigo) + Digitos(qint64(i.caixas * 30), 3) + Digitos(i.ministerio, 13) +
             Digitos(i.paciente, 13) + QStringLiteral("00SM - Medicamento pré-autorizado.");
    // The R copy has one line per item with code 00 for confirmed and 01 for not confirmed.
    r << InicioItem(i.codigo) + (i.confirmado ? QStringLiteral("00RM - Medicamento confirmado.")
                                              : QStringLiteral("01RM - Medicamento não confirmado."));
    // One unconfirmed item is enough to make the whole confirmation partial.
    parcial = parcial || !i.confirmado;
  }
  // The R header is prepended after the loop because its "01R" or "00R" depends on every item; it
  // carries numeroR when given, else the sale's own number.
  r.prepend(QStringLiteral("01") + (parcial ? QStringLiteral("01R") : QStringLiteral("00R")) +
            Campo(QStringLiteral("Venda confirmada."), 200) + Campo(v.paciente, 100) +
            (numeroR.isEmpty() ? v.numero : numeroR));
  // Both copies are named after the coupon and sale date, e.g. P700001-<yyyyMMdd>.TXT and
  // R700001-<yyyyMMdd>.TXT.
  Grava(dir + QStringLiteral("/P") + sufixo, p);
  Grava(dir + QStringLiteral("/R") + sufixo, r);
}

// Named after the dotted authorization number, e.g. Cancelados/C000.000.700.001.006.TXT.
void ArquivaCancelamento(const QString& arquivo, const QString& numero, bool parcial) {
  Grava(platform::localPath(arquivo) + QStringLiteral("/Cancelados/C") + numero + QStringLiteral(".TXT"),
        {QStringLiteral("01") + (parcial ? QStringLiteral("01E") : QStringLiteral("00E")) +
         Campo(QStringLiteral("Autorização cancelada."), 200) + numero});
}

// Only codes and box counts go into the items; adiciona takes prices from ITEM, and comItens keeps
// its default of true.
void RegistraVenda(LojaDemo& loja, const VendaAutorizada& v, const QString& vendedor, const QString& cliente) {
  Venda venda;
  venda.cupom = v.cupom;
  venda.data = v.data;
  venda.vendedor = vendedor;
  venda.cliente = cliente;
  for (const ItemAutorizado& i : v.itens) venda.itens << ItemVenda{i.codigo, i.caixas};
  venda.codDsus = v.numero;
  venda.nomeCli = v.paciente;
  venda.cpfCli = v.cpf;
  venda.crm = v.crm;
  venda.ufCrm = v.uf;
  loja.adiciona(venda);
}

// Covers hoje-30 through hoje-1, skipping Sundays; n counts sales across all days and drives
// coupon, number, client, products, seller and the partial and cancelled cases.
int RegistraMesDemo(LojaDemo& loja, const QString& arquivo, QDate hoje, int primeiroCupom) {
  const QList<Produto> produtos = ProdutosDemo();
  const QList<Cliente> clientes = ClientesDemo();
  int n = 0;
  for (QDate dia = hoje.addDays(-30); dia < hoje; dia = dia.addDays(1)) {
    if (dia.dayOfWeek() == Qt::Sunday) continue;
    // Two to five sales a day, e.g. day 3 gives 2 + 21 % 4 = 3.
    const int vendasDoDia = 2 + (dia.day() * 7) % 4;
    for (int k = 0; k < vendasDoDia; ++k, ++n) {
      VendaAutorizada v;
      v.cupom = QString::number(primeiroCupom + n).rightJustified(6, u'0');
      v.data = dia;
      // Coupon base times 1000 plus n+1, zero-padded to 15 and split into groups of three; e.g.
      // 700001 and n=0 give 700001001, then "000.000.700.001.001". The 1000LL keeps the product
      // from overflowing int.
      v.numero = QStringLiteral("%1").arg(primeiroCupom * 1000LL + n + 1, 15, 10, QChar(u'0'));
      v.numero = v.numero.mid(0, 3) + u'.' + v.numero.mid(3, 3) + u'.' + v.numero.mid(6, 3) + u'.' +
                 v.numero.mid(9, 3) + u'.' + v.numero.mid(12, 3);
      const Cliente& c = clientes.at(n % clientes.size());
      v.paciente = c.nome;
      v.cpf = c.cpf;
      // Sales whose n is a multiple of 3 get two items, all others one.
      for (int i = 0; i < 1 + (n % 3 == 0); ++i) {
        // The modulus keeps indexes in the first nine products, e.g. n=3, i=1 picks (9+5)%9 = 5.
        const Produto& p = produtos.at((n * 3 + i * 5) % 9);  // programme medicines only
        // Boxes alternate between 1 and 2 with n+i.
        const double caixas = 1 + (n + i) % 2;
        // The ministry gets 90% rounded down and the patient the rest, so the shares always add up
        // to the price, e.g. 990 hundredths splits into 891 and 99.
        const qint64 preco = qRound64(p.preco * 100 * caixas);
        ItemAutorizado item{p.codigo, caixas, preco * 9 / 10, preco - preco * 9 / 10};
        // One sale in eleven had an item the confirmation left out.
        item.confirmado = !(i == 1 && n % 11 == 0);
        v.itens << item;
      }
      // Odd sales go to seller 0002 and even ones to 0001.
      RegistraVenda(loja, v, n % 2 ? QStringLiteral("0002") : QStringLiteral("0001"), c.codigo);
      ArquivaAutorizacao(arquivo, v);
      // Two cancellations, one of them partial.
      if (n == 5 || n == 40) ArquivaCancelamento(arquivo, v.numero, n == 40);
    }
  }
  // n was incremented once per sale, so it is the number registered.
  return n;
}

}  // namespace demoshop
