// sql-tool: runs read-only SQL over a directory of DBF tables and prints the
// rows, for support staff and for tests.
//
//   sql-tool DIR "SELECT ..." [--csv] [--index TABLE=INDEX[,INDEX...]]...
//   sql-tool DIR [--csv] [...]        statements from standard input, one a line
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "sql/connection.h"

namespace {

// kTool is passed to cli::Run and cli::PrintError, which take the tool's name and usage text from
// it.
const cli::Tool kTool{"sql-tool",
    "uso: sql-tool DIRETORIO [\"SELECT ...\"] [--csv] [--index TABELA=INDICE[,INDICE...]]...\n"
    "  Consulta somente leitura às tabelas DBF do diretório.\n"
    "  Sem comando, lê os comandos da entrada padrão, um por linha.\n"
    "  --csv    imprime em CSV (RFC 4180): uma linha de cabeçalho e uma por registro\n"
    "  --index  arquivos de índice abertos com a tabela; sem ela, a tabela abre os\n"
    "           índices do diretório cujas tags pertencem a ela\n"
    "  --help   mostra este texto\n"
    "Saída: 0 feito, 1 falha (diretório, tabela ou comando), 2 uso incorreto.\n"};

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point counts
// once. For example, JOÃO is 5 bytes but has width 4. Each code point is taken as one column.
size_t DisplayWidth(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Returns the field unchanged unless it holds a comma, quote, CR or LF. Otherwise it wraps the
// field in quotes and doubles each quote, so ANA "NINA" becomes "ANA ""NINA""".
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

// Prints exactly decimals digits after the point, so Fixed(10.5, 2) gives 10.50.
std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// Values are kept as already rendered text. numeric starts true for each column and is cleared by
// any text or blob value, so a column that holds only numbers and NULLs stays right-aligned.
struct Result {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> numeric;  // per column: every value a number (right-aligned)
};

// Steps the prepared statement to its end and renders each value. NULL becomes "NULL" when
// null_text is set (table output) or an empty string (CSV). A real with non-negative
// ColumnDecimals uses that many decimals. Every other value goes through ColumnText. Exceptions
// from Prepare or Step reach the caller.
Result Run(sql::Connection& db, const std::string& text, bool null_text) {
  sql::Statement st = db.Prepare(text);
  Result r;
  for (int i = 0; i < st.ColumnCount(); ++i) r.names.push_back(st.ColumnName(i));
  r.numeric.assign(r.names.size(), true);
  while (st.Step()) {
    std::vector<std::string> row;
    for (int i = 0; i < st.ColumnCount(); ++i) {
      // The type is checked on every row, because one result column can hold different types in
      // different rows.
      const sql::ValueType type = st.ColumnType(i);
      if (type == sql::ValueType::kText || type == sql::ValueType::kBlob) r.numeric[i] = false;
      const int decimals = st.ColumnDecimals(i);
      if (type == sql::ValueType::kNull)
        row.push_back(null_text ? "NULL" : "");
      else if (type == sql::ValueType::kReal && decimals >= 0)
        row.push_back(Fixed(st.ColumnDouble(i), decimals));
      else
        row.push_back(st.ColumnText(i));
    }
    r.rows.push_back(std::move(row));
  }
  return r;
}

// Lines end in CRLF, as RFC 4180 requires. The header line is printed even when there are no rows.
void PrintCsv(const Result& r) {
  for (size_t i = 0; i < r.names.size(); ++i) std::cout << (i ? "," : "") << CsvField(r.names[i]);
  std::cout << "\r\n";
  for (const auto& row : r.rows) {
    for (size_t i = 0; i < row.size(); ++i) std::cout << (i ? "," : "") << CsvField(row[i]);
    std::cout << "\r\n";
  }
}

// Each column's width is the largest display width among its header and all its cells. Headers are
// left-aligned. Data cells are right-aligned only in numeric columns. A count footer follows,
// singular for one row.
void PrintTable(const Result& r) {
  std::vector<size_t> width(r.names.size());
  for (size_t i = 0; i < r.names.size(); ++i) width[i] = DisplayWidth(r.names[i]);
  for (const auto& row : r.rows)
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], DisplayWidth(row[i]));
  auto cell = [&](const std::string& s, size_t i, bool right) {
    // width[i] was already raised to at least DisplayWidth(s), so this subtraction cannot wrap
    // around.
    const std::string pad(width[i] - DisplayWidth(s), ' ');
    return right ? pad + s : s + pad;
  };
  auto line = [&](const std::vector<std::string>& values, bool header) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
      out += (i ? " | " : "") + cell(values[i], i, !header && r.numeric[i]);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::cout << out << "\n";
  };
  line(r.names, true);
  std::string rule;
  // The -+- joints sit under the " | " separators of the data lines.
  for (size_t i = 0; i < width.size(); ++i) rule += (i ? "-+-" : "") + std::string(width[i], '-');
  std::cout << rule << "\n";
  for (const auto& row : r.rows) line(row, false);
  std::cout << "(" << r.rows.size() << (r.rows.size() == 1 ? " registro)" : " registros)") << "\n";
}

// Arguments may come in any order. The first non-option is the directory, the second is the single
// statement, and a third is a usage error. --index may repeat. With no statement, Main reads
// standard input.
int Main(int argc, char** argv) {
  std::string directory;
  std::vector<std::string> statements;
  bool csv = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> indexes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--csv") {
      csv = true;
    } else if (arg == "--index") {
      if (i + 1 >= argc) throw cli::UsageError("--index precisa de TABELA=INDICE[,INDICE...]");
      const std::string option = argv[++i];
      const size_t eq = option.find('=');
      if (eq == std::string::npos || eq == 0)
        throw cli::UsageError("--index espera TABELA=INDICE[,INDICE...], recebeu \"" + option + "\"");
      std::vector<std::string> files;
      // Splits on commas and drops empty items, so T=A,,B gives A and B, and T= gives an empty
      // list.
      std::stringstream list(option.substr(eq + 1));
      for (std::string f; std::getline(list, f, ',');)
        if (!f.empty()) files.push_back(f);
      indexes.emplace_back(option.substr(0, eq), files);
    } else if (arg.rfind("--", 0) == 0) {
      throw cli::UsageError("opção desconhecida " + arg);
    } else if (directory.empty()) {
      directory = arg;
    } else if (statements.empty()) {
      statements.push_back(arg);
    } else {
      throw cli::UsageError("só um comando na linha de comando; use a entrada padrão para vários");
    }
  }
  if (directory.empty()) throw cli::UsageError("informe o diretório das tabelas");
  std::error_code ec;
  // The error_code overload does not throw. A missing path yields false and is reported as a
  // failure, not a usage error.
  if (!std::filesystem::is_directory(directory, ec))
    throw std::runtime_error("Diretório de dados \"" + directory + "\" não encontrado");
  const bool from_stdin = statements.empty();
  int failures = 0;
  sql::Connection db(directory);
  db.SetFindIndexFiles(true);
  for (const auto& [table, files] : indexes) db.SetIndexFiles(table, files);
  // Each statement is tried on its own, so in stdin mode a failing line is counted and reading
  // goes on. stdout is flushed first, so output already produced comes before the error message.
  auto run = [&](const std::string& text) {
    try {
      const Result r = Run(db, text, !csv);
      csv ? PrintCsv(r) : PrintTable(r);
    } catch (const std::exception& e) {
      std::cout.flush();
      cli::PrintError(kTool, e.what());
      ++failures;
    }
  };
  if (!from_stdin) {
    run(statements.front());
  } else {
    for (std::string line; std::getline(std::cin, line);) {
      // Stripping CR accepts CRLF input. Lines that are empty or hold only spaces and tabs are
      // skipped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      run(line);
    }
  }
  // The status is kFailure when any statement failed, even if later ones succeeded.
  return failures == 0 ? cli::kOk : cli::kFailure;
}

}  // namespace

int main(int argc, char** argv) { return cli::Run(kTool, argc, argv, [&] { return Main(argc, argv); }); }
