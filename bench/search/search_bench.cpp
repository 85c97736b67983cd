// The item search over an ITEM table of 200 000 products: the time until the
// dialog shows rows, and the time of one keystroke in the filter row, with
// every row in the grid (full mode) and with rows fetched as the grid
// scrolls (grid mode), and the time until the dialog has read every row in
// the background (keystrokes are timed once it has); beside them, a plain
// native SQLite SELECT of the same rows.
//
// The shop is generated once into $QX_BENCH_SEARCH_SHOP (default: a folder
// under the system's temporary directory) and reused by later runs. The
// dialogs run on Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise. A summary of medians with the ratios follows Google Benchmark's
// table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "search/utiPesquisaGeral.h"
#include "shopdb/query_texts.h"
#include "shopdb/sql_handle.h"
#include "sql/connection.h"
#include "sql/test_shop.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProducts = 200000;
constexpr int kGroups = 20;
constexpr int kNameColumn = 2;  // "Nome", the item search's focused column

// What the operator types, one keystroke per benchmark iteration.
const QString kTyped = QStringLiteral("dipirona sódica");

fs::path ShopDir() {
  if (const char* env = std::getenv("QX_BENCH_SEARCH_SHOP"); env && *env) return env;
  return fs::temp_directory_path() / "qx_search_bench_shop_v2";
}

// Descriptions as a pharmacy's catalogue has them: substance, strength,
// pack, with accents, so a typed word narrows to a few per cent of the rows.
// UTF-8 here; the table stores them in the Windows code page.
std::string Description(int r) {
  static const char* substances[] = {
      "DIPIRONA SÓDICA", "LOSARTANA POTÁSSICA", "CLORIDRATO DE METFORMINA", "ATENOLOL", "GLIBENCLAMIDA",
      "SINVASTATINA", "CAPTOPRIL", "HIDROCLOROTIAZIDA", "SULFATO DE SALBUTAMOL", "PARACETAMOL", "IBUPROFENO",
      "OMEPRAZOL", "AMOXICILINA", "ÁCIDO ACETILSALICÍLICO", "CETOPROFENO", "NIMESULIDA", "LORATADINA",
      "DEXAMETASONA", "PREDNISONA", "FUROSEMIDA", "ESPIRONOLACTONA", "ANLODIPINO", "ENALAPRIL", "PROPRANOLOL",
      "FLUOXETINA", "SERTRALINA", "CLONAZEPAM", "LEVOTIROXINA SÓDICA", "METRONIDAZOL", "AZITROMICINA",
      "CIPROFLOXACINO", "RANITIDINA", "BROMOPRIDA", "DICLOFENACO SÓDICO", "ÁCIDO FÓLICO", "SULFATO FERROSO",
      "VITAMINA C", "COMPLEXO B", "INSULINA HUMANA NPH", "GENTAMICINA", "CETOCONAZOL", "NISTATINA",
      "ALBENDAZOL", "IVERMECTINA", "PERMETRINA", "BUDESONIDA", "BECLOMETASONA", "MONTELUCASTE", "ZOLPIDEM",
      "ESCITALOPRAM"};
  static const char* strengths[] = {"500MG", "50MG", "850MG", "25MG", "5MG", "20MG", "10MG", "1G", "100MG", "40MG"};
  static const char* packs[] = {"C/10 COMP", "C/20 COMP", "C/30 COMP", "C/60 COMP", "GOTAS 20ML", "XAROPE 100ML",
                                "CREME 30G", "AMPOLA 2ML"};
  const int n = static_cast<int>(std::size(substances));
  return std::string(substances[r % n]) + " " + strengths[(r / n) % 10] + " " + packs[(r / (n * 10)) % 8] + " L" +
         std::to_string(r / (n * 80));
}

std::string Num(long v, int width) {
  std::string s = std::to_string(v);
  return std::string(width > int(s.size()) ? width - s.size() : 0, '0') + s;
}

void GenerateShop(const fs::path& dir) {
  const fs::path stamp = dir / "complete";
  if (fs::exists(stamp)) return;
  std::fprintf(stderr, "search_bench: gerando a loja em %s (uma vez)...\n", dir.string().c_str());
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<sqltest::Row> groups;
  for (int g = 0; g < kGroups; ++g) groups.push_back({{Num(g + 1, 4), "GRUPO " + std::to_string(g + 1)}});
  sqltest::MakeTable(dir, "SIGRUPO", {{"CODIGO_GRU", 'C', 4}, {"DESC_GRU", 'C', 30}}, groups);
  std::vector<sqltest::Row> items;
  items.reserve(kProducts);
  for (int r = 0; r < kProducts; ++r) {
    items.push_back({{"789" + Num(r + 1, 10), platform::toAnsi(QString::fromUtf8(Description(r))).toStdString(), std::to_string(10 + r % 50),
                      std::to_string(1 + r % 100) + ".50", Num(r % kGroups + 1, 4), "A", "CX", "FF", "060",
                      Num(r, 10), std::to_string(r % 300), "30049099", Num(r, 10)}});
  }
  sqltest::MakeTable(dir, "ITEM",
                     {{"CODITEM", 'C', 14},   {"DESCRICAO", 'C', 50}, {"QTDE_COMP", 'N', 6},  {"VENDANORM", 'N', 12, 2},
                      {"GRUPO", 'C', 4},      {"STATUS_ITM", 'C', 1}, {"UNIDADE", 'C', 3},    {"CDTRIBI", 'C', 3},
                      {"CODTRIBUT", 'C', 3},  {"DESCNUM", 'C', 10},   {"SALATUAL", 'N', 12, 3}, {"COD_NCM", 'C', 8},
                      {"CODORIG", 'C', 10}},
                     items);
  std::ofstream(stamp) << "ok\n";
}

// ITEM and SIGRUPO copied into native SQLite tables.
sqlite3* NativeCopy(sql::Connection& source) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  for (const char* table : {"SIGRUPO", "ITEM"}) sqltest::CopyToNative(source, db, table);
  sqlite3_exec(db, "CREATE INDEX g ON SIGRUPO(CODIGO_GRU)", nullptr, nullptr, nullptr);
  return db;
}

struct Bench {
  QString dir;
  sqlite3* native = nullptr;
};
Bench g;

// The native SELECT read to its end, every column as text: the row count.
int RunNative() {
  static const std::string text = shopdb::itemSearchText().toStdString();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(g.native, text.c_str(), -1, &st, nullptr);
  int rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < sqlite3_column_count(st); ++i)
      bytes += static_cast<size_t>(sqlite3_column_bytes(st, i));
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(bytes);
  return rows;
}

// Lets the dialog paint what it shows.
void UntilVisible(TfrmPesquisaGeral&) { QApplication::processEvents(); }

// The dialog reads the rest of the result from the event loop.
void UntilLoaded(TfrmPesquisaGeral& d) {
  while (d.carregando()) QApplication::processEvents();
}

// Opens the item search as AbrePesquisaItem does, up to rows on the screen.
std::unique_ptr<TfrmPesquisaGeral> Open(shopdb::SqlHandle& query, bool gridMode) {
  auto d = std::make_unique<TfrmPesquisaGeral>();
  d->setModoGrade(gridMode);
  d->PreparaPesquisaItem(false, query, QString());
  d->show();
  UntilVisible(*d);
  if (d->gridPesquisa->model()->rowCount() == 0) {
    std::fprintf(stderr, "search_bench: a pesquisa não mostrou linhas\n");
    std::abort();
  }
  return d;
}

// Types kTyped one character per call, starting again (untimed) when done.
class Typist {
 public:
  explicit Typist(TfrmPesquisaGeral& d) : d_(d), edit_(d.editorFiltro(kNameColumn)) {}
  void Key() {
    edit_->insert(kTyped.at(next_));
    UntilVisible(d_);
    next_ = (next_ + 1) % kTyped.size();
  }
  bool AtStart() const { return next_ == 0; }
  void Clear() {
    edit_->clear();
    UntilVisible(d_);
  }

 private:
  TfrmPesquisaGeral& d_;
  QLineEdit* edit_;
  qsizetype next_ = 0;
};

void BM_NativeSelect(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunNative());
}

void BM_Open(benchmark::State& state, bool gridMode) {
  shopdb::SqlHandle query;
  query.setDirectory(g.dir);
  for (auto _ : state) {
    auto d = Open(query, gridMode);
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
}

void BM_Keystroke(benchmark::State& state, bool gridMode) {
  shopdb::SqlHandle query;
  query.setDirectory(g.dir);
  auto d = Open(query, gridMode);
  UntilLoaded(*d);
  Typist typist(*d);
  typist.Key();  // the first keystroke folds the column once; the summary shows it apart
  for (auto _ : state) {
    typist.Key();
    if (typist.AtStart()) {
      state.PauseTiming();
      typist.Clear();
      state.ResumeTiming();
    }
  }
}

template <typename F>
double MedianMs(int runs, F f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
  return ms[ms.size() / 2];
}

double Ms(const std::function<void()>& f) { return MedianMs(1, f); }

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const fs::path dir = ShopDir();
  GenerateShop(dir);
  g.dir = QString::fromStdString(dir.string());
  sql::Connection shop(dir.string());
  g.native = NativeCopy(shop);
  if (RunNative() != kProducts) {
    std::fprintf(stderr, "search_bench: a cópia nativa não tem %d itens\n", kProducts);
    return 1;
  }

  benchmark::RegisterBenchmark("ItemSearch/nativeSelect", BM_NativeSelect)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ItemSearch/open/full", BM_Open, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ItemSearch/open/grid", BM_Open, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ItemSearch/keystroke/full", BM_Keystroke, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ItemSearch/keystroke/grid", BM_Keystroke, true)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // One run, medians side by side: every figure against the native SELECT.
  const double native = MedianMs(11, [] { RunNative(); });
  struct Line {
    const char* name;
    double ms;
  };
  std::vector<Line> lines{{"native SELECT, all rows", native}};
  {
    // The statement over the DBF files, every value read as text, nothing kept.
    sql::Connection xbase(dir.string());
    const std::string text = shopdb::itemSearchText().toStdString();
    lines.push_back({"xbase SQL, rows read", MedianMs(7, [&] {
                       sql::Statement st = xbase.Prepare(text);
                       size_t bytes = 0;
                       while (st.Step())
                         for (int i = 0; i < st.ColumnCount(); ++i) bytes += st.ColumnText(i).size();
                       benchmark::DoNotOptimize(bytes);
                     })});
  }
  {
    // The loader's statement alone: the SQL handle runs it and keeps the rows.
    shopdb::SqlHandle query;
    query.setDirectory(g.dir);
    lines.push_back({"SQL handle, all rows", MedianMs(7, [&] {
                       query.setText(shopdb::itemSearchText());
                       query.open();
                     })});
  }
  for (bool grid : {false, true}) {
    shopdb::SqlHandle query;
    query.setDirectory(g.dir);
    const char* mode = grid ? "grid" : "full";
    std::unique_ptr<TfrmPesquisaGeral> d;
    const double open = MedianMs(7, [&] {
      d.reset();
      d = Open(query, grid);
    });
    const double loaded = MedianMs(3, [&] {
      d.reset();
      d = Open(query, grid);
      UntilLoaded(*d);
    });
    Typist typist(*d);
    const double first = Ms([&] { typist.Key(); });
    std::vector<double> keys;
    for (int i = 1; i < kTyped.size(); ++i) keys.push_back(Ms([&] { typist.Key(); }));
    std::sort(keys.begin(), keys.end());
    lines.push_back({grid ? "open, grid mode" : "open, full mode", open});
    lines.push_back({grid ? "all rows loaded, grid" : "all rows loaded, full", loaded});
    lines.push_back({grid ? "1st keystroke, grid" : "1st keystroke, full", first});
    lines.push_back({grid ? "keystroke median, grid" : "keystroke median, full", keys[keys.size() / 2]});
    lines.push_back({grid ? "keystroke worst, grid" : "keystroke worst, full", keys.back()});
    std::printf("%s mode: %d rows shown after \"%s\"\n", mode, d->gridPesquisa->model()->rowCount(),
                kTyped.toUtf8().constData());
  }
  std::printf("\nMedians on %d products (%s):\n", kProducts, dir.string().c_str());
  std::printf("%-26s %10s %8s\n", "step", "ms", "x native");
  for (const Line& l : lines) std::printf("%-26s %10.2f %8.2f\n", l.name, l.ms, l.ms / native);
  sqlite3_close(g.native);
  return 0;
}
