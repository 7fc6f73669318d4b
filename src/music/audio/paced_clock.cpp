#include "music/audio/paced_clock.hpp"

#include "music/time_base.hpp"

namespace intervals::music {

namespace {
constexpr std::uint64_t NS_PER_SECOND = 1'000'000'000;
}

std::uint64_t pace_deadline_ns(std::uint64_t blocks, std::uint32_t frames_per_block,
                               std::uint32_t sample_rate) {
  // Whole seconds and the remainder apart, so that blocks x frames x 10^9 never overflows.
  std::uint64_t frames = blocks * frames_per_block;
  return frames / sample_rate * NS_PER_SECOND + frames % sample_rate * NS_PER_SECOND / sample_rate;
}

PacedClock::PacedClock(TimeBase& time_base, RenderOwner& owner, PacedClockSettings settings)
    : time_base_(time_base), owner_(owner), settings_(settings) {}

PacedClock::~PacedClock() { stop(); }

void PacedClock::start() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { run(); });
}

void PacedClock::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PacedClock::sleep_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return wake_.wait_until(lock, deadline, [this] { return stopping_; });
}

void PacedClock::run() {
  if (!owner_.silent()) watch();
  if (owner_.silent()) pace();
}

void PacedClock::watch() {
  using clock = std::chrono::steady_clock;
  std::uint64_t seen = owner_.heartbeats();
  auto last_beat = clock::now();
  auto allowed = settings_.first_callback_timeout;
  for (;;) {
    if (sleep_until(clock::now() + settings_.watch_period)) return;
    std::uint64_t beats = owner_.heartbeats();
    auto now = clock::now();
    if (beats != seen) {
      seen = beats;
      last_beat = now;
      allowed = settings_.stall_timeout;
    }
    bool lost = owner_.device_failed() || now - last_beat >= allowed;
    if (!lost) continue;
    // The callback holds the token only while it renders (a fraction of a buffer): retry soon.
    while (!owner_.take_over_for_silent()) {
      if (sleep_until(clock::now() + std::chrono::milliseconds(1))) return;
    }
    return;
  }
}

void PacedClock::pace() {
  using clock = std::chrono::steady_clock;
  pacing_.store(true, std::memory_order_release);
  auto origin = clock::now();
  std::uint64_t since_origin = 0;  // blocks rendered since `origin`
  if (sleep_until(origin)) return;  // stopped while taking over
  for (;;) {
    time_base_.render(nullptr, settings_.frames_per_block);
    blocks_.fetch_add(1, std::memory_order_release);
    ++since_origin;
    auto deadline = origin + std::chrono::nanoseconds(pace_deadline_ns(
                                 since_origin, settings_.frames_per_block, settings_.sample_rate));
    auto now = clock::now();
    if (now - deadline > MAX_CATCH_UP) {
      // Kept from running for long (a suspended process): count on from now instead of
      // rendering the whole absence in one burst.
      origin = now;
      since_origin = 0;
      deadline = now;
    }
    if (sleep_until(deadline)) return;
  }
}

}  // namespace intervals::music
