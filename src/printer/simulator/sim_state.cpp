// The state file: every counter, the open coupon, the day's totalizers, the
// fiscal memory's reductions and the injected faults, as key=value lines a
// person can read and edit with the program stopped.
#include "printer/simulator/sim_internal.h"

#include "platform/error.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ecfsim {

// QX_ECF_SIM_DIR, when set and non-empty, replaces the program folder. The state, tape, journal
// and lock files all live in this directory.
QString directory() {
  const QString env = QString::fromLocal8Bit(qgetenv("QX_ECF_SIM_DIR"));
  return env.isEmpty() ? platform::programFolder() : env;
}
QString statePath() { return directory() + QStringLiteral("/ecf-simulador.ini"); }
QString tapePath() { return directory() + QStringLiteral("/bobina.txt"); }

namespace detail {

namespace {

// An invalid time is written as an empty value, which parseDateTime reads back as invalid. Seconds
// are the finest unit kept.
QString dateTimeText(const QDateTime& t) {
  return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}
QDateTime parseDateTime(const QString& s) {
  return QDateTime::fromString(s, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Totalizers on one line: "T1800:1250;FF:990".
QString totalsText(const Totals& t) {
  QStringList l;
  for (auto it = t.cbegin(); it != t.cend(); ++it) l << it.key() + u':' + QString::number(it.value());
  return l.join(u';');
}
Totals parseTotals(const QString& text) {
  Totals t;
  for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
    const int colon = pair.indexOf(u':');
    // A pair needs a non-empty key before its colon; other pairs are dropped. A non-numeric amount
    // becomes 0.
    if (colon > 0) t.insert(pair.left(colon), pair.mid(colon + 1).toLongLong());
  }
  return t;
}

// Written at the top of every save. parseState skips '#' lines, so the header never reaches the
// state.
const char* const kStateHeader =
    "# Estado da impressora fiscal simulada. Pode ser editado com o programa parado,\n"
    "# ou com a ferramenta ecf-sim. Falhas:\n"
    "#   falha.desligada=1         impressora desligada (-6 em todo comando)\n"
    "#   falha.papel=pouco|fim     pouco papel / fim de papel\n"
    "#   falha.nak=1               todo comando recusado (NAK)\n"
    "#   falha.retorno.<funcao>=N  a funcao devolve N sem executar\n"
    "#   relogio.deslocamento=S    relogio da impressora S segundos a frente (negativo: atras)\n";

}  // namespace

// Collects key=value lines into a map first, so a key given twice keeps its last value and keys
// may appear in any order.
State parseState(const QStringList& lines) {
  State s;
  QMap<QString, QString> v;
  for (const QString& raw : lines) {
    // Trimming also removes the '\r' left by CRLF files, since loadState splits on '\n' only.
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const int eq = line.indexOf(u'=');
    // Lines without '=' or starting with it are ignored.
    if (eq <= 0) continue;
    // Only the key is trimmed again; text after '=' is kept as written, leading spaces included.
    v.insert(line.left(eq).trimmed(), line.mid(eq + 1));
  }
  // Missing or non-numeric values fall back to the default, e.g. "coo=abc" gives 0 and a missing
  // cro gives 1.
  auto num = [&](const char* key, qint64 def) {
    bool ok = false;
    const qint64 n = v.value(QLatin1String(key)).trimmed().toLongLong(&ok);
    return ok ? n : def;
  };
  // A key present with an empty value yields an empty string, not the default.
  auto text = [&](const char* key, const QString& def) {
    return v.contains(QLatin1String(key)) ? v.value(QLatin1String(key)) : def;
  };
  s.coo = int(num("coo", 0));
  s.crz = int(num("crz", 0));
  s.cro = int(num("cro", 1));
  s.gnf = int(num("gnf", 0));
  s.grg = int(num("grg", 0));
  s.ccf = int(num("ccf", 0));
  s.cdc = int(num("cdc", 0));
  s.cancelled = int(num("cancelados", 0));
  s.grandTotal = num("grande_total", 0);
  // These defaults come from a default-constructed State.
  s.doc = text("documento", s.doc);
  s.phase = text("cupom.fase", QString());
  s.adjust = num("cupom.ajuste", 0);
  s.paid = num("cupom.pago", 0);
  s.pendingUnit = text("cupom.unidade", QString());
  s.pendingDescription = text("cupom.descricao", QString());
  s.lastCouponCoo = int(num("cupom.coo", 0));
  s.lastCouponCancellable = num("cupom.cancelavel", 0) != 0;
  s.lastCouponTotal = num("cupom.total", 0);
  s.lastCouponRates = parseTotals(text("cupom.taxas", QString()));
  // Items are read as cupom.item.1, .2 and so on, stopping at the first missing number or the
  // first line with fewer than 8 tab fields. Discount and increase, fields 9 and 10, default to 0.
  for (int i = 1; v.contains(QStringLiteral("cupom.item.%1").arg(i)); ++i) {
    const QStringList f = v.value(QStringLiteral("cupom.item.%1").arg(i)).split(u'\t');
    if (f.size() < 8) break;
    s.items.append(Item{f[0], f[1], f[2], f[3], f[4].toLongLong(), f[5].toLongLong(),
                        f[6].toLongLong(), f[7] == QLatin1String("1"), f.value(8).toLongLong(),
                        f.value(9).toLongLong()});
  }
  // mid(10) and mid(14) strip the prefixes "dia.total." and "falha.retorno.", which are 10 and 14
  // characters long.
  for (auto it = v.cbegin(); it != v.cend(); ++it) {
    if (it.key().startsWith(QLatin1String("dia.total.")))
      s.dayTotals.insert(it.key().mid(10), it.value().toLongLong());
    if (it.key().startsWith(QLatin1String("falha.retorno.")))
      s.faults.returnCodes.insert(it.key().mid(14), it.value().trimmed().toInt());
  }
  s.daySangria = num("dia.sangria", 0);
  s.daySuprimento = num("dia.suprimento", 0);
  s.dayFirstCoo = int(num("dia.primeiro_coo", 0));
  // Reductions follow the same numbering. Six fields are required, and the counters and totals
  // after them default to zero or empty.
  for (int i = 1; v.contains(QStringLiteral("reducao.%1").arg(i)); ++i) {
    const QStringList f = v.value(QStringLiteral("reducao.%1").arg(i)).split(u'\t');
    if (f.size() < 6) break;
    s.reductions.append(Reduction{f[0].toInt(), parseDateTime(f[1]),
                                  QDate::fromString(f[2], QStringLiteral("yyyy-MM-dd")),
                                  f[3].toInt(), f[4].toLongLong(), f[5].toLongLong(),
                                  f.value(6).toInt(), f.value(7).toInt(), f.value(8).toInt(),
                                  f.value(9).toInt(), f.value(10).toInt(), parseTotals(f.value(11))});
  }
  s.lastDocument = parseDateTime(text("ultimo_documento", QString()));
  s.summerTime = num("horario_verao", 0) != 0;
  s.clockOffset = int(num("relogio.deslocamento", 0));
  s.serial = text("serie", s.serial);
  s.model = text("modelo", s.model);
  s.firmware = text("firmware", s.firmware);
  // Rates and payment forms are replaced only when their key exists; an empty value gives an empty
  // list.
  if (v.contains(QStringLiteral("aliquotas")))
    s.rates = v.value(QStringLiteral("aliquotas")).split(u',', Qt::SkipEmptyParts);
  if (v.contains(QStringLiteral("formas_pagamento")))
    s.payments = v.value(QStringLiteral("formas_pagamento")).split(u',', Qt::SkipEmptyParts);
  s.ack = int(num("status.ack", 6));
  s.st1 = int(num("status.st1", 0));
  s.st2 = int(num("status.st2", 0));
  s.faults.off = num("falha.desligada", 0) != 0;
  s.faults.nak = num("falha.nak", 0) != 0;
  // "fim" and "pouco" select Out and Low; any other text, or none, means Normal.
  const QString paper = text("falha.papel", QStringLiteral("normal")).trimmed();
  s.faults.paper = paper == QLatin1String("fim")     ? Paper::Out
                   : paper == QLatin1String("pouco") ? Paper::Low
                                                     : Paper::Normal;
  return s;
}

// Writes every field in a fixed order as key=value lines that parseState reads back. Items and
// reductions are tab-joined in the field order parseState expects and numbered from 1 without
// gaps.
QString formatState(const State& s) {
  QString out = QString::fromLatin1(kStateHeader);
  auto put = [&](const QString& key, const QString& value) {
    out += key + u'=' + value + u'\n';
  };
  auto n = [](qint64 x) { return QString::number(x); };
  put(QStringLiteral("coo"), n(s.coo));
  put(QStringLiteral("crz"), n(s.crz));
  put(QStringLiteral("cro"), n(s.cro));
  put(QStringLiteral("gnf"), n(s.gnf));
  put(QStringLiteral("grg"), n(s.grg));
  put(QStringLiteral("ccf"), n(s.ccf));
  put(QStringLiteral("cdc"), n(s.cdc));
  put(QStringLiteral("cancelados"), n(s.cancelled));
  put(QStringLiteral("grande_total"), n(s.grandTotal));
  put(QStringLiteral("documento"), s.doc);
  put(QStringLiteral("ultimo_documento"), dateTimeText(s.lastDocument));
  // Booleans pass through qint64 and are written as 0 or 1, the form parseState tests with != 0.
  put(QStringLiteral("horario_verao"), n(s.summerTime));
  put(QStringLiteral("relogio.deslocamento"), n(s.clockOffset));
  put(QStringLiteral("serie"), s.serial);
  put(QStringLiteral("modelo"), s.model);
  put(QStringLiteral("firmware"), s.firmware);
  put(QStringLiteral("aliquotas"), s.rates.join(u','));
  put(QStringLiteral("formas_pagamento"), s.payments.join(u','));
  put(QStringLiteral("status.ack"), n(s.ack));
  put(QStringLiteral("status.st1"), n(s.st1));
  put(QStringLiteral("status.st2"), n(s.st2));
  put(QStringLiteral("falha.desligada"), n(s.faults.off));
  // paperName produces "pouco", "fim" or "normal", the texts parseState maps back.
  put(QStringLiteral("falha.papel"), paperName(s.faults.paper));
  put(QStringLiteral("falha.nak"), n(s.faults.nak));
  for (auto it = s.faults.returnCodes.cbegin(); it != s.faults.returnCodes.cend(); ++it)
    put(QStringLiteral("falha.retorno.") + it.key(), n(it.value()));
  put(QStringLiteral("cupom.fase"), s.phase);
  put(QStringLiteral("cupom.ajuste"), n(s.adjust));
  put(QStringLiteral("cupom.pago"), n(s.paid));
  put(QStringLiteral("cupom.unidade"), s.pendingUnit);
  put(QStringLiteral("cupom.descricao"), s.pendingDescription);
  put(QStringLiteral("cupom.coo"), n(s.lastCouponCoo));
  put(QStringLiteral("cupom.cancelavel"), n(s.lastCouponCancellable));
  put(QStringLiteral("cupom.total"), n(s.lastCouponTotal));
  put(QStringLiteral("cupom.taxas"), totalsText(s.lastCouponRates));
  for (int i = 0; i < s.items.size(); ++i) {
    const Item& it = s.items[i];
    put(QStringLiteral("cupom.item.%1").arg(i + 1),
        QStringList{it.code, it.description, it.tax, it.unit, n(it.quantityMilli),
                    n(it.priceCents), n(it.totalCents), n(it.cancelled), n(it.discountCents),
                    n(it.increaseCents)}
            .join(u'\t'));
  }
  for (auto it = s.dayTotals.cbegin(); it != s.dayTotals.cend(); ++it)
    put(QStringLiteral("dia.total.") + it.key(), n(it.value()));
  put(QStringLiteral("dia.sangria"), n(s.daySangria));
  put(QStringLiteral("dia.suprimento"), n(s.daySuprimento));
  put(QStringLiteral("dia.primeiro_coo"), n(s.dayFirstCoo));
  for (int i = 0; i < s.reductions.size(); ++i) {
    const Reduction& r = s.reductions[i];
    put(QStringLiteral("reducao.%1").arg(i + 1),
        QStringList{n(r.crz), dateTimeText(r.when), r.movement.toString(QStringLiteral("yyyy-MM-dd")),
                    n(r.coo), n(r.grandTotalCents), n(r.grossCents), n(r.cro), n(r.gnf),
                    n(r.ccf), n(r.cancelled), n(r.grg), totalsText(r.totals)}
            .join(u'\t'));
  }
  return out;
}

// Creates the folder if needed, then blocks on an exclusive flock on ecf-simulador.lock until it
// is free. The lock lasts until this object is destroyed.
FolderLock::FolderLock() {
  QDir().mkpath(directory());
  const QByteArray path = QFile::encodeName(directory() + QStringLiteral("/ecf-simulador.lock"));
  // O_CLOEXEC keeps the descriptor, and so the lock, out of child processes started with exec.
  fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0)
    throw platform::Error(QStringLiteral("Impressora simulada: não foi possível abrir \"%1\".")
                              .arg(QFile::decodeName(path)));
  ::flock(fd_, LOCK_EX);
}

FolderLock::~FolderLock() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

// No state file means a fresh printer with a default State. A file that exists but cannot be
// opened throws.
State loadState() {
  QFile f(statePath());
  if (!f.exists()) return State{};
  if (!f.open(QIODevice::ReadOnly))
    throw platform::Error(
        QStringLiteral("Impressora simulada: não foi possível ler \"%1\".").arg(statePath()));
  return parseState(QString::fromUtf8(f.readAll()).split(u'\n'));
}

// QSaveFile writes to a temporary file and replaces the state file only on commit, so a failed
// save leaves the previous state in place before the error is thrown.
void saveState(const State& s) {
  QSaveFile f(statePath());
  if (!f.open(QIODevice::WriteOnly) || f.write(formatState(s).toUtf8()) < 0 || !f.commit())
    throw platform::Error(
        QStringLiteral("Impressora simulada: não foi possível gravar \"%1\".").arg(statePath()));
}

}  // namespace detail
}  // namespace ecfsim
