/*
 * Keeps each confirmed authorization as a small text file until it is written into the sale's
 * ECFMOVIM row. A file holds a fixed header line, DATA and GRAVADO lines, one KEY=value line per
 * entry of kCampos, and a closing FIM line; le parses exactly that shape. GravaPendente must
 * succeed before the row is touched. GravaPendentes then reads every file through LePendentes,
 * sets damaged ones aside, and keeps only the latest record of each sale. It posts that record
 * with GravaNaTabela and deletes its file with RemovePendente only after the post succeeds.
 */
#include "shopdb/pendentes.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/regional.h"
#include "shopdb/table_handle.h"

namespace shopdb {
namespace {

// LePendentes lists only names with this prefix that also end in .TXT, so a file renamed with a
// .danificado or .substituido suffix is never read again.
const QString kPrefixo = QStringLiteral("FPPENDENTE-");
// Must be the file's first line exactly, or le rejects the file as not a pending record.
const QString kCabecalho = QStringLiteral("FPOPULAR PENDENTE 1");
const QString kFim = QStringLiteral("FIM");

// Pairs each file key with a pointer to the member it fills, so GravaPendente writes and le reads
// the same six fields from one list.
struct Campo {
  const char* chave;
  QString RegistroPendente::*membro;
};
// Order here is the order of the lines in the file; GravaNaTabela sets the row's fields on its own
// and does not use this list.
const Campo kCampos[] = {
    {"CUPOM", &RegistroPendente::cupom},          {"CRM_ECF", &RegistroPendente::crm},
    {"SOLICIT", &RegistroPendente::solicitacao},  {"UF_CRM", &RegistroPendente::uf},
    {"CPFCGC_CLI", &RegistroPendente::cpf},       {"COD_DSUS", &RegistroPendente::autorizacao},
    {"NOME_CLI", &RegistroPendente::paciente},
};

QString nativo(const QString& caminho) { return QDir::toNativeSeparators(caminho); }

// The rename is durable only once the folder's entry is on disk too.
void sincronizaPasta(const QString& pasta) {
  // O_DIRECTORY lets the folder itself be opened so its entries can be synced; when it cannot be
  // opened the sync is skipped and the caller carries on.
  const int fd = ::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Picks the first free name among arquivo+sufixo, arquivo+sufixo+"2", +"3" and so on. When the
// rename fails, *novo goes back to arquivo, so callers report the file where it still is.
void renomeiaDeLado(const QString& arquivo, const QString& sufixo, QString* novo) {
  *novo = arquivo + sufixo;
  for (int n = 2; QFile::exists(*novo); ++n) *novo = arquivo + sufixo + QString::number(n);
  if (!QFile::rename(arquivo, *novo)) *novo = arquivo;
}

// Reads one file; the reason when it does not read whole.
QString le(const QString& arquivo, RegistroPendente* r) {
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("não pode ser lido (%1)").arg(f.errorString());
  // A trailing newline yields an empty last element, which matches no rule below and is ignored.
  const QStringList linhas = QString::fromUtf8(f.readAll()).split(u'\n');
  if (linhas.value(0) != kCabecalho) return QStringLiteral("não é um registro pendente");
  // FIM may be on any line of its own; a file cut off before it was written is reported as
  // incomplete rather than read.
  if (!linhas.contains(kFim)) return QStringLiteral("está incompleto");
  QHash<QString, QString> valores;
  for (const QString& l : linhas) {
    // A line with no '=' or starting with '=' is skipped, such as the header and FIM. The value
    // keeps everything after the first '=', and a repeated key keeps its last value.
    const qsizetype igual = l.indexOf(u'=');
    if (igual > 0) valores.insert(l.left(igual), l.mid(igual + 1));
  }
  for (const Campo& c : kCampos) {
    const QString chave = QLatin1String(c.chave);
    // Each of the six keys must be present, though its value may be empty.
    if (!valores.contains(chave)) return QStringLiteral("falta o campo %1").arg(chave);
    r->*(c.membro) = valores.value(chave);
  }
  // A missing DATA or GRAVADO line parses to an invalid value and lands in the check below.
  r->data = QDate::fromString(valores.value(QStringLiteral("DATA")), Qt::ISODate);
  r->gravadoEm = QDateTime::fromString(valores.value(QStringLiteral("GRAVADO")), Qt::ISODateWithMs);
  if (!r->data.isValid() || !r->gravadoEm.isValid()) return QStringLiteral("tem data inválida");
  // Only the coupon and the authorization must be non-blank; the other four fields may be empty.
  if (r->cupom.trimmed().isEmpty() || r->autorizacao.trimmed().isEmpty())
    return QStringLiteral("não tem o cupom ou o número da autorização");
  // arquivo is set only when the whole file was accepted.
  r->arquivo = arquivo;
  return QString();
}

}  // namespace

QString RegistroPendente::descricao() const {
  return QStringLiteral("cupom %1 de %2, autorização %3")
      .arg(cupom, platform::regional::shortDate(data), autorizacao);
}

void GravaPendente(const QString& pasta, RegistroPendente& r) {
  const QString local = platform::localPath(pasta);
  // Name is prefix, coupon, '-', the recording time to the millisecond, then ".TXT". If that file
  // already exists, "_2", "_3" and so on are tried before the extension.
  QString nome = local + u'/' + kPrefixo + r.cupom + u'-' + r.gravadoEm.toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
  for (int n = 2; QFile::exists(nome + QStringLiteral(".TXT")); ++n)
    nome = local + u'/' + kPrefixo + r.cupom + u'-' + r.gravadoEm.toString(QStringLiteral("yyyyMMdd-hhmmsszzz")) +
           u'_' + QString::number(n);
  nome += QStringLiteral(".TXT");

  QString texto = kCabecalho + u'\n';
  texto += QStringLiteral("DATA=") + r.data.toString(Qt::ISODate) + u'\n';
  texto += QStringLiteral("GRAVADO=") + r.gravadoEm.toString(Qt::ISODateWithMs) + u'\n';
  for (const Campo& c : kCampos) texto += QLatin1String(c.chave) + u'=' + r.*(c.membro) + u'\n';
  texto += kFim + u'\n';

  // QSaveFile writes a temporary file and commit renames it over nome. The fsync before commit
  // puts the content on disk before the rename, and sincronizaPasta then makes the rename itself
  // durable. Any failed step throws, and r.arquivo stays unset.
  QSaveFile f(nome);
  const QByteArray bytes = texto.toUtf8();
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || ::fsync(f.handle()) != 0 ||
      !f.commit())
    throw platform::Error(
        QStringLiteral("O registro pendente %1 não pôde ser gravado: %2").arg(nativo(nome), f.errorString()));
  sincronizaPasta(local);
  r.arquivo = nome;
}

void RemovePendente(const RegistroPendente& r) {
  QFile f(r.arquivo);
  // In GravaPendentes the row is already posted here, so a failure goes to falhas and the file
  // stays for the next run.
  if (!f.remove())
    throw platform::Error(
        QStringLiteral("O registro pendente %1 não pôde ser apagado: %2").arg(nativo(r.arquivo), f.errorString()));
  sincronizaPasta(QFileInfo(r.arquivo).path());
}

Pendentes LePendentes(const QString& pasta, bool separaDanificados) {
  Pendentes p;
  const QDir dir(platform::localPath(pasta));
  // Listed in name order first; the stable sort below then orders them by recording time.
  for (const QString& nome : dir.entryList({kPrefixo + u'*'}, QDir::Files, QDir::Name)) {
    if (!nome.endsWith(QStringLiteral(".TXT"))) continue;  // kept aside
    const QString arquivo = dir.filePath(nome);
    RegistroPendente r;
    const QString motivo = le(arquivo, &r);
    if (motivo.isEmpty()) {
      p.registros << r;
      continue;
    }
    QString guardado = arquivo;
    // Without separaDanificados, guardado stays the original path, so the report names the file in
    // place.
    if (separaDanificados) renomeiaDeLado(arquivo, QStringLiteral(".danificado"), &guardado);
    p.danificados << QStringLiteral("%1 %2").arg(nativo(guardado), motivo);
  }
  // Oldest first by gravadoEm; records with equal times keep their name order.
  std::stable_sort(p.registros.begin(), p.registros.end(),
                   [](const RegistroPendente& a, const RegistroPendente& b) { return a.gravadoEm < b.gravadoEm; });
  return p;
}

// The sale's row is the one the lookup found: this coupon number on the
// lookup's date. The first row in natural order with the number alone may be
// an older sale of another printer or from before the counter wrapped;
// writing there would corrupt it and leave this sale unrecorded. The date is
// the lookup's, not the clock's at F3, so a sale looked up before midnight is
// still recorded after it.
bool GravaNaTabela(TableHandle& ecfmovim, const RegistroPendente& r) {
  ecfmovim.open();
  bool achou = false;
  // Scans from the first row in natural order and stops at the first row with both the coupon and
  // the date.
  for (ecfmovim.first(); !ecfmovim.eof(); ecfmovim.next()) {
    if (ecfmovim.fieldAsString("CUPOM") == r.cupom && ecfmovim.fieldAsDate("DATA") == r.data) {
      achou = true;
      break;
    }
  }
  if (!achou) return false;
  ecfmovim.edit();
  try {
    // Cut, a number would name another doctor, request, patient or
    // authorization; the state and the name are kept as far as they fit.
    ecfmovim.setFieldWhole("CRM_ECF", r.crm);
    ecfmovim.setFieldWhole("SOLICIT", r.solicitacao);
    ecfmovim.setFieldFromString("UF_CRM", r.uf);
    ecfmovim.setFieldWhole("CPFCGC_CLI", r.cpf);
    ecfmovim.setFieldWhole("COD_DSUS", r.autorizacao);
    ecfmovim.setFieldFromString("NOME_CLI", r.paciente);
    ecfmovim.post();
  } catch (...) {
    ecfmovim.cancel();
    throw;
  }
  return true;
}

ResultadoPendentes GravaPendentes(const QString& pasta, TableHandle& ecfmovim) {
  ResultadoPendentes res;
  // Damaged files are renamed aside here, so their new names are what res.danificados reports.
  const Pendentes p = LePendentes(pasta, true);
  res.danificados = p.danificados;
  for (int i = 0; i < p.registros.size(); ++i) {
    const RegistroPendente& r = p.registros.at(i);
    // A record is superseded when any later record, by recording time, names the same coupon and
    // date. For example, with three records of one sale, the first two are renamed .substituido
    // and only the third is posted.
    const bool substituido = std::any_of(p.registros.cbegin() + i + 1, p.registros.cend(), [&](const auto& o) {
      return o.cupom == r.cupom && o.data == r.data;
    });
    if (substituido) {
      QString guardado;
      renomeiaDeLado(r.arquivo, QStringLiteral(".substituido"), &guardado);
      res.substituidos << QStringLiteral("%1 (guardado em %2)").arg(r.descricao(), nativo(guardado));
      continue;
    }
    try {
      // No matching row: the file stays in place and is listed in semVenda.
      if (!GravaNaTabela(ecfmovim, r)) {
        res.semVenda << QStringLiteral("%1 (em %2)").arg(r.descricao(), nativo(r.arquivo));
        continue;
      }
      RemovePendente(r);
      res.gravados << r.descricao();
    } catch (const std::exception& e) {
      res.falhas << QStringLiteral("%1: %2").arg(r.descricao(), platform::errorText(e));
    }
  }
  return res;
}

}  // namespace shopdb
