#include "screen/terminal.h"

#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "screen/terminal_signals.h"

namespace screen {

namespace {

void SendFrame(TerminalBackend& backend) {
  if (!backend.HasCells || backend.TooSmall) return;
  const std::string bytes = EncodeFrame(backend.Frame, backend.LastCells, backend.LastCursorVisible,
                                        backend.LastCursorX, backend.LastCursorY);
  backend.LastSent = std::chrono::steady_clock::now();
  backend.WriteAll(bytes);
}

void TakeResize(TerminalBackend& backend) {
  if (TakeResizeSignal()) backend.Resized();
}

// While the terminal is too small, keys stay unread: the wait ends when it
// has grown (SIGWINCH, or the size looked at again every quarter second in
// case the signal came just before the wait) or the terminal hangs up.
void WaitUntilLargeEnough(TerminalBackend& backend) {
  while (backend.TooSmall && !backend.InputGone) {
    struct pollfd hangUp {
      backend.InFd, 0, 0
    };
    const int ready = poll(&hangUp, 1, 250);
    if (ready > 0 && (hangUp.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) backend.InputGone = true;
    TakeResizeSignal();  // this look answers a resize signal too
    backend.Resized();
  }
}

int ReadTerminalByte(TerminalBackend& backend, int timeoutMs) {
  for (;;) {
    if (backend.InputPosition < backend.InputBuffer.size())
      return static_cast<uint8_t>(backend.InputBuffer[backend.InputPosition++]);
    if (backend.InputGone) return kByteEnd;
    TakeResize(backend);
    if (backend.TooSmall) {
      WaitUntilLargeEnough(backend);
      continue;
    }
    struct pollfd waiting {
      backend.InFd, POLLIN, 0
    };
    const int ready = poll(&waiting, 1, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      backend.InputGone = true;
      continue;
    }
    if (ready == 0) return kByteTimeout;
    char bytes[256];
    const ssize_t count = read(backend.InFd, bytes, sizeof bytes);
    if (count > 0) {
      backend.InputBuffer.assign(bytes, static_cast<std::size_t>(count));
      backend.InputPosition = 0;
    } else if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      // End of input or EIO: the terminal has hung up.
      backend.InputGone = true;
    }
  }
}

}  // namespace

void TerminalBackend::WriteAll(std::string_view bytes) {
  while (!bytes.empty() && !OutputGone) {
    const ssize_t written = write(OutFd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      struct pollfd waiting {
        OutFd, POLLOUT, 0
      };
      if (poll(&waiting, 1, 1000) <= 0) OutputGone = true;
    } else {
      OutputGone = true;
    }
  }
}

void TerminalBackend::Resized() {
  int columns = 0, rows = 0;
  bool known = false;
  if (QuerySize) {
    known = QuerySize(columns, rows);
  } else {
    struct winsize size {};
    known = ioctl(OutFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const bool small = known && (columns < kColumns || rows < kRows);
  Frame.Valid = false;
  if (small) {
    // Shown once for each size: the wait looks again every quarter second.
    if (!TooSmall || columns != SmallColumns || rows != SmallRows) WriteAll(EncodeTooSmall(columns, rows));
    SmallColumns = columns;
    SmallRows = rows;
    TooSmall = true;
    return;
  }
  TooSmall = false;
  SendFrame(*this);
}

void TerminalBackend::Present(const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) {
  TakeResize(*this);
  if (!force && Frame.Valid && std::chrono::steady_clock::now() - LastSent < kPresentInterval) return;
  LastCells = cells;
  LastCursorVisible = cursorVisible;
  LastCursorX = cursorX;
  LastCursorY = cursorY;
  HasCells = true;
  SendFrame(*this);
}

int TerminalBackend::ReadKey() {
  if (InputGone && InputPosition >= InputBuffer.size()) return kKeyHangup;
  return DecodeKey(Decoder);
}

void TerminalBackend::DiscardPendingKeys() {
  if (!InputGone) tcflush(InFd, TCIFLUSH);
  InputBuffer.clear();
  InputPosition = 0;
  Decoder.PushedBack = kByteTimeout;
}

void TerminalBackend::Delay(int milliseconds) {
  if (milliseconds <= 0) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    poll(nullptr, 0, static_cast<int>(left.count()));
  }
}

void ConnectTerminal(TerminalBackend& backend, int inFd, int outFd) {
  backend.InFd = inFd;
  backend.OutFd = outFd;
  backend.Decoder.Next = [terminal = &backend](int timeoutMs) { return ReadTerminalByte(*terminal, timeoutMs); };
}

}  // namespace screen
