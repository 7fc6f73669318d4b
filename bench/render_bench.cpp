// Rendering speed of the time base, as the audio callback and the silent thread run it, in
// multiples of real time ("realtime" counter: seconds of sound rendered per second of CPU).
// The work per buffer must not depend on how much music is queued.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "control/arithmetic_faults.hpp"
#include "control/timer_event.hpp"
#include "lesson/catalogue.hpp"
#include "music/audio/sound_output.hpp"
#include "music/constants.hpp"
#include "music/music.hpp"
#include "music/time_base.hpp"

namespace {

using namespace intervals;

constexpr std::uint32_t RATE = music::SAMPLE_RATE;
constexpr std::size_t FRAMES = 1024;  // a render block, as the clock renders

// The benchmarks queue only what fits: a wait would be a mistake in the benchmark.
class NoWaits : public Waiter {
 public:
  void wait_until(const std::function<bool()>& ready, WaitFor) override {
    if (!ready()) throw std::logic_error("the benchmark would have to wait");
  }
  void take_arrived_keys() override {}
};

enum class Queue { Idle, OneTone, Full };

// One tone of 440 Hz long enough to outlast any run of the benchmark: 2^20 clock ticks, 16 hours.
constexpr double LONG_TONE_CLOCK_TICKS = 1048576.0;

struct Rig {
  NoWaits waiter;
  TimerEvent timer;
  ArithmeticFaults faults;
  music::Music player{waiter, faults};
  music::TimeBase time_base{player, timer, RATE};
  std::array<float, FRAMES> buffer{};

  // Idle: nothing sounds. OneTone: a tone sounds, nothing waits. Full: a tone sounds and
  // QUEUE_CAPACITY entries wait behind it.
  explicit Rig(Queue q) {
    player.music_reset();
    timer.on_timer(1.0, [] {});  // the clock tick counts a timer event down, as in the title
    timer.timer_on();
    if (q == Queue::Idle) return;
    player.sound_tone(440, LONG_TONE_CLOCK_TICKS);
    time_base.render(buffer.data(), FRAMES);  // the tone has left the queue and sounds
    if (q == Queue::Full)
      while (player.waiting_entries() < music::QUEUE_CAPACITY) player.sound_tone(660, LONG_TONE_CLOCK_TICKS);
  }
};

void set_counters(benchmark::State& state) {
  const double seconds_per_iteration = double(FRAMES) / RATE;
  state.counters["realtime"] =
      benchmark::Counter(seconds_per_iteration * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * std::int64_t(FRAMES));
}

// The audio callback's work for one buffer.
void BM_render_buffer(benchmark::State& state) {
  const auto q = static_cast<Queue>(state.range(0));
  Rig rig(q);
  for (auto _ : state) {
    rig.time_base.render(rig.buffer.data(), FRAMES);
    benchmark::DoNotOptimize(rig.buffer.data());
  }
  if (q == Queue::Full && rig.player.waiting_entries() != music::QUEUE_CAPACITY)
    state.SkipWithError("the queue did not stay full");
  set_counters(state);
}
BENCHMARK(BM_render_buffer)->ArgName("queue")->Arg(int(Queue::Idle))->Arg(int(Queue::OneTone))->Arg(int(Queue::Full));

// Voices at once (one, a harmonic interval, a chord of four: C E G C above C3 and below): 33
// entries of that many pitches, whole notes at the slowest tempo, about 247 s of sound; the fixed
// iteration count renders 192 s of it (9000 blocks of 1024 samples at 48000 Hz).
void BM_render_voices(benchmark::State& state) {
  constexpr std::array<std::uint16_t, music::MAX_VOICES> CHORD = {4519, 3615, 3013, 2259};
  const auto voices = static_cast<std::size_t>(state.range(0));
  const std::span<const std::uint16_t> chord(CHORD.data(), voices);
  Rig rig(Queue::Idle);
  rig.player.play_music("mb t32 ml");
  rig.player.play_chord(chord, 1);
  rig.time_base.render(rig.buffer.data(), FRAMES);  // the first entry sounds; 32 more wait behind it
  for (std::uint32_t i = 0; i < music::QUEUE_CAPACITY; ++i) rig.player.play_chord(chord, 1);
  for (auto _ : state) {
    rig.time_base.render(rig.buffer.data(), FRAMES);
    benchmark::DoNotOptimize(rig.buffer.data());
  }
  if (rig.player.voices().divisors[voices - 1] != CHORD[voices - 1])
    state.SkipWithError("the voices ran out before the end");
  set_counters(state);
}
BENCHMARK(BM_render_voices)->ArgName("voices")->Arg(1)->Arg(2)->Arg(4)->Iterations(9000);

// The silent thread's work: time only, no samples.
void BM_render_time_only(benchmark::State& state) {
  Rig rig(Queue::Full);
  for (auto _ : state) rig.time_base.render(nullptr, FRAMES);
  set_counters(state);
}
BENCHMARK(BM_render_time_only);

// Rendering ahead, as the render thread does while the music is known: a copy of the time base
// made at the start of the opening tune (square voice) and 2 s of it rendered in render blocks.
// "realtime": seconds of sound rendered ahead per second of CPU, the copy's making included.
void BM_render_ahead(benchmark::State& state) {
  constexpr std::size_t AHEAD_FRAMES = 2 * RATE;
  Rig rig(Queue::Idle);
  for (std::string_view phrase : lesson::OPENING_TUNE) rig.player.play_music(phrase);
  rig.time_base.render(rig.buffer.data(), FRAMES);  // the tune has begun
  std::vector<float> ahead(AHEAD_FRAMES);
  for (auto _ : state) {
    rig.time_base.begin_ahead();
    for (std::size_t done = 0; done < AHEAD_FRAMES; done += FRAMES)
      rig.time_base.render_ahead(ahead.data() + done, std::min(FRAMES, AHEAD_FRAMES - done));
    benchmark::DoNotOptimize(ahead.data());
  }
  if (!rig.time_base.ahead_holds()) state.SkipWithError("the copy no longer held");
  state.counters["realtime"] = benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * std::int64_t(AHEAD_FRAMES));
}
BENCHMARK(BM_render_ahead);

}  // namespace
