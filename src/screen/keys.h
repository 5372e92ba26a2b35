// Key codes as the screen layer hands them out.
#pragma once

#include <cstdint>

namespace screen {

// Codes 0 to 255 are the characters of code page 437 as typed (control keys
// are their codes 1 to 31: Ctrl-A = 1 ... Ctrl-Z = 26, Enter = 13, Esc = 27,
// Backspace = 8, Tab = 9). Extended keys follow.
enum KeyCode : int {
  kKeyNone = -1,
  kKeyBackspace = 8,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeySpace = 32,
  kKeyUp = 0x100,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyHome,
  kKeyEnd,
  kKeyPgUp,
  kKeyPgDn,
  kKeyInsert,
  kKeyDelete,
  kKeyF1,  // F1 .. F10 are consecutive
  kKeyF2,
  kKeyF3,
  kKeyF4,
  kKeyF5,
  kKeyF6,
  kKeyF7,
  kKeyF8,
  kKeyF9,
  kKeyF10,
  kKeyAltBase = 0x200,  // Alt-letter: kKeyAltBase + 'A' .. 'Z' (upper case)
  // The terminal has gone away (hang-up): no key will ever come.
  kKeyHangup = 0x300,
};

constexpr int AltKey(char letter) { return kKeyAltBase + ((letter >= 'a' && letter <= 'z') ? letter - 32 : letter); }
constexpr int CtrlKey(char letter) { return (letter >= 'a' && letter <= 'z') ? letter - 'a' + 1 : letter - 'A' + 1; }

}  // namespace screen
