// The code-page-437 table: what each cell code sends to the terminal, and the way back for typed
// characters.
#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/utf8.hpp"

namespace intervals::console {
namespace {

using test::single_code_point;

// Two checks are needed. The byte loop catches ASCII controls and DEL, but a C1 control such as
// U+0080 is encoded as C2 80, and both bytes pass it. The text is therefore decoded as well and
// its code point tested.
TEST(Cp437Test, EveryCodeSendsOnePrintableCharacterAndNoControlByte) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string text = cp437_to_utf8(static_cast<std::uint8_t>(code));
    for (char byte : text) {
      // char may be signed, and UTF-8 bytes from 0x80 up would then be negative and fail the lower
      // bound.
      const auto b = static_cast<std::uint8_t>(byte);
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << int{b};
    }
    const auto c = single_code_point(text);
    ASSERT_TRUE(c.has_value());
    EXPECT_FALSE(*c >= 0x80 && *c < 0xA0) << "a C1 control";
  }
}

TEST(Cp437Test, PcGlyphs) {
  struct Case {
    int code;
    char32_t glyph;
  };
  // Glyphs are written as characters here, so a wrong entry is easy to recognise. Codes 0 and 32
  // both show an ordinary blank, whereas 255 shows the no-break space, a different code point.
  const std::vector<Case> cases = {
      {0, U' '},       {1, U'☺'},   {2, U'☻'},   {3, U'♥'},   {7, U'•'},   {8, U'◘'},
      {9, U'○'},       {10, U'◙'},  {13, U'♪'},  {15, U'☼'},  {16, U'►'},  {20, U'¶'},
      {21, U'§'},      {24, U'↑'},  {27, U'←'},  {28, U'∟'},  {31, U'▼'},  {32, U' '},
      {65, U'A'},      {126, U'~'}, {127, U'⌂'}, {128, U'Ç'}, {130, U'é'}, {155, U'¢'},
      {158, U'₧'},     {159, U'ƒ'}, {169, U'⌐'}, {176, U'░'}, {179, U'│'}, {196, U'─'},
      {201, U'╔'},     {206, U'╬'}, {219, U'█'}, {223, U'▀'}, {224, U'α'}, {225, U'ß'},
      {230, U'µ'},     {236, U'∞'}, {240, U'≡'}, {249, U'∙'}, {250, U'·'}, {252, U'ⁿ'},
      {254, U'■'},     {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(single_code_point(cp437_to_utf8(static_cast<std::uint8_t>(c.code))), c.glyph);
  }
}

// The whole code page, written out apart from the product's table as the standard mapping's
// code points, so that two neighbouring glyphs swapped or one changed fails here.
TEST(Cp437Test, EveryCodeShowsTheCodePagesGlyph) {
  // Codes 1..31, then 127, then 128..255.
  constexpr char32_t LOW[31] = {
      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
      0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
      0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t DEL = 0x2302;
  // Indexed by code - 128, with eight entries to a line; the number at the end of every other line
  // is the code of its first entry.
  constexpr char32_t HIGH[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  // Code 0 is left out because LOW has no entry for it; its blank is checked among the glyphs
  // above.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    // Code 1 reads LOW[0] and 31 reads LOW[30]; 32 to 126 are their own code points; 127 reads
    // DEL; 128 reads HIGH[0] and 255 reads HIGH[127].
    const char32_t want = code < 32    ? LOW[code - 1]
                          : code < 127 ? static_cast<char32_t>(code)
                          : code == 127 ? DEL
                                        : HIGH[code - 128];
    EXPECT_EQ(single_code_point(cp437_to_utf8(static_cast<std::uint8_t>(code))), want);
  }
}

// The round trip also proves that no two codes from 1 to 255 share a glyph, since a shared one
// could lead back to only one of them. Code 0 can't take part: its blank leads back to 32.
TEST(Cp437Test, EveryGlyphLeadsBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto c = single_code_point(cp437_to_utf8(static_cast<std::uint8_t>(code)));
    // An assertion and not an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(utf8_to_cp437(*c), code);
  }
}

TEST(Cp437Test, CharactersWithoutACode) {
  // Control characters have no way back even though their numbers are codes with glyphs: code 3 is
  // reached from the heart U+2665, not from U+0003. The list also covers C1 controls, characters
  // outside the set and a value just past the end of Unicode.
  const std::vector<char32_t> none = {0x00, 0x01, 0x03, 0x09, 0x0D, 0x1B, 0x1F, 0x7F, 0x80, 0x9F,
                                      U'€', U'©', U'ø', U'\U0001F3B5', 0x110000};
  for (char32_t c : none) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_EQ(utf8_to_cp437(c), std::nullopt);
  }
  EXPECT_EQ(utf8_to_cp437(U' '), 32) << "a blank is code 32, not the blank shown for 0";
}

}  // namespace
}  // namespace intervals::console
