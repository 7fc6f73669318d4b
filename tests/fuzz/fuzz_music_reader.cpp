// libFuzzer target: arbitrary bytes as a music string, read from fresh settings. Error 5 is an
// expected outcome; a crash, a hang, unbounded growth or an entry or setting out of range is a
// fault. A few variables are registered so that references are reached too, among them a
// string that names itself.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "control/run_time_error.hpp"
#include "music/reader.hpp"

namespace {

using namespace intervals;
using namespace intervals::music;

std::string reference(std::uint8_t type, std::uint32_t id) {
  std::string r(1, static_cast<char>(type));
  for (int i = 0; i < 4; ++i) r += static_cast<char>((id >> (8 * i)) & 0xff);
  return r;
}

const VariableTable& variables() {
  static const VariableTable table = [] {
    VariableTable t;
    t.register_string(1, "c x" + reference(REFERENCE_STRING, 1));  // names itself
    t.register_string(2, "mb t90 l8 o2 d e f x" + reference(REFERENCE_STRING, 6));
    t.register_string(6, "ms p16 n84.");
    t.register_number(3, 8.0);
    t.register_number(4, std::numeric_limits<double>::quiet_NaN());
    t.register_number(5, 70000.0);
    t.register_number(7, 64.5);
    return t;
  }();
  return table;
}

bool valid_divisor(std::uint16_t d) {
  if (d == REST_DIVISOR) return true;
  for (auto base : NOTE_DIVISORS)
    for (int o = 0; o <= MAX_OCTAVE; ++o)
      if (d == (base >> o)) return true;
  return false;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  MusicSettings settings;
  std::size_t entries = 0;
  try {
    read_music(text, settings, [&](const ToneEntry& e) {
      check(e.sound_ticks >= 1 && valid_divisor(e.divisor));
      check(e.sound_ticks + e.gap_ticks <= 2 * (WHOLE_NOTE_TEMPO_TICKS / MIN_TEMPO));
      ++entries;
    }, variables());
  } catch (const RunTimeError& e) {
    check(e.number == ERROR_ILLEGAL_FUNCTION_CALL && e.reason[0] != '\0');
  }
  check(settings.octave >= 0 && settings.octave <= MAX_OCTAVE);
  check(settings.default_length >= MIN_LENGTH && settings.default_length <= MAX_LENGTH);
  check(settings.tempo >= MIN_TEMPO && settings.tempo <= MAX_TEMPO);
  check(settings.whole_note_ticks == WHOLE_NOTE_TEMPO_TICKS / static_cast<std::uint32_t>(settings.tempo));
  // Each entry needs at least one input byte, or a byte of a referenced string; references
  // nest at most MAX_REFERENCE_DEPTH deep and the table's strings queue at most 5 entries.
  check(entries <= size * (5 + MAX_REFERENCE_DEPTH));
  return 0;
}
