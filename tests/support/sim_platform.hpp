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
//
// For the program's start and end it also keeps a log of the platform calls in order, the run's
// state at every wait, at present() and at hand_back(), and it can refuse memory or lose the
// terminal at a chosen wait.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console_state.hpp"
#include "program/platform.hpp"
#include "support/sim_clock.hpp"
#include "support/typed_keys.hpp"

namespace intervals::lesson {
class Lesson;
}

namespace intervals::test {

// Prints a tone change as {fast_tick, divisor} in test failure messages (found by argument-
// dependent lookup, so it sits beside the type).
void PrintTo(const ToneChange& change, std::ostream* out);

// The screen as text: rows 1..25, each 80 characters, trailing blanks included.
struct Screen {
  std::array<std::string, console::SCREEN_ROWS> rows;
  // Each cell's PC attribute, [row - 1][column - 1].
  std::array<std::array<std::uint8_t, console::SCREEN_COLUMNS>, console::SCREEN_ROWS> attributes{};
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

// The run's state when the platform was asked to draw the end, or handed back.
struct RunState {
  bool tick_hook_attached = false;
  std::uint16_t tone_divisor = 0;      // what the tone output sounds (0 off)
  std::uint16_t arithmetic_fault = 0;  // the fault recorded and not yet reported
  std::uint64_t fast_tick = 0;
};

// Every wait the program asked for, whether it blocked or not.
struct WaitRecord {
  WaitFor what = WaitFor::Time;
  bool tick_hook_attached = false;
  bool cursor_visible = false;
};

struct SimulationHang : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Fast ticks a single wait for time may take before the run counts as hung (about 30 minutes).
inline constexpr std::uint64_t WAIT_LIMIT_TICKS = 1'000'000;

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

  // Time passes in output blocks of these sizes (samples at 48000 Hz, in turn) rather than
  // tick by tick: see SimClock::set_blocks.
  void set_output_blocks(std::vector<std::uint32_t> frames) { clock_.set_blocks(std::move(frames)); }

  // Scriptable platform answers.
  void set_can_allocate(bool can) { can_allocate_ = can; }
  void set_environment(std::string name, std::string value) { environment_[std::move(name)] = std::move(value); }
  void set_terminal_start(console::TerminalStart start) { terminal_start_ = start; }
  // The wait with this 0-based index (counting every wait_until) throws TerminalLost.
  void lose_terminal_at_wait(std::size_t index) { lose_terminal_at_ = index; }
  // hand_back lets one more fast tick pass before at_hand_back() is recorded, as the real device
  // runs on until it is closed: the player takes a stop request at its next fast tick, so the
  // recorded tone is what the device would be left sounding (and tones() shows that tick).
  void settle_at_hand_back() { settle_at_hand_back_ = true; }

  // What happened.
  const std::vector<Snapshot>& snapshots() const { return snapshots_; }
  const std::vector<ToneChange>& tones() const { return clock_.tones(); }
  const std::vector<std::string>& refusals() const { return refusals_; }
  // The platform calls in order: "environment NAME", "can_allocate", "refusal", "take_over",
  // "wait", "present", "hand_back".
  const std::vector<std::string>& calls() const { return calls_; }
  std::size_t bytes_asked() const { return bytes_asked_; }
  const std::vector<WaitRecord>& waits() const { return waits_; }
  const std::optional<RunState>& at_present() const { return at_present_; }
  const std::optional<RunState>& at_hand_back() const { return at_hand_back_; }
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
  RunState run_state() const;

  System* system_ = nullptr;
  SimClock clock_;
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
  std::optional<std::size_t> lose_terminal_at_;
  bool settle_at_hand_back_ = false;
  std::vector<std::string> calls_;
  std::size_t bytes_asked_ = 0;
  std::vector<WaitRecord> waits_;
  std::optional<RunState> at_present_;
  std::optional<RunState> at_hand_back_;
};

// Runs the whole program through start_program with the product's lesson entry; returns the
// exit status.
int run_program(SimPlatform& sim);
// Runs the program through start_program with `part` of the lesson in place of its entry (for
// instance one example, or the drill alone); returns the exit status.
int run_lesson_part(SimPlatform& sim, const std::function<void(lesson::Lesson&)>& part);

// Divisors from the tone list, dropping the rest pitch and off: the notes as heard.
std::vector<std::uint16_t> notes_heard(const std::vector<ToneChange>& tones);

}  // namespace intervals::test
