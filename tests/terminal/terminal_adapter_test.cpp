// The terminal adapter in-process on a pseudo-terminal of its own: the start-up answers told
// apart from keystrokes, reading only while the key queue has room, a lost terminal reported
// instead of spun on, and the settings given back.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/terminal.hpp"
#include "support/pty_session.hpp"

namespace intervals::test {
namespace {

using console::Key;
using console::KeyQueue;
using console::Link;
using console::Terminal;

class TerminalAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  // Keystrokes and answers, as the terminal sends them.
  void type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  std::string keys_as_text(KeyQueue& keys) {
    std::string s;
    while (auto k = keys.pop()) s += k->special() ? "<" + std::to_string(k->scan) + ">" : std::string(1, static_cast<char>(k->code));
    return s;
  }
  // Everything the adapter has written to the terminal so far.
  std::string written() {
    std::string s;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      s.append(buffer, static_cast<std::size_t>(n));
    }
    return s;
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

TEST_F(TerminalAdapter, AnswersAreToldApartFromKeysTypedAroundThem) {
  // Typed before the start, between the answers and after the sentinel's answer.
  type("ab\x1b[3;4Rc\x1b[?25;2$yd\x1b[?62;22c" "e\x1b[A");
  KeyQueue keys;
  Terminal terminal(slave_, slave_);
  const console::TerminalStart start = terminal.start(keys);
  EXPECT_EQ(start.row, 3);
  EXPECT_EQ(start.column, 4);
  EXPECT_FALSE(start.cursor_visible);
  EXPECT_EQ(terminal.take_keys(keys), Link::Open);
  EXPECT_EQ(keys_as_text(keys), "abcde<72>");
  EXPECT_NE(written().find("\x1b[6n\x1b[?25$p\x1b[c"), std::string::npos) << "the queries, sentinel last";
  terminal.restore(nullptr);
}

TEST_F(TerminalAdapter, NoAnswerGivesTheDefaults) {
  type("k");
  KeyQueue keys;
  Terminal terminal(slave_, slave_);
  const console::TerminalStart start = terminal.start(keys);  // returns after the answers' timeout
  EXPECT_EQ(start.row, 1);
  EXPECT_EQ(start.column, 1);
  EXPECT_TRUE(start.cursor_visible) << "unknown visibility counts as shown";
  terminal.take_keys(keys);
  EXPECT_EQ(keys_as_text(keys), "k");
  terminal.restore(nullptr);
}

// A slow link brings the answers after the start-up wait, or the start does not wait for them:
// they are answers whenever they come, never keys, until the query has its answer.
TEST_F(TerminalAdapter, AnswersThatComeDuringTheRunAreAnswersNotKeys) {
  using console::StartAnswers;
  struct Case {
    const char* name;
    StartAnswers answers;
    std::string before_start;  // typed before the start
    std::string during_run;    // typed after start() has returned
    std::string keys;
    int row, column;
    bool visible;
  };
  const std::vector<Case> cases = {
      {"all answers after the start, among keys", StartAnswers::Later, "",
       "a\x1b[1;1Rb\x1b[?25;2$yc\x1b[?62;22c" "d", "abcd", 1, 1, false},
      {"the top left reported after the start-up wait", StartAnswers::Awaited, "",
       "\x1b[1;1Rx\x1b[?25;1$y\x1b[?62c", "x", 1, 1, true},
      {"a position while it is unanswered, whatever its column", StartAnswers::Later, "",
       "\x1b[1;5R\x1b[?62c", "", 1, 5, true},
      {"no position after the sentinel's answer: CSI 1;5R is Ctrl+F3", StartAnswers::Awaited, "\x1b[?62c",
       "\x1b[1;5R", "<96>", 1, 1, true},
      {"the top left after the sentinel's answer is still no key", StartAnswers::Awaited, "\x1b[?62c",
       "\x1b[1;1Ry", "y", 1, 1, true},
      // DECRPM 0: the terminal does not know the mode; the cursor is taken as shown.
      {"a visibility the terminal does not know", StartAnswers::Later, "", "\x1b[?25;0$y\x1b[?62c", "", 1, 1, true},
      {"a visibility permanently reset", StartAnswers::Later, "", "\x1b[?25;4$y\x1b[?62c", "", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyQueue keys;
    Terminal terminal(slave_, slave_);
    if (!c.before_start.empty()) type(c.before_start);
    terminal.start(keys, c.answers);
    type(c.during_run);
    EXPECT_TRUE(terminal.wait(keys, -1).input);
    EXPECT_EQ(terminal.take_keys(keys), Link::Open);
    const console::TerminalStart found = terminal.await_start_answers(keys);
    EXPECT_EQ(keys_as_text(keys), c.keys);
    EXPECT_EQ(found.row, c.row);
    EXPECT_EQ(found.column, c.column);
    EXPECT_EQ(found.cursor_visible, c.visible);
    terminal.restore(nullptr);
    const std::string out = written();
    EXPECT_NE(out.find(c.visible ? "\x1b[?25h" : "\x1b[?25l", out.rfind('\x18')), std::string::npos)
        << "the cursor as found, after the end";
  }
}

TEST_F(TerminalAdapter, RawModeForTheRunAndTheSettingsBackAfter) {
  KeyQueue keys;
  type("\x1b[?1;2c");
  Terminal terminal(slave_, slave_);
  terminal.start(keys);
  termios during{};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  terminal.restore(nullptr);
  terminal.restore(nullptr);  // a second time changes nothing
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(same_settings(after, before_)) << describe(before_) << "\n" << describe(after);
}

TEST_F(TerminalAdapter, TheKeyboardIsReadOnlyWhileTheQueueHasRoom) {
  KeyQueue keys;
  type("\x1b[?1;2c");
  Terminal terminal(slave_, slave_);
  terminal.start(keys);
  while (console::KEY_QUEUE_CAPACITY - keys.size() >= console::READ_MIN_ROOM) keys.push(Key::character('.'));
  const std::size_t held = keys.size();
  type("xyz");
  // Something else to wake the wait: the keyboard itself is not watched now.
  int other[2];
  ASSERT_EQ(pipe(other), 0);
  ASSERT_EQ(write(other[1], "w", 1), 1);
  const console::TerminalEvents events = terminal.wait(keys, other[0]);
  EXPECT_FALSE(events.input);
  EXPECT_TRUE(events.other);
  EXPECT_EQ(terminal.take_keys(keys), Link::Open);
  EXPECT_EQ(keys.size(), held) << "nothing read while the queue is nearly full";
  while (keys.size() > 0) keys.pop();
  EXPECT_EQ(terminal.wait(keys, -1).input, true);
  terminal.take_keys(keys);
  EXPECT_EQ(keys_as_text(keys), "xyz");
  close(other[0]);
  close(other[1]);
  terminal.restore(nullptr);
}

TEST_F(TerminalAdapter, AHungUpTerminalIsReportedNotSpunOn) {
  KeyQueue keys;
  type("\x1b[?1;2c");
  Terminal terminal(slave_, slave_);
  terminal.start(keys);
  close(master_);
  master_ = -1;
  // Each of these returns at once with the news; none blocks or loops.
  EXPECT_EQ(terminal.wait(keys, -1).link, Link::Lost);
  EXPECT_EQ(terminal.take_keys(keys), Link::Lost);
  EXPECT_EQ(terminal.link(), Link::Lost);
  terminal.restore(nullptr);
}

// The handlers reach the signals' state through one global record: a second instance while one
// is installed would overwrite the first one's settings and restore string, so it is refused.
TEST_F(TerminalAdapter, OneSetOfSignalHandlersAtATime) {
  termios settings{};
  ASSERT_EQ(tcgetattr(slave_, &settings), 0);
  {
    console::TerminalSignals first(slave_, slave_, settings);
    EXPECT_THROW(console::TerminalSignals(slave_, slave_, settings), std::logic_error);
    KeyQueue keys;
    Terminal terminal(slave_, slave_);
    EXPECT_THROW(terminal.start(keys), std::logic_error) << "a terminal started meanwhile is refused too";
    terminal.restore(nullptr);
  }
  console::TerminalSignals again(slave_, slave_, settings);  // the first one has gone
  EXPECT_GE(again.fd(), 0);
}

}  // namespace
}  // namespace intervals::test
