// What the end-to-end tests share: a demo shop with today's sale on a drive
// C: of its own, the program copied into its program folder (where it reads
// QxECF.ini), the real simulated authorizer answering beside it, and the
// engine's tool to check the tables afterwards.
#ifndef QX_TOOLS_DEMO_SHOP_FIM_A_FIM_H_
#define QX_TOOLS_DEMO_SHOP_FIM_A_FIM_H_

#include <gtest/gtest.h>

#include <QDate>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "loja_demo.h"

namespace demoshop {

class FimAFim : public ::testing::Test {
 protected:
  // A guard against a hang, not a measure: a run takes a few seconds. Below
  // CTest's timeout, so that a hang is reported with what both sides said.
  static constexpr int kLimiteMs = 120000;

  void SetUp() override;
  // After a failure, prints what the simulated authorizer said in each run.
  void TearDown() override;

  struct Execucao {
    int status = -1;
    QString saida;  // standard output: the dialogs and steps it printed
    QString erros;  // standard error
  };
  // Runs the copied program with `args` on the offscreen platform while the
  // simulated authorizer answers in the exchange directory.
  Execucao Roda(const QStringList& args);
  // xbase-tool with `args` in the data directory: its exit status and all it printed.
  Execucao XbaseTool(const QStringList& args);

  QTemporaryDir tmp;  // the pictures of each step land here
  QString driveC, programa, dados;
  QDate hoje;
  LojaCriada loja;

 private:
  QStringList autorizador_;  // the simulated authorizer's output, one entry per run

  // Drive C:, the simulated printer beside the program, offscreen.
  QProcessEnvironment Ambiente() const;
};

}  // namespace demoshop

#endif  // QX_TOOLS_DEMO_SHOP_FIM_A_FIM_H_
