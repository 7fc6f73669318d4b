#include "music/music.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "control/rounding.hpp"
#include "control/run_time_error.hpp"
#include "control/arithmetic_faults.hpp"
#include "control/tick_gate.hpp"
#include "music/constants.hpp"
#include "music/player.hpp"
#include "music/reader.hpp"
#include "music/tone_queue.hpp"
#include "music/variables.hpp"

namespace intervals::music {

namespace {

// What the lesson has asked of the time base, as one reading of the shared flags.
struct Requests {
  std::uint32_t resets = 0;      // reset_requests
  std::uint32_t reset_tail = 0;  // the tail the last reset drops the entries below
  std::uint32_t stops = 0;       // stop_requests
  bool hold = false;
};

// The requests a player has acted on.
struct Handled {
  std::uint32_t resets = 0;
  std::uint32_t stops = 0;
};

}  // namespace

struct Music::Impl {
  Impl(Waiter& w, ArithmeticFaults& f) : waiter(w), faults(f) {}

  Waiter& waiter;
  ArithmeticFaults& faults;
  TickGate* gate = nullptr;  // set before the time base runs

  // ---- Lesson thread only.
  MusicSettings settings;
  VariableTable variables;
  LongNumbers long_numbers = LongNumbers::Absent;
  Tuning tuning = JUST_TUNING;
  std::uint64_t entries_queued = 0;

  // ---- Shared. See the protocol in music.hpp.
  ToneQueue queue;
  alignas(64) std::atomic<bool> hold{false};               // written by the lesson
  std::atomic<std::uint32_t> stop_requests{0};            // written by the lesson
  std::atomic<std::uint32_t> reset_requests{0};           // written by the lesson
  std::atomic<std::uint32_t> reset_tail{0};               // written by the lesson
  // Written by the lesson: true while it waits on the player (room, the tail, idle), so that a
  // clock whose samples nobody hears still steps the phase changes the wait is for on time.
  std::atomic<bool> lesson_waits{false};
  alignas(64) std::atomic<std::uint32_t> phase_ticks{0};  // written by the time base; 0 = idle
  std::atomic<std::uint32_t> sound_left{0};               // written by the time base; fast ticks
  // Written by the time base: voice i in bits 16 i to 16 i + 15.
  std::atomic<std::uint64_t> tones{TONE_OFF};
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
  static_assert(MAX_VOICES * 16 <= 64, "every voice fits in the one published word");
  // Written by the time base before `tones`: the voices' exact frequencies (0: none). Only the
  // time base renders from them, and it reads its own writes; another thread that looks may
  // see them a tick apart from the divisors.
  std::array<std::atomic<float>, MAX_VOICES> frequencies{};
  static_assert(std::atomic<float>::is_always_lock_free);

  // ---- Time base only.
  PlayerState player;
  Handled handled;  // the requests handled so far

  // ---- Time base only: the copy that renders ahead (Music::begin_ahead). It steps what the
  // player would step from the moment of the copy if the lesson changed nothing more, reading
  // the queue's entries without taking them.
  struct Ahead {
    PlayerState player;
    Handled handled;
    Requests requests;        // as read at the copy: the copy acts on these and on no later ones
    std::uint32_t head = 0;   // the next entry the copy takes
    std::uint32_t tail = 0;   // the published tail as the copy last read it
    bool dry = false;         // looked for an entry at `tail` and found none: `tail` is kept
    bool overtaken = false;   // the player took an entry the copy had not read: it reads no more
  } ahead;

  // -- Lesson side.
  std::uint32_t waiting() const { return queue.waiting(); }
  // Reads the head (inside waiting) before the phase: see the protocol. A last gap has no
  // sound left, so the test is met from the tail of the last sound to the player's stop.
  bool tail_reached() const {
    return waiting() == 0 && sound_left.load(std::memory_order_acquire) <= FOREGROUND_TAIL_TICKS;
  }
  bool is_idle() const { return waiting() == 0 && phase_ticks.load(std::memory_order_acquire) == 0; }

  // A wait that needs the waiting entries to play lets a stopped player go on.
  void release_hold() {
    if (!hold.load(std::memory_order_relaxed)) return;
    TickGate::Change change(gate);
    hold.store(false, std::memory_order_release);
  }

  void wait(bool (Impl::*ready)() const) {
    if ((this->*ready)()) return;
    release_hold();
    {
      // A clock asleep through phases nobody hears catches up first and then paces the wait.
      TickGate::Change change(gate);
      lesson_waits.store(true, std::memory_order_release);
    }
    struct EndOfWait {
      std::atomic<bool>& flag;
      ~EndOfWait() { flag.store(false, std::memory_order_release); }
    } end_of_wait{lesson_waits};
    waiter.wait_until([this, ready] { return (this->*ready)(); }, WaitFor::Time);
  }
  bool has_room() const { return waiting() < QUEUE_CAPACITY; }

  void enqueue(const ToneEntry& entry) {
    wait(&Impl::has_room);
    TickGate::Change change(gate);
    hold.store(false, std::memory_order_relaxed);  // published by the push's release
    queue.push(entry);
    ++entries_queued;
  }

  void request_stop() {
    TickGate::Change change(gate);
    hold.store(true, std::memory_order_relaxed);
    stop_requests.store(stop_requests.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  void request_reset() {
    TickGate::Change change(gate);
    hold.store(false, std::memory_order_relaxed);
    reset_tail.store(queue.tail(), std::memory_order_relaxed);
    reset_requests.store(reset_requests.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // -- Time base side.
  // The tail must have been read first: every request made before the entries it covers is
  // then visible too.
  Requests read_requests() const {
    Requests r;
    r.resets = reset_requests.load(std::memory_order_acquire);
    r.reset_tail = reset_tail.load(std::memory_order_relaxed);
    r.stops = stop_requests.load(std::memory_order_acquire);
    r.hold = hold.load(std::memory_order_acquire);
    return r;
  }

  // One fast tick of `p` under the requests `r`, taking entries from `q` (drop_until,
  // has_entries, pop): the player's and the copy's alike, so that both step the same.
  template <typename Entries>
  static bool step(PlayerState& p, Handled& handled, const Requests& r, Entries& q) {
    bool changed = false;
    if (r.resets != handled.resets) {
      handled.resets = r.resets;
      q.drop_until(r.reset_tail);
      stop_player(p);
      changed = true;
    }
    if (r.stops != handled.stops) {
      handled.stops = r.stops;
      if (p.running) {
        stop_player(p);
        changed = true;
      }
    }
    // The start that enqueue would make, taken here so that only this side writes the player.
    if (!p.running && q.has_entries() && !r.hold) start_player(p);
    if (music::fast_tick(p, [&](ToneEntry& e) { return q.pop(e); })) changed = true;
    return changed;
  }

  // The queue as the player takes from it, below the tail read at the tick's start.
  struct Taken {
    ToneQueue& queue;
    std::uint32_t tail;
    void drop_until(std::uint32_t position) { queue.drop_until(position); }
    bool has_entries() const { return queue.has_entries(tail); }
    bool pop(ToneEntry& e) { return queue.pop(e, tail); }
  };

  // The queue as the copy reads it. Where it has used up the entries it saw it reads the tail
  // again, so that entries appended meanwhile (a tune refilled as room frees) are seen as the
  // player will see them; once it finds none, it keeps that tail: an append after that is a
  // change (ahead_holds).
  struct Peeked {
    Impl& impl;
    void drop_until(std::uint32_t position) {
      if (ToneQueue::ahead(position, impl.ahead.head)) impl.ahead.head = position;
    }
    bool has_entries() {
      Ahead& a = impl.ahead;
      if (!a.dry && !ToneQueue::ahead(a.tail, a.head)) {
        a.tail = impl.queue.published_tail();
        a.dry = !ToneQueue::ahead(a.tail, a.head);
      }
      return ToneQueue::ahead(a.tail, a.head);
    }
    bool pop(ToneEntry& e) {
      Ahead& a = impl.ahead;
      if (a.overtaken || !has_entries()) return false;
      if (!impl.queue.peek(a.head, e)) {
        a.overtaken = true;
        return false;
      }
      ++a.head;
      return true;
    }
  };

  bool fast_tick() {
    Taken taken{queue, queue.published_tail()};
    const bool changed = step(player, handled, read_requests(), taken);

    for (std::size_t i = 0; i < MAX_VOICES; ++i)
      frequencies[i].store(player.frequencies[i], std::memory_order_relaxed);
    std::uint64_t packed = player.tone;
    for (std::size_t i = 0; i < player.more_tones.size(); ++i)
      packed |= std::uint64_t{player.more_tones[i]} << (16 * (i + 1));
    tones.store(packed, std::memory_order_relaxed);
    sound_left.store(sound_ticks_left(player), std::memory_order_release);
    phase_ticks.store(player.running ? player.phase_ticks : 0, std::memory_order_release);
    queue.publish_head();  // after the phase: a reader that sees the new head sees its phase
    return changed;
  }

  void begin_ahead() {
    ahead.tail = queue.published_tail();  // first, as a tick reads it
    ahead.requests = read_requests();
    ahead.player = player;
    ahead.handled = handled;
    ahead.head = queue.head_seen();
    ahead.dry = false;
    ahead.overtaken = false;
  }

  void ahead_tick() {
    Peeked peeked{*this};
    step(ahead.player, ahead.handled, ahead.requests, peeked);
  }

  bool ahead_holds() const {
    const std::uint32_t tail = queue.published_tail();  // first: the requests before it are seen
    const Requests now = read_requests();
    const Requests& then = ahead.requests;
    if (ahead.overtaken) return false;
    if (now.resets != then.resets || now.stops != then.stops || now.hold != then.hold) return false;
    return !ahead.dry || tail == ahead.tail;
  }

  bool requests_pending() const {
    return reset_requests.load(std::memory_order_acquire) != handled.resets ||
           stop_requests.load(std::memory_order_acquire) != handled.stops;
  }
  bool can_start() const {
    return queue.has_entries(queue.published_tail()) && !hold.load(std::memory_order_acquire);
  }
  bool at_rest() const { return !player.running && !can_start() && !requests_pending(); }

  std::uint32_t quiet_ticks(Hearing hearing) const {
    if (requests_pending()) return 0;
    if (!player.running) return can_start() ? 0 : QUIET_FOREVER;
    if (hearing == Hearing::Heard) {
      if (player.tone != REST_DIVISOR || player.more_tones != decltype(player.more_tones){}) return 0;
    } else if (!lesson_waits.load(std::memory_order_acquire)) {
      // Nobody hears the tones and nobody waits on them: the lesson's next change or wait
      // wakes the clock, which then steps every tick in order first.
      return QUIET_FOREVER;
    }
    // The tick that brings phase_ticks to 0 steps the player; a sound's tail tick wakes waiters.
    std::uint32_t quiet = player.phase_ticks - 1;
    if (!player.in_gap && player.phase_ticks > FOREGROUND_TAIL_TICKS)
      quiet = player.phase_ticks - FOREGROUND_TAIL_TICKS - 1;
    return quiet;
  }
};

Music::Music(Waiter& waiter, ArithmeticFaults& faults) : impl_(std::make_unique<Impl>(waiter, faults)) {}

Music::~Music() = default;

void Music::play_music(std::string_view text) {
  read_music(text, impl_->settings, [this](const ToneEntry& e) { impl_->enqueue(e); },
             impl_->variables, impl_->long_numbers, impl_->tuning);
  if (!impl_->settings.background) impl_->wait(&Impl::tail_reached);
}

void Music::sound_tone(std::int16_t frequency, double duration_clock_ticks) {
  // The negated test also refuses NaN.
  if (!(duration_clock_ticks >= 0.0 && duration_clock_ticks <= MAX_TONE_DURATION))
    fail(ERROR_ILLEGAL_FUNCTION_CALL, "tone duration outside 0..67108864 clock ticks");
  if (duration_clock_ticks == 0.0) {
    impl_->request_stop();
    return;
  }
  if (frequency < MIN_TONE_FREQUENCY)
    fail(ERROR_ILLEGAL_FUNCTION_CALL, "tone frequency below 37 Hz");
  const auto divisor = static_cast<std::uint16_t>(TIMER_INPUT_HZ / static_cast<std::uint32_t>(frequency));
  std::uint32_t ticks = round_half_even(duration_clock_ticks * FAST_TICKS_PER_CLOCK_TICK);
  impl_->faults.record_from_environment(RealOperation::Conversion);
  if (ticks == 0) ticks = 1;
  impl_->enqueue(ToneEntry{divisor, ticks, 0});
}

void Music::sound_bell() { impl_->enqueue(ToneEntry{BELL_DIVISOR, BELL_TICKS, 0}); }

void Music::play_chord(std::span<const std::uint16_t> divisors, int length) {
  std::array<Pitch, MAX_VOICES> pitches{};
  const std::size_t n = std::min(divisors.size(), MAX_VOICES + 1);  // one too many is refused below
  for (std::size_t i = 0; i < n && i < MAX_VOICES; ++i) pitches[i] = Pitch{divisors[i], 0.0f};
  if (n > MAX_VOICES) fail(ERROR_ILLEGAL_FUNCTION_CALL, "a chord needs 1 to 4 pitches");
  play_chord(std::span<const Pitch>(pitches.data(), n), length);
}

void Music::play_chord(std::span<const Pitch> pitches, int length) {
  if (length < MIN_LENGTH || length > MAX_LENGTH) fail(ERROR_ILLEGAL_FUNCTION_CALL, "note length outside 1..64");
  if (pitches.empty() || pitches.size() > MAX_VOICES)
    fail(ERROR_ILLEGAL_FUNCTION_CALL, "a chord needs 1 to 4 pitches");
  ToneEntry entry = timed_entry(pitches[0], length, 0, impl_->settings);
  for (std::size_t v = 1; v < pitches.size(); ++v) {
    entry.more_divisors[v - 1] = pitches[v].divisor;
    entry.frequencies[v] = pitches[v].frequency;
  }
  impl_->enqueue(entry);
  if (!impl_->settings.background) impl_->wait(&Impl::tail_reached);
}

void Music::music_reset() {
  impl_->settings = MusicSettings{};
  impl_->request_reset();
}

void Music::music_shutdown() { impl_->wait(&Impl::is_idle); }

void Music::register_string(std::uint32_t id, std::string value) {
  impl_->variables.register_string(id, std::move(value));
}

void Music::register_number(std::uint32_t id, double value) { impl_->variables.register_number(id, value); }

void Music::set_long_numbers(LongNumbers rule) { impl_->long_numbers = rule; }

void Music::set_tuning(const Tuning& tuning) { impl_->tuning = tuning; }

const Tuning& Music::tuning() const { return impl_->tuning; }

const MusicSettings& Music::settings() const { return impl_->settings; }

std::uint64_t Music::entries_queued() const { return impl_->entries_queued; }

std::uint32_t Music::waiting_entries() const { return impl_->waiting(); }

bool Music::idle() const { return impl_->is_idle(); }

void Music::wait_until_idle() { impl_->wait(&Impl::is_idle); }

void Music::set_tick_gate(TickGate* gate) { impl_->gate = gate; }

bool Music::fast_tick() { return impl_->fast_tick(); }

void Music::begin_ahead() { impl_->begin_ahead(); }

void Music::ahead_tick() { impl_->ahead_tick(); }

bool Music::ahead_holds() const { return impl_->ahead_holds(); }

Music::Voices Music::ahead_voices() const {
  const PlayerState& p = impl_->ahead.player;
  Voices v;
  v.divisors[0] = p.tone;
  for (std::size_t i = 0; i < p.more_tones.size(); ++i) v.divisors[i + 1] = p.more_tones[i];
  v.frequencies = p.frequencies;
  return v;
}

std::uint32_t Music::quiet_ticks(Hearing hearing) const { return impl_->quiet_ticks(hearing); }

bool Music::at_rest() const { return impl_->at_rest(); }

std::uint16_t Music::tone_divisor() const { return voices().divisors[0]; }

Music::Voices Music::voices() const {
  const std::uint64_t packed = impl_->tones.load(std::memory_order_relaxed);
  Voices v;
  for (std::size_t i = 0; i < MAX_VOICES; ++i) {
    v.divisors[i] = static_cast<std::uint16_t>(packed >> (16 * i));
    v.frequencies[i] = impl_->frequencies[i].load(std::memory_order_relaxed);
  }
  return v;
}

}  // namespace intervals::music
