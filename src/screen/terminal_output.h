// The terminal's output as "cells in, bytes out": the SGR colours of a CGA
// attribute, the request for a larger terminal, and the frame that sends
// only the cells that changed. Nothing here touches a descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/charset.h"
#include "screen/screen.h"

namespace screen {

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
  const screen::Charset* Charset = nullptr;  // nullptr: UTF-8
  CellBuffer Cells{};
  bool Valid = false;  // false: clear and send every cell
  bool CursorVisible = false;
  int CursorX = 0, CursorY = 0;
};
// The bytes that bring the terminal from shown to the new cells and
// cursor; shown becomes the new state.
std::string EncodeFrame(TerminalFrame& shown, const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY);

}  // namespace screen
