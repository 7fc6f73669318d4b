#pragma once
// A small platform for the program's start and end: it records what start_program asks of it,
// in order, and lets time pass (a simulated clock stepping the time base one fast tick at a
// time) only while the lesson waits. It can refuse memory and lose the terminal on a chosen wait.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console_state.hpp"
#include "control/program/platform.hpp"
#include "music/time_base.hpp"
#include "support/sim_clock.hpp"

namespace intervals::testing {

// The run's state when the platform was asked to draw the end.
struct AtPresent {
  console::ConsoleState screen;
  bool tick_hook_attached = false;
  std::uint16_t tone_divisor = 0;
  std::uint16_t arithmetic_fault = 0;
  std::uint64_t fast_tick = 0;
};

// The run's state when the platform was handed back (the first time).
struct AtHandBack {
  bool tick_hook_attached = false;
  std::uint16_t tone_divisor = 0;
  std::uint64_t fast_tick = 0;
};

// The run's state when a wait began.
struct AtWait {
  WaitFor what = WaitFor::Time;
  bool tick_hook_attached = false;
  bool cursor_visible = false;
};

class FakePlatform : public Platform {
 public:
  bool allow_memory = true;
  std::map<std::string, std::string> variables;
  console::TerminalStart terminal_start{};
  std::optional<int> lose_terminal_at_wait;  // 0-based index of the wait that throws TerminalLost

  std::vector<std::string> log;  // "environment 87", "can_allocate", "take_over", "wait", ...
  std::size_t bytes_asked = 0;
  std::vector<std::string> refusals;
  std::vector<AtWait> waits;
  std::optional<AtPresent> presented;
  std::optional<AtHandBack> handed_back;

  std::uint64_t fast_ticks() const { return clock_.now(); }

  bool can_allocate(std::size_t bytes) override;
  void show_refusal(std::string_view message) override;
  const char* environment(const char* name) override;
  console::TerminalStart take_over(System& system) override;
  bool cursor_visible_at_start() override { return terminal_start.cursor_visible; }
  void present() override;
  void hand_back() override;
  void wait_until(const std::function<bool()>& ready, WaitFor what) override;
  void take_arrived_keys() override {}

 private:
  System* system_ = nullptr;
  SimClock clock_;
  std::unique_ptr<music::TimeBase> time_base_;
};

}  // namespace intervals::testing
