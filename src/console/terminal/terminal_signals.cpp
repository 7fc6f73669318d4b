#include "console/terminal/terminal_signals.hpp"

#include "console/terminal/bounded_write.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace intervals::console {

namespace {

// Every signal whose default action ends the process, but for the crash signals below, SIGKILL
// (which cannot be caught) and the real-time signals (numbered at run time).
constexpr std::array<int, 13> ENDING_SIGNALS = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                                SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO};
// SIGPWR and SIGSTKFLT are Linux's own; their default action ends the process too.
constexpr std::array<int, 2> LINUX_ENDING_SIGNALS = {SIGPWR, SIGSTKFLT};
// Signals a fault raises on the thread that caused it (SIGSYS: a refused system call, SIGTRAP:
// a breakpoint instruction).
constexpr std::array<int, 7> CRASH_SIGNALS = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
constexpr std::array<int, 3> EVENT_SIGNALS = {SIGWINCH, SIGCONT, SIGTSTP};
// The most real-time signals Linux has (SIGRTMIN..SIGRTMAX is at most 33 wide).
constexpr std::size_t REAL_TIME_MAX = 33;
// How long an ending signal's handler waits for the terminal to take the restore string.
constexpr int HANDLER_WRITE_BUDGET_MS = 100;

// Calls f(signal) for every ending signal: the fixed ones and the real-time ones.
template <typename F>
void for_each_ending_signal(F f) {
  for (int s : ENDING_SIGNALS) f(s);
  for (int s : LINUX_ENDING_SIGNALS) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

struct RestoreBuffer {
  char bytes[RESTORE_STRING_MAX];
  std::size_t length;
};

// Shared with the handlers, which may run on any thread. The lesson thread writes the buffer
// that is not published and then publishes it; a handler reads only the published one.
RestoreBuffer g_restore[2];
std::atomic<int> g_published{-1};  // index into g_restore, -1 before the first string
// Set before the handlers are installed and not changed while they are.
int g_in_fd = -1;
int g_out_fd = -1;        // non-blocking
int g_out_flags_found = -1;  // the file status flags to put back on g_out_fd; -1: none to put back
termios g_saved{};
int g_pipe_write = -1;
pthread_t g_lesson_thread{};  // the thread that installed the handlers and draws the frames
// Set by the event handlers, cleared by take_signal_events (lesson thread).
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_stop{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handlers need lock-free atomics");

struct Installed {
  int signal;
  struct sigaction previous;
  bool ours;
};
std::array<Installed, ENDING_SIGNALS.size() + LINUX_ENDING_SIGNALS.size() + REAL_TIME_MAX + CRASH_SIGNALS.size() +
                          EVENT_SIGNALS.size()>
    g_installed{};
std::size_t g_installed_count = 0;

void on_ending_signal(int sig) {
  const int saved_errno = errno;
  const int i = g_published.load(std::memory_order_acquire);
  // A terminal that takes no output (stopped, a stalled link) gets what fits within the budget;
  // the settings go back and the signal ends the process all the same.
  if (i >= 0) write_within(g_out_fd, g_restore[i].bytes, g_restore[i].length, HANDLER_WRITE_BUDGET_MS);
  if (g_out_flags_found != -1) fcntl(g_out_fd, F_SETFL, g_out_flags_found);
  tcsetattr(g_in_fd, TCSANOW, &g_saved);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  // Blocked while this handler runs: delivered with the default action as soon as it returns
  // (and a crash signal's faulting instruction faults again under the default action anyway).
  raise(sig);
  errno = saved_errno;
}

// A crash signal that another process sent (kill -SEGV) may land on any thread that does not
// block it, such as an audio thread; restoring there would race the lesson thread's frames, so
// it is passed on to the lesson thread. A real fault, or our own abort(), is handled where it
// happens.
void on_crash_signal(int sig, siginfo_t* info, void*) {
  const bool from_outside = info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
  if (from_outside && !pthread_equal(pthread_self(), g_lesson_thread)) {
    pthread_kill(g_lesson_thread, sig);
    return;
  }
  on_ending_signal(sig);
}

void on_event_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGWINCH) g_resized.store(true);
  if (sig == SIGCONT) g_continued.store(true);
  if (sig == SIGTSTP) g_stop.store(true);
  const char byte = 's';
  [[maybe_unused]] ssize_t n = write(g_pipe_write, &byte, 1);  // a full pipe already wakes the wait
  errno = saved_errno;
}

bool crash_or_event(int sig) {
  return std::find(CRASH_SIGNALS.begin(), CRASH_SIGNALS.end(), sig) != CRASH_SIGNALS.end() ||
         (sig != SIGTSTP && std::find(EVENT_SIGNALS.begin(), EVENT_SIGNALS.end(), sig) != EVENT_SIGNALS.end());
}

void install(int sig, void (*handler)(int), void (*info_handler)(int, siginfo_t*, void*) = nullptr) {
  if (g_installed_count == g_installed.size()) return;
  Installed& slot = g_installed[g_installed_count++];
  slot.signal = sig;
  slot.ours = false;
  if (sigaction(sig, nullptr, &slot.previous) != 0) return;  // a number this system does not have
  if (slot.previous.sa_handler == SIG_IGN && !crash_or_event(sig)) return;  // ignored by whoever started us
  struct sigaction action {};
  if (info_handler != nullptr) {
    action.sa_sigaction = info_handler;
    action.sa_flags = SA_SIGINFO;
  } else {
    action.sa_handler = handler;
  }
  sigemptyset(&action.sa_mask);
  // A handler is not interrupted by another of ours.
  action.sa_mask = lesson_thread_signals();
  action.sa_flags |= SA_RESTART;
  sigaction(sig, &action, nullptr);
  slot.ours = true;
}

int g_pipe_read = -1;

}  // namespace

sigset_t lesson_thread_signals() {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&](int s) { sigaddset(&set, s); });
  for (int s : EVENT_SIGNALS) sigaddset(&set, s);
  return set;
}

TerminalSignals::TerminalSignals(int in_fd, int out_fd, const termios& saved, int out_flags_found) {
  int p[2];
  if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  g_pipe_read = p[0];
  g_pipe_write = p[1];
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  g_out_flags_found = out_flags_found;
  g_saved = saved;
  g_lesson_thread = pthread_self();
  g_published.store(-1);
  g_resized = g_continued = g_stop = false;
  g_installed_count = 0;
  for_each_ending_signal([](int s) { install(s, on_ending_signal); });
  for (int s : CRASH_SIGNALS) install(s, nullptr, on_crash_signal);
  for (int s : EVENT_SIGNALS) install(s, on_event_signal);
}

TerminalSignals::~TerminalSignals() {
  for (std::size_t k = 0; k < g_installed_count; ++k)
    if (g_installed[k].ours) sigaction(g_installed[k].signal, &g_installed[k].previous, nullptr);
  g_installed_count = 0;
  g_published.store(-1);
  close(g_pipe_read);
  close(g_pipe_write);
  g_pipe_read = g_pipe_write = -1;
}

void TerminalSignals::set_restore_string(std::string_view bytes) {
  const int current = g_published.load(std::memory_order_acquire);
  const int next = current == 0 ? 1 : 0;
  RestoreBuffer& b = g_restore[next];
  b.length = std::min(bytes.size(), RESTORE_STRING_MAX);
  std::memcpy(b.bytes, bytes.data(), b.length);
  g_published.store(next, std::memory_order_release);
}

int TerminalSignals::fd() const { return g_pipe_read; }

bool TerminalSignals::pending() const { return g_resized.load() || g_continued.load() || g_stop.load(); }

void TerminalSignals::drain() {
  char bytes[64];
  while (read(g_pipe_read, bytes, sizeof bytes) > 0) {
  }
}

SignalEvents TerminalSignals::take_signal_events() {
  drain();
  SignalEvents e;
  e.resized = g_resized.exchange(false);
  e.continued = g_continued.exchange(false);
  e.stop = g_stop.exchange(false);
  return e;
}

void TerminalSignals::stop_process() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &default_action, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t previous_mask;
  pthread_sigmask(SIG_UNBLOCK, &tstp, &previous_mask);
  raise(SIGTSTP);  // the whole process stops here until SIGCONT
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace intervals::console
