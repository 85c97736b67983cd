// Pending sale records: the authorization the confirmation writes into the
// sale's ECFMOVIM row, kept first in a file of the program folder so that a
// recording that fails after the authorizer confirmed loses nothing. One file
// per confirmation, written whole and synced to disk before the row is
// touched, removed once the row is posted.
//
// A file that does not read whole is renamed *.danificado and kept; of two
// pending records for the same sale the later is posted and the earlier kept
// aside as *.substituido.
#ifndef QX_SHOPDB_PENDENTES_H_
#define QX_SHOPDB_PENDENTES_H_

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace shopdb {

class TableHandle;

struct RegistroPendente {
  QString cupom;   // the sale: this coupon number on this date
  QDate data;
  QDateTime gravadoEm;
  // The six fields of the row, in the order they are written.
  QString crm, solicitacao, uf, cpf, autorizacao, paciente;
  QString arquivo;  // the file that holds it (set by Grava and Le)

  // "cupom 000123 de 11/12/2026, autorização 987.654.321.098.765"
  QString descricao() const;
};

// Writes the record into a new file of `pasta` (atomic replace, synced);
// sets r.arquivo. Throws platform::Error naming the file.
void GravaPendente(const QString& pasta, RegistroPendente& r);
void RemovePendente(const RegistroPendente& r);  // throws platform::Error naming the file

struct Pendentes {
  QList<RegistroPendente> registros;  // oldest first
  QStringList danificados;            // files that did not read whole, with the reason
};
// The pending records of `pasta`. With separaDanificados a damaged file is
// renamed *.danificado (its new name is what danificados gives); without,
// it stays and is only named.
Pendentes LePendentes(const QString& pasta, bool separaDanificados);

// Writes the record's six fields into its sale's ECFMOVIM row (the coupon
// number on the sale's date) and posts it. False when the table has no such
// row. Throws platform::Error when the row cannot be written; the table is
// left with nothing half-written.
bool GravaNaTabela(TableHandle& ecfmovim, const RegistroPendente& r);

struct ResultadoPendentes {
  QStringList gravados;     // descriptions of the records posted
  QStringList substituidos; // earlier records of the same sale, kept aside
  QStringList semVenda;     // records whose sale has no row (kept)
  QStringList falhas;       // "description: reason" of those still pending
  QStringList danificados;
  bool tudoGravado() const { return falhas.isEmpty() && semVenda.isEmpty() && danificados.isEmpty(); }
};
// Posts every pending record of `pasta` into ECFMOVIM: for each sale the
// latest record; removes what was posted.
ResultadoPendentes GravaPendentes(const QString& pasta, TableHandle& ecfmovim);

}  // namespace shopdb

#endif  // QX_SHOPDB_PENDENTES_H_
