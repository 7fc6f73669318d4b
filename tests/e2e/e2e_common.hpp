#pragma once
// Shared by the end-to-end suites: the programs under test, deadlines, and the console demo's
// stages (see programs/console_demo.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/pty_session.hpp"

namespace intervals::test {

inline const std::string CONSOLE_DEMO = INTERVALS_E2E_HELPER;
inline const std::string TUTOR = INTERVALS_BINARY;

// The programs under test are built as this suite is: under AddressSanitizer in `make asan`.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

// Deadlines: generous, since CI machines can be slow.
inline constexpr auto SCREEN_DEADLINE = 10s;
inline constexpr auto EXIT_DEADLINE = 10s;

// The runs stay silent and leave the user's sound server alone: the sound server is pointed
// nowhere, so the program finds no device (unless the machine has sound hardware of its own).
// Nor do the user's preferences change them: the preferences are looked for where there are
// none.
inline PtyOptions quiet(PtyOptions options = {}) {
  options.environment.push_back("PULSE_SERVER=/nonexistent");
  options.environment.push_back("XDG_CONFIG_HOME=/nonexistent");
  return options;
}
inline bool has_sound_hardware() { return std::filesystem::exists("/dev/snd"); }

// Fails with the screen shown when `held` is false.
#define EXPECT_SCREEN(session, held, what) EXPECT_TRUE(held) << what << "\n" << (session).screen().dump()
#define ASSERT_SCREEN(session, held, what) ASSERT_TRUE(held) << what << "\n" << (session).screen().dump()

inline constexpr int PROMPT_ROW = 16;
inline constexpr int KEYS_ROW = 18;

// The tour, up to its first wait (for any key): "THE DEMO" at row 14, column 33.
inline std::unique_ptr<PtySession> start_tour(PtyOptions options = quiet()) {
  auto s = std::make_unique<PtySession>(CONSOLE_DEMO, std::vector<std::string>{"tour"}, std::move(options));
  EXPECT_SCREEN(*s, s->wait_for_text(14, 33, "THE DEMO", SCREEN_DEADLINE), "the tour's first screen");
  return s;
}

// From the first wait to the read_line: the prompt "Name? " with the cursor after it.
inline void tour_to_prompt(PtySession& s) {
  ASSERT_TRUE(s.send("g"));
  ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) {
    return shot.text_at(PROMPT_ROW, 1, "Name? ") && shot.cursor_visible && shot.cursor_row == PROMPT_ROW &&
           shot.cursor_column == 7;
  }, SCREEN_DEADLINE), "the prompt with the cursor shown after it");
}

// From the prompt to the key loop: "KEYS:" at row 18.
inline void tour_to_keys(PtySession& s, const std::string& reply = "") {
  ASSERT_TRUE(s.send(reply + "\r"));
  ASSERT_SCREEN(s, s.wait_for_text(KEYS_ROW, 1, "KEYS:", SCREEN_DEADLINE), "the key loop");
}

// The text of rows first..last run together, blanks left out: the demo's key tokens hold none,
// and a token that does not fit a row's end starts the next row.
inline std::string rows_without_blanks(const ScreenShot& shot, int first, int last) {
  std::string s;
  for (int r = first; r <= last; ++r)
    for (char c : shot.row_text(r))
      if (c != ' ') s.push_back(c);
  return s;
}

}  // namespace intervals::test
