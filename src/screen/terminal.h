// The screen on a real terminal: raw keys, the code page 437 cells in SGR
// colours (UTF-8, or the terminal's line-drawing set and ASCII in another
// locale), drawn on the alternate screen, and the terminal put back however
// the program ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <termios.h>

#include "screen/charset.h"
#include "screen/screen.h"

namespace screen {

// --- Output, as "cells in, bytes out" ---

// The attribute that stands for the terminal's own colours (SGR 0): the
// attribute in effect at start and restored at the end. Black on black is
// never drawn otherwise, so a shadow's 0x07 stays a real dark grey.
constexpr uint8_t kTerminalDefaultAttr = 0x00;
// The SGR sequence of a CGA attribute (blink bit ignored).
std::string AttributeSgr(uint8_t attr);

// The one centred line shown while the terminal is smaller than the screen.
constexpr std::string_view kTooSmallText = "Please make the terminal at least 80 x 25";
std::string EncodeTooSmall(int columns, int rows);

// What the terminal shows, so that a frame sends only changed cells.
struct TerminalFrame {
  const Charset* charset = nullptr;  // nullptr: UTF-8
  CellBuffer cells{};
  bool valid = false;  // false: clear and send every cell
  bool cursorVisible = false;
  int cursorX = 0, cursorY = 0;
};
// The bytes that bring the terminal from shown to the new cells and
// cursor; shown becomes the new state.
std::string EncodeFrame(TerminalFrame& shown, const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY);

// --- Input ---

// A byte source for the decoder: the next byte (0 to 255), or one of these.
constexpr int kByteTimeout = -1;
constexpr int kByteEnd = -2;
constexpr int kWaitForever = -1;
// How long the byte after ESC may take before Esc counts alone, and how
// long each further byte of a sequence once it has begun (a slow link may
// split it).
constexpr int kEscapeTimeoutMs = 50;
constexpr int kSequenceTimeoutMs = 300;

struct KeyDecoder {
  // next(timeoutMs): a byte, kByteTimeout, or kByteEnd when input is gone.
  std::function<int(int timeoutMs)> next;
  int pushedBack = kByteTimeout;  // a byte read ahead, decoded next
};
// The next key: its code, or kKeyHangup once the source has ended. Unknown
// escape sequences are swallowed.
int DecodeKey(KeyDecoder& decoder);

// --- The backend ---

struct TerminalBackend : Backend {
  int inFd = 0;
  int outFd = 1;
  struct termios savedMode {};
  TerminalFrame frame;
  // The last cells sent, for the redraw after a resize.
  CellBuffer lastCells{};
  bool lastCursorVisible = false;
  int lastCursorX = 1, lastCursorY = 1;
  bool hasCells = false;
  std::chrono::steady_clock::time_point lastSent{};
  std::string inputBuffer;
  std::size_t inputPosition = 0;
  KeyDecoder decoder;
  bool inputGone = false;
  bool outputGone = false;
  Charset charset;
  // The terminal's size, columns and rows; false when it cannot be told
  // (then it counts as large enough). Empty: asked of outFd.
  std::function<bool(int&, int&)> querySize;
  // Smaller than 80 x 25: nothing but the request for a larger terminal
  // is shown, and no key is read, until it is large enough again.
  bool tooSmall = false;
  int smallColumns = 0, smallRows = 0;  // the size the request was drawn for
  bool ownsTerminal = false;  // made by OpenTerminal: restores on destruction
  // Pauses of the exploding effect; a benchmark may turn them off.
  bool delays = true;

  TerminalBackend() = default;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;
  // Puts the terminal back: mode, colours, cursor, autowrap, and the
  // normal screen with what the shell had on it.
  ~TerminalBackend() override;

  void Present(const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) override;
  int ReadKey() override;
  void DiscardPendingKeys() override;
  void Delay(int milliseconds) override;
  uint8_t StartAttribute() const override { return kTerminalDefaultAttr; }
  // The terminal's size changed: the request for a larger one, or the whole
  // screen drawn again.
  void Resized();
};

// Frames sent at most this often unless forced.
constexpr auto kPresentInterval = std::chrono::milliseconds(33);

// Points a backend at its descriptors (OpenTerminal does it for the
// terminal; a test may use pipes).
void ConnectTerminal(TerminalBackend& backend, int inFd, int outFd);

// Takes over the terminal on standard input and output and switches to its
// alternate screen. Nullptr, after a one-line message on standard error,
// when either is not a terminal, TERM is unset or dumb, or the terminal is
// smaller than 80 x 25; nothing else has been read or written.
std::unique_ptr<TerminalBackend> OpenTerminal();

// SIGTERM, SIGHUP and SIGINT restore the terminal (the shell's screen back)
// and end the program with exit code 1 at once, unless held: then they are
// only recorded, and the caller ends the program once the hold ends. A
// fault, abort() or SIGQUIT restores the terminal too, then ends the
// program as it would have without it.
void HoldSignals(bool hold);
// The signal recorded while held, or 0.
int PendingSignal();
// The program's last words when a termination signal ends it, without a
// line end; empty for any other signal. Also printed from the handler.
std::string_view TerminationLastWords(int signalNumber);

}  // namespace screen
