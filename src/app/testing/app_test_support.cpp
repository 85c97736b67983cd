/*
 * Sets up the main window's tests: fixed-width answer lines for the authorizer, a zero-interval
 * timer that ticks the wait dialog, and a machine built inside a temporary directory. Maquina's
 * constructor points drive C, the printer library and the simulator's folder at that directory
 * through environment variables and the program-folder override, and its destructor clears the
 * override and two of the variables. The other helpers write and read the printer INI, the
 * simulated tape and the shop catalogue.
 */
#include "app/testing/app_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include "app/fpPrincpal.h"
#include "exchange/aguarde_fp.h"
#include "loja_demo.h"
#include "platform/paths.h"
#include "printer/simulator/ecf_simulator.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

namespace apptest {

namespace {
// Pads with spaces to the width and cuts anything longer (truncate is true), so each field keeps
// its exact width: "ABC" at 5 gives "ABC  ".
QString Campo(const QString& s, int largura) { return s.leftJustified(largura, u' ', true); }
}  // namespace

// "01", the status exactly as passed, the message in 200 columns, the beneficiary in 100, then the
// code unpadded; with the default empty code the line ends after the beneficiary.
QString Cabecalho(const QString& status, const QString& msg, const QString& paciente, const QString& codigo) {
  return "01" + status + Campo(msg, 200) + Campo(paciente, 100) + codigo;
}

// Only the product column is padded; the quantity and both amounts go in as given, so callers must
// pass 5- and 15-digit strings already.
QString ItemPre(const QString& comprimidos5, const QString& valorMS15, const QString& valorPaciente15,
                const QString& mensagem) {
  return Campo("7890000000000", 15) + comprimidos5 + valorMS15 + valorPaciente15 + mensagem;
}

// Same 15-column product field as ItemPre, followed only by the message.
QString ItemConf(const QString& mensagem) { return Campo("7890000000000", 15) + mensagem; }

// With interval 0 the timer fires whenever the event loop is idle, including inside the wait
// dialog's own loop, so a tick comes with no real delay.
RelogioDaEspera::RelogioDaEspera() {
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // dentro_ stops re-entry: the tick or acao can open a dialog whose nested loop fires this
    // timer again. Nothing happens while the wait dialog is absent or hidden.
    if (dentro_ || exchange::frmAguardeFP == nullptr || !exchange::frmAguardeFP->isVisible()) return;
    dentro_ = true;
    if (acao)
      acao();
    else
      exchange::frmAguardeFP->ChecagemTimer();
    dentro_ = false;
  });
  // Starts at construction, so the object must exist before the click that opens the wait dialog.
  timer_.start();
}

RelogioDaEspera::~RelogioDaEspera() { timer_.stop(); }

// The paths are built in the body because tmp_ is declared after them and is only ready by then.
// The data directory is not created here.
Maquina::Maquina() {
  driveC = tmp_.filePath("c");
  programa = tmp_.filePath("programa");
  dados = tmp_.filePath("dados");
  QDir().mkpath(driveC + "/FPopular");
  QDir().mkpath(programa);
  qputenv("QX_DRIVE_C", QFile::encodeName(driveC));
  qputenv("QX_ECF_LIBRARY", "simulador");
  qputenv("QX_ECF_SIM_DIR", QFile::encodeName(programa));
  platform::setProgramFolderForTesting(programa);
}

Maquina::~Maquina() {
  platform::setProgramFolderForTesting(QString());
  qunsetenv("QX_ECF_SIM_DIR");
  qunsetenv("QX_DRIVE_C");
}

QString Maquina::RegistraVendaNaImpressora() {
  ecfsim::SaleItem item;
  item.code = "7896004703398";
  item.description = "LOSARTANA POTASSICA 50MG C/30 COMP";
  item.unitPrice = "12,90";
  // Pads the simulator's coupon number to six decimal digits: 42 becomes "000042".
  return QStringLiteral("%1").arg(ecfsim::registerSale({item}), 6, 10, QChar('0'));
}

QString Maquina::CriaLojaDemo() { return demoshop::CriaLojaDemo(dados, programa, kHoje).cupom; }

void Maquina::EscreveIni(const QString& texto) {
  QFile f(QDir(programa).filePath("QxECF.ini"));
  // Truncate replaces whatever an earlier call wrote.
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(texto.toLatin1());
}

QString Maquina::LeIni() const {
  QFile f(QDir(programa).filePath("QxECF.ini"));
  // A missing file and an empty one both give an empty string.
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readAll());
}

QString Maquina::Troca(const QString& nome) const { return driveC + "/FPopular/" + nome; }

QString Maquina::Bobina() const {
  QFile f(ecfsim::tapePath());
  // Empty when the tape file cannot be opened; tests keep the text from before an action and
  // compare only the part after it.
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

std::unique_ptr<TForm1> Maquina::AbreJanela() {
  auto form = std::make_unique<TForm1>();
  form->show();
  // Made the active window so the tests' focusWidget checks see the focus the code set.
  QApplication::setActiveWindow(form.get());
  return form;
}

void MudaProduto(const QString& dados, const char* codigo, bool apaga) {
  xbase::OpenOptions o;
  o.index_files = {"CODITEM", "SIDESCIT", "SIORIGIT"};
  // Opened with the table's three index files so that the delete or the edit also updates them.
  auto t = xbase::Table::Open((dados + "/ITEM.DBF").toStdString(), o);
  // ASSERT_TRUE returns from this void function on failure, leaving the table unchanged.
  ASSERT_TRUE(t->Locate("CODITEM", codigo));
  if (apaga) {
    t->Delete();
  } else {
    t->Edit();
    t->SetNumber("QTDE_COMP", 0);
    t->Post();
  }
}

QStringList Textos(const platform::RecordingDialogs& d) { return d.texts(); }

}  // namespace apptest
