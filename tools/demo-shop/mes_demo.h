// A month of programme sales in a demo shop: the ECFMOVIM rows with their
// authorization numbers and the answers' archive copies the program keeps
// (pre-authorization "P", confirmation "R", cancellation "C"), written in
// the authorizer's record layout.
#ifndef QX_TOOLS_DEMO_SHOP_MES_DEMO_H_
#define QX_TOOLS_DEMO_SHOP_MES_DEMO_H_

#include <QDate>
#include <QList>
#include <QString>

#include "loja_demo.h"

namespace demoshop {

struct ItemAutorizado {
  QString codigo;
  double caixas = 1;
  qint64 ministerio = 0;  // hundredths
  qint64 paciente = 0;
  bool confirmado = true;  // false: left out by a partial confirmation
};

struct VendaAutorizada {
  QString cupom;
  QDate data;
  QString numero;     // "999.999.999.999.999"
  QString paciente;   // NOME_CLI
  QString cpf;
  QString crm = QStringLiteral("123456");
  QString uf = QStringLiteral("MG - Minas Gerais");
  QList<ItemAutorizado> itens;
};

// The copies, into arquivo (a Linux or Windows path of the ARQ folder):
// P<cupom>-<date>.TXT and R<cupom>-<date>.TXT ("01R" when an item is not
// confirmed); numero overrides the R copy's number when given.
void ArquivaAutorizacao(const QString& arquivo, const VendaAutorizada& v, const QString& numeroR = {});
// Cancelados\C<numero>.TXT, "00E" or "01E".
void ArquivaCancelamento(const QString& arquivo, const QString& numero, bool parcial);

// The sale's row (with its items) in ECFMOVIM carrying number, patient,
// CPF and CRM as the confirmation records them.
void RegistraVenda(LojaDemo& loja, const VendaAutorizada& v, const QString& vendedor = QStringLiteral("0001"),
                   const QString& cliente = QStringLiteral("000001"));

// A month of authorized sales ending the day before hoje: about four a
// working day, some partial, two cancelled; rows, items and copies. Coupons
// start at primeiroCupom. Returns how many sales were registered.
int RegistraMesDemo(LojaDemo& loja, const QString& arquivo, QDate hoje, int primeiroCupom);

}  // namespace demoshop

#endif  // QX_TOOLS_DEMO_SHOP_MES_DEMO_H_
