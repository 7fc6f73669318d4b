// Every way out gives the terminal back as it was found: settings, cursor visibility, a sane
// attribute state, the cursor where the console had it, the screen left as it is.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/notices.hpp"
#include "e2e/e2e_common.hpp"
#include "support/eventually.hpp"

namespace intervals::test {
namespace {

// The last attribute sequence (CSI ... m) in the output resets everything, and no synchronized
// output is left open.
void expect_sane_ending(const std::string& out) {
  const std::size_t last_sgr_end = out.rfind('m');
  std::size_t i = last_sgr_end;
  while (i != std::string::npos && i > 0 && out[i - 1] != '\x1b') --i;
  ASSERT_NE(last_sgr_end, std::string::npos);
  EXPECT_EQ(out.substr(i - 1, last_sgr_end - i + 2), "\x1b[0m");
  const std::size_t begin = out.rfind("\x1b[?2026h");
  if (begin != std::string::npos) {
    EXPECT_NE(out.find("\x1b[?2026l", begin), std::string::npos);
  }
}

void expect_settings_back(const PtySession& s) {
  const auto now = s.settings_now();
  ASSERT_TRUE(now);
  EXPECT_TRUE(same_settings(*now, s.settings_before()))
      << "before: " << describe(s.settings_before()) << "\nafter:  " << describe(*now);
}

struct Start {
  const char* name;
  std::string before_start;  // what the terminal was left with
  Queries queries;
  bool visible_after;  // the cursor at the end
};

const std::vector<Start> STARTS = {
    {"cursor shown at start", "", Queries::Answer, true},
    {"cursor hidden at start", "\x1b[?25l", Queries::Answer, false},
    {"terminal answers nothing", "\x1b[?25l", Queries::Ignore, true},  // unknown: shown
};

TEST(TerminalRestore, TheEndGivesTheTerminalBackAsFound) {
  for (const Start& start : STARTS) {
    SCOPED_TRACE(start.name);
    PtyOptions options = quiet();
    options.before_start = start.before_start;
    options.queries = start.queries;
    auto s = start_tour(options);
    tour_to_prompt(*s);
    tour_to_keys(*s, "ab");
    ASSERT_TRUE(s->send("q"));
    ASSERT_EQ(s->wait_exit(EXIT_DEADLINE), exited(0));
    expect_settings_back(*s);
    const ScreenShot shot = s->screen();
    // The screen stays; the cursor stands where the console's was, after "KEYS:bye".
    EXPECT_TRUE(shot.text_at(14, 33, "THE DEMO") && shot.text_at(KEYS_ROW, 1, "KEYS:bye")) << shot.dump();
    EXPECT_EQ(shot.cursor_visible, start.visible_after);
    EXPECT_EQ(shot.cursor_row, KEYS_ROW);
    EXPECT_EQ(shot.cursor_column, 9);
    expect_sane_ending(s->output());
  }
}

TEST(TerminalRestore, ATerminalThatAnswersNothingStillStarts) {
  PtyOptions options = quiet();
  options.queries = Queries::Ignore;
  options.before_start = "\x1b[7;20H";
  auto s = start_tour(options);  // within the screen deadline, so the answers' timeout ended
  EXPECT_TRUE(s->screen().text_at(1, 1, "START")) << "no position reported: row 1, column 1\n" << s->screen().dump();
  tour_to_prompt(*s);
}

// A first screen that clears the terminal is drawn without waiting for the start-up answers,
// which then come during the run, over a slow link after any start-up wait: the position
// answer at the top left (CSI 1;1 R, which reads like F3) is no key, and the visibility answer
// decides the cursor at the end, whether the run ends by itself or by a signal (whose handler
// writes the restore string prepared before it came). With no answers, the end waits for them
// only briefly.
TEST(TerminalRestore, StartUpAnswersThatComeDuringTheRunAreAnswers) {
  enum class End { Quit, Signal };
  struct Case {
    const char* name;
    Queries queries;
    End end;
    bool visible_after;
  };
  const std::vector<Case> cases = {
      {"answers come after the first screen", Queries::Held, End::Quit, false},
      {"answers come after the first screen, then SIGTERM", Queries::Held, End::Signal, false},
      {"the terminal answers nothing", Queries::Ignore, End::Quit, true},  // unknown: shown
      {"the terminal answers nothing, then SIGTERM", Queries::Ignore, End::Signal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options = quiet();
    options.queries = c.queries;
    options.before_start = "\x1b[H\x1b[?25l";  // the cursor hidden, at the top left
    PtySession s(CONSOLE_DEMO, {"cleared"}, options);
    ASSERT_SCREEN(s, s.wait_for_text(3, 1, "KEYS:", SCREEN_DEADLINE), "the first screen");
    s.release_answers();
    // Taken after the answers, which have been read by then; its frame leaves the cursor where
    // it was, so the restore string owes nothing to a move of the cursor.
    ASSERT_TRUE(s.send("!"));
    ASSERT_SCREEN(s, s.wait_for_text(1, 70, "MARKS:1"), "the key typed after the answers");
    if (c.end == End::Quit) {
      ASSERT_TRUE(s.send("k"));
      ASSERT_SCREEN(s, s.wait_for_text(3, 1, "KEYS:<107,0>"), "a key shown");
      ASSERT_TRUE(s.send("q"));
      ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), exited(0));
      EXPECT_EQ(s.screen().row_trimmed(3), "KEYS:<107,0>bye") << "no key but k";
    } else {
      s.send_signal(SIGTERM);
      ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), killed_by(SIGTERM));
      EXPECT_EQ(s.screen().row_trimmed(3), "KEYS:") << "no key";
      expect_sane_ending(s.output());
    }
    EXPECT_EQ(s.screen().cursor_visible, c.visible_after);
    expect_settings_back(s);
  }
}

TEST(TerminalRestore, EndingAndCrashSignalsRestoreAndReportTheSignal) {
  enum class Stage { Prompt, Keys };
  struct Case {
    int signal;
    Stage stage;
    bool hidden_at_start;
  };
  const std::vector<Case> cases = {
      {SIGTERM, Stage::Prompt, false}, {SIGTERM, Stage::Keys, true},   {SIGHUP, Stage::Keys, false},
      {SIGINT, Stage::Prompt, true},   {SIGQUIT, Stage::Keys, false},  {SIGSEGV, Stage::Prompt, false},
      {SIGABRT, Stage::Keys, true},    {SIGBUS, Stage::Prompt, false}, {SIGFPE, Stage::Keys, false},
      {SIGILL, Stage::Prompt, true},
      // Every other signal whose default action ends the process.
      {SIGUSR1, Stage::Prompt, false}, {SIGUSR2, Stage::Keys, true},    {SIGALRM, Stage::Prompt, false},
      {SIGPIPE, Stage::Keys, false},   {SIGXCPU, Stage::Prompt, true},  {SIGXFSZ, Stage::Keys, false},
      {SIGVTALRM, Stage::Prompt, false}, {SIGPROF, Stage::Keys, true},  {SIGIO, Stage::Prompt, false},
      {SIGPWR, Stage::Keys, false},    {SIGSYS, Stage::Prompt, true},   {SIGTRAP, Stage::Keys, false},
      {SIGSTKFLT, Stage::Prompt, false}, {SIGRTMIN, Stage::Keys, false}, {SIGRTMIN + 5, Stage::Prompt, true},
      {SIGRTMAX, Stage::Keys, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.stage == Stage::Prompt ? " in read_line" : " at a key wait") +
                 (c.hidden_at_start ? ", cursor hidden at start" : ""));
    PtyOptions options = quiet();
    if (c.hidden_at_start) options.before_start = "\x1b[?25l";
    auto s = start_tour(options);
    tour_to_prompt(*s);
    if (c.stage == Stage::Keys) tour_to_keys(*s);
    s->send_signal(c.signal);
    ASSERT_EQ(s->wait_exit(EXIT_DEADLINE), killed_by(c.signal));
    expect_settings_back(*s);
    ASSERT_TRUE(s->wait_for([&](const ScreenShot& shot) { return shot.cursor_visible != c.hidden_at_start; }))
        << s->screen().dump();
    const ScreenShot shot = s->screen();
    EXPECT_TRUE(shot.text_at(14, 33, "THE DEMO")) << shot.dump();
    EXPECT_EQ(shot.cursor_row, c.stage == Stage::Prompt ? PROMPT_ROW : KEYS_ROW);
    EXPECT_EQ(shot.cursor_column, c.stage == Stage::Prompt ? 7 : 6);
    expect_sane_ending(s->output());
  }
}

TEST(TerminalRestore, ARealFaultRestoresTheTerminal) {
  PtySession s(CONSOLE_DEMO, {"crash"}, quiet());
  ASSERT_SCREEN(s, s.wait_for_text(1, 1, "ready", SCREEN_DEADLINE), "the crash mode");
  ASSERT_TRUE(s.send("s"));
  ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), killed_by(SIGSEGV));
  expect_settings_back(s);
  EXPECT_SCREEN(s, s.wait_for([](const ScreenShot& shot) { return shot.cursor_visible; }), "the cursor back");
  expect_sane_ending(s.output());
}

TEST(TerminalRestore, WithoutATerminalOneLineOnStandardErrorAndFailure) {
  struct Case {
    const char* name;
    StandardInput in;
    StandardOutput out;
  };
  const std::vector<Case> cases = {
      {"standard input not a terminal", StandardInput::NullDevice, StandardOutput::Terminal},
      {"standard output not a terminal", StandardInput::Terminal, StandardOutput::NullDevice},
      // Opened on /dev/null at start, so that nothing of the program's own takes their place.
      {"standard input closed", StandardInput::Closed, StandardOutput::Terminal},
      {"standard output closed", StandardInput::Terminal, StandardOutput::Closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options = quiet();
    options.standard_input = c.in;
    options.standard_output = c.out;
    options.standard_error = StandardError::Captured;
    PtySession s(CONSOLE_DEMO, {"tour"}, options);
    const auto status = s.wait_exit(EXIT_DEADLINE);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->signalled);
    EXPECT_NE(status->value, 0);
    const std::string errors = s.error_output();
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
    EXPECT_EQ(s.output(), "") << "nothing sent to the terminal";
    expect_settings_back(s);
  }
}

TEST(TerminalRestore, HangUpEndsTheProgramAtOnce) {
  struct Case {
    const char* name;
    HangupSignal hangup;
    ExitStatus status;
  };
  const std::vector<Case> cases = {
      {"SIGHUP with its default action", HangupSignal::Default, killed_by(SIGHUP)},
      // Under nohup only the keyboard's end tells: the program ends on its own, reporting failure.
      {"SIGHUP ignored", HangupSignal::Ignored, exited(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options = quiet();
    options.hangup = c.hangup;
    auto s = start_tour(options);
    tour_to_prompt(*s);
    s->hang_up();
    EXPECT_EQ(s->wait_exit(5s), c.status);
    EXPECT_TRUE(eventually([&] { return s->session_processes().empty(); }, 5s)) << "a process of the run is left";
  }
}

TEST(TerminalRestore, ResizingShowsWhatFitsAndRedrawsAllWhenItGrows) {
  auto s = start_tour();
  const std::string row_of_80 = s->screen().row_text(5);
  s->resize(20, 60);
  const std::string notice = std::string(SMALL_TERMINAL_NOTICE).substr(0, 60);
  ASSERT_SCREEN(*s, s->wait_for_text(20, 1, notice), "the notice on the terminal's last row");
  ScreenShot shot = s->screen();
  EXPECT_TRUE(shot.text_at(14, 33, "THE DEMO")) << shot.dump();
  EXPECT_EQ(shot.row_text(5), row_of_80.substr(0, 60));
  EXPECT_TRUE(shot.text_at(1, 1, "START")) << shot.dump();

  s->resize(25, 80);
  ASSERT_SCREEN(*s, s->wait_for([&](const ScreenShot& now) {
    return now.row_text(5) == row_of_80 && now.row_trimmed(20).empty() && now.text_at(14, 33, "THE DEMO") &&
           now.text_at(1, 1, "START") && now.text_at(6, 1, "after80");
  }), "everything back at 80x25");

  // Larger than needed: the rows beyond 25 and columns beyond 80 are left alone, no notice.
  s->resize(30, 100);
  s->scribble("\x1b[28;1Hleft alone\x1b[3;85Hmine too");
  s->send_signal(SIGWINCH);  // the kernel sends one too; a second must do no harm
  ASSERT_TRUE(s->send("g"));  // the prompt is drawn after the redraw
  ASSERT_SCREEN(*s, s->wait_for_text(PROMPT_ROW, 1, "Name? "), "the prompt");
  shot = s->screen();
  EXPECT_TRUE(shot.text_at(28, 1, "left alone")) << shot.dump();
  EXPECT_TRUE(shot.text_at(3, 85, "mine too")) << shot.dump();
  EXPECT_FALSE(shot.find(std::string(SMALL_TERMINAL_NOTICE).substr(0, 20))) << shot.dump();
  EXPECT_EQ(shot.row_text(5).substr(0, 80), row_of_80);
}

// A terminal that has stopped taking output (XOFF, a stalled link) while a frame waits to be
// written must not hold up an ending signal: the program ends with the settings back.
TEST(TerminalRestore, AnEndingSignalEndsTheProgramWhileOutputIsStopped) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    auto s = start_tour();
    tour_to_prompt(*s);
    s->stop_output();
    ASSERT_TRUE(s->send("abc"));  // echoed: a frame the terminal does not take
    ASSERT_TRUE(eventually([&] { return s->unread_input() == 0; }, SCREEN_DEADLINE)) << "the keys were not read";
    std::this_thread::sleep_for(200ms);  // the frame is due by now
    s->send_signal(signal);
    const auto status = s->wait_exit(5s);
    s->resume_output();
    ASSERT_EQ(status, killed_by(signal));
    expect_settings_back(*s);
  }
}

// The tutor keeps drawing while output is stopped, and what it drew shows once output resumes.
TEST(TerminalRestore, FramesHeldWhileOutputIsStoppedAreShownWhenItResumes) {
  auto s = start_tour();
  tour_to_prompt(*s);
  s->stop_output();
  ASSERT_TRUE(s->send("held\r"));
  ASSERT_TRUE(eventually([&] { return s->unread_input() == 0; }, SCREEN_DEADLINE)) << "the keys were not read";
  ASSERT_TRUE(s->send("xy"));  // read in the key loop, which the frame for the reply precedes
  ASSERT_TRUE(eventually([&] { return s->unread_input() == 0; }, SCREEN_DEADLINE)) << "the lesson thread is held up";
  s->resume_output();
  EXPECT_SCREEN(*s, s->wait_for([](const ScreenShot& shot) {
    return shot.text_at(PROMPT_ROW + 1, 1, "You typed: [held]") && shot.text_at(KEYS_ROW, 1, "KEYS:<120,0><121,0>");
  }), "the reply and the keys once output resumes");
  // The end comes while a frame is held back: the last frame still follows it.
  s->stop_output();
  ASSERT_TRUE(s->send("z"));
  ASSERT_TRUE(eventually([&] { return s->unread_input() == 0; }, SCREEN_DEADLINE)) << "the key was not read";
  std::this_thread::sleep_for(200ms);  // its frame is held back by now
  ASSERT_TRUE(s->send("q"));
  ASSERT_TRUE(eventually([&] { return s->unread_input() == 0; }, SCREEN_DEADLINE)) << "the key was not read";
  // The end is reached meanwhile; output resumes well within its END_WRITE_BUDGET_MS.
  std::this_thread::sleep_for(200ms);
  s->resume_output();
  EXPECT_EQ(s->wait_exit(EXIT_DEADLINE), exited(0));
  EXPECT_SCREEN(*s, s->wait_for([](const ScreenShot& shot) {
    return shot.text_at(KEYS_ROW, 1, "KEYS:<120,0><121,0><122,0>bye") && shot.cursor_visible;
  }), "the last frame and the cursor back");
  expect_settings_back(*s);
}

// CPU seconds the process has used so far (user and system).
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// With standard error closed, the program's own first descriptor (the wake-up eventfd) would
// take its place, and what is meant for stderr would hit it.
TEST(TerminalRestore, AClosedStandardErrorIsNotTakenForTheProgramsOwn) {
  PtyOptions options = quiet();
  options.standard_error = StandardError::Closed;
  auto s = start_tour(options);
  std::error_code error;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(s->pid()) + "/fd/2", error), "/dev/null");
  // Waiting for a key uses no CPU to speak of; a program writing to its own descriptor by
  // mistake spins at a whole core.
  const double before = cpu_seconds(s->pid());
  std::this_thread::sleep_for(2s);
  EXPECT_LT(cpu_seconds(s->pid()) - before, 0.5) << "the program spins while it waits";
  tour_to_prompt(*s);
  tour_to_keys(*s, "ok");
  EXPECT_SCREEN(*s, s->wait_for_text(PROMPT_ROW + 1, 1, "You typed: [ok]"), "the reply");
  ASSERT_TRUE(s->send("q"));
  EXPECT_EQ(s->wait_exit(EXIT_DEADLINE), exited(0));
}

TEST(TerminalRestore, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  struct Case {
    const char* name;
    int stop_signal;
    bool restored_while_stopped;  // SIGSTOP cannot be caught
  };
  const std::vector<Case> cases = {{"SIGTSTP", SIGTSTP, true}, {"SIGSTOP", SIGSTOP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options = quiet();
    options.session = Session::Shell;
    auto s = start_tour(options);
    tour_to_prompt(*s);
    s->send_signal(c.stop_signal);
    ASSERT_TRUE(eventually([&] { return s->stopped(); }, SCREEN_DEADLINE)) << "the program did not stop";
    if (c.restored_while_stopped) {
      expect_settings_back(*s);
      EXPECT_SCREEN(*s, s->wait_for([](const ScreenShot& shot) { return shot.cursor_visible; }),
                    "the cursor as found while stopped");
    }
    // The shell's own settings and output meanwhile, as an interactive shell has them once its
    // job has stopped.
    s->change_settings(s->settings_before());
    s->scribble("\x1b[H\x1b[2J$ fg");
    s->send_signal(SIGCONT);
    ASSERT_SCREEN(*s, s->wait_for([](const ScreenShot& shot) {
      return shot.text_at(14, 33, "THE DEMO") && shot.text_at(PROMPT_ROW, 1, "Name? ") && shot.text_at(1, 1, "START") &&
             shot.cursor_visible && shot.cursor_row == PROMPT_ROW && shot.cursor_column == 7;
    }), "the whole screen redrawn");
    ASSERT_TRUE(eventually([&] {
      const auto now = s->settings_now();
      return now && (now->c_lflag & (ICANON | ECHO)) == 0;
    }, SCREEN_DEADLINE)) << "raw mode again";
    ASSERT_TRUE(s->send("ok\r"));
    EXPECT_SCREEN(*s, s->wait_for_text(PROMPT_ROW + 1, 1, "You typed: [ok]"), "keys read again");
    ASSERT_TRUE(s->send("q"));
    EXPECT_EQ(s->wait_exit(EXIT_DEADLINE), exited(0));
    expect_settings_back(*s);
  }
}

}  // namespace
}  // namespace intervals::test
