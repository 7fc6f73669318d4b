/*
 * Runs a program on a pseudo-terminal and plays the terminal's part for it. The constructor opens
 * the terminal, forks the session's leader (the program, or a shell that starts it as a job) and
 * starts a reader thread. That thread feeds what arrives at the master side to the emulator and
 * writes the emulator's answers back as input, while the test's thread sends input, waits on the
 * screen and collects the exit status. mutex_ guards what the reader collects and changed_
 * announces it; write_mutex_ covers writes to the master and, where both are held, is taken
 * second.
 */
#include "support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace intervals::test {

namespace {

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
void set_cloexec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// The environment the program starts with: ours, a terminal type the emulator can stand for,
// and the test's extra entries (which win; of two with one name, the later).
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  // The name keeps its '=', so an extra "PATH=x" replaces "PATH=..." but leaves "PATH_INFO=..."
  // alone. Our own TERM is dropped in any case: it describes the terminal the tests run in, not
  // the emulator.
  auto overridden = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    if (name == "TERM=") return true;
    for (const std::string& e : extra)
      if (e.compare(0, name.size(), name) == 0) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!overridden(*e)) env.emplace_back(*e);
  bool term_given = false;
  for (const std::string& e : extra) term_given = term_given || e.rfind("TERM=", 0) == 0;
  if (!term_given) env.emplace_back("TERM=xterm-256color");
  // Extra entries A=1, B=2, A=3 come out as B=2, A=3: an entry is skipped if a later one has the
  // same name, so the program never finds two values for it.
  for (std::size_t i = 0; i < extra.size(); ++i) {
    const std::string name = extra[i].substr(0, extra[i].find('=') + 1);
    bool later = false;
    for (std::size_t j = i + 1; j < extra.size(); ++j) later = later || extra[j].compare(0, name.size(), name) == 0;
    if (!later) env.push_back(extra[i]);
  }
  return env;
}

}  // namespace

// Compares the flag words and the control characters one by one; line speeds take no part in the
// result.
bool same_settings(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
    return false;
  return std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string describe(const termios& t) {
  char text[160];
  std::snprintf(text, sizeof text, "iflag=%#o oflag=%#o cflag=%#o lflag=%#o VMIN=%d VTIME=%d", t.c_iflag, t.c_oflag,
                t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME]);
  return text;
}

// options_ has to be declared before emulator_ in the class, because the emulator's size is read
// from it after the move.
PtySession::PtySession(const std::string& program, const std::vector<std::string>& arguments, PtyOptions options)
    : options_(std::move(options)), emulator_(options_.rows, options_.columns) {
  open_terminal();
  stop_pipe_ = make_pipe();
  UniqueFd null_in, null_out;
  if (options_.standard_input == StandardInput::NullDevice) null_in = open_or_throw("/dev/null", O_RDONLY);
  if (options_.standard_output == StandardOutput::NullDevice) null_out = open_or_throw("/dev/null", O_WRONLY);
  UniqueFd error_out;
  if (options_.standard_error == StandardError::Captured) {
    Pipe errors = make_pipe();
    error_pipe_ = std::move(errors.read);
    error_out = std::move(errors.write);
  }
  // What the screen shows before the program starts. Answers it provokes are thrown away, or the
  // program would read replies to queries it never made.
  if (!options_.before_start.empty()) emulator_.feed(options_.before_start);
  emulator_.take_answers();

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  start(std::move(argv), std::move(null_in), std::move(null_out), std::move(error_out));
  // The reader writes answers while holding mutex_, and send() keeps a deadline: both count on
  // EAGAIN instead of a write that blocks when the terminal's input is full.
  set_nonblocking(master_.get());
  // A constructor that throws gets no destructor call, so the processes already started are killed
  // and the leader reaped here.
  try {
    reader_ = std::thread([this] { read_loop(); });
  } catch (...) {
    kill(pid_, SIGKILL);
    kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
    throw;
  }
}

// The slave side stays open in this process too, so settings and unread input can be examined
// after the program has gone. It also means that the program's exit alone brings no end of file on
// the master.
void PtySession::open_terminal() {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) fail_system("openpty");
  master_.reset(master);
  slave_.reset(slave);
  set_cloexec(master);
  set_cloexec(slave);
  // Taken before the program exists, so it holds the settings the program will find.
  if (tcgetattr(slave, &settings_before_) != 0) fail_system("tcgetattr");
}

namespace {

// What the session's leader does between fork and exec, with everything it needs prepared
// beforehand: only async-signal-safe calls.
struct ChildPlan {
  int terminal;               // the slave side: the controlling terminal
  int in, out, error;         // become 0, 1 and 2
  int status_out, pid_out;    // Shell: become 3 and 4; otherwise -1
  bool close_in, close_out, close_error;  // closed after all: no descriptor there
  bool shell;
  bool ignore_hangup;
  char** argv;
  char** envp;
};

// The order matters: a process can take a controlling terminal only as leader of a session that
// has none, hence setsid() before TIOCSCTTY. The child of a fork leads no process group, so
// setsid() is allowed.
[[noreturn]] void exec_child(const ChildPlan& p) {
  setsid();
  ioctl(p.terminal, TIOCSCTTY, 0);
  // Above every descriptor dup2 is about to fill.
  const int status_out = p.shell ? fcntl(p.status_out, F_DUPFD, 200) : -1;
  const int pid_out = p.shell ? fcntl(p.pid_out, F_DUPFD, 200) : -1;
  dup2(p.in, 0);
  dup2(p.out, 1);
  dup2(p.error, 2);
  if (p.shell) {
    dup2(status_out, 3);
    dup2(pid_out, 4);
  }
  // Drops what was inherited from the test, such as the master side and the stop pipe. The copies
  // dup2 made do not carry the close-on-exec flag, so they survive execve.
  for (int fd = p.shell ? 5 : 3; fd < 1024; ++fd) close(fd);
  if (p.close_in) close(0);
  if (p.close_out) close(1);
  if (p.close_error) close(2);
  // The signal mask is inherited through fork and execve; without this, a signal blocked in the
  // test's thread would stay blocked in the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};  // the crash tests leave no core files behind
  setrlimit(RLIMIT_CORE, &no_core);
  // An ignored signal stays ignored across execve, which is how the program gets its SIGHUP
  // setting, and why SIGPIPE is put back. Under the shell the choice travels as its last leading
  // argument instead.
  if (!p.shell) {
    signal(SIGHUP, p.ignore_hangup ? SIG_IGN : SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
  }
  execve(p.argv[0], p.argv, p.envp);
  // Reached only if execve failed. _exit runs no exit handlers and flushes no stdio buffers, both
  // of which are copies of the test's.
  _exit(127);
}

}  // namespace

void PtySession::start(std::vector<std::string> argv, UniqueFd null_in, UniqueFd null_out, UniqueFd error_out) {
  const bool shell = options_.session == Session::Shell;
  const bool ignore_hangup = options_.hangup == HangupSignal::Ignored;
  // Under the shell, it is the program run first; it gets the two report descriptors as 3 and 4
  // and starts the program as its job.
  if (shell) argv.insert(argv.begin(), {INTERVALS_JOB_SHELL, "3", "4", ignore_hangup ? "ignore" : "default"});
  std::vector<std::string> env = child_environment(options_.environment);
  // These point into argv and env, so neither may change before the fork. Everything that
  // allocates is done by then, since another thread might hold the allocator's lock at the moment
  // of forking.
  std::vector<char*> argv_pointers = exec_pointers(argv);
  std::vector<char*> env_pointers = exec_pointers(env);
  Pipe status, job;
  if (shell) {
    status = make_pipe();
    job = make_pipe();
  }
  const int terminal = slave_.get();
  const ChildPlan plan{terminal,
                       null_in ? null_in.get() : terminal,
                       null_out ? null_out.get() : terminal,
                       error_out ? error_out.get() : terminal,
                       status.write.get(),
                       job.write.get(),
                       options_.standard_input == StandardInput::Closed,
                       options_.standard_output == StandardOutput::Closed,
                       options_.standard_error == StandardError::Closed,
                       shell,
                       ignore_hangup,
                       argv_pointers.data(),
                       env_pointers.data()};

  leader_ = fork();
  if (leader_ < 0) fail_system("fork");
  if (leader_ == 0) exec_child(plan);
  pid_ = leader_;
  if (!shell) return;
  // While this process held a write end, a shell that died early would give no end of file and the
  // read below would wait forever.
  status.write.reset();
  job.write.reset();
  status_pipe_ = std::move(status.read);
  // Blocks until the shell reports the process number of its job; end of file or a short read
  // means there is no job.
  pid_t program = -1;
  const ssize_t n = read(job.read.get(), &program, sizeof program);
  if (n != sizeof program) {
    kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
    throw std::runtime_error("the job-control shell did not start the program");
  }
  // From here on the two differ: signals go to pid_, the program, while waitpid() must use
  // leader_, the shell, as the program is not our child.
  pid_ = program;
}

PtySession::~PtySession() {
  // Once status_ is set the leader has been reaped and its number may belong to another process,
  // so nothing is killed then.
  if (!status_ && leader_ > 0) {
    kill(pid_, SIGKILL);
    kill(leader_, SIGKILL);
    int st = 0;
    waitpid(leader_, &st, 0);
  }
  stop_reader();  // the descriptors close after it, as the members go
}

void PtySession::stop_reader() {
  // Makes a second call harmless, as when the destructor follows hang_up().
  if (!reader_.joinable()) return;
  const char stop = 's';
  [[maybe_unused]] ssize_t n = write(stop_pipe_.write.get(), &stop, 1);
  reader_.join();
}

void PtySession::read_loop() {
  char buffer[4096];
  bool master_open = true;
  for (;;) {
    // poll() skips negative descriptors, so a finished master drops out. Left in, its hang-up
    // would end each poll at once and the loop would spin.
    pollfd fds[3] = {{stop_pipe_.read.get(), POLLIN, 0},
                     {master_open ? master_.get() : -1, POLLIN, 0},
                     {error_pipe_.get(), POLLIN, 0}};
    {
      std::lock_guard lock(mutex_);
      // Asked for only while answers wait: a terminal with room is nearly always writable, and the
      // poll would never sleep.
      if (!pending_answers_.empty() && master_open) fds[1].events |= POLLOUT;
    }
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(master_.get(), buffer, sizeof buffer);
      if (n > 0) {
        // One lock spans the text, the screen and the answers, so a waiter never sees output that
        // the screen does not show yet.
        std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
        emulator_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        std::string answers = emulator_.take_answers();
        if (options_.queries == Queries::Answer) pending_answers_ += answers;
        if (options_.queries == Queries::Held) held_answers_ += answers;
        changed_.notify_all();
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        master_open = false;  // every slave descriptor closed: nothing more will come
      }
    }
    if (fds[2].revents != 0) {
      ssize_t n = read(error_pipe_.get(), buffer, sizeof buffer);
      std::lock_guard lock(mutex_);
      if (n > 0) {
        errors_.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        error_pipe_.reset();  // the program and everything it started have closed the stream
      }
      changed_.notify_all();
    }
    // Tried without waiting for POLLOUT, so answers queued just above leave in the same round;
    // with no room the write fails and they stay queued.
    if (master_open) {
      std::lock_guard lock(mutex_);
      write_answers_locked();
    }
  }
}

// Answers go out whole where the terminal's input has room; the rest waits for POLLOUT.
void PtySession::write_answers_locked() {
  if (pending_answers_.empty()) return;
  std::lock_guard write_lock(write_mutex_);
  ssize_t n = write(master_.get(), pending_answers_.data(), pending_answers_.size());
  if (n > 0) pending_answers_.erase(0, static_cast<std::size_t>(n));
}

ScreenShot PtySession::screen() const {
  std::lock_guard lock(mutex_);
  return emulator_.shot();
}

// The condition runs with mutex_ held, so it should judge the shot it is given and not call
// screen() or output(), which take the same lock. After a timeout it is tested once more, for a
// change that came right at the deadline.
bool PtySession::wait_for(const std::function<bool(const ScreenShot&)>& condition, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (condition(emulator_.shot())) return true;
    if (changed_.wait_until(lock, until) == std::cv_status::timeout) return condition(emulator_.shot());
  }
}

bool PtySession::wait_for_text(int row, int column, std::string_view text, std::chrono::milliseconds deadline) {
  return wait_for([&](const ScreenShot& s) { return s.text_at(row, column, text); }, deadline);
}

bool PtySession::wait_for_row_containing(int row, std::string_view text, std::chrono::milliseconds deadline) {
  // A row below the bottom of the screen counts as no match and is not looked up.
  return wait_for(
      [&](const ScreenShot& s) { return row <= s.rows && s.row_text(row).find(text) != std::string::npos; },
      deadline);
}

bool PtySession::wait_for_anywhere(std::string_view text, std::chrono::milliseconds deadline) {
  return wait_for([&](const ScreenShot& s) { return s.find(text).has_value(); }, deadline);
}

// Writes at most 1024 bytes per turn and releases the lock in between, so answers may fall between
// two pieces of a long input. On false, a first part of the bytes may already have been sent.
bool PtySession::send(std::string_view bytes, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!bytes.empty()) {
    ssize_t n;
    {
      std::lock_guard write_lock(write_mutex_);
      n = write(master_.get(), bytes.data(), std::min<std::size_t>(bytes.size(), 1024));
    }
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd out{master_.get(), POLLOUT, 0};
    // Sleeps until there is room, but no longer than 100 ms at a time: with 250 ms left it waits
    // up to 100, then tries the write again.
    poll(&out, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
  }
  return true;
}

void PtySession::send_signal(int signal) { kill(pid_, signal); }

void PtySession::release_answers() {
  std::lock_guard lock(mutex_);
  // Queued behind answers already pending, which keeps their order, and written at once because
  // the reader may be asleep in a poll that did not ask for POLLOUT.
  pending_answers_ += held_answers_;
  held_answers_.clear();
  write_answers_locked();
}

void PtySession::stop_output() {
  if (tcflow(slave_.get(), TCOOFF) != 0) fail_system("tcflow TCOOFF");
}

void PtySession::resume_output() {
  if (tcflow(slave_.get(), TCOON) != 0) fail_system("tcflow TCOON");
}

// Counts what has been sent but not yet read by the program. In canonical mode the kernel counts
// finished lines only.
int PtySession::unread_input() const {
  int n = 0;
  if (ioctl(slave_.get(), TIOCINQ, &n) != 0) fail_system("TIOCINQ");
  return n;
}

// The emulator changes first: setting the kernel's size sends SIGWINCH, and the program's redraw
// must meet a screen that already has the new size.
void PtySession::resize(int rows, int columns) {
  {
    std::lock_guard lock(mutex_);
    emulator_.resize(rows, columns);
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_.get(), TIOCSWINSZ, &size);
}

// Closing the master is what hangs up the terminal. The reader has to end first, since it polls
// and reads that descriptor; output is no longer collected afterwards.
void PtySession::hang_up() {
  stop_reader();
  master_.reset();
}

std::optional<ExitStatus> PtySession::wait_exit(std::chrono::milliseconds deadline) {
  // A process can be reaped only once, so later calls return the status kept from the first
  // success.
  if (status_) return status_;
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int st = 0;
    const pid_t r = waitpid(leader_, &st, WNOHANG);
    if (r == leader_) {
      // Under the shell, st holds the shell's own end; the program's wait status comes through the
      // pipe and replaces it.
      if (status_pipe_ && read(status_pipe_.get(), &st, sizeof st) != sizeof st) st = 0;  // the job's status
      status_ = exit_status_of(st);
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  // The program's last bytes may still be on their way: the terminal driver hands them to the
  // master side asynchronously, later still on a loaded machine. Take output until it has been
  // quiet for 100 ms (and the captured error stream is closed), within a bound.
  if (reader_.joinable()) {
    std::unique_lock lock(mutex_);
    const auto limit = std::chrono::steady_clock::now() + 3s;
    const auto errors_done = [&] { return !error_pipe_ || options_.standard_error != StandardError::Captured; };
    while (std::chrono::steady_clock::now() < limit) {
      const std::size_t seen = output_.size();
      // Waiting releases the lock so the reader can append. Bytes that arrive after 40 ms start a
      // new full 100 ms; a captured error stream that some descendant keeps open ends the loop at
      // the 3 s limit.
      const bool more = changed_.wait_for(lock, 100ms, [&] { return output_.size() != seen; });
      if (!more && errors_done()) break;
    }
  }
  return status_;
}

// Signal 0 tests for existence without sending anything. A program that has exited but has not
// been reaped still counts as existing.
bool PtySession::process_exists() const { return status_ ? false : kill(pid_, 0) == 0; }

bool PtySession::stopped() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may itself contain parentheses, so the last one is sought: in "42 (a) b) T 1"
  // the state is two characters after it. 'T' is stopped by a signal, 't' by a tracer.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'T' || text[close + 2] == 't');
}

// Puts bytes on the emulated screen as if something else had written to the terminal. They do not
// enter output(), and answers they provoke are dropped.
void PtySession::scribble(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  emulator_.feed(bytes);
  emulator_.take_answers();
  changed_.notify_all();
}

std::vector<pid_t> PtySession::session_processes() const {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t p = static_cast<pid_t>(std::atoi(entry->d_name));
    // Names that are not numbers, such as "self", give 0. A process that ends before its file is
    // read leaves the text empty and is skipped below.
    if (p <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state ppid pgrp session ...
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    // setsid() made the leader's process number the session's number, so this finds descendants in
    // other process groups too, unless they began a session of their own. Zombies are left out.
    if (session == leader_ && state != "Z") found.push_back(p);
  }
  closedir(proc);
  return found;
}

std::optional<termios> PtySession::settings_now() const {
  termios t{};
  if (tcgetattr(slave_.get(), &t) != 0) return std::nullopt;
  return t;
}

void PtySession::change_settings(const termios& settings) {
  // TCSANOW does not wait for pending output to drain, which might never happen after
  // stop_output().
  if (tcsetattr(slave_.get(), TCSANOW, &settings) != 0) fail_system("tcsetattr");
}

// Returns a copy, as the reader may append to the original as soon as the lock is released.
std::string PtySession::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::string PtySession::error_output() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace intervals::test
