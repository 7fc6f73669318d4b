#include "console/key_decoder.hpp"

#include <limits>

#include "console/pc_keys.hpp"

namespace intervals::console {
namespace {

using namespace pc_keys;

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t DEL = 0x7F;
constexpr std::uint8_t BACKSPACE = 0x08;

// The parameters of a CSI or SS3 sequence: up to MAX numbers separated by ';', each with an
// optional ':' sub-parameter (kitty), after an optional private marker < = > ?, followed by
// intermediate bytes 0x20..0x2F.
struct Params {
  static constexpr std::size_t MAX = 4;
  static constexpr int OMITTED = -1;
  static constexpr int LIMIT = 1 << 24;  // larger numbers are clamped: none of them is a key
  std::array<int, MAX> value{OMITTED, OMITTED, OMITTED, OMITTED};
  std::array<int, MAX> sub{OMITTED, OMITTED, OMITTED, OMITTED};  // first sub-parameter
  std::size_t count = 0;         // parameters present (an empty body has none)
  std::uint8_t marker = 0;       // private marker, or 0
  std::uint8_t intermediate = 0; // last intermediate byte, or 0
  bool well_formed = true;

  int get(std::size_t i, int fallback) const {
    return i < MAX && value[i] != OMITTED ? value[i] : fallback;
  }
  // The modifier bits of xterm's m parameter (1 + bits); none when omitted.
  int mods(std::size_t i) const {
    int m = get(i, 1);
    return m > 1 ? m - 1 : 0;
  }
  // kitty reports the event type (1 press, 2 repeat, 3 release) as the sub-parameter of m.
  bool release(std::size_t i) const { return i < MAX && sub[i] == 3; }
};

Params parse(std::span<const std::uint8_t> body) {
  Params p;
  std::size_t i = 0;
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') p.marker = body[i++];
  if (i == body.size()) return p;
  p.count = 1;
  std::size_t index = 0;
  int field = 0;  // 0 the number itself, 1 its first sub-parameter, 2 and up skipped
  for (; i < body.size(); ++i) {
    const std::uint8_t b = body[i];
    if (b >= 0x20 && b <= 0x2F) {
      p.intermediate = b;
    } else if (p.intermediate != 0) {  // parameters after an intermediate byte
      p.well_formed = false;
    } else if (b == ';') {
      ++index;
      if (index < Params::MAX) ++p.count;
      field = 0;
    } else if (b == ':') {
      ++field;
    } else if (b >= '0' && b <= '9') {
      if (index >= Params::MAX || field > 1) continue;
      int& slot = field == 0 ? p.value[index] : p.sub[index];
      const int digit = b - '0';
      slot = slot == Params::OMITTED ? digit : (slot >= Params::LIMIT ? slot : slot * 10 + digit);
    } else {  // a private marker byte in the middle
      p.well_formed = false;
    }
  }
  return p;
}

void emit(std::optional<Key> key, std::vector<Decoded>& out) {
  if (key) out.push_back(Decoded{*key});
}

void emit_report(TerminalReport::Kind kind, int first, int second, std::vector<Decoded>& out) {
  out.push_back(Decoded{TerminalReport{kind, first, second}});
}

int visibility(int ps) {  // DECRPM: 1 set, 2 reset, 3 permanently set, 4 permanently reset
  switch (ps) {
    case 1: case 3: return 1;
    case 2: case 4: return 0;
    default: return -1;
  }
}

// SS3 final: the cursor keys, F1-F4, rxvt's Ctrl+arrows, the keypad in application mode.
void finish_ss3(std::uint8_t final_byte, const Params& p, int prefix, std::vector<Decoded>& out) {
  if (p.marker != 0 || p.intermediate != 0) return;
  // Old xterm put the modifier alone after SS3 (SS3 2 P); the CSI form puts it second.
  const std::size_t mod_index = p.count >= 2 ? 1 : 0;
  if (p.release(mod_index)) return;
  const int mods = p.mods(mod_index) | prefix;
  if (auto named = letter_key(final_byte)) return emit(named_key(*named, mods), out);
  if (auto named = rxvt_arrow(final_byte)) return emit(named_key(*named, mods | CTRL), out);
  if (auto key = keypad_key(final_byte)) return emit(text_key(key->code, mods), out);
}

// CSI ? ... final: only the answers to the start-up queries.
void finish_private_csi(std::uint8_t final_byte, const Params& p, std::vector<Decoded>& out) {
  if (final_byte == 'y' && p.intermediate == '$' && p.get(0, 0) == 25) {
    emit_report(TerminalReport::Kind::CursorVisibility, visibility(p.get(1, 0)), 0, out);
  } else if (final_byte == 'c' && p.intermediate == 0) {
    emit_report(TerminalReport::Kind::DeviceAttributes, p.get(0, 0), 0, out);
  }
}

// CSI final with no private marker: keys, and the cursor position's answer while one is expected.
void finish_csi(std::uint8_t final_byte, const Params& p, int prefix, bool expect_reports, std::vector<Decoded>& out) {
  if (final_byte == '$' || final_byte == '^' || final_byte == '@') {  // rxvt: CSI n $ ^ @
    if (p.count != 1 || (p.intermediate != 0 && final_byte != '$')) return;
    const int mods = (final_byte == '$' ? SHIFT : final_byte == '^' ? CTRL : CTRL | SHIFT) | prefix;
    if (auto named = tilde_key(p.get(0, 0))) emit(named_key(*named, mods), out);
    return;
  }
  if (p.intermediate != 0 || p.release(1)) return;

  if (final_byte == 'R' && expect_reports && p.count >= 2) {
    emit_report(TerminalReport::Kind::CursorPosition, p.get(0, 1), p.get(1, 1), out);
    return;
  }
  // Modifier 1 means none, which no key sends in this form: CSI 1;1 R is a cursor position
  // report (row 1, column 1) that came when none was expected, never F3.
  if (final_byte == 'R' && p.count >= 2 && p.get(1, 1) == 1) return;
  if (final_byte == '~') {
    if (p.get(0, 0) == 27 && p.count >= 3) {  // xterm modifyOtherKeys: CSI 27 ; m ; code ~
      return emit(text_key(static_cast<char32_t>(p.get(2, 0)), p.mods(1) | prefix), out);
    }
    if (auto named = tilde_key(p.get(0, 0))) emit(named_key(*named, p.mods(1) | prefix), out);
    return;
  }
  if (final_byte == 'u') {  // kitty: CSI code ; m u
    if (p.count == 0) return;
    return emit(text_key(static_cast<char32_t>(p.get(0, 0)), p.mods(1) | prefix), out);
  }
  if (final_byte == 'Z') return emit(Key::special_key(SCAN_SHIFT_TAB), out);
  if (final_byte == 'G' && p.count == 0) return emit(named_key(Named::Centre, prefix), out);
  // The cursor keys and F1-F4 carry no number but 1 before the modifier.
  if (p.get(0, 1) != 1) return;
  if (auto named = letter_key(final_byte)) return emit(named_key(*named, p.mods(1) | prefix), out);
  if (p.count == 0) {
    if (auto named = rxvt_arrow(final_byte)) emit(named_key(*named, SHIFT | prefix), out);
  }
}

}  // namespace

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, std::uint64_t now_ms, std::vector<Decoded>& out) {
  for (std::uint8_t b : bytes) feed(b, now_ms, out);
}

void KeyDecoder::feed(std::uint8_t byte, std::uint64_t now_ms, std::vector<Decoded>& out) {
  advance(now_ms, out);
  last_byte_ms_ = now_ms;
  switch (state_) {
    case State::Ground: feed_ground(byte, out); break;
    case State::Escape: feed_escape(byte, out); break;
    case State::Csi:
    case State::Ss3: feed_sequence(byte, out); break;
  }
}

void KeyDecoder::advance(std::uint64_t now_ms, std::vector<Decoded>& out) {
  if (state_ == State::Ground || now_ms < last_byte_ms_) return;
  if (now_ms - last_byte_ms_ >= ESC_TIMEOUT_MS) time_out(out);
}

std::optional<std::uint64_t> KeyDecoder::deadline() const {
  if (state_ == State::Ground) return std::nullopt;  // a partial UTF-8 character waits for ever
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  return last_byte_ms_ > MAX - ESC_TIMEOUT_MS ? MAX : last_byte_ms_ + ESC_TIMEOUT_MS;
}

std::size_t KeyDecoder::pending_size() const {
  switch (state_) {
    case State::Ground: return static_cast<std::size_t>(utf8_held_);
    case State::Escape: return alt_prefix_ ? 2 : 1;
    case State::Csi:
    case State::Ss3: return (alt_prefix_ ? 3 : 2) + (linux_bracket_ ? 1 : 0) + body_size_;
  }
  return 0;
}

void KeyDecoder::reset_sequence() {
  state_ = State::Ground;
  alt_prefix_ = linux_bracket_ = overlong_ = false;
  body_size_ = 0;
}

void KeyDecoder::feed_ground(std::uint8_t byte, std::vector<Decoded>& out) {
  if (utf8_needed_ > 0 || byte >= 0x80) {
    feed_utf8(byte, out);
  } else if (byte == ESC) {
    state_ = State::Escape;
    alt_prefix_ = false;
  } else if (byte == DEL || byte == BACKSPACE) {
    out.push_back(Decoded{Key::character(8)});
  } else if (byte == 0) {
    out.push_back(Decoded{Key::special_key(SCAN_CTRL_2)});
  } else {
    out.push_back(Decoded{Key::character(byte)});
  }
}

void KeyDecoder::feed_utf8(std::uint8_t byte, std::vector<Decoded>& out) {
  if (utf8_needed_ > 0) {
    if (byte < utf8_lower_ || byte > utf8_upper_) {  // the character is cut short: drop it
      utf8_needed_ = utf8_held_ = 0;
      utf8_drop_ = false;
      feed_ground(byte, out);
      return;
    }
    utf8_code_ = (utf8_code_ << 6) | (byte & 0x3Fu);
    utf8_lower_ = 0x80;
    utf8_upper_ = 0xBF;
    ++utf8_held_;
    if (--utf8_needed_ > 0) return;
    if (!utf8_drop_) emit(text_key(utf8_code_, 0), out);
    utf8_held_ = 0;
    utf8_drop_ = false;
    return;
  }
  // A lead byte; the ranges exclude overlong forms, surrogates and code points above U+10FFFF.
  utf8_lower_ = 0x80;
  utf8_upper_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_needed_ = 1;
    utf8_code_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_needed_ = 2;
    utf8_code_ = byte & 0x0Fu;
    if (byte == 0xE0) utf8_lower_ = 0xA0;
    if (byte == 0xED) utf8_upper_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_needed_ = 3;
    utf8_code_ = byte & 0x07u;
    if (byte == 0xF0) utf8_lower_ = 0x90;
    if (byte == 0xF4) utf8_upper_ = 0x8F;
  } else {  // a stray continuation byte or a byte that never occurs in UTF-8
    utf8_drop_ = false;
    return;
  }
  utf8_held_ = 1;
}

void KeyDecoder::feed_escape(std::uint8_t byte, std::vector<Decoded>& out) {
  const Key esc = Key::character(ESC);
  if (byte == ESC) {
    if (alt_prefix_) out.push_back(Decoded{esc});  // ESC ESC ESC: the first one stands alone
    alt_prefix_ = true;
    return;
  }
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::Csi : State::Ss3;
    body_size_ = 0;
    return;
  }
  const bool prefixed = alt_prefix_;
  reset_sequence();
  if (prefixed) out.push_back(Decoded{esc});
  if (byte >= 0x20 && byte < DEL) {
    out.push_back(Decoded{esc_prefixed(byte)});
  } else if (byte == DEL || byte == BACKSPACE) {
    out.push_back(Decoded{Key::special_key(SCAN_ALT_BACKSPACE)});
  } else if (byte >= 0x80) {  // Alt with a non-ASCII character: the PC has no code for it
    feed_ground(byte, out);
    if (utf8_needed_ > 0) utf8_drop_ = true;
  } else {  // Esc, then a control key typed quickly after it
    out.push_back(Decoded{esc});
    feed_ground(byte, out);
  }
}

void KeyDecoder::feed_sequence(std::uint8_t byte, std::vector<Decoded>& out) {
  if (byte < 0x20 || byte >= DEL) {  // not part of any sequence: abandon it, decode the byte
    reset_sequence();
    feed_ground(byte, out);
    return;
  }
  if (linux_bracket_) {  // CSI [ x: any printable byte ends it
    if (!overlong_ && byte >= 'A' && byte <= 'E') {
      emit(named_key(function_key(byte - 'A'), alt_prefix_ ? ALT : 0), out);
    }
    reset_sequence();
    return;
  }
  if (state_ == State::Csi && body_size_ == 0 && byte == '[') {
    linux_bracket_ = true;
    return;
  }
  // rxvt ends CSI n with $ for Shift; elsewhere $ is an intermediate byte (CSI ? 25 ; 1 $ y).
  const bool rxvt_dollar = state_ == State::Csi && byte == '$' && body_is_number();
  if (byte >= 0x40 || rxvt_dollar) {
    finish_sequence(byte, out);
    reset_sequence();
    return;
  }
  if (body_size_ < body_.size()) {
    body_[body_size_++] = byte;
  } else {
    overlong_ = true;
  }
}

bool KeyDecoder::body_is_number() const {
  if (body_size_ == 0) return false;
  for (std::size_t i = 0; i < body_size_; ++i) {
    if (body_[i] < '0' || body_[i] > '9') return false;
  }
  return true;
}

void KeyDecoder::finish_sequence(std::uint8_t final_byte, std::vector<Decoded>& out) {
  if (overlong_) return;
  const Params p = parse(std::span<const std::uint8_t>(body_.data(), body_size_));
  if (!p.well_formed) return;
  const int prefix = alt_prefix_ ? ALT : 0;
  if (state_ == State::Ss3) return finish_ss3(final_byte, p, prefix, out);
  if (p.marker == '?') return finish_private_csi(final_byte, p, out);
  if (p.marker == 0) finish_csi(final_byte, p, prefix, expect_reports_, out);
}

void KeyDecoder::time_out(std::vector<Decoded>& out) {
  const Key esc = Key::character(ESC);
  const State state = state_;
  const bool prefixed = alt_prefix_;
  const bool bare = body_size_ == 0 && !linux_bracket_ && !overlong_;
  reset_sequence();
  if (state == State::Escape) {
    out.push_back(Decoded{esc});
    if (prefixed) out.push_back(Decoded{esc});
  } else if (bare) {  // ESC [ or ESC O and nothing more: the user typed Alt+[ or Alt+O
    if (prefixed) out.push_back(Decoded{esc});
    out.push_back(Decoded{esc_prefixed(state == State::Csi ? '[' : 'O')});
  }
  // A sequence cut short after its parameters began is dropped whole.
}

}  // namespace intervals::console
