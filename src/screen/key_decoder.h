// Key decoding: the keys of the bytes a terminal sends (escape sequences
// of xterm, tmux and the Linux console, UTF-8 characters), read from a byte
// source so that a test can feed it strings.
#pragma once

#include <functional>

namespace screen {

// A byte source for the decoder: the next byte (0 to 255), or one of these.
constexpr int kByteTimeout = -1;
constexpr int kByteEnd = -2;
constexpr int kWaitForever = -1;
// How long the byte after ESC may take before Esc counts alone, and how
// long each further byte of a sequence once it has begun (a slow link may
// split it).
constexpr int kEscapeTimeoutMs = 50;
constexpr int kSequenceTimeoutMs = 300;
// The byte most terminals send for the Backspace key (DEL).
constexpr int kByteDelete = 127;

struct KeyDecoder {
  // next(timeoutMs): a byte, kByteTimeout, or kByteEnd when input is gone.
  std::function<int(int timeoutMs)> Next;
  int PushedBack = kByteTimeout;  // a byte read ahead, decoded next
};
// The next key: its code, or kKeyHangup once the source has ended. Unknown
// escape sequences are swallowed.
int DecodeKey(KeyDecoder& decoder);

}  // namespace screen
