// What every command-line tool of the project does alike, so that a
// technician meets one behaviour:
//   --help (or -h) prints the Portuguese usage on standard output, exit 0;
//   a usage error prints what is wrong and the usage on standard error, exit 2;
//   an operational failure prints one line "tool: what failed" naming the
//   file and the reason, exit 1.
// Everything printed is UTF-8; texts from the files are converted once, by
// the tool, before they get here.
#ifndef QX_TOOLS_CLI_H_
#define QX_TOOLS_CLI_H_

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cli {

inline constexpr int kOk = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsageError = 2;

// Thrown by a tool's body for a command line it cannot take.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Tool {
  const char* name;
  const char* usage;  // every option, ends with a line break
};

// Runs `body` under the conventions above: answers --help/-h before it runs,
// and turns a UsageError or any other exception into its message and exit
// code. `describe` gives an exception's text (tools on Qt pass one that reads
// platform errors); by default what().
int Run(const Tool& tool, int argc, char** argv, const std::function<int()>& body,
        const std::function<std::string(const std::exception&)>& describe = {});

bool AsksForHelp(int argc, char** argv);

// The one error line: "tool: text", line breaks in the text made spaces.
void PrintError(const Tool& tool, std::string_view text);

}  // namespace cli

#endif  // QX_TOOLS_CLI_H_
