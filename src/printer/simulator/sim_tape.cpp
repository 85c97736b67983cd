// The paper tape (bobina.txt) and the detail memory (mfd.txt): everything
// printed goes to both; the detail memory keeps each line with the COO and
// time of its document, so that the MFD downloads can select a range.
#include "printer/simulator/sim_internal.h"

#include "platform/clock.h"
#include "platform/error.h"

#include <QFile>

namespace ecfsim::detail {

namespace {

const QString kJournalTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

void append(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size())
    throw platform::Error(
        QStringLiteral("Impressora simulada: não foi possível gravar \"%1\".").arg(path));
}

}  // namespace

QString journalPath() { return directory() + QStringLiteral("/mfd.txt"); }

// A missing journal gives an empty list. Lines with fewer than three tab fields are skipped, and
// the text after the second tab is rejoined so tabs inside printed text survive.
QList<JournalLine> readJournal() {
  QList<JournalLine> out;
  QFile f(journalPath());
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList p = line.split(u'\t');
    if (p.size() < 3) continue;
    out << JournalLine{p[0].toInt(), QDateTime::fromString(p[1], kJournalTimeFormat),
                       p.mid(2).join(u'\t')};
  }
  return out;
}

// Every simulated time, tape and journal stamps included, is the platform clock moved by
// clockOffset seconds.
QDateTime Sim::now() const { return platform::now().addSecs(s.clockOffset); }

// The prefix is built once, so every line of one call carries the same COO and time. The tape gets
// the bare lines and the journal the prefixed ones, tape first.
void Sim::tape(const QStringList& lines) {
  QByteArray paper, journal;
  const QByteArray prefix = (digits(s.coo, 6) + u'\t' + now().toString(kJournalTimeFormat) + u'\t').toUtf8();
  for (const QString& l : lines) {
    paper += l.toUtf8() + '\n';
    journal += prefix + l.toUtf8() + '\n';
  }
  append(tapePath(), paper);
  append(journalPath(), journal);
}

// CRLF and CR become LF and one trailing newline is dropped. Each line is then cut into kWidth
// pieces, an empty line staying as one empty string, so "ab\r\n\r\ncd\n" gives "ab", "", "cd".
QStringList Sim::wrap(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  if (t.endsWith(u'\n')) t.chop(1);
  QStringList out;
  for (const QString& line : t.split(u'\n')) {
    if (line.isEmpty()) out << QString();
    for (int i = 0; i < line.size(); i += kWidth) out << line.mid(i, kWidth);
  }
  return out;
}

void Sim::header(const QString& title, const QStringList& counters) {
  const QDateTime t = now();
  // The date line is padded to kWidth - 10 so that "COO:" plus six digits, ten characters, ends at
  // the tape width.
  QStringList h{QString(kWidth, u'='), centred(QStringLiteral("*** IMPRESSORA FISCAL SIMULADA ***")),
                centred(QStringLiteral("NÃO É DOCUMENTO FISCAL")),
                QStringLiteral("ECF %1  Nº série %2").arg(s.model, s.serial),
                (t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + u' ').leftJustified(kWidth - 10) +
                    QStringLiteral("COO:") + digits(s.coo, 6)};
  if (!counters.isEmpty()) h << counters.join(u' ');
  h << centred(title) << QString(kWidth, u'-');
  tape(h);
}

void Sim::footer(const QString& title) {
  tape({QString(kWidth, u'-'),
        centred(title + u' ' + now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))), QString()});
}

}  // namespace ecfsim::detail
