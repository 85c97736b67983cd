// The authorizations report over a shop with a year of sales: 200 000
// coupons, 20 000 of them authorized with their archive copies (R and P),
// a few cancelled. One month and the whole year, reported as the window and
// fpopular --relatorio do.
//
// The shop is generated once into a folder of the system's temporary
// directory named by its size (or $QX_BENCH_RELATORIO_SHOP) and reused by
// later runs; RELATORIO_BENCH_CUPONS changes the number of coupons. The tables
// and the copies are written whole, as files: through the engine and the
// program's own archive writer (which syncs every copy to disk) a year's shop
// takes many minutes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "relatorio/relatorio.h"
#include "sql/test_shop.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCadaAutorizado = 10;  // 20 000 authorizations in 200 000 coupons
const QDate kInicio(2025, 1, 1);

int Cupons() {
  const char* env = std::getenv("RELATORIO_BENCH_CUPONS");
  const long v = env ? std::atol(env) : 200000;
  return v > 0 ? int(v) : 200000;
}

fs::path Loja() {
  if (const char* env = std::getenv("QX_BENCH_RELATORIO_SHOP"); env && *env) return env;
  return fs::temp_directory_path() / ("qx-relatorio-bench-" + std::to_string(Cupons()));
}

// An archive copy as the program leaves it: Windows-1252, CR LF.
void Copia(const fs::path& arquivo, const QStringList& linhas) {
  const QByteArray bytes = platform::toAnsi(linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  std::ofstream f(arquivo, std::ios::binary);
  f.write(bytes.constData(), bytes.size());
  if (!f.flush()) throw std::runtime_error("falha ao gravar " + arquivo.string());
}

std::string Num(long v, int largura) {
  std::string s = std::to_string(v);
  return std::string(largura > int(s.size()) ? largura - s.size() : 0, '0') + s;
}

QString Numero(int n) {
  const QString d = QString::fromStdString(Num(n, 15));
  return d.mid(0, 3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'.' + d.mid(9, 3) + u'.' + d.mid(12, 3);
}

QDate DataDoCupom(int c) { return kInicio.addDays(c * 365LL / Cupons()); }

void GeraLoja(const fs::path& dir) {
  if (fs::exists(dir / "completa")) return;
  std::fprintf(stderr, "relatorio_bench: gerando a loja em %s (uma vez)...\n", dir.string().c_str());
  fs::remove_all(dir);
  fs::create_directories(dir / "dados");
  const fs::path arq = dir / "ARQ";
  fs::create_directories(arq / "Cancelados");
  std::vector<sqltest::Row> movimento, itens;
  for (int c = 0; c < Cupons(); ++c) {
    const bool autorizado = c % kCadaAutorizado == 0;
    const QDate data = DataDoCupom(c);
    const std::string cupom = Num(c + 1, 6);
    const std::string numero = autorizado ? Numero(c + 1).toStdString() : std::string();
    movimento.push_back({{cupom, data.toString("dd/MM/yyyy").toStdString(), "001", "0001", "000001", numero,
                          autorizado ? "000001" : "", autorizado ? "123456" : "", autorizado ? "MG" : "",
                          autorizado ? "52998224725" : "", autorizado ? "MARIA APARECIDA DOS SANTOS" : "", "25.80"}});
    const int n = 1 + c % 2;
    for (int i = 0; i < n; ++i)
      itens.push_back({{cupom, "789600470339" + std::to_string(i), "1", "12.90"}});
    if (!autorizado) continue;
    const std::string sufixo = cupom + '-' + data.toString("yyyyMMdd").toStdString() + ".TXT";
    QStringList p{"0100S" + QString("Pré-autorizado.").leftJustified(200) + QString("MARIA").leftJustified(100) +
                  QString("PRE").leftJustified(19, u'0')};
    QStringList r{"0100R" + QString("Confirmado.").leftJustified(200) + QString("MARIA").leftJustified(100) +
                  Numero(c + 1)};
    for (int i = 0; i < n; ++i) {
      const QString inicio = ("02789600470339" + QString::number(i)).leftJustified(15);
      p << inicio + "03000" + "000000000001161" + "000000000000129" + "00SM - ok";
      r << inicio + "00RM - ok";
    }
    Copia(arq / ("P" + sufixo), p);
    Copia(arq / ("R" + sufixo), r);
    if (c % 1000 == 0)
      Copia(arq / "Cancelados" / ("C" + Numero(c + 1).toStdString() + ".TXT"),
            {"0100E" + QString("Cancelada.").leftJustified(200) + Numero(c + 1)});
  }
  sqltest::WriteTable(dir / "dados", "ECFMOVIM",
                      {{"CUPOM", 'C', 6}, {"DATA", 'D', 8}, {"IMPRESSORA", 'C', 3}, {"VENDEDOR", 'C', 4},
                       {"CLIENTE", 'C', 6}, {"COD_DSUS", 'C', 19}, {"SOLICIT", 'C', 6}, {"CRM_ECF", 'C', 7},
                       {"UF_CRM", 'C', 20}, {"CPFCGC_CLI", 'C', 14}, {"NOME_CLI", 'C', 40}, {"TOTAL", 'N', 12, 2}},
                      movimento);
  sqltest::WriteTable(dir / "dados", "SIPROECF",
                      {{"CUPOM_PRO", 'C', 6}, {"CODPRO_PRO", 'C', 14}, {"QTDE", 'N', 10, 3}, {"VALOR_PRO", 'N', 12, 2}},
                      itens);
  sqltest::WriteTable(dir / "dados", "ITEM", {{"CODITEM", 'C', 14}, {"DESCRICAO", 'C', 50}},
                      {{{"7896004703390", "LOSARTANA POTASSICA 50MG C/30 COMP"}},
                       {{"7896004703391", "ATENOLOL 25MG C/30 COMP"}}});
  std::ofstream(dir / "completa") << "ok\n";
}

relatorio::Fontes g;

// Besides the time, the longest stretch without a call of the progress
// function ("pausa_max_ms"): the window repaints and can be stopped only
// there, so it is how long the window may look frozen.
void Periodo(benchmark::State& state, QDate de, QDate ate) {
  using Relogio = std::chrono::steady_clock;
  int linhas = 0;
  double pausaMaxima = 0;
  for (auto _ : state) {
    Relogio::time_point ultima = Relogio::now();
    auto progresso = [&](double) {
      const Relogio::time_point agora = Relogio::now();
      pausaMaxima = std::max(pausaMaxima, std::chrono::duration<double, std::milli>(agora - ultima).count());
      ultima = agora;
      return true;
    };
    const relatorio::Relatorio r = relatorio::Monta(g, de, ate, progresso);
    linhas = int(r.linhas.size());
    if (r.inconsistencias() != 0 || !r.ilegiveis.isEmpty()) state.SkipWithError("relatório com inconsistências");
  }
  state.counters["autorizacoes"] = linhas;
  state.counters["pausa_max_ms"] = pausaMaxima;
}

void BM_RelatorioMes(benchmark::State& state) { Periodo(state, QDate(2025, 6, 1), QDate(2025, 6, 30)); }
void BM_RelatorioAno(benchmark::State& state) { Periodo(state, QDate(2025, 1, 1), QDate(2025, 12, 31)); }
BENCHMARK(BM_RelatorioMes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RelatorioAno)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const fs::path dir = Loja();
  GeraLoja(dir);
  g = {QString::fromStdString((dir / "dados").string()), QString::fromStdString((dir / "ARQ").string()), {}};
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
