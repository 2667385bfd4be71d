// One command-line parser for kelc's subcommands and kelmoor. It knows nothing of the engine:
// a command describes its options and operands, Parse() checks the words against that and
// answers --help and --version itself.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace km::cli {

enum class Kind {
  Switch,  // --ui
  Text,    // --game DIR
  Count,   // --seed N: a whole number from `min` up
};

struct Option {
  std::string name;   // "--game", or a short "-o"
  Kind kind = Kind::Switch;
  std::string value;  // what the value is called in the help: "DIR"
  std::string help;
  bool required = false;
  uint64_t min = 0;   // Count only
};

struct Command {
  std::string program;                // "kelc check", "kelmoor"
  std::string summary;                // one line for the help
  std::vector<Option> options;
  std::vector<std::string> operands;  // names of the operands, in order: "SRC"
  size_t requiredOperands = 0;        // the first this many must be given
  std::string details;                // more text for --help, may be empty
};

// What Parse() found. Values of an option given twice: the last one.
struct Args {
  std::vector<std::string> operands;
  bool Has(std::string_view name) const;
  std::string Text(std::string_view name, const std::string& fallback = "") const;
  uint64_t Count(std::string_view name, uint64_t fallback = 0) const;

  std::vector<std::pair<std::string, std::string>> given;  // option name, value ("" for a switch)
};

// Checks `words` (without the program and subcommand names) against `command`. Returns nothing
// when the command should run; otherwise the exit status it should end with: 0 after writing
// the help (--help, -h) or the version (--version) on `out`, 2 after naming the fault on `err`.
std::optional<int> Parse(const Command& command, const std::vector<std::string>& words, Args& args,
                         std::ostream& out, std::ostream& err);

// "usage: kelc check [--game DIR] SRC"
std::string Usage(const Command& command);
// The usage, the summary, one line per option, and the details.
std::string Help(const Command& command);

// The project's version, "0.3.0".
const char* Version();

}  // namespace km::cli
