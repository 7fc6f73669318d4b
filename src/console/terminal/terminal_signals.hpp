#pragma once
// The signals the terminal adapter handles, installed for the run and removed at its end.
//
// Ending signals (every one whose default action ends the process, real-time ones included)
// and crash signals: the handler writes the restore string prepared in advance, waiting at most
// about 100 ms for a terminal that takes no output, puts back the saved settings and re-raises
// the signal with its default action, so the exit status says what happened. Async-signal-safe
// calls only. An ending signal that was ignored when the program started stays ignored (as
// under nohup, or SIGPIPE ignored by the parent).
//
// SIGWINCH, SIGCONT and SIGTSTP only set a flag and write one byte to a self-pipe; the adapter
// acts on them in its wait (redraw; give the terminal back while stopped).
#include <signal.h>
#include <termios.h>

#include <string_view>

#include "console/terminal/restore_latch.hpp"

namespace intervals::console {

// What arrived since the last take_signal_events().
struct SignalEvents {
  bool resized = false;    // SIGWINCH
  bool continued = false;  // SIGCONT (after SIGTSTP or SIGSTOP)
  bool stop = false;       // SIGTSTP: the adapter is to give the terminal back and stop
};

// The ending and event signals, whose handlers run on the thread that installed them: blocked
// while other threads are started, which inherit the block.
sigset_t lesson_thread_signals();

class TerminalSignals {
 public:
  // Installs the handlers. `out_fd` (non-blocking) receives the restore string; `saved` is put
  // back on `in_fd`, and `out_flags_found` (unless -1) as the file status flags of `out_fd`.
  // One instance at a time (the handlers reach its state through a global): a second one
  // throws std::logic_error.
  TerminalSignals(int in_fd, int out_fd, const termios& saved, int out_flags_found = -1);
  ~TerminalSignals();  // the dispositions found at construction are put back
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // The bytes an ending or crash signal writes before the settings go back; at most
  // RESTORE_STRING_MAX bytes (longer is cut). A handler reads it whole: see restore_latch.hpp.
  void set_restore_string(std::string_view bytes);

  // Readable while events wait; for poll().
  int fd() const;
  // True when an event waits (a cheap test of the flags, no system call).
  bool pending() const;
  // Empties the self-pipe; the flags stay for take_signal_events().
  void drain();
  SignalEvents take_signal_events();

  // Stops the process with SIGTSTP's default action and returns when it is continued; the
  // handler is back in place afterwards. The caller has given the terminal back first.
  void stop_process();
};

}  // namespace intervals::console
