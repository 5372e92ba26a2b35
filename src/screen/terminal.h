// The screen on a real terminal: raw keys, the code page 437 cells in SGR
// colours (UTF-8, or the terminal's line-drawing set and ASCII in another
// locale), drawn on the alternate screen, and the terminal put back however
// the program ends. The backend puts together the output
// (terminal_output.h), the key decoder (key_decoder.h) and the signals
// (terminal_signals.h); terminal_setup.cpp takes the terminal over and
// gives it back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <termios.h>

#include "screen/charset.h"
#include "screen/key_decoder.h"
#include "screen/screen.h"
#include "screen/terminal_output.h"
#include "screen/terminal_signals.h"

namespace screen {

// --- The backend ---

struct TerminalBackend : Backend {
  int InFd = 0;
  int OutFd = 1;
  struct termios SavedMode {};
  TerminalFrame Frame;
  // The last cells sent, for the redraw after a resize.
  CellBuffer LastCells{};
  bool LastCursorVisible = false;
  int LastCursorX = 1, LastCursorY = 1;
  bool HasCells = false;
  std::chrono::steady_clock::time_point LastSent{};
  std::string InputBuffer;
  std::size_t InputPosition = 0;
  KeyDecoder Decoder;
  bool InputGone = false;
  bool OutputGone = false;
  screen::Charset Charset;
  // The terminal's size, columns and rows; false when it cannot be told
  // (then it counts as large enough). Empty: asked of outFd.
  std::function<bool(int&, int&)> QuerySize;
  // Smaller than 80 x 25: nothing but the request for a larger terminal
  // is shown, and no key is read, until it is large enough again.
  bool TooSmall = false;
  int SmallColumns = 0, SmallRows = 0;  // the size the request was drawn for
  bool OwnsTerminal = false;            // made by OpenTerminal: restores on destruction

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
  // Writes all bytes; a terminal that has gone away is noted (OutputGone),
  // never fatal.
  void WriteAll(std::string_view bytes);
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

}  // namespace screen
