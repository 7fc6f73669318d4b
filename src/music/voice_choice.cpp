#include "music/voice_choice.hpp"

#include "control/decimal.hpp"

namespace intervals::music {

namespace {

constexpr std::string_view GM_PREFIX = "gm:";
constexpr int GM_PROGRAMS = 128;

}  // namespace

std::optional<VoiceChoice> parse_voice(std::string_view text) {
  if (text == "square") return VoiceChoice{VoiceKind::Wave, Shape::Square, 0};
  if (text == "sine") return VoiceChoice{VoiceKind::Wave, Shape::Sine, 0};
  if (text == "triangle") return VoiceChoice{VoiceKind::Wave, Shape::Triangle, 0};
  for (const NamedInstrument& i : NAMED_INSTRUMENTS)
    if (text == i.name) return VoiceChoice{VoiceKind::Instrument, Shape::Square, i.gm_program - 1};
  if (!text.starts_with(GM_PREFIX)) return std::nullopt;
  const auto n = control::read_decimal<int>(text.substr(GM_PREFIX.size()), 1, GM_PROGRAMS,
                                            control::LeadingZeros::Refused);
  if (!n) return std::nullopt;
  return VoiceChoice{VoiceKind::Instrument, Shape::Square, *n - 1};
}

std::string voice_name(const VoiceChoice& choice) {
  if (choice.kind == VoiceKind::Wave) {
    switch (choice.shape) {
      case Shape::Sine: return "sine";
      case Shape::Triangle: return "triangle";
      case Shape::Square: break;
    }
    return "square";
  }
  for (const NamedInstrument& i : NAMED_INSTRUMENTS)
    if (i.gm_program == choice.program + 1) return std::string(i.name);
  return std::string(GM_PREFIX) + std::to_string(choice.program + 1);
}

}  // namespace intervals::music
