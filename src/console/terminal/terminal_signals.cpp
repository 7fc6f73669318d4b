#include "console/terminal/terminal_signals.hpp"

#include "console/terminal/bounded_write.hpp"
#include "console/terminal/restore_latch.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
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

struct Installed {
  int signal;
  struct sigaction previous;
  bool ours;
};

// Everything the handlers share with the lesson thread: one record, for the one instance that
// may exist at a time (`alive`). The descriptors, the saved settings and the lesson thread are
// set before the handlers are installed and not changed while they are; the flags are set by
// the event handlers and cleared by take_signal_events() on the lesson thread.
struct SignalState {
  std::atomic<bool> alive{false};
  int in_fd = -1;
  int out_fd = -1;             // non-blocking
  int out_flags_found = -1;    // the file status flags to put back on out_fd; -1: none
  termios saved{};
  int pipe_read = -1;
  int pipe_write = -1;
  pthread_t lesson_thread{};   // installed the handlers; draws the frames
  RestoreLatch restore;
  std::atomic<bool> resized{false};
  std::atomic<bool> continued{false};
  std::atomic<bool> stop{false};
  std::array<Installed, ENDING_SIGNALS.size() + LINUX_ENDING_SIGNALS.size() + REAL_TIME_MAX + CRASH_SIGNALS.size() +
                            EVENT_SIGNALS.size()>
      installed{};
  std::size_t installed_count = 0;
};
static_assert(std::atomic<bool>::is_always_lock_free, "the handlers need lock-free atomics");

SignalState g_state;

void on_ending_signal(int sig) {
  const int saved_errno = errno;
  char bytes[RESTORE_STRING_MAX];
  const std::size_t length = g_state.restore.read(bytes);
  // A terminal that takes no output (stopped, a stalled link) gets what fits within the budget;
  // the settings go back and the signal ends the process all the same.
  write_within(g_state.out_fd, bytes, length, HANDLER_WRITE_BUDGET_MS);
  if (g_state.out_flags_found != -1) fcntl(g_state.out_fd, F_SETFL, g_state.out_flags_found);
  tcsetattr(g_state.in_fd, TCSANOW, &g_state.saved);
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
  if (from_outside && !pthread_equal(pthread_self(), g_state.lesson_thread)) {
    pthread_kill(g_state.lesson_thread, sig);
    return;
  }
  on_ending_signal(sig);
}

void on_event_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGWINCH) g_state.resized.store(true);
  if (sig == SIGCONT) g_state.continued.store(true);
  if (sig == SIGTSTP) g_state.stop.store(true);
  const char byte = 's';
  [[maybe_unused]] ssize_t n = write(g_state.pipe_write, &byte, 1);  // a full pipe already wakes the wait
  errno = saved_errno;
}

bool crash_or_event(int sig) {
  return std::find(CRASH_SIGNALS.begin(), CRASH_SIGNALS.end(), sig) != CRASH_SIGNALS.end() ||
         (sig != SIGTSTP && std::find(EVENT_SIGNALS.begin(), EVENT_SIGNALS.end(), sig) != EVENT_SIGNALS.end());
}

void install(int sig, void (*handler)(int), void (*info_handler)(int, siginfo_t*, void*) = nullptr) {
  if (g_state.installed_count == g_state.installed.size()) return;
  Installed& slot = g_state.installed[g_state.installed_count++];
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

}  // namespace

sigset_t lesson_thread_signals() {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&](int s) { sigaddset(&set, s); });
  for (int s : EVENT_SIGNALS) sigaddset(&set, s);
  return set;
}

TerminalSignals::TerminalSignals(int in_fd, int out_fd, const termios& saved, int out_flags_found) {
  if (g_state.alive.exchange(true)) throw std::logic_error("TerminalSignals: one instance at a time");
  int p[2];
  if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) {
    const int error = errno;
    g_state.alive = false;
    throw std::system_error(error, std::generic_category(), "pipe2");
  }
  g_state.pipe_read = p[0];
  g_state.pipe_write = p[1];
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.out_flags_found = out_flags_found;
  g_state.saved = saved;
  g_state.lesson_thread = pthread_self();
  g_state.restore.publish({});
  g_state.resized = g_state.continued = g_state.stop = false;
  g_state.installed_count = 0;
  for_each_ending_signal([](int s) { install(s, on_ending_signal); });
  for (int s : CRASH_SIGNALS) install(s, nullptr, on_crash_signal);
  for (int s : EVENT_SIGNALS) install(s, on_event_signal);
}

TerminalSignals::~TerminalSignals() {
  for (std::size_t k = 0; k < g_state.installed_count; ++k)
    if (g_state.installed[k].ours) sigaction(g_state.installed[k].signal, &g_state.installed[k].previous, nullptr);
  g_state.installed_count = 0;
  g_state.restore.publish({});
  close(g_state.pipe_read);
  close(g_state.pipe_write);
  g_state.pipe_read = g_state.pipe_write = -1;
  g_state.alive = false;
}

void TerminalSignals::set_restore_string(std::string_view bytes) { g_state.restore.publish(bytes); }

int TerminalSignals::fd() const { return g_state.pipe_read; }

bool TerminalSignals::pending() const {
  return g_state.resized.load() || g_state.continued.load() || g_state.stop.load();
}

void TerminalSignals::drain() {
  char bytes[64];
  while (read(g_state.pipe_read, bytes, sizeof bytes) > 0) {
  }
}

SignalEvents TerminalSignals::take_signal_events() {
  drain();
  SignalEvents e;
  e.resized = g_state.resized.exchange(false);
  e.continued = g_state.continued.exchange(false);
  e.stop = g_state.stop.exchange(false);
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
