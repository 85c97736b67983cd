// The shop's movement table under the program's daily work, as measured side
// by side with another engine: a 600 000-record MOVIM with its five one-tag
// index files (SINFMOV, SIMOVITM, SIMOVCLI, SIDATMOV, CODMOV), opened shared
// with the multi-user locks, every tag maintained on every write. 20 000
// appends, 20 000 edits of CODITM_MOV on random records, 20 000 random seeks
// on CODMOV with the record read; each prints its rate ("por_segundo").
//
// XBASE_MOVIM_RECORDS changes the table's size. The generated files are kept
// in the temp directory, keyed by size; the writing benchmarks work on a copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "xbase/dbf_format.h"
#include "xbase/index_definitions.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;
using xbase::Table;

constexpr int kOperations = 20000;

uint32_t Records() {
  const char* env = std::getenv("XBASE_MOVIM_RECORDS");
  const long v = env ? std::atol(env) : 600000;
  return v > 0 ? static_cast<uint32_t>(v) : 600000u;
}

const std::vector<xbase::FieldInfo> kFields = {
    {"NF", 'C', 6, 0, 0},         {"COD_NOTA", 'C', 10, 0, 0}, {"DATMOV", 'D', 8, 0, 0},
    {"CODITM_MOV", 'C', 14, 0, 0}, {"QTDE", 'N', 10, 3, 0},    {"TIPOMOV", 'C', 2, 0, 0},
    {"CODFOR", 'C', 6, 0, 0},      {"CODIGO_MOV", 'C', 8, 0, 0},
};

const char* const kTags[][2] = {
    {"SINFMOV", "NF+TIPOMOV+CODFOR+COD_NOTA"},
    {"SIMOVITM", "CODITM_MOV+DTOS(DATMOV)+TIPOMOV"},
    {"SIMOVCLI", "CODFOR+DTOS(DATMOV)+TIPOMOV+CODITM_MOV"},
    {"SIDATMOV", "DTOS(DATMOV)+CODITM_MOV+TIPOMOV"},
    {"CODMOV", "CODIGO_MOV"},
};

std::string Fixed(uint32_t value, int width) {
  std::string out(size_t(width), '0');
  for (int at = width - 1; at >= 0 && value > 0; --at, value /= 10) out[size_t(at)] = char('0' + value % 10);
  return out;
}

// An item code of the shop's catalogue (a few thousand items, EAN-13).
std::string Item(uint32_t i) { return "789" + Fixed(1000000000u + i % 5000u * 7919u % 9000000u, 10); }
std::string Code(uint32_t i) { return Fixed(i, 8); }

// One movement as a sale writes it: coupon number, printer, day, item,
// quantity, kind; purchases carry a supplier instead.
std::string Record(const xbase::DbfHeader& h, uint32_t i) {
  std::string r(h.record_length, ' ');
  auto put = [&](int f, const std::string& v) {
    r.replace(static_cast<size_t>(1 + h.all_fields[size_t(f)].offset), v.size(), v);
  };
  const bool sale = i % 10 != 0;
  put(0, Fixed(i / 3 % 1000000, 6));
  put(1, sale ? "ECF:00" + std::to_string(1 + i % 3) : "NF");
  put(2, xbase::EncodeDateText(xbase::JulianFromYmd(2024, 1, 1) + static_cast<int>(i / 600)));
  put(3, Item(i));
  put(4, *xbase::EncodeNumericText(1 + i % 4, 10, 3));
  put(5, sale ? "S " : "E ");
  if (!sale) put(6, Fixed(i % 300, 6));
  put(7, Code(i));
  return r;
}

fs::path Generated() {
  const uint32_t n = Records();
  const fs::path dir = fs::temp_directory_path() / ("xbase-movim-" + std::to_string(n));
  if (fs::exists(dir / "ready")) return dir;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::fprintf(stderr, "gerando MOVIM com %u registros em %s ...\n", n, dir.c_str());
  xbase::DbfHeader h = xbase::MakeDbfHeader(kFields, "MOVIM.DBF");
  h.record_count = n;
  h.update_year = 2026;
  const std::string header = xbase::EncodeDbfHeader(h);
  std::FILE* f = std::fopen((dir / "MOVIM.DBF").c_str(), "wb");
  std::fwrite(header.data(), 1, header.size(), f);
  for (uint32_t i = 1; i <= n; ++i) {
    const std::string r = Record(h, i);
    std::fwrite(r.data(), 1, r.size(), f);
  }
  std::fputc(0x1A, f);
  std::fclose(f);
  for (const auto& tag : kTags) {
    xbase::TagDefinition def;
    def.tag = tag[0];
    def.key = tag[1];
    const auto start = std::chrono::steady_clock::now();
    xbase::CreateTag((dir / "MOVIM.DBF").string(), (dir / (std::string(tag[0]) + ".CDX")).string(), def);
    std::fprintf(stderr, "  %s: %.2f s\n", tag[0],
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::fclose(std::fopen((dir / "ready").c_str(), "w"));
  return dir;
}

// A writable copy, removed when the benchmark ends.
class Scratch {
 public:
  Scratch() : dir_(fs::temp_directory_path() / ("xbase-movim-work-" + std::to_string(::getpid()))) {
    const fs::path from = Generated();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(from))
      if (e.path().filename() != "ready") fs::copy_file(e.path(), dir_ / e.path().filename());
  }
  ~Scratch() { fs::remove_all(dir_); }
  fs::path dir() const { return dir_; }

 private:
  fs::path dir_;
};

std::unique_ptr<Table> OpenMovim(const fs::path& dir) {
  xbase::OpenOptions options;  // shared, with the record, header and index locks
  for (const auto& tag : kTags) options.index_files.push_back(tag[0]);
  return Table::Open((dir / "MOVIM.DBF").string(), options);
}

void Rate(benchmark::State& state) {
  state.counters["por_segundo"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MovimAppend(benchmark::State& state) {
  Scratch scratch;
  auto t = OpenMovim(scratch.dir());
  const xbase::JulianDay today = xbase::JulianFromYmd(2026, 12, 11);
  uint32_t next = Records() + 1;
  for (auto _ : state) {
    t->Append();
    t->SetString("NF", Fixed(next % 1000000, 6));
    t->SetString("COD_NOTA", "ECF:001");
    t->SetDate("DATMOV", today);
    t->SetString("CODITM_MOV", Item(next));
    t->SetNumber("QTDE", 1 + next % 3);
    t->SetString("TIPOMOV", "S");
    t->SetString("CODIGO_MOV", Code(next));
    t->Post();
    ++next;
  }
  Rate(state);
}

void BM_MovimEdit(benchmark::State& state) {
  Scratch scratch;
  auto t = OpenMovim(scratch.dir());
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> pick(1, Records());
  for (auto _ : state) {
    const uint32_t r = pick(rng);
    t->Go(r);
    t->Edit();
    t->SetString("CODITM_MOV", Item(r + 1));
    t->Post();
  }
  Rate(state);
}

void BM_MovimSeek(benchmark::State& state) {
  auto t = OpenMovim(Generated());
  const Table::Tag& tag = *t->FindTag("CODMOV");
  std::mt19937 rng(11);
  std::uniform_int_distribution<uint32_t> pick(1, Records());
  int64_t found = 0;
  for (auto _ : state) {
    const std::string code = Code(pick(rng));
    for (uint32_t r : t->SeekPrefix(tag, code)) {
      t->Go(r);
      found += t->GetString("CODIGO_MOV") == code ? 1 : 0;
    }
  }
  if (found != state.iterations()) state.SkipWithError("um código gerado não foi encontrado");
  Rate(state);
}

BENCHMARK(BM_MovimAppend)->Iterations(kOperations)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovimEdit)->Iterations(kOperations)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovimSeek)->Iterations(kOperations)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
