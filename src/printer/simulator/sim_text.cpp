/*
 * Shared helpers for the simulator: converting text to and from the caller's ANSI byte buffers,
 * fixed-width digit and money formatting, parsing decimal amounts and dates, resolving paths
 * against the simulator folder, centring to the tape width and writing CRLF text files.
 */
#include "printer/simulator/sim_internal.h"

#include "platform/codepage.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace ecfsim::detail {

QString paperName(Paper p) {
  switch (p) {
    case Paper::Low:
      return QStringLiteral("pouco");
    case Paper::Out:
      return QStringLiteral("fim");
    case Paper::Normal:
      break;
  }
  return QStringLiteral("normal");
}

QString fromArg(const char* text) { return text ? platform::fromAnsi(text) : QString(); }

// The caller's buffer must hold size + 1 bytes: exactly size bytes, cut or space-padded after
// conversion, then a NUL. A null buffer is ignored.
void fill(char* buffer, int size, const QString& text) {
  if (buffer == nullptr) return;
  QByteArray bytes = platform::toAnsi(text.left(size));
  bytes = bytes.leftJustified(size, ' ', true);
  std::memcpy(buffer, bytes.constData(), size_t(size));
  buffer[size] = '\0';
}

// Keeps only the low-order digits when the value is wider, e.g. digits(1234567, 6) gives "234567".
QString digits(qint64 value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')).right(width);
}

QString money(qint64 cents) {
  const QString sign = cents < 0 ? QStringLiteral("-") : QString();
  const qint64 a = cents < 0 ? -cents : cents;
  return sign + QString::number(a / 100) + u',' + digits(a % 100, 2);
}

// Accepts one comma or dot and drops extra decimals. With 2 decimals, "12,5" gives 1250 and
// "1,239" gives 123. Signs, inner spaces and "1.234,56" give no value.
std::optional<qint64> parseFixed(const QString& raw, int decimals) {
  const QString t = raw.trimmed();
  if (t.isEmpty()) return std::nullopt;
  int sep = t.indexOf(u',');
  if (sep < 0) sep = t.indexOf(u'.');
  const QString whole = sep < 0 ? t : t.left(sep);
  QString frac = sep < 0 ? QString() : t.mid(sep + 1);
  for (const QString& part : {whole, frac})
    for (QChar c : part)
      if (!c.isDigit()) return std::nullopt;
  if (whole.isEmpty() && frac.isEmpty()) return std::nullopt;
  if (frac.size() > decimals) frac = frac.left(decimals);
  frac = frac.leftJustified(decimals, u'0');
  qint64 scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  return whole.toLongLong() * scale + (decimals ? frac.toLongLong() : 0);
}

QString resolveFile(const QString& name) {
  if (name.isEmpty()) return name;
  // A drive-letter path such as "C:\x" goes through platform::localPath. Relative names land in
  // the simulator folder.
  if (name.size() > 1 && name[1] == u':') return platform::localPath(name);
  if (QFileInfo(name).isAbsolute()) return name;
  return directory() + u'/' + name;
}

QString centred(const QString& text) {
  const QString t = text.left(kWidth);
  const int left = (kWidth - int(t.size())) / 2;
  return (QString(left, u' ') + t).leftJustified(kWidth);
}

QDate parseDate(const QString& text) {
  const QString t = text.trimmed();
  QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) {
    // Two-digit years are this century's.
    d = QDate::fromString(t, QStringLiteral("dd/MM/yy"));
    if (d.isValid()) d = d.addYears(100);
  }
  return d;
}

bool writeFile(const QString& path, const QStringList& lines) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  for (const QString& l : lines) f.write(platform::toAnsi(l) + "\r\n");
  return f.commit();
}

}  // namespace ecfsim::detail
