/*
 * Tests TeECF's fiscal exports against the printer simulator: signing files with an EAD record,
 * fiscal-memory readings, type E and mirror exports of the detail memory, the register 60 reports
 * and MD5 sums. ExportacaoTest::SetUp picks an MFD model and swaps a few library entry points for
 * recorders that log their names into calls() and then forward to ecfsim. Each test checks the
 * call order in calls(), the dialogs captured by shown() and the files left in the test folder.
 * The openssl command line independently checks signatures and digests. The globals g_model,
 * g_modelAnswer and g_kind link the recorders to the tests, and SetUp resets them.
 */
#include "printer/eECF.h"

#include "platform/error.h"
#include "printer/ecf_test_print.h"
#include "printer/ecf_test_support.h"
#include "printer/simulator/ead_signature.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ecftest::calls;

// Model name the stub reports. leftJustified pads short names with spaces but does not cut long
// ones, and the stub copies only ten bytes, so "MP2100 TH FI" reaches the code as "MP2100 TH ".
QByteArray g_model = "MP4000FI";
// Return code of the model-name stub; a case sets it to 0 to make the model name unreadable, which
// must end in the communication error.
int32_t g_modelAnswer = 1;
// Writes exactly ten bytes with no terminator, so the caller's buffer must hold at least ten.
int32_t modelName(char* buffer) {
  calls() << QStringLiteral("Bematech_FI_ModeloImpressora");
  memcpy(buffer, g_model.leftJustified(10, ' ').constData(), 10);
  return g_modelAnswer;
}

// The third text of the MFD fiscal-memory readings ("c" complete, "s" simplified).
QString g_kind;
// Defines kind_<name>, which logs the function name, keeps the third argument in g_kind and
// forwards to the ecfsim function of the same name, so the simulator still does the reading.
#define QX_KIND_RECORDER(name)                                              \
  int32_t kind_##name(const char* a, const char* b, const char* tipo) {     \
    calls() << QStringLiteral(#name);                                       \
    g_kind = QString::fromLatin1(tipo);                                     \
    return ecfsim::name(a, b, tipo);                                        \
  }
// One recorder for each MFD fiscal-memory reading; SetUp installs all four.
QX_KIND_RECORDER(Bematech_FI_LeituraMemoriaFiscalDataMFD)
QX_KIND_RECORDER(Bematech_FI_LeituraMemoriaFiscalReducaoMFD)
QX_KIND_RECORDER(Bematech_FI_LeituraMemoriaFiscalSerialDataMFD)
QX_KIND_RECORDER(Bematech_FI_LeituraMemoriaFiscalSerialReducaoMFD)
#undef QX_KIND_RECORDER

// Runs the openssl command line; its exit code, output in `out`.
int openssl(const QStringList& args, QString* out = nullptr) {
  // Both channels are merged so that `out` also holds the error text, such as "Verification
  // failure".
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"), args);
  // On a start failure or a 20-second timeout it records a non-fatal failure and returns -1, so
  // the callers' ASSERT_EQ(..., 0) stops the test.
  if (!p.waitForFinished(20000)) {
    ADD_FAILURE() << "the openssl command line did not run (scripts/setup-deps installs it)";
    return -1;
  }
  // trimmed drops the trailing line break, so answers compare exactly with "Verified OK" or
  // "Modulus=...".
  if (out) *out = QString::fromUtf8(p.readAll()).trimmed();
  return p.exitCode();
}

// Truncate replaces any earlier contents. The ASSERT only leaves this helper, and the calling test
// goes on.
void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}
// A file that cannot be opened reads as an empty array, so checks on a missing file fail on
// content rather than crash.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture whose `ecf` runs against the simulated library; `folder`, `library`, `dialogs` and
// shown() are used as PrinterTest provides them.
class ExportacaoTest : public ecftest::PrinterTest {
 protected:
  // The globals outlive each test, so they are reset here before any stub can read an earlier
  // test's values.
  void SetUp() override {
    PrinterTest::SetUp();
    ecf.setImpressora(TECFModelo::Bematec3);
    ecf.setImpressoraMFD(true);
    g_model = "MP4000FI";
    g_modelAnswer = 1;
    g_kind.clear();
    // Only the model name and the four MFD readings are replaced; every other library call goes
    // straight to the simulator.
    library.Bematech_FI_ModeloImpressora = &modelName;
    library.Bematech_FI_LeituraMemoriaFiscalDataMFD = &kind_Bematech_FI_LeituraMemoriaFiscalDataMFD;
    library.Bematech_FI_LeituraMemoriaFiscalReducaoMFD = &kind_Bematech_FI_LeituraMemoriaFiscalReducaoMFD;
    library.Bematech_FI_LeituraMemoriaFiscalSerialDataMFD = &kind_Bematech_FI_LeituraMemoriaFiscalSerialDataMFD;
    library.Bematech_FI_LeituraMemoriaFiscalSerialReducaoMFD =
        &kind_Bematech_FI_LeituraMemoriaFiscalSerialReducaoMFD;
  }
  QString inFolder(const QString& name) const { return folder.path() + u'/' + name; }
  // RetornaChaves fills both keys; only the public one is kept, for ecfsim::verifyEad.
  static QString publicKey() {
    QString pub, priv;
    TeECF::RetornaChaves(pub, priv);
    return pub;
  }
  // Builds a fault set holding only this function's return code and hands it to ecfsim::setFaults.
  void inject(const char* function, int code) {
    ecfsim::Faults f;
    f.returnCodes.insert(QString::fromLatin1(function), code);
    ecfsim::setFaults(f);
  }
  // Registers one sale of DIPIRONA under aliquot T1800 at 3,50 and requires coupon 1. Later checks
  // look for COO 000001 and this item in the exports.
  void sellOneCoupon() {
    ASSERT_EQ(ecfsim::registerSale({ecfsim::SaleItem{QStringLiteral("1"), QStringLiteral("DIPIRONA"),
                                                     QStringLiteral("T1800"), QStringLiteral("1"),
                                                     QStringLiteral("3,50")}}),
              1);
  }
  TePrinter ecf;
};

// Ties the key strings to the PEM file: the public hex must equal the modulus openssl prints, and
// the key must be 1024-bit with exponent 65537.
TEST_F(ExportacaoTest, TheKeyPairIsARealRsaPairMatchingTheCommittedPublicKey) {
  QString pub, priv;
  TeECF::RetornaChaves(pub, priv);
  for (const QString& key : {pub, priv}) {
    // 256 hex digits are 128 bytes, that is a 1024-bit number, which matches the text check below.
    EXPECT_EQ(key.size(), 256);
    EXPECT_FALSE(QByteArray::fromHex(key.toLatin1()).isEmpty());
  }
  QString modulus;
  ASSERT_EQ(openssl({"rsa", "-pubin", "-in", QX_EAD_PUBLIC_PEM, "-noout", "-modulus"}, &modulus), 0);
  EXPECT_EQ(modulus, QStringLiteral("Modulus=") + pub);
  QString text;
  ASSERT_EQ(openssl({"rsa", "-pubin", "-in", QX_EAD_PUBLIC_PEM, "-noout", "-text"}, &text), 0);
  EXPECT_TRUE(text.contains(QStringLiteral("Public-Key: (1024 bit)")));
  EXPECT_TRUE(text.contains(QStringLiteral("Exponent: 65537")));
}

TEST_F(ExportacaoTest, AnEadRecordTheOpensslCommandLineAcceptsAndThatFailsAfterOneByteChanges) {
  const QString file = inFolder(QStringLiteral("relatorio.txt"));
  // Two records with no final line break, so the code that appends the EAD line must first add
  // one.
  write(file, "60M20261211BE0000SIM00000000001\r\n60A20261211T1800000000000658");  // no final line break
  ASSERT_TRUE(ecf.InserirRegistroEAD(file));
  EXPECT_TRUE(shown().isEmpty());
  const QByteArray signedFile = readAll(file);
  const QList<QByteArray> lines = signedFile.split('\n');
  // Splitting on '\n' gives the two records, the EAD line and the empty text after the EAD line's
  // own break, four in all.
  ASSERT_EQ(lines.size(), 4);  // the missing line break was added before the record
  EXPECT_TRUE(lines[2].startsWith("EAD"));
  // Three letters "EAD" plus 256 hex digits of the 1024-bit signature, once the '\r' is trimmed.
  EXPECT_EQ(lines[2].trimmed().size(), 3 + 256);

  QByteArray body, signature;
  // verifyEad hands back the signed bytes and the raw signature, which are written out so openssl
  // can check them on its own with MD5.
  ASSERT_EQ(ecfsim::verifyEad(file, publicKey(), &body, &signature), ecfsim::EadCheck::Valid);
  write(inFolder("body"), body);
  write(inFolder("sig"), signature);
  QString answer;
  EXPECT_EQ(openssl({"dgst", "-md5", "-verify", QX_EAD_PUBLIC_PEM, "-signature", inFolder("sig"), inFolder("body")},
                    &answer),
            0);
  EXPECT_EQ(answer, QStringLiteral("Verified OK"));
  // The raw RSA operation shows the MD5 of the signed bytes inside the signature.
  QString md5;
  ASSERT_EQ(openssl({"dgst", "-md5", "-r", inFolder("body")}, &md5), 0);
  // -verifyrecover undoes the RSA padding, and the recovered block must end with the MD5 of the
  // body. The first 32 characters of the `-r` output are that digest in lowercase hex, as toHex
  // gives.
  ASSERT_EQ(openssl({"pkeyutl", "-verifyrecover", "-pubin", "-inkey", QX_EAD_PUBLIC_PEM, "-in", inFolder("sig"),
                     "-out", inFolder("recovered")}),
            0);
  EXPECT_TRUE(readAll(inFolder("recovered")).toHex().endsWith(md5.left(32).toLatin1()));

  QByteArray changed = signedFile;
  // Byte 5 is the '2' of 2026 in the first record's date, so the ternary turns it into '1'. The
  // ternary makes sure the byte always differs.
  changed[5] = changed[5] == '1' ? '2' : '1';
  write(file, changed);
  // The body is taken again from the changed file, while "sig" still holds the old signature, so
  // both the simulator and openssl must reject it.
  EXPECT_EQ(ecfsim::verifyEad(file, publicKey(), &body), ecfsim::EadCheck::BadSignature);
  write(inFolder("body"), body);
  EXPECT_NE(openssl({"dgst", "-md5", "-verify", QX_EAD_PUBLIC_PEM, "-signature", inFolder("sig"), inFolder("body")},
                    &answer),
            0);
  EXPECT_TRUE(answer.contains(QStringLiteral("Verification failure"))) << answer.toStdString();
}

// A missing path is refused before any signing call. A folder passes the existence check but fails
// the signing step and shows a different error.
TEST_F(ExportacaoTest, AFileToSignThatIsMissingOrUnreadable) {
  const QString missing = inFolder(QStringLiteral("nao-existe.txt"));
  EXPECT_FALSE(ecf.InserirRegistroEAD(missing));
  EXPECT_EQ(shown(), QStringList{QStringLiteral("caixa|ERRO|Arquivo não existe!\"") + missing + u'"'});
  EXPECT_FALSE(calls().contains(QStringLiteral("generateEAD")));
  // A folder exists but cannot be read as a file.
  dialogs.recorder.clear();
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("pasta")));
  EXPECT_FALSE(ecf.InserirRegistroEAD(inFolder(QStringLiteral("pasta"))));
  EXPECT_EQ(shown(), QStringList{QStringLiteral("caixa|ERRO|Erro de execução do comando de gerar o EAD!")});
  // UltimoRetorno is still 0 after the refused folder.
  EXPECT_EQ(UltimoRetorno, 0);
}

// Older names such as MP20FI and MP40FI use the plain readings followed by the status call. Other
// names use the MFD readings: the complete ones with kind "c" and the extended-return toggle, the
// simplified ones with kind "s" and no toggle. Readings to a file end with generateEAD and leave a
// signed retorno.txt.
TEST_F(ExportacaoTest, FiscalMemoryReadingsAreRoutedByModelNameAndRangeKind) {
  struct Case {
    const char* name;
    bool simplified;
    QByteArray model;
    const char* from;
    bool printed;
    QStringList calls;  // after the model name
    QString kind;       // third text of the MFD reading
  };
  const QString status = QStringLiteral("Bematech_FI_RetornoImpressora");
  const QString extended = QStringLiteral("Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD");
  const QString sign = QStringLiteral("generateEAD");
  const QList<Case> cases{
      {"old printer, printed, by date", false, "MP20FI", "01/12/26", true,
       {"Bematech_FI_LeituraMemoriaFiscalData", status}, ""},
      {"old printer, printed, by reduction", false, "MP40FI", "1", true,
       {"Bematech_FI_LeituraMemoriaFiscalReducao", status}, ""},
      {"old printer, to a file, by date", false, "MP20FI", "01/12/26", false,
       {"Bematech_FI_LeituraMemoriaFiscalSerialData", status, sign}, ""},
      {"old printer, to a file, by reduction", false, "MP40FI", "1", false,
       {"Bematech_FI_LeituraMemoriaFiscalSerialReducao", status, sign}, ""},
      {"MFD printer, printed, by date", false, "MP4000FI", "01/12/2026", true,
       {"Bematech_FI_LeituraMemoriaFiscalDataMFD", extended}, "c"},
      {"MFD printer, to a file, by reduction", false, "MP2100 TH FI", "1", false,
       {"Bematech_FI_LeituraMemoriaFiscalSerialReducaoMFD", extended, sign}, "c"},
      {"simplified, printed, by reduction", true, "MP4000FI", "1", true,
       {"Bematech_FI_LeituraMemoriaFiscalReducaoMFD"}, "s"},
      {"simplified, to a file, by date", true, "MP25FI", "01/12/26", false,
       {"Bematech_FI_LeituraMemoriaFiscalSerialDataMFD", sign}, "s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    dialogs.recorder.clear();
    // Removed so that each case that writes to a file verifies only its own output.
    QFile::remove(inFolder(QStringLiteral("retorno.txt")));
    g_model = c.model;
    g_kind.clear();
    if (c.simplified)
      ecf.GerarMemoriaFiscalSimp(QString::fromLatin1(c.from), QString::fromLatin1(c.from), c.printed);
    else
      ecf.GerarMemoriaFiscalCompl(QString::fromLatin1(c.from), QString::fromLatin1(c.from), c.printed);
    // The model name is queried first in every case, because it decides the route.
    EXPECT_EQ(calls(), QStringList{QStringLiteral("Bematech_FI_ModeloImpressora")} + c.calls);
    EXPECT_EQ(g_kind, c.kind);
    if (c.printed) {
      EXPECT_TRUE(shown().isEmpty());
    } else {
      const QString retorno = QDir::toNativeSeparators(inFolder(QStringLiteral("retorno.txt")));
      EXPECT_EQ(shown(), QStringList{QStringLiteral("dlg|Informação|Arquivo gerado com sucesso! \"") + retorno + u'"'});
      EXPECT_EQ(ecfsim::verifyEad(retorno, publicKey()), ecfsim::EadCheck::Valid);
    }
  }
}

TEST_F(ExportacaoTest, FiscalMemoryReadingsStopAtTheirFirstFailure) {
  struct Case {
    const char* name;
    QByteArray model;
    int32_t modelAnswer;
    bool simplified;
    const char* from;
    const char* to;
    QString message;
  };
  const QString comunicacao = QStringLiteral("caixa|ERRO|Erro de comunicação!");
  const QList<Case> cases{
      {"model name unreadable", "MP4000FI", 0, false, "01/12/26", "11/12/26", comunicacao},
      {"simplified on an old printer", "MP20FI", 1, true, "1", "2",
       QStringLiteral("caixa|ALERTA|Este modelo de impressora não suporta esta operação!")},
      {"a date out of range", "MP4000FI", 1, false, "32/13/26", "11/12/26", comunicacao},
      {"dates in the wrong order", "MP4000FI", 1, true, "11/12/26", "01/12/26", comunicacao},
      {"a reduction number that is no number", "MP20FI", 1, false, "1", "x", comunicacao},
      {"reduction zero", "MP4000FI", 1, true, "0", "3", comunicacao},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.recorder.clear();
    calls().clear();
    g_model = c.model;
    // Stays at the last case's value after the loop; SetUp resets it for the next test.
    g_modelAnswer = c.modelAnswer;
    if (c.simplified)
      ecf.GerarMemoriaFiscalSimp(QString::fromLatin1(c.from), QString::fromLatin1(c.to), false);
    else
      ecf.GerarMemoriaFiscalCompl(QString::fromLatin1(c.from), QString::fromLatin1(c.to), false);
    EXPECT_EQ(shown(), QStringList{c.message});
    EXPECT_FALSE(calls().contains(QStringLiteral("generateEAD")));
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("retorno.txt"))));
  }
}

// The five-argument ArquivoMFD downloads the memory to Download.mfd, converts it to type E records
// in ArquivoMFD-PAF.txt and signs that file. The content must start with the E01 header and carry
// the E14 record of coupon 000001.
TEST_F(ExportacaoTest, TypeEExportDownloadsConvertsAndSigns) {
  sellOneCoupon();
  ecf.ArquivoMFD(QStringLiteral("11/12/2026"), QStringLiteral("11/12/2026"), QStringLiteral("FARMACIA"),
                 QStringLiteral("RUA A"), QStringLiteral("MF"));
  const QString arquivo = QDir::toNativeSeparators(inFolder(QStringLiteral("ArquivoMFD-PAF.txt")));
  EXPECT_EQ(shown(), QStringList{QStringLiteral("dlg|Informação|Arquivo gerado com sucesso ") +
                                 QDir::toNativeSeparators(folder.path() + u'/')});
  EXPECT_EQ(ecfsim::verifyEad(arquivo, publicKey()), ecfsim::EadCheck::Valid);
  const QString content = QString::fromLatin1(readAll(arquivo));
  EXPECT_TRUE(content.startsWith(QStringLiteral("E01BE0000SIM00000000001")));
  EXPECT_TRUE(content.contains(QStringLiteral("E14BE0000SIM00000000001000001")));
  EXPECT_TRUE(content.contains(QStringLiteral("DIPIRONA")));
  EXPECT_TRUE(QFile::exists(inFolder(QStringLiteral("Download.mfd"))));
}

// A COO range and the MP25FI model are refused before any download. A failing download ends the
// export. A conversion that writes nothing leaves no file to sign, and two messages follow.
TEST_F(ExportacaoTest, TypeEExportRefusals) {
  struct Case {
    const char* name;
    QByteArray model;
    const char* from;
    const char* fault;  // function that answers 0 without acting
    QStringList messages;
    bool downloads;
  };
  const QString pasta = QDir::toNativeSeparators(folder.path() + u'/');
  const QString arquivo = QDir::toNativeSeparators(folder.path() + QStringLiteral("/ArquivoMFD-PAF.txt"));
  const QList<Case> cases{
      {"by COO", "MP4000FI", "1", nullptr,
       {QStringLiteral("dlg|Erro|Impressoras Bematech não suportam este comando gerando por COO")}, false},
      {"MP25FI", "MP25FI", "01/12/26", nullptr,
       {QStringLiteral("caixa|ERRO|Este modelo de impressora não da suporte a este comando!")}, false},
      {"download refused", "MP4000FI", "01/12/26", "Bematech_FI_DownloadMFD",
       {QStringLiteral("caixa|ERRO|Erro de execução do comando!")}, true},
      {"no file to sign", "MP4000FI", "01/12/26", "BemaGeraRegistrosTipoE",
       {QStringLiteral("caixa|ERRO|Arquivo não existe!\"") + arquivo + u'"',
        QStringLiteral("dlg|Informação|Falha o gerar o Arquivo! ") + pasta},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.recorder.clear();
    calls().clear();
    g_model = c.model;
    // Faults are cleared for each case so that a fault injected by an earlier case does not carry
    // over.
    ecfsim::setFaults({});
    if (c.fault) inject(c.fault, 0);
    ecf.ArquivoMFD(QString::fromLatin1(c.from), QStringLiteral("11/12/26"), QStringLiteral("R"),
                   QStringLiteral("E"), QStringLiteral("MF"));
    EXPECT_EQ(shown(), c.messages);
    EXPECT_EQ(calls().contains(QStringLiteral("Bematech_FI_DownloadMFD")), c.downloads);
  }
}

// The mirror is produced for a date range and for a COO range, is never signed and takes its name
// from the folder. A download that answers -1 shows the communication error. MP50FI is refused as
// an unsupported model.
TEST_F(ExportacaoTest, MirrorOfTheDetailMemory) {
  sellOneCoupon();
  const QString espelho = QDir::toNativeSeparators(inFolder(QStringLiteral("EspelhodaMFD-PAF.txt")));
  for (const char* from : {"11/12/26", "1"}) {
    SCOPED_TRACE(from);
    dialogs.recorder.clear();
    QFile::remove(espelho);
    // The end of the range matches the kind of the start: "1" with "1", a date with the same date.
    ecf.EspelhoMFD(QString::fromLatin1(from), QString::fromLatin1(QByteArray(from) == "1" ? "1" : "11/12/26"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("dlg|Informação|Arquivo Gerado:") + espelho});
    const QString content = QString::fromLatin1(readAll(espelho));
    EXPECT_TRUE(content.contains(QStringLiteral("DIPIRONA")));
    EXPECT_TRUE(content.contains(QStringLiteral("CUPOM FISCAL")));
    EXPECT_FALSE(content.contains(QStringLiteral("EAD")));  // the mirror is not signed
  }
  dialogs.recorder.clear();
  inject("Bematech_FI_DownloadMFD", -1);
  ecf.EspelhoMFD(QStringLiteral("1"), QStringLiteral("1"));
  EXPECT_EQ(shown(), QStringList{QStringLiteral("caixa|ERRO|Erro de comunicação!")});
  dialogs.recorder.clear();
  g_model = "MP50FI";
  ecf.EspelhoMFD(QStringLiteral("1"), QStringLiteral("1"));
  EXPECT_EQ(shown(), QStringList{QStringLiteral("caixa|ERRO|Este modelo de impressora não da suporte a este comando!")});
}

// The three-argument overload works with model None, still signs ARQUIVO_MFD.TXT and shows no
// dialog.
TEST_F(ExportacaoTest, ArquivoMFDThroughTheLibrarysOwnCommandIsSigned) {
  sellOneCoupon();
  ecf.setImpressora(TECFModelo::None);  // any model
  ecf.ArquivoMFD(QStringLiteral("1"), QStringLiteral("1"), false);
  EXPECT_EQ(UltimoRetorno, 1);
  EXPECT_EQ(ecfsim::verifyEad(inFolder(QStringLiteral("ARQUIVO_MFD.TXT")), publicKey()), ecfsim::EadCheck::Valid);
  EXPECT_TRUE(shown().isEmpty());
}

// The old reg60M.txt is replaced by the new master report, reg60A.txt receives the aliquot totals,
// and no retorno.txt is left.
TEST_F(ExportacaoTest, ImportaReg60MMovesBothReports) {
  sellOneCoupon();
  write(inFolder(QStringLiteral("reg60M.txt")), "antigo");
  EXPECT_TRUE(ecf.ImportaReg60M());
  EXPECT_TRUE(readAll(inFolder(QStringLiteral("reg60M.txt"))).startsWith("60M20261211"));
  EXPECT_TRUE(readAll(inFolder(QStringLiteral("reg60A.txt"))).contains("60A20261211BE0000SIM00000000001T1800"));
  EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("retorno.txt"))));
}

// With a master report that writes nothing, platform::Error carries the text below and the
// previous reg60M.txt stays as it was.
TEST_F(ExportacaoTest, ImportaReg60MWithoutRetornoRaisesItsText) {
  library.Bematech_FI_RelatorioTipo60Mestre = []() -> int32_t { return 1; };  // writes nothing
  write(inFolder(QStringLiteral("reg60M.txt")), "antigo");
  try {
    ecf.ImportaReg60M();
    FAIL() << "no error raised";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("O arquivo retorno.txt não foi gerado\n\nProvavelmente o arquivo de "
                                          "configuração do ECF\n\nEsta configurado para outro diretorio "
                                          "diferente de C:\\"));
  }
  EXPECT_EQ(readAll(inFolder(QStringLiteral("reg60M.txt"))), "antigo");  // nothing lost
}

// The expected sum comes from openssl. Demo and Afrac answer "0" with no library call and no copy.
// Bematec3 sums through a copy named with a trailing '1' and removes that copy. A file that
// already has the copy's name is neither summed nor deleted.
TEST_F(ExportacaoTest, GerarCodigoMD5) {
  const QString file = inFolder(QStringLiteral("x.txt"));
  write(file, "conteudo do arquivo\r\n");
  QString expected;
  ASSERT_EQ(openssl({"dgst", "-md5", "-r", file}, &expected), 0);
  expected = expected.left(32);

  for (TECFModelo model : {TECFModelo::Demo, TECFModelo::Afrac}) {
    ecf.setImpressora(model);
    EXPECT_EQ(ecf.GerarCodigoMD5(file), QStringLiteral("0"));
  }
  EXPECT_TRUE(calls().isEmpty());
  EXPECT_FALSE(QFile::exists(file + u'1'));

  ecf.setImpressora(TECFModelo::Bematec3);
  EXPECT_EQ(ecf.GerarCodigoMD5(file), expected);
  EXPECT_FALSE(QFile::exists(file + u'1'));  // the copy is gone
  // A file already named like the copy is neither summed nor deleted.
  write(file + u'1', "outro");
  EXPECT_EQ(ecf.GerarCodigoMD5(file), expected);
  EXPECT_EQ(readAll(file + u'1'), "outro");
  EXPECT_EQ(readAll(file), "conteudo do arquivo\r\n");
}

// RegistroTipo60 returns empty text yet still calls the library. After one sale both COO bounds
// are 000001. With model None the next four operations make no library call at all.
TEST_F(ExportacaoTest, SmallOperations) {
  EXPECT_TRUE(ecf.RegistroTipo60().isEmpty());
  EXPECT_TRUE(calls().contains(QStringLiteral("Bematech_FI_RegistrosTipo60")));
  sellOneCoupon();
  QString first, last;
  ecf.RetornaCOOInicialFinal(first, last);
  EXPECT_EQ(first, QStringLiteral("000001"));
  EXPECT_EQ(last, QStringLiteral("000001"));
  calls().clear();
  ecf.setImpressora(TECFModelo::None);
  ecf.GerarMemoriaFiscalCompl(QStringLiteral("1"), QStringLiteral("1"), true);
  ecf.MemoriaFiscal(QStringLiteral("01/12/26"), QStringLiteral("11/12/26"));
  EXPECT_FALSE(ecf.InserirRegistroEAD(QStringLiteral("x")));
  EXPECT_TRUE(ecf.GerarCodigoMD5(QStringLiteral("x")).isEmpty());
  EXPECT_TRUE(calls().isEmpty());
}

}  // namespace
