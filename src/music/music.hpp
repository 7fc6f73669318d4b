#pragma once
// The music player's operations as the lesson and the console call them. The reader, the tone
// queue, the player's phase state and the settings are in the headers beside this one.
//
// Two contexts: the lesson thread calls play_music, sound_tone, sound_bell, music_reset and
// music_shutdown; the time base calls fast_tick. Their waits (room in the queue, foreground
// completion, the player going idle) go through the Waiter and never hold anything the time
// base needs.
#include <cstdint>
#include <string_view>

#include "control/waiter.hpp"
#include "music/bell.hpp"

namespace intervals {
class ArithmeticFaults;
}

namespace intervals::music {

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
  void music_reset();
  void music_shutdown();

  // Time base context. Steps one fast tick; true when a waiter may want to re-test its wait.
  bool fast_tick();
  // The pitch the tone output sounds now: a divisor, REST_DIVISOR for silence, 0 when off.
  // Time base context.
  std::uint16_t tone_divisor() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace intervals::music
