#include "fake_platform.hpp"


namespace intervals::testing {

namespace {
constexpr std::uint32_t SAMPLE_RATE = 48000;  // the time base needs one; nothing is rendered
}

bool FakePlatform::can_allocate(std::size_t bytes) {
  log.push_back("can_allocate");
  bytes_asked = bytes;
  return allow_memory;
}

void FakePlatform::show_refusal(std::string_view message) {
  log.push_back("refusal");
  refusals.emplace_back(message);
}

const char* FakePlatform::environment(const char* name) {
  log.push_back(std::string("environment ") + name);
  auto found = variables.find(name);
  return found == variables.end() ? nullptr : found->second.c_str();
}

console::TerminalStart FakePlatform::take_over(System& system) {
  log.push_back("take_over");
  system_ = &system;
  time_base_ = std::make_unique<music::TimeBase>(system.music, system.timer, SAMPLE_RATE);
  clock_.attach(*time_base_, system.music);
  // A wait that never ends fails the test instead of hanging it (about 10 minutes).
  clock_.max_ticks_per_wait = 350'000;
  return terminal_start;
}

void FakePlatform::present() {
  log.push_back("present");
  presented = AtPresent{system_->console.state(), system_->timer.tick_hook_attached(),
                        system_->music.tone_divisor(), system_->faults.fault(), fast_ticks()};
}

void FakePlatform::hand_back() {
  log.push_back("hand_back");
  if (!system_) return;
  // The player takes a stop request at its next fast tick; one passes before the time base is
  // let go, so the recorded tone is what the device would be left sounding.
  clock_.advance(1);
  handed_back = AtHandBack{system_->timer.tick_hook_attached(), system_->music.tone_divisor(), fast_ticks()};
  system_ = nullptr;
}

void FakePlatform::wait_until(const std::function<bool()>& ready, WaitFor what) {
  log.push_back("wait");
  waits.push_back(AtWait{what, system_->timer.tick_hook_attached(), system_->console.state().cursor_visible});
  if (lose_terminal_at_wait && int(waits.size()) - 1 == *lose_terminal_at_wait) throw TerminalLost{};
  clock_.wait_until(ready, what);
}

}  // namespace intervals::testing
