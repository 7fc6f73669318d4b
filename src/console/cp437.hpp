#pragma once
// Code page 437, the PC character set, to and from Unicode. Cells hold code-page-437 codes; the
// terminal gets UTF-8 from this table, with the PC's glyphs for the codes 1..31 and 127 (☺ ☻ ♥ …
// ⌂) so that no cell ever sends a control byte. Code 0 shows as a blank.
#include <cstdint>
#include <optional>

namespace intervals::console {

// The UTF-8 text (NUL-terminated, 1 to 3 bytes, never a byte below 0x20 or 0x7F) of a code.
const char* cp437_to_utf8(std::uint8_t code);

// The code whose glyph is the given character: 32..126 for ASCII, 1..31, 127 and 128..255 for the
// PC glyphs, none for characters the PC set lacks and for the control characters themselves.
// U+0020 gives 32, never 0.
std::optional<std::uint8_t> utf8_to_cp437(char32_t character);

}  // namespace intervals::console
