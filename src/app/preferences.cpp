#include "app/preferences.hpp"

#include <algorithm>
#include <array>

#include "control/shown_text.hpp"
#include "music/voice_choice.hpp"
#include "practice/notes.hpp"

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

bool take_colour(std::string_view value, Preferences& into) {
  if (value == "colours" || value == "colors") into.practice.colour = practice::Colour::Colours;
  else if (value == "bold") into.practice.colour = practice::Colour::BoldOnly;
  else if (value == "none") into.practice.colour = practice::Colour::None;
  else return false;
  return true;
}

std::vector<PreferenceKey> make_keys() {
  std::vector<PreferenceKey> keys = {
      {"voice", music::ACCEPTED_VOICES, take_voice, nullptr},
      {"soundfont", ACCEPTED_SOUNDFONTS, take_soundfont, nullptr},
      {"volume", ACCEPTED_VOLUMES, take_volume, nullptr},
  };
  for (const practice::OptionReader& o : practice::PRACTICE_OPTIONS)
    if (o.name != "count" && o.name != "seed") keys.push_back({o.name, o.accepted, nullptr, &o});
  keys.push_back({"colour", ACCEPTED_COLOURS, take_colour, nullptr});
  return keys;
}

const std::vector<PreferenceKey>& keys() {
  static const std::vector<PreferenceKey> all = make_keys();
  return all;
}

std::string shown_practice(std::string_view key, const PracticeOptions& o) {
  if (key == "intervals") {
    std::string out;
    for (int n : o.intervals.members()) out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
  }
  if (key == "direction") {
    switch (o.direction) {
      case practice::Direction::Up: return "up";
      case practice::Direction::Down: return "down";
      case practice::Direction::Together: return "together";
      case practice::Direction::Both: break;
    }
    return "both";
  }
  if (key == "range") return practice::note_name(o.range.lowest) + "-" + practice::note_name(o.range.highest);
  if (key == "root") return o.root ? practice::note_name(*o.root) : "";
  if (key == "context") {
    switch (o.context) {
      case practice::Context::Cadence: return "cadence";
      case practice::Context::Drone: return "drone";
      case practice::Context::None: break;
    }
    return "none";
  }
  if (key == "tempo") return std::to_string(o.tempo);
  return "?";
}

}  // namespace

std::string describe(const Source& source) {
  switch (source.origin) {
    case Origin::File: return control::shown_text(source.file) + ":" + std::to_string(source.line);
    case Origin::CommandLine: return "command line";
    case Origin::Default: break;
  }
  return "default";
}

std::span<const PreferenceKey> preference_keys() { return keys(); }

const PreferenceKey* find_preference(std::string_view key) {
  for (const PreferenceKey& k : keys())
    if (k.key == key) return &k;
  return nullptr;
}

std::string shown_value(const PreferenceKey& key, const Preferences& from) {
  if (key.reader != nullptr) return shown_practice(key.key, from.practice);
  if (key.key == "voice") return music::voice_name(from.sound.voice);
  if (key.key == "soundfont") return control::shown_text(from.sound.soundfont);
  if (key.key == "volume") return std::to_string(from.sound.volume);
  switch (from.practice.colour) {
    case practice::Colour::BoldOnly: return "bold";
    case practice::Colour::None: return "none";
    case practice::Colour::Colours: break;
  }
  return "colours";
}

namespace {

bool take(const PreferenceKey& key, std::string_view value, Preferences& into) {
  return key.reader != nullptr ? key.reader->read(value, into.practice) : key.take(value, into);
}

}  // namespace

std::string set_preference(const PreferenceKey& key, std::string_view value, const Source& source,
                           Preferences& into) {
  if (!take(key, value, into)) return practice::refusal("--" + std::string(key.key), value, key.accepted);
  into.sources.insert_or_assign(std::string(key.key), source);
  return {};
}

std::vector<std::string> read_preferences(std::string_view text, const std::string& path, Preferences& into) {
  std::string known;
  for (const PreferenceKey& k : keys()) known += (known.empty() ? "" : ", ") + std::string(k.key);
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
    if (!take(*key, value, into)) {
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
  for (const PreferenceKey& k : keys()) {
    std::string line = std::string(k.key) + " = " + shown_value(k, preferences);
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
