#pragma once
// The simulated platform: the real program start and end, console model, line editor, player and
// timer counting, driven by scripted keys and simulated time. Nothing runs by itself: whenever
// the lesson waits, the SimClock advances one fast tick at a time, synchronously, until the wait
// is over.
// A whole lesson runs in milliseconds and every screen at every wait and every tone change with
// its fast tick is recorded.
//
// Scripting keys:
//   on_line("4\r")   typed when the lesson waits in read_line with no key queued (in order)
//   on_key("x")      typed when the lesson waits for any key with no key queued (in order)
//   type_at(t, "2")  arrives at fast tick t, whatever the lesson is doing then
// A wait for keys that no script can end throws ScriptExhausted instead of hanging; a wait for
// time that does not end within WAIT_LIMIT_TICKS throws SimulationHang.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_state.hpp"
#include "control/program/platform.hpp"
#include "support/sim_clock.hpp"

namespace intervals::testing {
// Prints a tone change as {fast_tick, divisor} in test failure messages (found by argument-
// dependent lookup, so it sits beside the type).
void PrintTo(const ToneChange& change, std::ostream* out);
}
namespace intervals::lesson {
class Lesson;
}

namespace intervals::sim {

// The screen as text: rows 1..25, each 80 characters, trailing blanks included.
struct Screen {
  std::array<std::string, console::SCREEN_ROWS> rows;
  int row = 1;  // cursor
  int column = 1;
  bool cursor_visible = false;

  // Row r (1..25) without its trailing blanks.
  std::string line(int r) const;
  // All 25 rows, trailing blanks removed, one per line: for failure messages.
  std::string text() const;
};

// The screen when the lesson blocked in a wait (waits of the end steps, after the lesson, are
// not recorded).
struct Snapshot {
  std::uint64_t fast_tick = 0;  // fast ticks since take_over when the wait began
  WaitFor kind = WaitFor::Time;
  Screen screen;
  std::uint32_t step_location = 0;  // the running step's error location (its source line)
};

// The tone output changed to `divisor` at `fast_tick` (fast ticks since take_over): a note's
// divisor, 36 for the rest pitch, 0 for off.
using ToneChange = testing::ToneChange;

struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct SimulationHang : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Fast ticks a single wait for time may take before the run counts as hung (about 30 minutes).
inline constexpr std::uint64_t WAIT_LIMIT_TICKS = 1'000'000;

// Keys from text: every byte is a character key with that code.
std::vector<console::Key> keys_from(std::string_view text);

class SimPlatform : public Platform {
 public:
  SimPlatform();
  ~SimPlatform() override;

  // Scripts (see the top of this file).
  void on_line(std::string_view typed);
  void on_key(std::string_view typed);
  void on_key(console::Key key);
  void type_at(std::uint64_t fast_tick, std::string_view typed);
  void type_at(std::uint64_t fast_tick, console::Key key);
  // Script entries not yet used, of both kinds, and type-ahead not yet arrived.
  std::size_t script_left() const;

  // Scriptable platform answers.
  void set_can_allocate(bool can) { can_allocate_ = can; }
  void set_environment(std::string name, std::string value) { environment_[std::move(name)] = std::move(value); }
  void set_terminal_start(console::TerminalStart start) { terminal_start_ = start; }

  // What happened.
  const std::vector<Snapshot>& snapshots() const { return snapshots_; }
  const std::vector<ToneChange>& tones() const { return clock_.tones(); }
  const std::vector<std::string>& refusals() const { return refusals_; }
  // The screen as the last present() drew it (the end of the run).
  const Screen& presented() const { return presented_; }
  int present_calls() const { return present_calls_; }
  int hand_back_calls() const { return hand_back_calls_; }
  bool taken_over() const { return system_ != nullptr; }
  // Waits after the lesson ended (the end steps waiting for the music).
  std::size_t end_waits() const { return end_waits_; }
  // Called when the lesson's entry has returned or thrown: later waits are the end steps'.
  void mark_lesson_end() { lesson_over_ = true; }
  std::uint64_t now() const;
  // The current screen (while running, or after the end).
  Screen screen() const;

  // Platform.
  bool can_allocate(std::size_t bytes) override;
  void show_refusal(std::string_view message) override;
  const char* environment(const char* name) override;
  console::TerminalStart take_over(System& system) override;
  bool cursor_visible_at_start() override { return terminal_start_.cursor_visible; }
  void present() override;
  void hand_back() override;
  void wait_until(const std::function<bool()>& ready, WaitFor what) override;
  void take_arrived_keys() override;

 private:
  struct Arrival {
    std::uint64_t fast_tick;
    std::vector<console::Key> keys;
  };
  void add_arrival(std::uint64_t fast_tick, std::vector<console::Key> keys);
  // The clock's hook, on every pass of a wait that is not over: records the screen once per
  // wait, types the script's next entry when the lesson waits for keys that nobody typed.
  bool on_wait(WaitFor what);
  void deliver(const std::vector<console::Key>& keys);
  std::string describe_wait(WaitFor what) const;

  System* system_ = nullptr;
  testing::SimClock clock_;
  std::unique_ptr<music::TimeBase> time_base_;
  bool fresh_wait_ = false;  // the current wait has not been recorded yet
  bool lesson_over_ = false;
  std::size_t end_waits_ = 0;
  std::deque<std::vector<console::Key>> line_script_;
  std::deque<std::vector<console::Key>> key_script_;
  std::vector<Arrival> arrivals_;  // ordered by fast_tick (stable for equal ticks)
  std::vector<Snapshot> snapshots_;
  std::uint64_t end_tick_ = 0;  // fast ticks of the run, kept when the time base goes at hand_back
  std::vector<std::string> refusals_;
  Screen presented_;
  int present_calls_ = 0;
  int hand_back_calls_ = 0;
  bool can_allocate_ = true;
  std::map<std::string, std::string> environment_;
  console::TerminalStart terminal_start_{};
};

// Runs the whole program through start_program with the product's lesson entry; returns the
// exit status.
int run_program(SimPlatform& sim);
// Runs the program through start_program with `part` of the lesson in place of its entry (for
// instance one example, or the drill alone); returns the exit status.
int run_lesson_part(SimPlatform& sim, const std::function<void(lesson::Lesson&)>& part);

// Divisors from the tone list, dropping the rest pitch and off: the notes as heard.
std::vector<std::uint16_t> notes_heard(const std::vector<ToneChange>& tones);

}  // namespace intervals::sim
