#pragma once
// The player's fixed numbers: time units, pitch table, queue size.
#include <array>
#include <cstddef>
#include <cstdint>

namespace intervals::music {

// Time. The timer input runs at TIMER_INPUT_HZ; a fast tick is FAST_TICK_DIVISOR of its cycles
// (2048/1193182 s, about 1.7164 ms) and a clock tick is 32 fast ticks (65536/1193182 s).
inline constexpr std::uint32_t TIMER_INPUT_HZ = 1193182;
inline constexpr std::uint32_t FAST_TICK_DIVISOR = 2048;
inline constexpr std::uint32_t FAST_TICKS_PER_CLOCK_TICK = 32;

// Pitch: the tone sounds at TIMER_INPUT_HZ / divisor Hz. REST_DIVISOR is silent; TONE_OFF is
// what tone_divisor() reports while the output is off.
inline constexpr std::uint16_t REST_DIVISOR = 36;
inline constexpr std::uint16_t TONE_OFF = 0;

// Octave-0 divisors indexed by semitone (0 = C .. 11 = B); octave o shifts right by o bits.
// Just intonation on 66 Hz, not equal temperament: the values are binding.
inline constexpr std::array<std::uint16_t, 12> NOTE_DIVISORS = {
    18078, 17016, 16070, 15225, 14463, 13559, 12761, 12052, 11418, 10847, 10220, 9642};
inline constexpr int MAX_OCTAVE = 6;

// Music-string settings.
inline constexpr std::uint32_t WHOLE_NOTE_TEMPO_TICKS = 139825;  // whole_note_ticks x tempo
inline constexpr int MIN_LENGTH = 1, MAX_LENGTH = 64;
inline constexpr int MIN_TEMPO = 32, MAX_TEMPO = 255;
inline constexpr int MAX_NOTE_NUMBER = 84;  // B of octave 6; 0 is a rest
// Nesting of string references (X). A string that names itself would otherwise recurse until
// the stack overflows; deeper nesting is refused with error 5.
inline constexpr unsigned MAX_REFERENCE_DEPTH = 64;

// Queue and player.
inline constexpr std::uint32_t QUEUE_CAPACITY = 32;         // entries waiting behind the sounding one
inline constexpr std::uint32_t FOREGROUND_TAIL_TICKS = 10;  // fast ticks; see Music::play_music
// Pitches one tone entry can sound at once (a chord); the first is the entry's divisor.
inline constexpr std::size_t MAX_VOICES = 4;

// sound_tone.
inline constexpr std::int16_t MIN_TONE_FREQUENCY = 37;              // Hz
inline constexpr double MAX_TONE_DURATION = 67108864.0;             // clock ticks (2^26)

// The bell character's tone: about 799.7 Hz for 144 fast ticks (0.247 s), no gap.
inline constexpr std::uint16_t BELL_DIVISOR = 1492;
inline constexpr std::uint32_t BELL_TICKS = 144;

}  // namespace intervals::music
