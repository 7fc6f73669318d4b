#pragma once
// The PC keyboard's codes for what terminals send: named keys (the cursor block, the editing
// keys, F1-F12) and text keys with modifiers, turned into PC scan codes and characters. The
// tables the key decoder looks keys up in; no state.
#include <cstdint>
#include <optional>

#include "console/console_state.hpp"

namespace intervals::console::pc_keys {

// xterm's modifier bits: the parameter m is 1 + the sum of these. Higher bits (Super, Hyper,
// Meta, Caps Lock, Num Lock in kitty's numbering) have no PC meaning and are ignored.
inline constexpr int SHIFT = 1, ALT = 2, CTRL = 4;

// PC scan codes of keys that are not in console_state.hpp's short list.
inline constexpr std::uint8_t SCAN_CTRL_2 = 3;           // Ctrl+2 / Ctrl+@: the PC's NUL key
inline constexpr std::uint8_t SCAN_ALT_BACKSPACE = 14;
inline constexpr std::uint8_t SCAN_SHIFT_TAB = 15;
inline constexpr std::uint8_t SCAN_ALT_ENTER = 28;
inline constexpr std::uint8_t SCAN_CTRL_TAB = 148;
inline constexpr std::uint8_t SCAN_ALT_TAB = 165;

enum class Named : std::uint8_t {
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete, Centre,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12
};

// The PC key for a named key with xterm modifier bits: Alt wins over Ctrl, Ctrl over Shift, as
// in the PC's keyboard handler; a combination the PC has no code for gives the unmodified key.
Key named_key(Named named, int mods);
Named function_key(int index);  // index 0 for F1

// The key named by the number of CSI n ~ (and rxvt's CSI n $ ^ @), if any.
std::optional<Named> tilde_key(int n);
// The key named by the final byte of CSI X / SS3 X for the cursor and F1-F4 keys.
std::optional<Named> letter_key(std::uint8_t final_byte);
// rxvt's lower-case arrows: CSI a..d with Shift, SS3 a..d with Ctrl.
std::optional<Named> rxvt_arrow(std::uint8_t final_byte);
// A text key (kitty's CSI code u, xterm's CSI 27;m;code ~, Esc+character) with modifiers;
// none when the PC has no key for it.
std::optional<Key> text_key(char32_t c, int mods);
// Esc and a printable character in one read: Alt+character, which also remembers the character.
Key esc_prefixed(std::uint8_t byte);
// Keypad keys in application mode: SS3 M is Enter, SS3 X is =, SS3 j..y are * + , - . / 0..9.
std::optional<Key> keypad_key(std::uint8_t final_byte);

}  // namespace intervals::console::pc_keys
