#include "app/preferences.hpp"

#include <algorithm>
#include <array>

#include "control/shown_text.hpp"
#include "music/voice_choice.hpp"

namespace intervals {

namespace {

using practice::PracticeOptions;

// Blanks (space and tab) off both ends.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Each key's value goes through the same reader as its command-line option.
template <auto Parse, auto Field>
bool take_practice(std::string_view value, Preferences& into) {
  const auto parsed = Parse(value);
  if (!parsed) return false;
  into.practice.*Field = *parsed;
  return true;
}

bool take_voice(std::string_view value, Preferences& into) {
  const auto voice = music::parse_voice(value);
  if (!voice) return false;
  into.sound.voice = *voice;
  return true;
}

bool take_soundfont(std::string_view value, Preferences& into) {
  if (value.empty()) return false;
  into.sound.soundfont = std::string(value);
  return true;
}

bool take_volume(std::string_view value, Preferences& into) {
  const auto volume = parse_volume(value);
  if (!volume) return false;
  into.sound.volume = *volume;
  return true;
}

std::string show_intervals(const Preferences& p) {
  std::string out;
  for (int n : p.practice.intervals.members()) out += (out.empty() ? "" : ",") + std::to_string(n);
  return out;
}

std::string show_direction(const Preferences& p) {
  switch (p.practice.direction) {
    case practice::Direction::Up: return "up";
    case practice::Direction::Down: return "down";
    case practice::Direction::Together: return "together";
    case practice::Direction::Both: break;
  }
  return "both";
}

const std::array<PreferenceKey, 7> KEYS{{
    {"voice", music::ACCEPTED_VOICES, take_voice, [](const Preferences& p) { return music::voice_name(p.sound.voice); }},
    {"soundfont", ACCEPTED_SOUNDFONTS, take_soundfont,
     [](const Preferences& p) { return control::shown_text(p.sound.soundfont); }},
    {"volume", ACCEPTED_VOLUMES, take_volume, [](const Preferences& p) { return std::to_string(p.sound.volume); }},
    {"tempo", practice::ACCEPTED_TEMPOS, take_practice<practice::parse_tempo, &PracticeOptions::tempo>,
     [](const Preferences& p) { return std::to_string(p.practice.tempo); }},
    {"intervals", practice::ACCEPTED_INTERVALS, take_practice<practice::parse_intervals, &PracticeOptions::intervals>,
     show_intervals},
    {"direction", practice::ACCEPTED_DIRECTIONS, take_practice<practice::parse_direction, &PracticeOptions::direction>,
     show_direction},
    {"range", practice::ACCEPTED_RANGES, take_practice<practice::parse_range, &PracticeOptions::range>,
     [](const Preferences& p) {
       return std::to_string(p.practice.range.low) + "-" + std::to_string(p.practice.range.high);
     }},
}};

}  // namespace

std::string describe(const Source& source) {
  switch (source.origin) {
    case Origin::File: return control::shown_text(source.file) + ":" + std::to_string(source.line);
    case Origin::CommandLine: return "command line";
    case Origin::Default: break;
  }
  return "default";
}

std::span<const PreferenceKey> preference_keys() { return KEYS; }

const PreferenceKey* find_preference(std::string_view key) {
  for (const PreferenceKey& k : KEYS)
    if (k.key == key) return &k;
  return nullptr;
}

std::string set_preference(const PreferenceKey& key, std::string_view value, const Source& source,
                           Preferences& into) {
  if (!key.take(value, into)) return practice::refusal("--" + std::string(key.key), value, key.accepted);
  into.sources.insert_or_assign(std::string(key.key), source);
  return {};
}

std::vector<std::string> read_preferences(std::string_view text, const std::string& path, Preferences& into) {
  std::string known;
  for (const PreferenceKey& k : KEYS) known += (known.empty() ? "" : ", ") + std::string(k.key);
  std::vector<std::string> warnings;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string where = control::shown_text(path) + ":" + std::to_string(number) + ": ";
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      warnings.push_back(where + "not a setting; give key = value, with one of the keys " + known);
      continue;
    }
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    const PreferenceKey* key = find_preference(name);
    if (key == nullptr) {
      warnings.push_back(where + "unknown key \"" + control::shown_text(name) + "\"; the keys are " + known);
      continue;
    }
    if (!key->take(value, into)) {
      const auto kept = into.sources.find(name);
      warnings.push_back(where + std::string(name) + ": \"" + control::shown_text(value) + "\" is not accepted; give " +
                         std::string(key->accepted) + " (" +
                         describe(kept != into.sources.end() ? kept->second : Source{}) + " kept)");
      continue;
    }
    into.sources.insert_or_assign(std::string(name), Source{Origin::File, path, number});
  }
  return warnings;
}

std::string preferences_path(const char* xdg_config_home, const char* home) {
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') return std::string(xdg_config_home) + "/intervals/config";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/intervals/config";
  return {};
}

std::string preferences_report(const Preferences& preferences) {
  std::size_t width = 0;
  std::vector<std::pair<std::string, std::string>> lines;
  for (const PreferenceKey& k : KEYS) {
    std::string line = std::string(k.key) + " = " + k.shown(preferences);
    width = std::max(width, line.size());
    const auto found = preferences.sources.find(k.key);
    lines.emplace_back(std::move(line), describe(found != preferences.sources.end() ? found->second : Source{}));
  }
  std::string out;
  for (auto& [line, source] : lines) {
    line.resize(width + 2, ' ');
    out += line + "# " + source + "\n";
  }
  return out;
}

}  // namespace intervals
