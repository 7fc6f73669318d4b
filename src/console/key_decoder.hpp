#pragma once
// The key decoder: terminal input bytes in, PC keys (and the answers to the terminal adapter's
// start-up queries) out. Pure: the caller passes every byte together with the monotonic time in
// milliseconds at which it was read, and calls advance() when deadline() passes with no byte, so
// that a lone Esc is told apart from the start of an escape sequence.
//
// Sequences understood (CSI = ESC [, SS3 = ESC O; m = 1 + Shift 1 + Alt 2 + Ctrl 4):
//   arrows, Home, End        CSI A B C D H F, SS3 A B C D H F, CSI 1;m A..D H F
//   Home Ins Del End PgUp PgDn  CSI 1~ 2~ 3~ 4~ 5~ 6~, rxvt CSI 7~ 8~ (Home, End), CSI n;m ~
//   keypad centre            CSI E, SS3 E, Linux CSI G
//   F1-F4                    SS3 P Q R S, CSI 11~..14~, CSI 1;m P..S, SS3 m P..S (old xterm)
//   F5-F12                   CSI 15~, 17~..21~, 23~, 24~, CSI n;m ~
//   Linux console F1-F5      CSI [A .. CSI [E
//   rxvt modifiers           CSI n$ (Shift), CSI n^ (Ctrl), CSI n@ (Ctrl+Shift),
//                            CSI a..d (Shift+arrows), SS3 a..d (Ctrl+arrows),
//                            ESC before a sequence (Alt), e.g. ESC ESC [ A
//   Shift+Tab                CSI Z
//   kitty / modifyOtherKeys  CSI code;m u, CSI 27;m;code ~ (text keys with modifiers)
//   keypad application mode  SS3 M (Enter), SS3 j..y and X (* + , - . / 0-9 =)
//   Alt+key                  ESC followed by a printable character (the key also carries the
//                            character, Key::after_esc: the same bytes come from an Esc typed
//                            just before it; with no Alt code it is scan::NO_CODE);
//                            ESC DEL / ESC BS is Alt+Backspace
// Modifiers map to the PC's own scan codes where the PC keyboard has one (Shift+F1 84, Ctrl+Left
// 115, Alt+Up 152, ...); when several are held Alt wins over Ctrl and Ctrl over Shift, as in the
// PC's keyboard handler, and a combination the PC has no code for gives the unmodified key.
//
// Plain bytes: 0x7F and 0x08 are Backspace (character 8), other codes 1..31 are the character
// with that code (Enter 13, Tab 9, Ctrl-C 3). 0x00 (Ctrl+Space, Ctrl+@) is the PC's Ctrl+2: the
// special key with scan code 3. UTF-8 characters give their code-page-437 code when they have
// one in 128..255 and are otherwise still a key, the special key scan::NO_CODE (the euro sign, an
// emoji, CJK); the PC glyphs of codes 1..31 and 127 are for display only, so a pasted "♥" never
// arrives as Ctrl-C. Invalid UTF-8 is dropped byte by byte without eating the valid byte that
// follows it.
//
// Terminal answers: CSI ? 25 ; Ps $ y (cursor visibility) and CSI ? ... c (device attributes)
// are always reports; CSI row ; col R is a cursor position report while expect_reports is on
// (the position query is unanswered), otherwise F3 with modifiers (CSI 1;m R, m from 2), and
// CSI 1;1 R, which no key sends, is dropped.
//
// Unknown sequences are consumed up to their final byte and dropped. A sequence longer than
// SEQUENCE_MAX bytes is no longer stored but still consumed to its end; an ESC, a control byte
// or a non-ASCII byte inside a sequence abandons it and is decoded afresh. Memory is fixed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "console/console_state.hpp"

namespace intervals::console {

// An answer to one of the terminal adapter's start-up queries.
struct TerminalReport {
  enum class Kind { CursorPosition, CursorVisibility, DeviceAttributes } kind = Kind::DeviceAttributes;
  // CursorPosition: row, column (1-based).
  // CursorVisibility: first 1 shown, 0 hidden, -1 unknown (DECRQM ?25 answer Ps 1 or 3 set,
  //   2 or 4 reset, anything else unknown); second unused.
  // DeviceAttributes: first is the answer's first parameter (the terminal class), second unused.
  int first = 0;
  int second = 0;
  friend bool operator==(const TerminalReport&, const TerminalReport&) = default;
};

struct Decoded {
  std::variant<Key, TerminalReport> item;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

class KeyDecoder {
 public:
  // An Esc followed by nothing for this long (milliseconds) is a lone Esc key; the same limit
  // ends an unfinished escape sequence (measured from its last byte).
  static constexpr std::uint64_t ESC_TIMEOUT_MS = 50;
  // Bytes of one escape sequence held at most, ESC included.
  static constexpr std::size_t SEQUENCE_MAX = 32;

  // While on (the position query unanswered), CSI row;col R is a cursor position report, not F3
  // with modifiers.
  void expect_reports(bool on) { expect_reports_ = on; }

  // One input byte read at now_ms (monotonic milliseconds, never decreasing); decoded keys and
  // reports are appended to out in input order.
  void feed(std::uint8_t byte, std::uint64_t now_ms, std::vector<Decoded>& out);
  void feed(std::span<const std::uint8_t> bytes, std::uint64_t now_ms, std::vector<Decoded>& out);
  // Time has passed without a byte: resolves a pending Esc or sequence whose deadline is reached.
  void advance(std::uint64_t now_ms, std::vector<Decoded>& out);
  // When advance() must be called if no byte comes first (monotonic milliseconds); empty when
  // nothing waits on time.
  std::optional<std::uint64_t> deadline() const;

  // Bytes held for an unfinished escape sequence or UTF-8 character; never above SEQUENCE_MAX.
  std::size_t pending_size() const;

 private:
  enum class State { Ground, Escape, Csi, Ss3 };

  void feed_ground(std::uint8_t byte, std::vector<Decoded>& out);
  void feed_escape(std::uint8_t byte, std::vector<Decoded>& out);
  void feed_sequence(std::uint8_t byte, std::vector<Decoded>& out);
  void feed_utf8(std::uint8_t byte, std::vector<Decoded>& out);
  void finish_sequence(std::uint8_t final_byte, std::vector<Decoded>& out);
  void time_out(std::vector<Decoded>& out);
  void reset_sequence();
  bool body_is_number() const;

  State state_ = State::Ground;
  bool expect_reports_ = false;
  bool alt_prefix_ = false;      // ESC ESC: the sequence that follows is Alt+key (rxvt's Meta)
  bool linux_bracket_ = false;   // CSI [ seen: one more byte names a Linux console F key
  bool overlong_ = false;        // more than SEQUENCE_MAX bytes: consumed, no longer stored
  std::uint64_t last_byte_ms_ = 0;  // monotonic ms of the last byte of the pending sequence
  // Parameter and intermediate bytes of the pending CSI/SS3 sequence (after ESC [ or ESC O);
  // with the ESC, an Alt prefix ESC and the [ or O the whole stays within SEQUENCE_MAX.
  std::array<std::uint8_t, SEQUENCE_MAX - 3> body_{};
  std::size_t body_size_ = 0;
  // UTF-8 character being assembled.
  std::uint32_t utf8_code_ = 0;
  int utf8_needed_ = 0;          // continuation bytes still to come
  int utf8_held_ = 0;            // bytes of it already taken
  std::uint8_t utf8_lower_ = 0x80, utf8_upper_ = 0xBF;  // bounds of the next continuation byte
  bool utf8_drop_ = false;       // Alt+non-ASCII character: assembled, then dropped
};

}  // namespace intervals::console
