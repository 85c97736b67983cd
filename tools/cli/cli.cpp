/*
 * Gives every tool one frame: Run answers a help request before the body runs, then maps a
 * UsageError to an error line plus the usage with code 2 and any other exception to one line with
 * code 1. PrintError flattens the text to a single line and flushes standard output first, so
 * messages keep their order.
 */
#include "cli.h"

#include <cstdio>
#include <cstring>

namespace cli {

// Skips argv[0] and stops at "--", so a "-h" after it is an operand, not a help request.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

void PrintError(const Tool& tool, std::string_view text) {
  std::string line(tool.name);
  line += ": ";
  // "falhou\n" becomes "tool: falhou": line breaks turn into spaces and trailing spaces are
  // trimmed.
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += '\n';
  // Flushed so earlier standard output appears before the error when both reach one terminal.
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
}

int Run(const Tool& tool, int argc, char** argv, const std::function<int()>& body,
        const std::function<std::string(const std::exception&)>& describe) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(tool.usage, stdout);
    return kOk;
  }
  try {
    return body();
  } catch (const UsageError& e) {
    PrintError(tool, e.what());
    std::fputs(tool.usage, stderr);
    return kUsageError;
  } catch (const std::exception& e) {
    // An empty describe falls back to what().
    PrintError(tool, describe ? describe(e) : std::string(e.what()));
    return kFailure;
  }
}

}  // namespace cli
