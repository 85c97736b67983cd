#include "fim_a_fim.h"

#include <QDir>
#include <QFile>
#include <QProcess>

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
  autorizador.setProcessEnvironment(Ambiente());
  autorizador.start(kSimulador, {"--cenario", tmp.filePath("cenario.txt")});
  if (!autorizador.waitForStarted()) {
    ADD_FAILURE() << "the simulated authorizer did not start";
    return r;
  }
  QProcess caixa;
  caixa.setProcessEnvironment(Ambiente());
  caixa.start(programa + "/fpopular", args);
  if (!caixa.waitForFinished(kLimiteMs)) ADD_FAILURE() << "the program did not finish";
  r.status = caixa.exitStatus() == QProcess::NormalExit ? caixa.exitCode() : -1;
  r.saida = QString::fromUtf8(caixa.readAllStandardOutput());
  r.erros = QString::fromUtf8(caixa.readAllStandardError());
  autorizador.terminate();
  autorizador.waitForFinished(kLimiteMs);
  return r;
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
