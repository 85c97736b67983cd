// The exports: fiscal-memory readings (printed, or written to retorno.txt in
// the program folder), the type-60 reports, the MFD download from the detail
// memory and the files made from it (mirror, type-E records), the MD5 of a
// file and the EAD signature record.
#include "printer/simulator/ead_signature.h"
#include "printer/simulator/sim_internal.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <QFile>

namespace ecfsim {

using namespace detail;

namespace {

// A range of reductions by movement date or by number, or of documents by
// date or by COO. Valid only when both ends parse and are in order.
struct Range {
  bool byDate = false;
  QDate firstDay, lastDay;
  int first = 0, last = 0;
  bool valid = false;

  // Dates go through parseDate and must be in order. Numbers must both parse and run from 1 to at
  // most 999999 in order, so "3" to "1" or "x" makes the range invalid.
  Range(bool dates, const QString& from, const QString& to) : byDate(dates) {
    if (byDate) {
      firstDay = parseDate(from);
      lastDay = parseDate(to);
      valid = firstDay.isValid() && lastDay.isValid() && firstDay <= lastDay;
    } else {
      bool ok1 = false, ok2 = false;
      first = from.trimmed().toInt(&ok1);
      last = to.trimmed().toInt(&ok2);
      valid = ok1 && ok2 && first >= 1 && first <= last && last <= 999999;
    }
  }
  // A date range ignores the number and a number range ignores the day.
  bool contains(const QDate& day, int number) const {
    return byDate ? day >= firstDay && day <= lastDay : number >= first && number <= last;
  }
};

// A range that does not parse answers -2, as readings and exports report it, and the command
// counts as not executed.
Outcome badRange() { return Outcome{-2, false, false, true}; }

// Reductions are matched by movement date or by CRZ number. Each match adds two lines; when
// nothing matches, a single notice line follows the period.
QStringList fiscalMemoryLines(const State& s, const Range& range, const QString& from,
                              const QString& to) {
  QStringList l{QStringLiteral("Período: %1 a %2").arg(from.trimmed(), to.trimmed())};
  int found = 0;
  for (const Reduction& r : s.reductions) {
    if (!range.contains(r.movement, r.crz)) continue;
    ++found;
    l << QStringLiteral("CRZ %1  %2  COO %3").arg(digits(r.crz, 4),
                                                  r.movement.toString(QStringLiteral("dd/MM/yyyy")),
                                                  digits(r.coo, 6))
      << QStringLiteral("  VB R$ %1  GT R$ %2").arg(money(r.grossCents), money(r.grandTotalCents));
  }
  if (found == 0) l << QStringLiteral("Nenhuma redução no período.");
  return l;
}

// The library writes its answers into the program's folder, as the vendor's does.
Outcome writeReturnFile(const QStringList& lines) {
  Outcome o;
  if (!writeFile(platform::programFolder() + QStringLiteral("/retorno.txt"), lines)) o.code = -8;
  return o;
}

// The day comes from the last document; with none, it comes from the computer's date without the
// printer clock offset. The master mode is one 60M line. The analytic mode writes one 60A line per
// day totalizer, so an empty day gives no lines.
QStringList reductionRecord60(const State& s, bool master) {
  const QDate day = s.lastDocument.isValid() ? s.lastDocument.date() : platform::now().date();
  if (master)
    return {QStringLiteral("60M") + day.toString(QStringLiteral("yyyyMMdd")) + s.serial.leftJustified(20) +
            digits(1, 3) + QStringLiteral("2D") + digits(s.dayFirstCoo, 6) + digits(s.coo, 6) +
            digits(s.crz, 6) + digits(s.cro, 3) + digits(s.grandTotal, 16)};
  QStringList out;
  for (auto it = s.dayTotals.cbegin(); it != s.dayTotals.cend(); ++it)
    out << QStringLiteral("60A") + day.toString(QStringLiteral("yyyyMMdd")) + s.serial.leftJustified(20) +
               it.key().leftJustified(4) + digits(it.value(), 12);
  return out;
}

// A Print command: it needs no open document and paper. It takes COO and GNF only after the range
// has passed, so a bad range counts nothing.
int32_t printedReading(const char* function, bool byDate, const char* inicio, const char* fim,
                       const QString& title) {
  const QString from = fromArg(inicio), to = fromArg(fim);
  return run(function, Kind::Print, [&](Sim& sim) {
    if (!sim.docIs("nenhum")) return refused(sim.s);
    const Range range(byDate, from, to);
    if (!range.valid) return badRange();
    sim.newDocument();
    ++sim.s.gnf;
    sim.header(title, {});
    sim.tape(fiscalMemoryLines(sim.s, range, from, to));
    sim.footer(QStringLiteral("FIM DA LEITURA"));
    return Outcome{};
  });
}

// A Query: it prints nothing and so is not held back by an open coupon or by paper out. It writes
// the same lines, with a heading naming the printer, to retorno.txt.
int32_t serialReading(const char* function, bool byDate, const char* inicio, const char* fim) {
  const QString from = fromArg(inicio), to = fromArg(fim);
  return run(function, Kind::Query, [&](Sim& sim) {
    const Range range(byDate, from, to);
    if (!range.valid) return badRange();
    return writeReturnFile(QStringList{QStringLiteral("LEITURA DA MEMÓRIA FISCAL (SIMULADA)"),
                                       QStringLiteral("ECF %1 %2").arg(sim.s.model, sim.s.serial)} +
                           fiscalMemoryLines(sim.s, range, from, to));
  });
}

const QString kDownloadMagic = QStringLiteral("MFD SIMULADA");

// Download.mfd: a first line naming the printer and the range, then the
// detail memory's lines of the range, "COO<TAB>yyyy-MM-ddTHH:mm:ss<TAB>text".
struct Download {
  QString title;
  QList<JournalLine> lines;
};

// Returns nothing when the file cannot be opened or its first row lacks the marker; an empty file
// splits into one empty row and fails there. Rows with fewer than three tab-separated fields are
// skipped. Tabs inside the text are joined back, and a COO that does not parse becomes 0.
std::optional<Download> readDownload(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList rows = platform::fromAnsi(f.readAll()).split(QStringLiteral("\r\n"));
  if (rows.isEmpty() || !rows.first().startsWith(kDownloadMagic)) return std::nullopt;
  Download d{rows.first(), {}};
  for (const QString& row : rows.mid(1)) {
    const QStringList p = row.split(u'\t');
    if (p.size() < 3) continue;
    d.lines << JournalLine{p[0].toInt(), QDateTime::fromString(p[1], Qt::ISODate), p.mid(2).join(u'\t')};
  }
  return d;
}

}  // namespace

int32_t Bematech_FI_RelatorioTipo60Mestre() {
  return run("Bematech_FI_RelatorioTipo60Mestre", Kind::Query,
             [](Sim& sim) { return writeReturnFile(reductionRecord60(sim.s, true)); });
}

int32_t Bematech_FI_RelatorioTipo60Analitico() {
  return run("Bematech_FI_RelatorioTipo60Analitico", Kind::Query,
             [](Sim& sim) { return writeReturnFile(reductionRecord60(sim.s, false)); });
}

int32_t Bematech_FI_RegistrosTipo60() {
  return run("Bematech_FI_RegistrosTipo60", Kind::Query, [](Sim& sim) {
    // Master record first, then the analytic lines, in one retorno.txt.
    return writeReturnFile(reductionRecord60(sim.s, true) + reductionRecord60(sim.s, false));
  });
}

// A Local command: no status bytes, and the off, refusal and paper faults do not apply. Only "0"
// and "1" are accepted, and nothing is stored.
int32_t Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD(const char* flag) {
  const QString f = fromArg(flag).trimmed();
  return run("Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD", Kind::Local, [&](Sim&) {
    return f == QLatin1String("0") || f == QLatin1String("1") ? Outcome{} : Outcome{-2, false, false, true};
  });
}

int32_t Bematech_FI_LeituraMemoriaFiscalData(const char* inicio, const char* fim) {
  return printedReading("Bematech_FI_LeituraMemoriaFiscalData", true, inicio, fim,
                        QStringLiteral("LEITURA DA MEMÓRIA FISCAL POR DATA"));
}
int32_t Bematech_FI_LeituraMemoriaFiscalReducao(const char* inicio, const char* fim) {
  return printedReading("Bematech_FI_LeituraMemoriaFiscalReducao", false, inicio, fim,
                        QStringLiteral("LEITURA DA MEMÓRIA FISCAL POR CRZ"));
}
int32_t Bematech_FI_LeituraMemoriaFiscalSerialData(const char* inicio, const char* fim) {
  return serialReading("Bematech_FI_LeituraMemoriaFiscalSerialData", true, inicio, fim);
}
int32_t Bematech_FI_LeituraMemoriaFiscalSerialReducao(const char* inicio, const char* fim) {
  return serialReading("Bematech_FI_LeituraMemoriaFiscalSerialReducao", false, inicio, fim);
}
// The MFD variants ignore their third argument and run the same reading.
int32_t Bematech_FI_LeituraMemoriaFiscalDataMFD(const char* inicio, const char* fim, const char*) {
  return printedReading("Bematech_FI_LeituraMemoriaFiscalDataMFD", true, inicio, fim,
                        QStringLiteral("LEITURA DA MEMÓRIA FISCAL POR DATA"));
}
int32_t Bematech_FI_LeituraMemoriaFiscalReducaoMFD(const char* inicio, const char* fim, const char*) {
  return printedReading("Bematech_FI_LeituraMemoriaFiscalReducaoMFD", false, inicio, fim,
                        QStringLiteral("LEITURA DA MEMÓRIA FISCAL POR CRZ"));
}
int32_t Bematech_FI_LeituraMemoriaFiscalSerialDataMFD(const char* inicio, const char* fim, const char*) {
  return serialReading("Bematech_FI_LeituraMemoriaFiscalSerialDataMFD", true, inicio, fim);
}
int32_t Bematech_FI_LeituraMemoriaFiscalSerialReducaoMFD(const char* inicio, const char* fim,
                                                         const char*) {
  return serialReading("Bematech_FI_LeituraMemoriaFiscalSerialReducaoMFD", false, inicio, fim);
}

// Kind 1 selects detail-memory lines by date and kind 2 by COO. The rows use the tab-separated
// form that readDownload parses back. An empty file name, another kind, a bad range or a failed
// write all answer 0.
int32_t Bematech_FI_DownloadMFD(const char* arquivo, const char* tipo, const char* inicio,
                                const char* fim, const char*) {
  const QString file = fromArg(arquivo), kind = fromArg(tipo).trimmed(), from = fromArg(inicio),
                to = fromArg(fim);
  return run("Bematech_FI_DownloadMFD", Kind::Query, [&](Sim& sim) {
    const Range range(kind == QLatin1String("1"), from, to);
    if (file.trimmed().isEmpty() || (kind != QLatin1String("1") && kind != QLatin1String("2")) ||
        !range.valid)
      return Outcome{0, false, false, true};
    QStringList rows{QStringLiteral("%1 %2 %3 %4 %5 a %6")
                         .arg(kDownloadMagic, sim.s.model, sim.s.serial,
                              range.byDate ? QStringLiteral("datas") : QStringLiteral("COO"),
                              from.trimmed(), to.trimmed())};
    for (const JournalLine& l : readJournal())
      if (range.contains(l.when.date(), l.coo))
        rows << digits(l.coo, 6) + u'\t' + l.when.toString(Qt::ISODate) + u'\t' + l.text;
    return writeFile(resolveFile(file), rows) ? Outcome{} : Outcome{0, false};
  });
}

// Local: it reads a download file and needs a destination. The two range arguments only label the
// mirror's title and do not filter the lines. The second row is the download's first line without
// its marker.
int32_t Bematech_FI_FormatoDadosMFD(const char* origem, const char* destino, const char*,
                                    const char*, const char* inicio, const char* fim, const char*) {
  const QString from = fromArg(origem), to = fromArg(destino), first = fromArg(inicio),
                last = fromArg(fim);
  return run("Bematech_FI_FormatoDadosMFD", Kind::Local, [&](Sim&) {
    const std::optional<Download> d = readDownload(resolveFile(from));
    if (!d || to.isEmpty()) return Outcome{-1, false};
    // The mirror lays the documents out as the paper tape showed them.
    QStringList rows{QStringLiteral("ESPELHO DA MFD (SIMULADA) %1 a %2").arg(first.trimmed(), last.trimmed()),
                     d->title.mid(kDownloadMagic.size()).trimmed()};
    for (const JournalLine& l : d->lines) rows << l.text;
    return writeFile(resolveFile(to), rows) ? Outcome{} : Outcome{-1, false};
  });
}

int32_t Bematech_FI_ArquivoMFD(const char*, const char* inicio, const char* fim, const char* tipo,
                               const char*, int32_t, const char* chavePublica, const char* chavePrivada,
                               int32_t) {
  const QString from = fromArg(inicio), to = fromArg(fim), kind = fromArg(tipo).trimmed(),
                publicKey = fromArg(chavePublica), privateKey = fromArg(chavePrivada);
  return run("Bematech_FI_ArquivoMFD", Kind::Query, [&](Sim& sim) {
    const Range range(kind == QLatin1String("D"), from, to);
    if (!range.valid) return badRange();
    QStringList rows{QStringLiteral("ARQUIVO DA MFD (SIMULADO) %1 %2 %3 a %4")
                         .arg(sim.s.serial, kind, from.trimmed(), to.trimmed())};
    for (const JournalLine& l : readJournal())
      if (range.contains(l.when.date(), l.coo)) rows << digits(l.coo, 6) + u' ' + l.text;
    const QString path = directory() + QStringLiteral("/ARQUIVO_MFD.TXT");
    if (!writeFile(path, rows)) return Outcome{-8, false};
    return appendEad(path, publicKey, privateKey) ? Outcome{} : Outcome{-1, false};
  });
}

// Lines are grouped by COO in a QMap, so documents come out in ascending COO order. Each E14 takes
// its time from the document's first line and counts its lines, and each E15 line is cut or padded
// to the tape width. E99 closes the file with the number of documents and the grand total.
int32_t BemaGeraRegistrosTipoE(const char* a1, const char* a2, const char* a3, const char* a4,
                               const char* a5, const char* a6, const char*, const char* a8,
                               const char*, const char*, const char*, const char*, const char*,
                               const char*, const char*, const char*, const char*, const char*,
                               const char*, const char*, const char*) {
  const QString from = fromArg(a1), to = fromArg(a2), first = fromArg(a3), last = fromArg(a4),
                name = fromArg(a5), address = fromArg(a6), kind = fromArg(a8);
  return run("BemaGeraRegistrosTipoE", Kind::Local, [&](Sim& sim) {
    const std::optional<Download> d = readDownload(resolveFile(from));
    if (!d || to.isEmpty()) return Outcome{-1, false};
    const State& s = sim.s;
    // E01 the printer and the taxpayer, E02 the range, E14 one per document
    // (COO, date, time, lines), E15 its printed lines.
    QStringList rows{QStringLiteral("E01") + s.serial.leftJustified(20) + QStringLiteral("MF ") +
                         s.model.leftJustified(20) + name.left(40).leftJustified(40) +
                         address.left(120).leftJustified(120),
                     QStringLiteral("E02") + first.trimmed() + u' ' + last.trimmed() + u' ' + kind.trimmed()};
    QMap<int, QList<JournalLine>> documents;
    for (const JournalLine& l : d->lines) documents[l.coo] << l;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
      const JournalLine& head = it.value().first();
      rows << QStringLiteral("E14") + s.serial.leftJustified(20) + digits(it.key(), 6) +
                  head.when.toString(QStringLiteral("yyyyMMddHHmmss")) + digits(it.value().size(), 4);
      for (const JournalLine& l : it.value())
        rows << QStringLiteral("E15") + digits(it.key(), 6) + l.text.leftJustified(kWidth).left(kWidth);
    }
    rows << QStringLiteral("E99") + digits(documents.size(), 6) + digits(s.grandTotal, 18);
    return writeFile(resolveFile(to), rows) ? Outcome{} : Outcome{-1, false};
  });
}

// An empty name, or a file whose MD5 cannot be computed, gives 0. Otherwise the 32-character hash
// is written into the caller's buffer.
int32_t md5FromFile(const char* arquivo, char* md5_32) {
  const QString file = fromArg(arquivo);
  return run("md5FromFile", Kind::Local, [&](Sim&) {
    const QString md5 = file.isEmpty() ? QString() : md5OfFile(resolveFile(file));
    if (md5.isEmpty()) return Outcome{0, false};
    fill(md5_32, 32, md5);
    return Outcome{};
  });
}

// The signature record is appended to the file itself. An empty name or a refused key gives 0 and
// leaves the buffer untouched; on success, 256 characters of signature are written into the
// buffer.
int32_t generateEAD(const char* arquivo, const char* chavePublica, const char* chavePrivada,
                    char* ead256, int32_t) {
  const QString file = fromArg(arquivo), publicKey = fromArg(chavePublica),
                privateKey = fromArg(chavePrivada);
  return run("generateEAD", Kind::Local, [&](Sim&) {
    QString signature;
    if (file.isEmpty() || !appendEad(resolveFile(file), publicKey, privateKey, &signature))
      return Outcome{0, false};
    fill(ead256, 256, signature);
    return Outcome{};
  });
}

}  // namespace ecfsim
