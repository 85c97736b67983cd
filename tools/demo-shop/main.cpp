// demo-shop: makes a demo shop data directory and registers today's sale on
// the simulated fiscal printer.
//
//   demo-shop --dados DIR --programa DIR [--cenario ARQUIVO]
//
// --dados receives every table and index file; --programa is the program
// folder: QxECF.ini and the simulated printer's state and paper tape go there.
// --cenario writes a scenario for the simulated authorizer that knows the
// demo's medicines and clients.
#include <QCoreApplication>
#include <QDate>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli.h"
#include "loja_demo.h"
#include "mes_demo.h"
#include "platform/clock.h"
#include "platform/error.h"

namespace {

// Tool name and usage text handed to cli::Run in main, which uses it for --help; the exit codes it
// lists match cli::kOk returned by executa and the UsageError thrown for bad arguments.
const cli::Tool kTool{"demo-shop",
    "uso: demo-shop --dados PASTA --programa PASTA [--cenario ARQUIVO] [--mes]\n"
    "  Cria uma loja de demonstração e registra a venda de hoje na impressora simulada.\n"
    "  --dados PASTA       recebe as tabelas e os arquivos de índice\n"
    "  --programa PASTA    pasta do programa: QxECF.ini, estado e bobina da impressora simulada\n"
    "  --cenario ARQUIVO   escreve também um cenário para o autorizador-sim\n"
    "  --mes               registra também um mês de vendas autorizadas do programa, com as\n"
    "                      cópias das respostas em C:\\FPopular\\ARQ (para o relatório)\n"
    "  --help              mostra este texto\n"
    "Saída: 0 feito, 1 falha, 2 uso incorreto.\n"};

// Reads options in any order, with a later repeat of an option replacing the earlier value; any
// other argument, or a value option given last with nothing after it, throws cli::UsageError.
int executa(int argc, char** argv) {
  QString dados, programa, cenario;
  bool mes = false;
  for (int i = 1; i < argc; ++i) {
    // True only when another argument follows, so e.g. "demo-shop --dados" ends in the final else
    // instead of reading past argv.
    const bool temValor = i + 1 < argc;
    if (std::strcmp(argv[i], "--dados") == 0 && temValor) {
      dados = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--cenario") == 0 && temValor) {
      cenario = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--mes") == 0) {
      mes = true;
    } else if (std::strcmp(argv[i], "--programa") == 0 && temValor) {
      programa = QString::fromLocal8Bit(argv[++i]);
    } else {
      throw cli::UsageError(std::string("argumento inesperado ou sem valor: ") + argv[i]);
    }
  }
  // An option given with an empty value counts as missing too.
  if (dados.isEmpty() || programa.isEmpty()) throw cli::UsageError("informe --dados e --programa");
  // Only the program folder is created here, parents included.
  if (!QDir().mkpath(programa))
    throw platform::Error(QStringLiteral("pasta %1: não pode ser criada").arg(programa));
  // Both folders go in as absolute paths, and today comes from platform::now rather than the
  // system clock directly.
  const demoshop::LojaCriada loja =
      demoshop::CriaLojaDemo(QDir(dados).absolutePath(), QDir(programa).absolutePath(), platform::now().date());
  std::printf("loja de demonstração em %s\n", QDir(dados).absolutePath().toUtf8().constData());
  std::printf("venda de hoje: cupom %s, %lld item(ns), CPF %s\n", loja.cupom.toUtf8().constData(),
              static_cast<long long>(loja.itens.size()), loja.cpf.toUtf8().constData());
  // The month is added to the shop just made, so Existente is used: it only holds the folder and
  // creates no table, while the public constructor would throw on tables already there.
  if (mes) {
    demoshop::LojaDemo existente = demoshop::LojaDemo::Existente(QDir(dados).absolutePath());
    // The Windows-style ARQ path is mapped to a local folder by ArquivaAutorizacao through
    // platform::localPath; coupons of the month start at 700001.
    const int n = demoshop::RegistraMesDemo(existente, QStringLiteral("C:\\FPopular\\ARQ"), platform::now().date(), 700001);
    std::printf("mês do programa: %d vendas autorizadas nos 30 dias antes de hoje, cópias em C:\\FPopular\\ARQ\n", n);
  }
  std::printf("QxECF.ini em %s\n", QDir(programa).filePath("QxECF.ini").toUtf8().constData());
  // The scenario file is written only when --cenario was given.
  if (!cenario.isEmpty()) {
    demoshop::EscreveCenario(cenario);
    std::printf("cenário do autorizador simulado em %s\n", cenario.toUtf8().constData());
  }
  return cli::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return cli::Run(kTool, argc, argv, [&] { return executa(argc, argv); },
                  [](const std::exception& e) { return platform::errorText(e).toStdString(); });
}
