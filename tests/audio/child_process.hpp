#pragma once
// Running programs from the audio tests: the player under test, and the private sound server and
// recorder around it. Every wait has a deadline; nothing here sleeps for a fixed time.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace intervals::audio_test {

struct Outcome {
  bool timed_out = false;  // killed after the deadline
  int exit_status = -1;    // when it exited normally
  int signal = 0;          // when a signal ended it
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

// Polls `condition` every few milliseconds until it holds or `limit` passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Full path of `program` found on PATH, or empty.
std::string find_on_path(const std::string& program);

// A fresh private directory under the temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace intervals::audio_test
