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

TEST(Cp437Test, EveryCodeSendsOnePrintableCharacterAndNoControlByte) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string text = cp437_to_utf8(static_cast<std::uint8_t>(code));
    for (char byte : text) {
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

TEST(Cp437Test, EveryGlyphLeadsBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto c = single_code_point(cp437_to_utf8(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(utf8_to_cp437(*c), code);
  }
}

TEST(Cp437Test, CharactersWithoutACode) {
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
