#pragma once
// Runs a program in a pseudo-terminal whose screen is kept by libvterm, for the end-to-end tests.
//
// A reader thread takes everything the program writes, feeds it to the emulator and, unless told
// not to, writes the emulator's answers to queries (cursor position, mode reports, device
// attributes) back, as a real terminal would. The test thread waits for screens with deadlines,
// sends keystrokes and signals, resizes, hangs up and collects the exit status. The harness keeps
// its own descriptor of the terminal's slave side, so the terminal's settings can be read before
// the program starts and after it has ended.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/unique_fd.hpp"
#include "support/vterm_screen.hpp"

namespace intervals::test {

using namespace std::chrono_literals;

// Whether the emulated terminal answers the program's queries. Held: the answers are kept until
// release_answers(), as over a slow link.
enum class Queries { Answer, Ignore, Held };
// How the program finds SIGHUP at its start: with the default action, or ignored (as under nohup).
enum class HangupSignal { Default, Ignored };
// What the program's standard input is (Closed: no descriptor 0, as after `<&-`).
enum class StandardInput { Terminal, NullDevice, Closed };
// What the program's standard output is.
enum class StandardOutput { Terminal, NullDevice, Closed };
// Where the program's standard error goes.
enum class StandardError { Terminal, Captured, Closed };
// Who leads the terminal's session. Direct: the program itself, as under a terminal emulator
// without a shell. Shell: e2e/programs/job_control_shell, which runs the program as the foreground
// job of its own process group; only then does a stop signal's default action stop the
// program (a process group without a parent in the session is orphaned, and the kernel
// discards SIGTSTP for it).
enum class Session { Direct, Shell };

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  Queries queries = Queries::Answer;
  // Fed to the emulator before the program starts: what an earlier program left on the screen.
  std::string before_start;
  HangupSignal hangup = HangupSignal::Default;
  StandardInput standard_input = StandardInput::Terminal;
  StandardOutput standard_output = StandardOutput::Terminal;
  StandardError standard_error = StandardError::Terminal;
  std::vector<std::string> environment;  // extra NAME=value entries
  Session session = Session::Direct;
};

// The terminal settings a program may change and must give back: flags and control characters.
bool same_settings(const termios& a, const termios& b);
std::string describe(const termios& t);

class PtySession {
 public:
  PtySession(const std::string& program, const std::vector<std::string>& arguments, PtyOptions options = {});
  ~PtySession();  // kills the program if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // The program's process.
  pid_t pid() const { return pid_; }

  ScreenShot screen() const;
  // Waits until `condition` holds on the screen, or the deadline passes; true if it held.
  bool wait_for(const std::function<bool(const ScreenShot&)>& condition, std::chrono::milliseconds deadline = 10s);
  bool wait_for_text(int row, int column, std::string_view text, std::chrono::milliseconds deadline = 10s);
  // Text anywhere in row `row`.
  bool wait_for_row_containing(int row, std::string_view text, std::chrono::milliseconds deadline = 10s);
  // Text in any row.
  bool wait_for_anywhere(std::string_view text, std::chrono::milliseconds deadline = 10s);

  // Keystrokes, written to the terminal as typed or pasted. False if they could not all be
  // written within the deadline (the program stopped reading).
  bool send(std::string_view bytes, std::chrono::milliseconds deadline = 30s);
  void send_signal(int signal);
  // Queries::Held: the answers to the program's queries so far go out now, as they were made.
  void release_answers();
  // The terminal stops taking the program's output, as after XOFF or on a stalled link
  // (tcflow TCOOFF), and takes it again.
  void stop_output();
  void resume_output();
  // Bytes typed that the program has not read yet.
  int unread_input() const;
  // The terminal gets a new size; the kernel tells the program with SIGWINCH.
  void resize(int rows, int columns);
  // Closes the terminal's master side, as a terminal window being closed does.
  void hang_up();

  // Waits for the program to end; nullopt if it still runs at the deadline.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds deadline = 10s);
  // True while the program's process (or its zombie) exists.
  bool process_exists() const;
  // True while the program is stopped (by SIGTSTP or SIGSTOP).
  bool stopped() const;
  // Bytes some other program writes to the terminal meanwhile (a shell while the program is
  // stopped, say): they reach the emulator, not the program.
  void scribble(std::string_view bytes);
  // Live processes in the program's session (it is the session's leader): after the end, none.
  std::vector<pid_t> session_processes() const;

  const termios& settings_before() const { return settings_before_; }
  // The terminal's settings now; nullopt once the terminal is hung up.
  std::optional<termios> settings_now() const;
  // Settings some other program gives the terminal meanwhile (a shell takes its own back while
  // its job is stopped).
  void change_settings(const termios& settings);

  // Every byte the program wrote to the terminal so far.
  std::string output() const;
  // The program's standard error, when captured; complete once the program has ended.
  std::string error_output() const;

 private:
  void open_terminal();
  // Forks the session's leader, which execs `argv`; Shell: waits for the program's pid.
  void start(std::vector<std::string> argv, UniqueFd null_in, UniqueFd null_out, UniqueFd error_out);
  void read_loop();
  void stop_reader();
  void write_answers_locked();

  PtyOptions options_;
  UniqueFd master_;
  UniqueFd slave_;
  Pipe stop_pipe_;      // a byte ends the reader thread
  UniqueFd error_pipe_;  // Captured: the program's standard error, until it closes
  pid_t pid_ = -1;
  pid_t leader_ = -1;      // the session's leader: the program, or the job-control shell
  UniqueFd status_pipe_;  // Shell: the program's wait status, written when it ends
  std::optional<ExitStatus> status_;
  termios settings_before_{};

  mutable std::mutex mutex_;  // guards everything below; the reader thread and the test thread
  std::condition_variable changed_;
  VtermScreen emulator_;
  std::string output_;
  std::string errors_;
  std::string pending_answers_;
  std::string held_answers_;
  std::mutex write_mutex_;  // one writer to the master at a time (keystrokes, answers)
  std::thread reader_;
};

}  // namespace intervals::test
