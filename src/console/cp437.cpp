/*
 * Turns PC character codes into UTF-8 and Unicode characters back into codes, both from one glyph
 * table, so the two directions cannot disagree. The UTF-8 strings are built from that table at
 * compile time, so output is a plain array lookup, with no start-up order to respect. The way back
 * scans the glyphs themselves and keeps no second index.
 */
#include "console/cp437.hpp"

#include <array>

namespace intervals::console {
namespace {

// The Unicode character shown for each code. 0 is a blank; 1..31 and 127 are the PC's glyphs.
constexpr std::array<char32_t, 256> GLYPHS = {
    U' ',    U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ',    U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0',    U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@',    U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P',    U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',    U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p',    U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç',    U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É',    U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á',    U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░',    U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└',    U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨',    U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α',    U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',    U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

using Utf8 = std::array<char, 4>;  // up to 3 bytes and the terminating NUL

// Zero-filling the array first is what terminates the string, since no branch writes the fourth
// byte. For example U+00E9 gives C3 A9, and U+263A gives E2 98 BA.
constexpr Utf8 encode(char32_t c) {
  Utf8 s{};
  if (c < 0x80) {
    s[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    s[0] = static_cast<char>(0xC0 | (c >> 6));
    s[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {  // every glyph lies in the Basic Multilingual Plane
    s[0] = static_cast<char>(0xE0 | (c >> 12));
    s[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

constexpr std::array<Utf8, 256> make_utf8_table() {
  std::array<Utf8, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = encode(GLYPHS[i]);
  return table;
}

constexpr std::array<Utf8, 256> UTF8 = make_utf8_table();

}  // namespace

// An 8-bit code cannot index past the 256 entries, and the pointer stays valid for the whole run
// because the table is static.
const char* cp437_to_utf8(std::uint8_t code) { return UTF8[code].data(); }

std::optional<std::uint8_t> utf8_to_cp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  // This must come before the search: 0x7F is refused here, while code 127 is reached only through
  // its glyph U+2302.
  if (character < 0x80) return std::nullopt;  // the control characters themselves
  // An exact match, so look-alikes are not folded together; U+00E9 stops at code 130.
  for (std::size_t code = 1; code < GLYPHS.size(); ++code) {
    if (GLYPHS[code] == character) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

}  // namespace intervals::console
