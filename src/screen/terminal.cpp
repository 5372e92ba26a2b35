#include "screen/terminal.h"

#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "screen/terminal_signals.h"

namespace screen {

namespace {

void SendFrame(TerminalBackend& backend) {
  if (!backend.hasCells || backend.tooSmall) return;
  const std::string bytes = EncodeFrame(backend.frame, backend.lastCells, backend.lastCursorVisible,
                                        backend.lastCursorX, backend.lastCursorY);
  backend.lastSent = std::chrono::steady_clock::now();
  backend.WriteAll(bytes);
}

void TakeResize(TerminalBackend& backend) {
  if (TakeResizeSignal()) backend.Resized();
}

// While the terminal is too small, keys stay unread: the wait ends when it
// has grown (SIGWINCH, or the size looked at again every quarter second in
// case the signal came just before the wait) or the terminal hangs up.
void WaitUntilLargeEnough(TerminalBackend& backend) {
  while (backend.tooSmall && !backend.inputGone) {
    struct pollfd hangUp {backend.inFd, 0, 0};
    const int ready = poll(&hangUp, 1, 250);
    if (ready > 0 && (hangUp.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) backend.inputGone = true;
    TakeResizeSignal();  // this look answers a resize signal too
    backend.Resized();
  }
}

int ReadTerminalByte(TerminalBackend& backend, int timeoutMs) {
  for (;;) {
    if (backend.inputPosition < backend.inputBuffer.size())
      return static_cast<uint8_t>(backend.inputBuffer[backend.inputPosition++]);
    if (backend.inputGone) return kByteEnd;
    TakeResize(backend);
    if (backend.tooSmall) {
      WaitUntilLargeEnough(backend);
      continue;
    }
    struct pollfd waiting {backend.inFd, POLLIN, 0};
    const int ready = poll(&waiting, 1, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      backend.inputGone = true;
      continue;
    }
    if (ready == 0) return kByteTimeout;
    char bytes[256];
    const ssize_t count = read(backend.inFd, bytes, sizeof bytes);
    if (count > 0) {
      backend.inputBuffer.assign(bytes, static_cast<std::size_t>(count));
      backend.inputPosition = 0;
    } else if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      // End of input or EIO: the terminal has hung up.
      backend.inputGone = true;
    }
  }
}

}  // namespace

void TerminalBackend::WriteAll(std::string_view bytes) {
  while (!bytes.empty() && !outputGone) {
    const ssize_t written = write(outFd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      struct pollfd waiting {outFd, POLLOUT, 0};
      if (poll(&waiting, 1, 1000) <= 0) outputGone = true;
    } else {
      outputGone = true;
    }
  }
}

void TerminalBackend::Resized() {
  int columns = 0, rows = 0;
  bool known = false;
  if (querySize) {
    known = querySize(columns, rows);
  } else {
    struct winsize size {};
    known = ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const bool small = known && (columns < kColumns || rows < kRows);
  frame.valid = false;
  if (small) {
    // Shown once for each size: the wait looks again every quarter second.
    if (!tooSmall || columns != smallColumns || rows != smallRows) WriteAll(EncodeTooSmall(columns, rows));
    smallColumns = columns;
    smallRows = rows;
    tooSmall = true;
    return;
  }
  tooSmall = false;
  SendFrame(*this);
}

void TerminalBackend::Present(const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) {
  TakeResize(*this);
  if (!force && frame.valid && std::chrono::steady_clock::now() - lastSent < kPresentInterval) return;
  lastCells = cells;
  lastCursorVisible = cursorVisible;
  lastCursorX = cursorX;
  lastCursorY = cursorY;
  hasCells = true;
  SendFrame(*this);
}

int TerminalBackend::ReadKey() {
  if (inputGone && inputPosition >= inputBuffer.size()) return kKeyHangup;
  return DecodeKey(decoder);
}

void TerminalBackend::DiscardPendingKeys() {
  if (!inputGone) tcflush(inFd, TCIFLUSH);
  inputBuffer.clear();
  inputPosition = 0;
  decoder.pushedBack = kByteTimeout;
}

void TerminalBackend::Delay(int milliseconds) {
  if (!delays || milliseconds <= 0) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    poll(nullptr, 0, static_cast<int>(left.count()));
  }
}

void ConnectTerminal(TerminalBackend& backend, int inFd, int outFd) {
  backend.inFd = inFd;
  backend.outFd = outFd;
  backend.decoder.next = [terminal = &backend](int timeoutMs) { return ReadTerminalByte(*terminal, timeoutMs); };
}

}  // namespace screen
