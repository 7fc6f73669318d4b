#include "console/pc_keys.hpp"

#include "console/cp437.hpp"

namespace intervals::console::pc_keys {
namespace {

// Scan codes of each named key: plain, with Shift, with Ctrl, with Alt.
struct ScanRow { std::uint8_t plain, shift, ctrl, alt; };
constexpr ScanRow SCANS[] = {
    {72, 72, 141, 152},   // Up
    {80, 80, 145, 160},   // Down
    {75, 75, 115, 155},   // Left
    {77, 77, 116, 157},   // Right
    {71, 71, 119, 151},   // Home
    {79, 79, 117, 159},   // End
    {73, 73, 132, 153},   // Page Up
    {81, 81, 118, 161},   // Page Down
    {82, 82, 146, 162},   // Insert
    {83, 83, 147, 163},   // Delete
    {76, 76, 143, 76},    // keypad centre (5 with Num Lock off); Alt+keypad is digit entry
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113},  // F1..F10
    {133, 135, 137, 139}, {134, 136, 138, 140},  // F11, F12
};

// Alt+character: the PC scan code of the key by its position on the keyboard (letters either
// case, digits, and the unshifted punctuation of the US layout).
std::optional<std::uint8_t> alt_scan(char32_t c) {
  static constexpr char ROW_Q[] = "qwertyuiop[]";  // 16..27
  static constexpr char ROW_A[] = "asdfghjkl;'`";  // 30..41
  static constexpr char ROW_Z[] = "\\zxcvbnm,./";  // 43..53
  static constexpr char DIGITS[] = "1234567890-=";  // 120..131
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  auto find = [c](const char* row, int first) -> std::optional<std::uint8_t> {
    for (int i = 0; row[i] != '\0'; ++i) {
      if (static_cast<char32_t>(row[i]) == c) return static_cast<std::uint8_t>(first + i);
    }
    return std::nullopt;
  };
  if (auto s = find(ROW_Q, 16)) return s;
  if (auto s = find(ROW_A, 30)) return s;
  if (auto s = find(ROW_Z, 43)) return s;
  return find(DIGITS, 120);
}

// Ctrl+character as the PC delivers it: letters and [ \ ] ^ _ give their control codes, 2 and @
// the NUL key, 6 code 30, - code 31; other characters have no Ctrl form.
std::optional<Key> ctrl_key(char32_t c) {
  if (c >= 'a' && c <= 'z') return Key::character(static_cast<std::uint8_t>(c - 'a' + 1));
  if (c >= '@' && c <= '_') {
    if (c == '@') return Key::special_key(SCAN_CTRL_2);
    return Key::character(static_cast<std::uint8_t>(c - '@'));
  }
  switch (c) {
    case '2': return Key::special_key(SCAN_CTRL_2);
    case '6': return Key::character(30);
    case '-': return Key::character(31);
    default: return std::nullopt;
  }
}

}  // namespace

Key named_key(Named named, int mods) {
  const ScanRow& row = SCANS[static_cast<std::size_t>(named)];
  if (mods & ALT) return Key::special_key(row.alt);
  if (mods & CTRL) return Key::special_key(row.ctrl);
  if (mods & SHIFT) return Key::special_key(row.shift);
  return Key::special_key(row.plain);
}

Named function_key(int index) {
  return static_cast<Named>(static_cast<int>(Named::F1) + index);
}

std::optional<Named> tilde_key(int n) {
  switch (n) {
    case 1: case 7: return Named::Home;
    case 2: return Named::Insert;
    case 3: return Named::Delete;
    case 4: case 8: return Named::End;
    case 5: return Named::PageUp;
    case 6: return Named::PageDown;
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 11);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 12);
    case 23: case 24: return function_key(n - 13);
    default: return std::nullopt;
  }
}

std::optional<Named> letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return Named::Up;
    case 'B': return Named::Down;
    case 'C': return Named::Right;
    case 'D': return Named::Left;
    case 'H': return Named::Home;
    case 'F': return Named::End;
    case 'E': return Named::Centre;
    case 'P': return Named::F1;
    case 'Q': return Named::F2;
    case 'R': return Named::F3;
    case 'S': return Named::F4;
    default: return std::nullopt;
  }
}

std::optional<Named> rxvt_arrow(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'a': return Named::Up;
    case 'b': return Named::Down;
    case 'c': return Named::Right;
    case 'd': return Named::Left;
    default: return std::nullopt;
  }
}

std::optional<Key> text_key(char32_t c, int mods) {
  switch (c) {
    case 27: return Key::character(27);
    case 13:
      if (mods & ALT) return Key::special_key(SCAN_ALT_ENTER);
      return Key::character((mods & CTRL) ? 10 : 13);
    case 9:
      if (mods & ALT) return Key::special_key(SCAN_ALT_TAB);
      if (mods & CTRL) return Key::special_key(SCAN_CTRL_TAB);
      if (mods & SHIFT) return Key::special_key(SCAN_SHIFT_TAB);
      return Key::character(9);
    case 8: case 127:
      if (mods & ALT) return Key::special_key(SCAN_ALT_BACKSPACE);
      return Key::character((mods & CTRL) ? 127 : 8);
    case ' ': return Key::character(' ');
    default: break;
  }
  if (c > ' ' && c < 127) {
    if (mods & ALT) {
      if (auto scan = alt_scan(c)) return Key::special_key(*scan);
      return std::nullopt;
    }
    if (mods & CTRL) return ctrl_key(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if ((mods & SHIFT) && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    return Key::character(static_cast<std::uint8_t>(c));
  }
  if (mods & (ALT | CTRL)) return std::nullopt;
  if (auto code = utf8_to_cp437(c); code && *code >= 128) return Key::character(*code);
  // C1 controls are no characters; kitty numbers its functional keys (the keypad, media keys,
  // a modifier pressed alone) in the private use area, and none of them has a PC code.
  if (c < 0xA0 || (c >= 0xE000 && c <= 0xF8FF)) return std::nullopt;
  return Key::special_key(scan::NO_CODE);
}

Key esc_prefixed(std::uint8_t byte) {
  Key key = text_key(byte, ALT).value_or(Key::special_key(scan::NO_CODE));
  if (key.special()) key.after_esc = byte;  // Alt+space is the blank itself
  return key;
}

std::optional<Key> keypad_key(std::uint8_t final_byte) {
  if (final_byte == 'M') return Key::character(13);
  if (final_byte == 'X') return Key::character('=');
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr char KEYPAD[] = "*+,-./0123456789";
    return Key::character(static_cast<std::uint8_t>(KEYPAD[final_byte - 'j']));
  }
  return std::nullopt;
}

}  // namespace intervals::console::pc_keys
