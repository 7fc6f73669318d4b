#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>

extern char** environ;

namespace intervals::test {

namespace {

using clock = std::chrono::steady_clock;

// This environment with `extra` laid over it, as execve wants it.
std::vector<std::string> merged_environment(const Environment& extra) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    vars[entry.substr(0, entry.find('='))] = entry;
  }
  for (const auto& entry : extra) vars[entry.substr(0, entry.find('='))] = entry;
  std::vector<std::string> out;
  for (auto& [name, entry] : vars) out.push_back(entry);
  return out;
}

// In the child: stdout to `out_fd`, stderr to `err_fd`, stdin from /dev/null, then exec.
[[noreturn]] void exec_child(std::vector<std::string> argv, std::vector<std::string> env,
                             int out_fd, int err_fd) {
  int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  ::setpgid(0, 0);  // its own group: its helpers die with it
  auto args = exec_pointers(argv);
  auto vars = exec_pointers(env);
  ::execve(args[0], args.data(), vars.data());
  ::_exit(127);
}

pid_t spawn(const std::vector<std::string>& argv, const Environment& env, int out_fd, int err_fd) {
  auto merged = merged_environment(env);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) exec_child(argv, merged, out_fd, err_fd);
  return pid;
}

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.signalled) {
    return std::string("killed by signal ") + std::to_string(status.value) + " (" + strsignal(status.value) + ")";
  }
  return "exited with status " + std::to_string(status.value);
}

void PrintTo(const ExitStatus& status, std::ostream* os) { *os << describe(status); }

ExitStatus exit_status_of(int wait_status) {
  return WIFSIGNALED(wait_status) ? killed_by(WTERMSIG(wait_status)) : exited(WEXITSTATUS(wait_status));
}

std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

Outcome run_to_end(const std::vector<std::string>& argv, const Environment& env,
                   std::chrono::milliseconds limit) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = spawn(argv, env, out_pipe[1], err_pipe[1]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome result;
  auto deadline = clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = exit_status_of(status);
  return result;
}

Background::Background(const std::vector<std::string>& argv, const Environment& env,
                       const std::string& log_path) {
  int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log < 0) throw std::runtime_error("cannot create " + log_path);
  pid_ = spawn(argv, env, log, log);
  ::close(log);
}

Background::~Background() {
  if (pid_ > 0) stop(SIGKILL);
}

bool Background::running() {
  if (pid_ <= 0) return false;
  pid_t r = ::waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

int Background::stop(int sig, std::chrono::milliseconds limit) {
  if (!running()) return status_;
  ::kill(pid_, sig);
  if (!eventually([this] { return !running(); }, limit)) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
  }
  return status_;
}

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "intervals-audio-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace intervals::test
