/*
 * Plays terminal, keyboard and clock for the real program, so that a test can script a run and
 * inspect it afterwards. take_over stores the running system, builds a time base on it and hooks
 * the clock; wait_until then runs the clock, which calls back into on_wait to take snapshots and
 * feed scripted keys before time moves. Timed keys sit in arrivals_ until their tick, while the
 * line and key scripts are used only when nothing is queued. hand_back saves the final tick and
 * undoes these links, so a wait outside that span throws.
 */
#include "support/sim_platform.hpp"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "program/program.hpp"
#include "lesson/lesson.hpp"
#include "music/constants.hpp"
#include "music/time_base.hpp"
#include "support/screen_text.hpp"

namespace intervals::test {

namespace {
// The rate of the output blocks (set_output_blocks); tick by tick, the rate plays no part.
constexpr std::uint32_t SIM_SAMPLE_RATE = 48000;
constexpr std::uint16_t REST = music::REST_DIVISOR;

const char* wait_name(WaitFor what) {
  switch (what) {
    case WaitFor::Time: return "time";
    case WaitFor::Key: return "a key";
    case WaitFor::Line: return "a line";
  }
  return "?";
}
}  // namespace

std::string Screen::line(int r) const { return trimmed(rows[static_cast<std::size_t>(r - 1)]); }

std::string Screen::text() const {
  return numbered_screen(std::vector<std::string>(rows.begin(), rows.end()), row, column, cursor_visible);
}

SimPlatform::SimPlatform() = default;
SimPlatform::~SimPlatform() = default;

// One call makes one entry, delivered whole: keys the current wait does not consume stay queued
// for later waits, ahead of the next entry.
void SimPlatform::on_line(std::string_view typed) { line_script_.push_back(keys_from(typed)); }
void SimPlatform::on_key(std::string_view typed) { key_script_.push_back(keys_from(typed)); }
void SimPlatform::on_key(console::Key key) { key_script_.push_back({key}); }

void SimPlatform::type_at(std::uint64_t fast_tick, std::string_view typed) { add_arrival(fast_tick, keys_from(typed)); }
void SimPlatform::type_at(std::uint64_t fast_tick, console::Key key) { add_arrival(fast_tick, {key}); }

void SimPlatform::add_arrival(std::uint64_t fast_tick, std::vector<console::Key> keys) {
  // After every arrival at the same tick, so keys keep the order they were scripted in.
  auto at = std::upper_bound(arrivals_.begin(), arrivals_.end(), fast_tick,
                             [](std::uint64_t t, const Arrival& a) { return t < a.fast_tick; });
  arrivals_.insert(at, Arrival{fast_tick, std::move(keys)});
}

std::size_t SimPlatform::script_left() const {
  return line_script_.size() + key_script_.size() + arrivals_.size();
}

// The clock keeps a plain pointer to the time base, so it may be asked only while time_base_
// lives; after hand_back the saved tick answers.
std::uint64_t SimPlatform::now() const { return time_base_ ? clock_.now() : end_tick_; }

Screen SimPlatform::screen() const {
  // Without a running system this is the picture kept by the last present(), or a blank Screen if
  // there was none.
  if (system_ == nullptr) return presented_;
  const console::ConsoleState& state = system_->console.state();
  Screen screen;
  for (int r = 1; r <= console::SCREEN_ROWS; ++r) screen.rows[static_cast<std::size_t>(r - 1)] = state.row_text(r);
  for (int r = 1; r <= console::SCREEN_ROWS; ++r)
    for (int c = 1; c <= console::SCREEN_COLUMNS; ++c)
      screen.attributes[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = state.at(r, c).attribute;
  screen.row = state.row;
  screen.column = state.column;
  screen.cursor_visible = state.cursor_visible;
  return screen;
}

bool SimPlatform::can_allocate(std::size_t bytes) {
  calls_.push_back("can_allocate");
  bytes_asked_ = bytes;
  return can_allocate_;
}

void SimPlatform::show_refusal(std::string_view message) {
  calls_.push_back("refusal");
  refusals_.emplace_back(message);
}

const char* SimPlatform::environment(const char* name) {
  calls_.push_back(std::string("environment ") + name);
  auto it = environment_.find(name);
  // The pointer leads into environment_, so setting the same name again can invalidate it.
  return it == environment_.end() ? nullptr : it->second.c_str();
}

console::TerminalStart SimPlatform::take_over(System& system) {
  calls_.push_back("take_over");
  system_ = &system;
  time_base_ = std::make_unique<music::TimeBase>(system.music, system.timer, SIM_SAMPLE_RATE);
  clock_.attach(*time_base_, system.music);
  clock_.max_ticks_per_wait = WAIT_LIMIT_TICKS;
  clock_.on_wait = [this](WaitFor what) { return on_wait(what); };
  clock_.on_take_keys = [this] {
    // Takes each arrival that is due, not just the first: with arrivals at ticks 5, 7 and 12, a
    // look at tick 8 delivers the first two.
    while (!arrivals_.empty() && arrivals_.front().fast_tick <= now()) {
      deliver(arrivals_.front().keys);
      arrivals_.erase(arrivals_.begin());
    }
  };
  return terminal_start_;
}

// Reads through system_, so callers check that it is set.
RunState SimPlatform::run_state() const {
  return RunState{system_->timer.tick_hook_attached(), system_->music.tone_divisor(), system_->faults.fault(),
                  clock_.now()};
}

void SimPlatform::present() {
  calls_.push_back("present");
  presented_ = screen();
  ++present_calls_;
  if (system_ != nullptr) at_present_ = run_state();
}

void SimPlatform::hand_back() {
  // Nothing waits after this; the run's state is about to go away with the program's start.
  calls_.push_back("hand_back");
  ++hand_back_calls_;
  // Only the first hand_back of a run records its state; a repeated call finds system_ null and
  // just adds to the log and the count.
  if (system_ != nullptr && !at_hand_back_) {
    if (settle_at_hand_back_) clock_.advance(1);
    at_hand_back_ = run_state();
  }
  // Must precede the reset below, because the tick count lives in the time base.
  if (time_base_) end_tick_ = clock_.now();
  clock_.on_wait = nullptr;
  clock_.on_take_keys = nullptr;
  time_base_.reset();
  system_ = nullptr;
}

void SimPlatform::deliver(const std::vector<console::Key>& keys) {
  for (const console::Key& key : keys) {
    // A full queue is treated as a mistake in the test's script; keys pushed before the failing
    // one stay queued.
    if (!system_->console.keys().push(key)) throw std::logic_error("simulated type-ahead overflows the key queue");
  }
}

// Keys reach the console only through take_arrived_keys, which the console calls before it
// looks at its queue; so a key scripted for fast tick t is seen at the first look from t on.
void SimPlatform::take_arrived_keys() {
  if (system_ != nullptr) clock_.take_arrived_keys();
}

std::string SimPlatform::describe_wait(WaitFor what) const {
  return std::string("the lesson waits for ") + wait_name(what) + " at fast tick " + std::to_string(now()) +
         "\n" + screen().text();
}

bool SimPlatform::on_wait(WaitFor what) {
  // The clock calls this only while the condition is false, so a wait that is over at once appears
  // in waits_ but leaves no snapshot. Later passes of the same wait find the flag cleared.
  if (fresh_wait_) {
    fresh_wait_ = false;
    if (lesson_over_) {
      ++end_waits_;
    } else {
      snapshots_.push_back({now(), what, screen(), system_->steps.location()});
    }
  }
  // Waits for time leave due arrivals where they are; those reach the queue when something calls
  // take_arrived_keys.
  if (what == WaitFor::Time) return false;
  take_arrived_keys();
  // True makes the clock test the condition again without time passing. If queued keys never
  // satisfy it, the clock's limit on hook calls ends the wait as a SimulationHang.
  if (!system_->console.keys().empty()) return true;
  auto& script = what == WaitFor::Line ? line_script_ : key_script_;
  if (!script.empty()) {
    deliver(script.front());
    script.pop_front();
    return true;
  }
  // With arrivals left, stepping time will reach the next one; with none, no key can ever come.
  if (arrivals_.empty()) throw ScriptExhausted("no script left: " + describe_wait(what));
  return false;  // a key is typed later: let time pass
}

void SimPlatform::wait_until(const std::function<bool()>& ready, WaitFor what) {
  calls_.push_back("wait");
  if (system_ == nullptr) throw std::logic_error("a wait before take_over or after hand_back");
  waits_.push_back(WaitRecord{what, system_->timer.tick_hook_attached(), system_->console.state().cursor_visible});
  // The record was just added, so index 0 means the first wait. Thrown before the clock runs, it
  // leaves a WaitRecord but no snapshot.
  if (lose_terminal_at_ && waits_.size() - 1 == *lose_terminal_at_) throw TerminalLost{};
  fresh_wait_ = true;
  try {
    clock_.wait_until(ready, what);
  } catch (const ScriptExhausted&) {
    // ScriptExhausted is itself a runtime_error, so this handler has to come first or the next one
    // would report it as a hang.
    throw;
  } catch (const std::runtime_error& hang) {
    throw SimulationHang(std::string(hang.what()) + ": " + describe_wait(what));
  }
  fresh_wait_ = false;
}

namespace {
// Marks the end of the lesson however its entry is left.
struct LessonEnd {
  SimPlatform& sim;
  ~LessonEnd() { sim.mark_lesson_end(); }
};
}  // namespace

int run_program(SimPlatform& sim) {
  return start_program(sim, [&sim](System& system, Waiter& waiter) {
    LessonEnd end{sim};
    lesson::Lesson(system, waiter).run_lesson();
  });
}

int run_lesson_part(SimPlatform& sim, const std::function<void(lesson::Lesson&)>& part) {
  return start_program(sim, [&sim, &part](System& system, Waiter& waiter) {
    // Declared before the lesson and so destroyed after it: the end is marked once the lesson
    // object is gone, also when an exception unwinds.
    LessonEnd end{sim};
    lesson::Lesson lesson(system, waiter);
    part(lesson);
  });
}

std::vector<std::uint16_t> notes_heard(const std::vector<ToneChange>& tones) {
  std::vector<std::uint16_t> notes;
  // Divisors REST, 500, REST, 500, 0 give 500, 500: a note repeated after a rest counts twice,
  // while one repeated without a change of divisor was never in the list.
  for (const ToneChange& change : tones) {
    if (change.divisor != 0 && change.divisor != REST) notes.push_back(change.divisor);
  }
  return notes;
}

void PrintTo(const ToneChange& change, std::ostream* out) { *out << to_string(change); }

}  // namespace intervals::test
