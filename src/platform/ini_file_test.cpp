/*
 * Tests IniFile against real files in a fresh temporary directory. Reads of a missing file give
 * the defaults without creating it, and the first write creates it with CR LF line ends. A write
 * rewrites only the line it touches, or inserts a new key after its section's last line, a new
 * section at the end, and keeps every other byte. Lookups ignore case and trim blanks, integers
 * fall back to the default, refused input leaves the file unchanged, errors name the file, and a
 * write through a link keeps the link.
 */
#include "platform/ini_file.h"

#include "platform/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The marker makes a missing file show up in comparison failures instead of passing as empty.
QByteArray contents(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

// ASSERT_TRUE in a void helper leaves only the helper, not the test.
void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Each test gets its own directory, deleted with the fixture.
class Ini : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path() const { return dir_.path() + QStringLiteral("/QxECF.ini"); }
  QTemporaryDir dir_;
};

// Two reads on a missing file must not create it; the first write does.
TEST_F(Ini, AMissingFileReadsAsEmptyAndAWriteCreatesIt) {
  platform::IniFile ini(path());
  EXPECT_EQ(ini.readString("QX", "Diretorio", "padrão"), QStringLiteral("padrão"));
  EXPECT_EQ(ini.readInteger("QX", "Estacao", 7), 7);
  EXPECT_FALSE(QFile::exists(path()));
  ini.writeString("FP", "LOGIN", "");
  ini.writeString("FP", "SENHA", "Farmácia");
  // The literal is split after \xE1 so that "c" is not read as one more hex digit.
  EXPECT_EQ(contents(path()), QByteArray("[FP]\r\nLOGIN=\r\nSENHA=Farm\xE1" "cia\r\n"));
  // Lowercase section and key still find what was written.
  EXPECT_EQ(ini.readString("fp", "senha"), QStringLiteral("Farmácia"));
}

TEST_F(Ini, AWriteChangesOnlyItsOwnLine) {
  // Mixes LF and CR LF line ends, a comment, a line without "=", a blank line, blanks around
  // values and an unterminated last line, all of which later writes must keep.
  const QByteArray before =
      "; configuração da loja\n"
      "[QX]\r\n"
      "Diretorio = C:\\Loja\\Dados   \r\n"
      "  estacao=001\r\n"
      "linha solta sem igual\r\n"
      "\r\n"
      "[FP]\n"
      "LOGIN=joao\n"
      "SENHA=\t123  ";
  put(path(), before);
  platform::IniFile ini(path());

  // Matched without regard to case; the replaced line loses its blanks and ends in CR LF.
  ini.writeString("qx", "DIRETORIO", "/srv/loja");
  QByteArray expected = before;
  expected.replace("Diretorio = C:\\Loja\\Dados   \r\n", "Diretorio=/srv/loja\r\n");
  EXPECT_EQ(contents(path()), expected);

  // Inserted after the section's last non-blank line, before the blank line that separates
  // sections.
  ini.writeString("QX", "CNPJ", "12345678000199");  // new key: after the section's last line
  expected.replace("linha solta sem igual\r\n", "linha solta sem igual\r\nCNPJ=12345678000199\r\n");
  EXPECT_EQ(contents(path()), expected);

  // The unterminated last line first gets its CR LF, then the new key follows.
  ini.writeString("FP", "Novo", "x");  // new key after an unterminated last line
  expected += "\r\nNovo=x\r\n";
  EXPECT_EQ(contents(path()), expected);

  // A blank line comes before the new section.
  ini.writeString("Outra", "k", "v");  // new section at the end
  expected += "\r\n[Outra]\r\nk=v\r\n";
  EXPECT_EQ(contents(path()), expected);
}

// Covers duplicate sections (the first wins), quoted values keeping inner blanks, comment lines
// that are not keys, and keys looked up only within their own section.
TEST_F(Ini, ReadsWithoutRegardToCaseAndTrimsBlanks) {
  put(path(),
      "[QX]\r\n"
      "  Diretorio  =   C:\\Loja  \r\n"
      "Estacao=\t 003 \t\r\n"
      "Aspas=\"  com espa\xE7o  \"\r\n"
      ";Comentario=nao\r\n"
      "[qx]\r\n"
      "Diretorio=segunda seção\r\n"
      "[FP]\r\n"
      "LOGIN=Jos\xE9\r\n");
  platform::IniFile ini(path());
  const struct {
    const char* section;
    const char* key;
    QString value;
  } cases[] = {
      {"QX", "Diretorio", QStringLiteral("C:\\Loja")},
      {"qx", "DIRETORIO", QStringLiteral("C:\\Loja")},  // the first section of that name
      {" QX ", " diretorio ", QStringLiteral("C:\\Loja")},
      {"QX", "Estacao", QStringLiteral("003")},
      {"QX", "Aspas", QStringLiteral("  com espaço  ")},
      {"QX", ";Comentario", QStringLiteral("<none>")},
      {"QX", "LOGIN", QStringLiteral("<none>")},  // in another section
      {"FP", "login", QStringLiteral("José")},
      {"XX", "LOGIN", QStringLiteral("<none>")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.readString(c.section, c.key, QStringLiteral("<none>")), c.value)
        << c.section << "/" << c.key;
  }
}

// Decimal, signed with blanks, 0x and $ hexadecimal (0x1F is 31, $10 is 16); trailing letters, a
// value beyond int, an empty value or a missing key give the default.
TEST_F(Ini, ReadsIntegersOrFallsBackToTheDefault) {
  put(path(),
      "[N]\r\na=12\r\nb= -3 \r\nc=0x1F\r\nd=$10\r\ne=abc\r\nf=99999999999\r\ng=\r\nh=12abc\r\n");
  platform::IniFile ini(path());
  const std::pair<const char*, int> cases[] = {
      {"a", 12}, {"b", -3}, {"c", 31}, {"d", 16}, {"e", -1},
      {"f", -1}, {"g", -1}, {"h", -1}, {"z", -1},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(ini.readInteger("N", key, -1), value) << key;
}

// Line breaks in a value, "=" in a key, an empty key, "]" in a section name and an empty section
// must each throw and leave the file byte for byte as it was.
TEST_F(Ini, BadInputIsRefusedAndTheFileIsKept) {
  const QByteArray before = "[QX]\r\nEstacao=001\r\n";
  put(path(), before);
  platform::IniFile ini(path());
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"QX", "Estacao", "linha1\r\nlinha2"},
      {"QX", "a=b", "1"},
      {"QX", "", "1"},
      {"Q]X", "k", "1"},
      {"", "k", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(ini.writeString(c.section, c.key, c.value), platform::Error) << c.key;
    EXPECT_EQ(contents(path()), before) << c.key;
  }
}

TEST_F(Ini, AnUnwritableFileIsAnErrorNamingIt) {
  // The parent directory does not exist, so the write must fail.
  platform::IniFile ini(dir_.path() + QStringLiteral("/falta/QxECF.ini"));
  try {
    ini.writeString("QX", "Estacao", "1");
    FAIL() << "wrote into a missing directory";
  } catch (const platform::Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("falta/QxECF.ini"))) << e.message().toStdString();
  }
}

// The packaged program's settings file is a relative link into /etc: a write
// replaces what it points at and the link stays.
TEST_F(Ini, AWriteThroughALinkKeepsTheLink) {
  // The link is relative, resolved from its own directory, as the packaged settings file is.
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("etc")));
  const QString alvo = dir_.path() + QStringLiteral("/etc/QxECF.ini");
  put(alvo, "[FP]\r\nLOGIN=\r\n");
  ASSERT_TRUE(QFile::link(QStringLiteral("etc/QxECF.ini"), path()));
  // After the write the name is still a link and the file it points at holds the new value.
  platform::IniFile(path()).writeString("FP", "LOGIN", "loja");
  EXPECT_TRUE(QFileInfo(path()).isSymLink());
  EXPECT_EQ(contents(alvo), QByteArray("[FP]\r\nLOGIN=loja\r\n"));
}

}  // namespace
