#pragma once
// Running programs beside a test: to their end with their output collected, or in the
// background until stopped; and how a process ended. Every wait has a deadline.
#include <sys/types.h>

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "support/eventually.hpp"

namespace intervals::test {

struct ExitStatus {
  bool signalled = false;  // ended by a signal rather than by exit()
  int value = 0;           // the exit status, or the signal number
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::string describe(const ExitStatus& status);
void PrintTo(const ExitStatus& status, std::ostream* os);
inline ExitStatus exited(int code) { return ExitStatus{false, code}; }
inline ExitStatus killed_by(int signal) { return ExitStatus{true, signal}; }
// From a status that waitpid() reported for a process that has ended.
ExitStatus exit_status_of(int wait_status);

struct Outcome {
  bool timed_out = false;  // killed after the deadline
  ExitStatus status;       // how it ended
  std::string out, err;    // everything it wrote
};

// Environment entries "NAME=value" that replace or add to this process's environment.
using Environment = std::vector<std::string>;

// Runs `argv` to its end (or kills it after `limit`) and collects its output.
Outcome run_to_end(const std::vector<std::string>& argv, const Environment& env,
                   std::chrono::milliseconds limit);

// A program that runs beside the test until stopped. stdout and stderr go to `log_path`.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const Environment& env,
             const std::string& log_path);
  ~Background();  // stop(SIGKILL) if still running
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  bool running();  // false once it has exited (then reaped)
  // Sends `sig` and waits for the exit; SIGKILL after `limit`. Returns the wait status.
  int stop(int sig, std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

// Full path of `program` found on PATH, or empty.
std::string find_on_path(const std::string& program);

// execve's form of a list of strings: pointers into them, then a null pointer. The pointers are
// valid as long as `strings` is unchanged.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// A fresh private directory under the temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace intervals::test
