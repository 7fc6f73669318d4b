#pragma once
// Command lines in the GNU style for both programs (and for the tutor's commands): getopt_long
// underneath, so long options may be abbreviated, take their value as `--wav FILE` or
// `--wav=FILE`, and `--` ends the options. Usage errors are one or two lines on stderr:
//
//   PROG: unrecognized option '--x'
//   Try 'PROG --help' for more information.
//
// and the program exits with EXIT_USAGE. A command with its own options ("intervals practice
// --count 3") is parsed in two passes: the program's parser stops at the first operand (the
// command's name); the command's parser, named "intervals practice", takes the rest.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace intervals::cli {

// Exit status of a command line that cannot be used (0 and 1 are the programs' own).
constexpr int EXIT_USAGE = 2;

struct Option {
  const char* name;         // the long name, without "--"
  char letter;              // the short form, or 0 when there is none
  const char* argument;     // the value's name in --help ("FILE"), or nullptr: takes no value
  const char* description;  // one line for --help
};

enum class Operands {
  Anywhere,      // options and operands may be mixed, as GNU programs allow
  StopAtFirst,   // the first operand ends the options (it names a command)
};

class Parser {
 public:
  // `program` is the name in messages: "intervals", "intervals-play", "intervals practice".
  Parser(std::string program, std::vector<Option> options, Operands operands = Operands::Anywhere);

  // Called for every option given, in order; `value` is null for an option without one.
  // Returns an empty string to accept, or the error to report ("invalid value 'x' for
  // --max-seconds; ...").
  using Take = std::function<std::string(const Option& option, const char* value)>;

  // Reads argv[1..argc) (argv[0] is the program's or the command's name and is not read).
  // Returns the operands in order (for StopAtFirst: the first operand and everything after it,
  // untouched), or nothing after a usage error, which has then been reported on stderr.
  std::optional<std::vector<char*>> parse(int argc, char** argv, const Take& take) const;

  // "PROG: message" and the line that points to --help, on stderr.
  void report_usage_error(const std::string& message) const;

  // The option lines of --help, aligned in the GNU layout:
  //   "  -V, --version        output version information and exit"
  //   "      --wav=FILE       ..."
  std::string option_lines() const;

  const std::string& program() const { return program_; }

 private:
  std::string program_;
  std::vector<Option> options_;
  Operands operands_;
};

// The version both programs print: the project's version, set in one place in the build.
const char* version();

// The --version text: "PROG VERSION", the copyright and the licence, each on its own line.
std::string version_text(const std::string& program);

}  // namespace intervals::cli
