#pragma once
// The music player's operations as the lesson and the console call them. The reader, the tone
// queue, the player's phase state and the settings are in the headers beside this one.
//
// Two sides (threads, or one thread in turn: "context" is a question's musical one elsewhere):
// the lesson's calls play_music, sound_tone, sound_bell, music_reset and music_shutdown; the
// time base's (the render thread, or the offline renderer) calls fast_tick. Their waits (room in the queue, foreground
// completion, the player going idle) go through the Waiter and never hold anything the time
// base needs.
//
// Protocol between the two (no lock; the time base never waits or allocates):
// - Only the time base changes the player (PlayerState). The lesson appends to the tone queue
//   (tone_queue.hpp) and posts requests; the time base acts on them at its next fast tick.
// - Start: at a fast tick, a player that is not running, with entries waiting and no hold,
//   starts and takes the first entry on that same tick, which is the first fast tick after the
//   entry was queued.
// - sound_tone with duration 0 sets the hold and posts a stop: at the next fast tick the
//   sounding entry is cut off and the output goes off. Entries left waiting stay held until
//   the next enqueue clears the hold, or until a wait that needs them (room in the queue,
//   foreground completion, music_shutdown) clears it, so that no wait hangs.
// - music_reset sets the settings to their defaults at once and posts a reset: at the next fast
//   tick the player stops and the entries queued before the reset are dropped (entries queued
//   after it are kept).
// - Published by the time base after every tick: the tone, the sound left in the current
//   entry, phase_ticks (0 when idle), then the queue's head. The waits read the head before the
//   phase, so a wait that sees the last entry taken also sees that entry's phase.
// - Every wait's test, once met at a fast tick, stays met for as long as the lesson thread
//   waits: only the lesson thread adds entries or makes requests, the player only takes
//   entries, and with nothing waiting the sound left only goes down (a last gap has none).
//   So a wait ends at its first look after the fast tick at which its test was met, however
//   many ticks the time base stepped in between (a whole output block, or a catch-up).
// - Every change the lesson makes that a tick acts on (an append, a request, the hold released)
//   goes through the time base's tick gate, so that a clock asleep through quiet ticks steps
//   them before the change is made (control/tick_gate.hpp).
// - Requests are counters and flags with one writer each; the time base reads the queue's tail
//   before the requests, so a request made before an append is seen no later than the entry.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "control/waiter.hpp"
#include "music/bell.hpp"
#include "music/pitch.hpp"
#include "music/tone_entry.hpp"

namespace intervals {
class ArithmeticFaults;
class TickGate;
}

namespace intervals::music {

// Whether the samples the time base renders are heard (an output plays them) or dropped.
enum class Hearing : std::uint8_t { Heard, Unheard };

class Music : public Bell {
 public:
  Music(Waiter& waiter, ArithmeticFaults& faults);
  ~Music() override;
  Music(const Music&) = delete;
  Music& operator=(const Music&) = delete;

  // Lesson thread. Each may throw RunTimeError 5 (after what came before the fault took effect).
  void play_music(std::string_view text);
  void sound_tone(std::int16_t frequency, double duration_clock_ticks);
  void sound_bell() override;
  // Up to MAX_VOICES pitches at once in one entry (a harmonic interval, a chord; the first
  // is the entry's divisor): a note of `length` (1 = whole, 1..64) timed and articulated
  // exactly as a music-string note under the current settings, returning at once in the
  // background mode and like play_music otherwise. Error 5 for a length outside 1..64 or for
  // no pitch or more than MAX_VOICES; nothing is queued then.
  void play_chord(std::span<const std::uint16_t> divisors, int length);
  // The same for pitches that may carry their exact frequencies (a tuning's, pitch.hpp).
  void play_chord(std::span<const Pitch> pitches, int length);
  void music_reset();
  void music_shutdown();

  // Lesson thread. The variables that X and "=" references in music strings may name (see
  // variables.hpp); the lesson registers none.
  void register_string(std::uint32_t id, std::string value);
  void register_number(std::uint32_t id, double value);
  // Lesson thread: how later strings read a number past 65535 (at first, as Absent).
  void set_long_numbers(LongNumbers rule);
  // Lesson thread: the pitches of later strings' notes (at first, and for the lesson always,
  // the player's own table).
  void set_tuning(const Tuning& tuning);
  const Tuning& tuning() const;
  // Lesson thread, for tools and tests.
  const MusicSettings& settings() const;
  std::uint64_t entries_queued() const;   // entries queued since the player was made
  std::uint32_t waiting_entries() const;  // entries queued and not yet taken by the player
  bool idle() const;                      // nothing sounding and nothing waiting
  // Lesson thread: waits until idle(), as a foreground string waits for its tail (a clock
  // asleep through tones nobody hears wakes for the end of each).
  void wait_until_idle();

  // Lesson thread, before the time base runs: every change a fast tick acts on goes through
  // `gate` (null: none), so that a sleeping clock catches up first.
  void set_tick_gate(TickGate* gate);

  // The time base's side. Steps one fast tick; true when a waiter may want to re-test its wait.
  bool fast_tick();
  // The time base's side. Fast ticks from now on that change nothing unless the lesson does (which
  // it does through the tick gate): no request waits, no phase ends and no sound reaches its
  // foreground tail, and, where the samples are heard, no tone sounds. Where nobody hears them
  // and the lesson does not wait on the player, a running player changes nothing either: the
  // ticks are stepped in order before the lesson next looks. QUIET_FOREVER while the player is
  // idle with nothing it could start.
  static constexpr std::uint32_t QUIET_FOREVER = UINT32_MAX;
  std::uint32_t quiet_ticks(Hearing hearing) const;
  // The time base's side. The player is idle with nothing it could start and no request waiting:
  // nothing sounds until the lesson queues something (through the tick gate).
  bool at_rest() const;
  // The pitch the tone output sounds now: a divisor, REST_DIVISOR for silence, 0 when off.
  // The time base's side.
  std::uint16_t tone_divisor() const;
  // Every voice, published together (a reader never sees a voice of one entry with another
  // of the entry before). The time base's side.
  struct Voices {
    // [0] as tone_divisor(); then the sounding entry's more_divisors, TONE_OFF where unused
    // and in its gap.
    std::array<std::uint16_t, MAX_VOICES> divisors{};
    // Each divisor's exact frequency where its entry gave one, else 0 (ToneEntry::frequencies).
    std::array<float, MAX_VOICES> frequencies{};
    constexpr Pitch pitch(std::size_t v) const { return Pitch{divisors[v], frequencies[v]}; }
    friend constexpr bool operator==(const Voices&, const Voices&) = default;
  };
  Voices voices() const;

  // The time base's side: a copy of the player's state that steps ahead of it (TimeBase's
  // rendering ahead). begin_ahead copies the player, the queue's head as the time base has it,
  // the requests it has seen and those posted, and the hold; ahead_tick steps the copy one fast
  // tick as fast_tick would step the player if the lesson changed nothing more, reading the
  // queue's entries without taking them and touching nothing shared; ahead_voices are the
  // copy's pitches, as voices() after the same ticks. ahead_holds: every fast tick the copy has
  // stepped is still what the player will step, as far as the lesson's changes go: false once
  // a stop or reset request was posted or the hold changed since the copy read them, once an
  // entry was appended after the copy had looked for one past those it saw and found none, or
  // once the player has taken an entry the copy had not read. Never locks or allocates.
  void begin_ahead();
  void ahead_tick();
  Voices ahead_voices() const;
  bool ahead_holds() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace intervals::music
