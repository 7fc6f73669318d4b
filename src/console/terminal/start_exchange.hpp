#pragma once
// The start-up exchange with the terminal: the queries sent once, and what the answers have told.
//
//   CSI 6 n        cursor position report      -> CSI row ; column R
//   CSI ? 25 $ p   cursor visibility (DECRQM)  -> CSI ? 25 ; Ps $ y
//   CSI c          device attributes, the sentinel: every terminal answers it, and after the
//                  others, so its answer ends the wait -> CSI ? ... c
//   CSI ? 25 l     the cursor hidden (after the queries, which report it as found)
//
// Answers are taken whenever they come among the keystrokes, for the whole run (a slow link may
// bring them late). Whoever needs them waits at most START_TIMEOUT_MS from the queries. No OS
// calls: the terminal adapter reads the bytes and gives the decoded answers here.
#include <cstdint>
#include <string_view>

#include "console/console.hpp"
#include "console/key_decoder.hpp"

namespace intervals::console {

inline constexpr int START_TIMEOUT_MS = 300;  // longest wait for the start-up answers

class StartExchange {
 public:
  static constexpr std::string_view QUERIES = "\x1b[6n\x1b[?25$p\x1b[c\x1b[?25l";

  // The queries have gone out at sent_ms (monotonic milliseconds).
  void queries_sent(std::uint64_t sent_ms);
  // Takes one answer. True when the cursor visibility changed (the restore string shows it).
  bool take(const TerminalReport& report);

  // While true, CSI row;col R is the position's answer, not a key: asked, and neither it nor
  // the sentinel's answer has come.
  bool awaits_position() const { return sent_ && !position_answered_ && !sentinel_answered_; }
  // True once waiting is over: the sentinel has answered or START_TIMEOUT_MS have passed.
  bool over(std::uint64_t now_ms) const { return sentinel_answered_ || now_ms >= deadline_ms(); }
  std::uint64_t deadline_ms() const { return sent_ms_ + START_TIMEOUT_MS; }

  // The answers so far; the defaults for what has not come.
  const TerminalStart& answers() const { return answers_; }

 private:
  TerminalStart answers_;
  bool sent_ = false;
  bool position_answered_ = false;
  bool sentinel_answered_ = false;
  std::uint64_t sent_ms_ = 0;
};

}  // namespace intervals::console
