/*
 * Implements the shared end-to-end fixture. SetUp gives each test its own drive C under a
 * temporary directory, copies the built program into its program folder, builds the demo shop
 * there and writes the simulated authorizer's scenario. Roda starts the authorizer, runs the
 * program to the end with the environment from Ambiente, then stops the authorizer and keeps what
 * it printed. XbaseTool runs the table tool in the data directory. TearDown prints the
 * authorizer's output from every run, but only when the test has failed; Roda and XbaseTool depend
 * on the paths SetUp fills in.
 */
#include "fim_a_fim.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace demoshop {
namespace {

const QString kBuild = QStringLiteral(QX_BUILD_DIR);
const QString kFpopular = kBuild + "/src/app/fpopular";
const QString kSimulador = kBuild + "/tools/autorizador-sim/autorizador-sim";
const QString kXbaseTool = kBuild + "/tools/xbase-tool/xbase-tool";

}  // namespace

void FimAFim::SetUp() {
  for (const QString& p : {kFpopular, kSimulador, kXbaseTool}) ASSERT_TRUE(QFile::exists(p)) << p.toStdString();
  ASSERT_TRUE(tmp.isValid());
  driveC = tmp.filePath("c");
  programa = driveC + "/Loja/FPopular";
  dados = driveC + "/Loja/dados";
  ASSERT_TRUE(QDir().mkpath(driveC + "/FPopular") && QDir().mkpath(programa));
  ASSERT_TRUE(QFile::copy(kFpopular, programa + "/fpopular"));
  // Set in the test process itself because CriaLojaDemo registers today's sale through the printer
  // simulator in this process, before any child is started; Ambiente hands the same folder to the
  // program.
  qputenv("QX_ECF_SIM_DIR", QFile::encodeName(programa));
  hoje = QDate::currentDate();
  loja = CriaLojaDemo(dados, programa, hoje);
  EscreveCenario(tmp.filePath("cenario.txt"));
}

QProcessEnvironment FimAFim::Ambiente() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QX_DRIVE_C", driveC);
  env.insert("QX_ECF_LIBRARY", "simulador");
  env.insert("QX_ECF_SIM_DIR", programa);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

FimAFim::Execucao FimAFim::Roda(const QStringList& args) {
  Execucao r;
  QProcess autorizador;
  autorizador.setProcessChannelMode(QProcess::MergedChannels);
  autorizador.setProcessEnvironment(Ambiente());
  autorizador.start(kSimulador, {"--cenario", tmp.filePath("cenario.txt")});
  if (!autorizador.waitForStarted()) {
    ADD_FAILURE() << "the simulated authorizer did not start";
    return r;
  }
  QProcess caixa;
  caixa.setProcessEnvironment(Ambiente());
  caixa.start(programa + "/fpopular", args);
  const bool terminou = caixa.waitForFinished(kLimiteMs);
  if (!terminou) {
    caixa.kill();
    caixa.waitForFinished(kLimiteMs);
  }
  // A run that timed out or ended abnormally reports -1, so both a hang and a crash fail the
  // callers' status check.
  r.status = terminou && caixa.exitStatus() == QProcess::NormalExit ? caixa.exitCode() : -1;
  r.saida = QString::fromUtf8(caixa.readAllStandardOutput());
  r.erros = QString::fromUtf8(caixa.readAllStandardError());
  // The authorizer is stopped only after the program has finished, and killed if it ignores the
  // request to terminate.
  autorizador.terminate();
  if (!autorizador.waitForFinished(kLimiteMs)) autorizador.kill();
  autorizador.waitForFinished(kLimiteMs);
  autorizador_ << QString::fromUtf8(autorizador.readAll());
  if (!terminou)
    ADD_FAILURE() << "the program did not finish in " << kLimiteMs / 1000 << " s; it said:\n"
                  << r.saida.toStdString() << r.erros.toStdString();
  return r;
}

void FimAFim::TearDown() {
  if (!HasFailure()) return;
  for (int i = 0; i < autorizador_.size(); ++i)
    std::printf("--- simulated authorizer, run %d:\n%s", i + 1, autorizador_.at(i).toUtf8().constData());
  std::fflush(stdout);
}

FimAFim::Execucao FimAFim::XbaseTool(const QStringList& args) {
  Execucao r;
  QProcess check;
  check.setWorkingDirectory(dados);
  check.start(kXbaseTool, args);
  if (!check.waitForFinished(kLimiteMs)) ADD_FAILURE() << "xbase-tool did not finish";
  r.status = check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
  r.saida = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
  return r;
}

}  // namespace demoshop
