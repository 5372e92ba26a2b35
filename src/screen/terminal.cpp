#include "screen/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace screen {

namespace {

// CGA numbers colours blue-green-red, ANSI red-green-blue: 1<->4, 3<->6.
constexpr int kCgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendCursorMove(std::string& out, int x, int y) {
  out += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

// --- Signals ---
// The handlers can reach nothing but this: the one terminal's descriptors
// and saved mode, and what they recorded.
struct SignalState {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t hold = 0;
  volatile sig_atomic_t pending = 0;
  volatile sig_atomic_t resized = 0;
  int inFd = 0;
  int outFd = 1;
  struct termios savedMode {};
};
SignalState signalState;

// What puts the terminal back, built when it is taken over: colours back
// to the user's, autowrap on, cursor shown, out of the line-drawing set
// (a signal may come in the middle of a frame), the screen cleared, and off
// the alternate screen, which brings back the shell's screen and its
// cursor. The clearing is unseen where there is an alternate screen; on a
// terminal without one (the Linux console) it takes the program's screen
// away, so the shell goes on below nothing of it.
constexpr char kRestoreStart[] = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr char kLeaveAlternateScreen[] = "\x1b[H\x1b[2J\x1b[?1049l";
char restoreSequence[128];
std::size_t restoreLength = 0;

void SetRestoreSequence(const std::string& leaveGraphics) {
  std::string sequence = kRestoreStart;
  if (leaveGraphics.size() < 64) sequence += leaveGraphics;
  sequence += kLeaveAlternateScreen;
  restoreLength = sequence.copy(restoreSequence, sizeof restoreSequence);
}

void RestoreTerminalNow() {
  if (!signalState.active) return;
  // Only async-signal-safe calls: this also runs inside a handler.
  ssize_t ignored = write(signalState.outFd, restoreSequence, restoreLength);
  (void)ignored;
  tcsetattr(signalState.inFd, TCSANOW, &signalState.savedMode);
}

// On standard output, where the other last words go; write() only, as the
// handler needs.
void WriteLastWordsNow(int signalNumber) {
  const std::string_view words = TerminationLastWords(signalNumber);
  if (words.empty()) return;
  ssize_t ignored = write(STDOUT_FILENO, words.data(), words.size());
  ignored = write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
}

extern "C" void OnTerminationSignal(int signalNumber) {
  if (signalState.hold) {
    signalState.pending = signalNumber;
    return;
  }
  RestoreTerminalNow();
  WriteLastWordsNow(signalNumber);
  _exit(1);
}

extern "C" void OnResize(int) { signalState.resized = 1; }

// Signals that end the program abnormally: a fault, abort(), SIGQUIT. The
// terminal is put back, then the signal takes the course it had before
// (a core dump, or a sanitizer's report).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::size_t kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
struct sigaction previousCrashActions[kCrashSignalCount];

extern "C" void OnCrashSignal(int signalNumber, siginfo_t* info, void*) {
  RestoreTerminalNow();
  signalState.active = 0;
  for (std::size_t i = 0; i < kCrashSignalCount; ++i)
    if (kCrashSignals[i] == signalNumber) sigaction(signalNumber, &previousCrashActions[i], nullptr);
  // A fault comes again when the handler returns, now to the old action; a
  // signal sent by a process (kill, abort) is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signalNumber);
}

void InstallCrashHandlers() {
  for (std::size_t i = 0; i < kCrashSignalCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = OnCrashSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(kCrashSignals[i], &action, &previousCrashActions[i]);
  }
}

void RemoveCrashHandlers() {
  for (std::size_t i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &previousCrashActions[i], nullptr);
}

void InstallHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a key wait wakes up to redraw after a resize.
  action.sa_flags = 0;
  sigaction(signalNumber, &action, nullptr);
}

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

int NextByte(KeyDecoder& decoder, int timeoutMs) {
  if (decoder.pushedBack != kByteTimeout) {
    const int byte = decoder.pushedBack;
    decoder.pushedBack = kByteTimeout;
    return byte;
  }
  return decoder.next(timeoutMs);
}

int TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPgUp;
    case 6:
      return kKeyPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kKeyF1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kKeyF6 + number - 17;
    default:
      return kKeyNone;
  }
}

// The key of a final letter of CSI or SS3 sequences; kKeyNone if none.
int LetterKey(int letter) {
  switch (letter) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kKeyF1 + letter - 'P';
    default:
      return kKeyNone;
  }
}

// After ESC [: parameters, then a final byte. kKeyNone swallows it.
int DecodeCsi(KeyDecoder& decoder) {
  std::string parameters;
  for (;;) {
    const int byte = NextByte(decoder, kSequenceTimeoutMs);
    if (byte < 0) return kKeyNone;
    if (parameters.empty() && byte == '[') {
      // The Linux console's F1 to F5: ESC [ [ A .. E.
      const int letter = NextByte(decoder, kSequenceTimeoutMs);
      return letter >= 'A' && letter <= 'E' ? kKeyF1 + letter - 'A' : kKeyNone;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
      int number = 0;
      for (const char c : parameters) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
        if (number > 1000) break;
      }
      return byte == '~' ? TildeKey(number) : LetterKey(byte);
    }
    if (parameters.size() < 32) parameters.push_back(static_cast<char>(byte));
  }
}

int DecodeEscape(KeyDecoder& decoder) {
  const int byte = NextByte(decoder, kEscapeTimeoutMs);
  if (byte < 0) return kKeyEsc;
  if (byte == '[') return DecodeCsi(decoder);
  if (byte == 'O') {
    const int letter = NextByte(decoder, kSequenceTimeoutMs);
    if (letter == kByteTimeout || letter == kByteEnd) return AltKey('O');
    // Keypad Enter in application mode.
    if (letter == 'M') return kKeyEnter;
    return LetterKey(letter);
  }
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) return AltKey(static_cast<char>(byte));
  // Esc followed quickly by another key: both count.
  decoder.pushedBack = byte;
  return kKeyEsc;
}

// A character typed as UTF-8, as its code page 437 code when it has one.
int DecodeUtf8(KeyDecoder& decoder, int lead) {
  int more = 0;
  char32_t codePoint = 0;
  if (lead >= 0xC0 && lead <= 0xDF) {
    more = 1;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    more = 3;
    codePoint = lead & 0x07;
  } else {
    return kKeyNone;
  }
  for (int k = 0; k < more; ++k) {
    const int byte = NextByte(decoder, kSequenceTimeoutMs);
    if (byte < 0) return kKeyNone;
    if ((byte & 0xC0) != 0x80) {
      decoder.pushedBack = byte;
      return kKeyNone;
    }
    codePoint = (codePoint << 6) | static_cast<char32_t>(byte & 0x3F);
  }
  const int ch = UnicodeToCp437(codePoint);
  return ch >= 0x80 ? ch : kKeyNone;
}

}  // namespace

std::string AttributeSgr(uint8_t attr) {
  if (attr == kTerminalDefaultAttr) return "\x1b[0m";
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  const int foregroundCode = foreground < 8 ? 30 + kCgaToAnsi[foreground] : 90 + kCgaToAnsi[foreground - 8];
  return "\x1b[0;" + std::to_string(foregroundCode) + ";" + std::to_string(40 + kCgaToAnsi[background]) + "m";
}

std::string EncodeTooSmall(int columns, int rows) {
  const std::string_view text = kTooSmallText.substr(0, static_cast<std::size_t>(std::max(columns, 1)));
  const int row = std::max((rows + 1) / 2, 1);
  const int column = std::max((columns - static_cast<int>(text.size())) / 2 + 1, 1);
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  AppendCursorMove(out, column, row);
  out += text;
  return out;
}

std::string EncodeFrame(TerminalFrame& shown, const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY) {
  std::string out;
  if (!shown.valid) out += "\x1b[0m\x1b[2J";
  const Charset* charset = shown.charset;
  bool inGraphics = false;
  int attr = -1;
  int atX = -1, atY = -1;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const Cell& cell = cells[y][x];
      if (shown.valid && shown.cells[y][x] == cell) continue;
      if (atX != x || atY != y) AppendCursorMove(out, x + 1, y + 1);
      if (cell.attr != attr) {
        out += AttributeSgr(cell.attr);
        attr = cell.attr;
      }
      if (charset == nullptr) {
        out += Cp437ToUtf8(cell.ch);
      } else {
        if (charset->graphics[cell.ch] != inGraphics) {
          inGraphics = !inGraphics;
          out += inGraphics ? charset->enterGraphics : charset->leaveGraphics;
        }
        out += charset->text[cell.ch];
      }
      // With autowrap off the cursor stays in the last column.
      atX = x + 1;
      atY = y;
    }
  }
  // Every frame ends in the normal set, so the next one knows where it is.
  if (inGraphics) out += charset->leaveGraphics;
  if (!out.empty() && shown.valid && shown.cursorVisible) out.insert(0, "\x1b[?25l");
  cursorX = std::clamp(cursorX, 1, kColumns);
  cursorY = std::clamp(cursorY, 1, kRows);
  if (cursorVisible) {
    if (!out.empty() || !shown.valid || !shown.cursorVisible || shown.cursorX != cursorX || shown.cursorY != cursorY) {
      AppendCursorMove(out, cursorX, cursorY);
      out += "\x1b[?25h";
    }
  } else if (!shown.valid || shown.cursorVisible) {
    out += "\x1b[?25l";
  }
  shown.cells = cells;
  shown.valid = true;
  shown.cursorVisible = cursorVisible;
  shown.cursorX = cursorX;
  shown.cursorY = cursorY;
  return out;
}

int DecodeKey(KeyDecoder& decoder) {
  for (;;) {
    const int byte = NextByte(decoder, kWaitForever);
    if (byte == kByteEnd) return kKeyHangup;
    if (byte == kByteTimeout) continue;
    int key = byte;
    if (byte == 27) {
      key = DecodeEscape(decoder);
    } else if (byte == 127) {
      key = 8;
    } else if (byte >= 0x80) {
      key = DecodeUtf8(decoder, byte);
    }
    if (key != kKeyNone) return key;
  }
}

// --- TerminalBackend ---

namespace {

// Writes everything; a terminal that has gone away is noted, never fatal.
void WriteAll(TerminalBackend& backend, std::string_view bytes) {
  while (!bytes.empty() && !backend.outputGone) {
    const ssize_t written = write(backend.outFd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      struct pollfd waiting {backend.outFd, POLLOUT, 0};
      if (poll(&waiting, 1, 1000) <= 0) backend.outputGone = true;
    } else {
      backend.outputGone = true;
    }
  }
}

void SendFrame(TerminalBackend& backend) {
  if (!backend.hasCells || backend.tooSmall) return;
  const std::string bytes = EncodeFrame(backend.frame, backend.lastCells, backend.lastCursorVisible,
                                        backend.lastCursorX, backend.lastCursorY);
  backend.lastSent = std::chrono::steady_clock::now();
  WriteAll(backend, bytes);
}

void TakeResize(TerminalBackend& backend) {
  if (!signalState.resized) return;
  signalState.resized = 0;
  backend.Resized();
}

// While the terminal is too small, keys stay unread: the wait ends when it
// has grown (SIGWINCH, or the size looked at again every quarter second in
// case the signal came just before the wait) or the terminal hangs up.
void WaitUntilLargeEnough(TerminalBackend& backend) {
  while (backend.tooSmall && !backend.inputGone) {
    struct pollfd hangUp {backend.inFd, 0, 0};
    const int ready = poll(&hangUp, 1, 250);
    if (ready > 0 && (hangUp.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) backend.inputGone = true;
    signalState.resized = 0;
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

TerminalBackend::~TerminalBackend() {
  if (!ownsTerminal) return;
  RestoreTerminalNow();
  signalState.active = 0;
  for (const int signalNumber : kTerminationSignals) signal(signalNumber, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
  RemoveCrashHandlers();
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
    if (!tooSmall || columns != smallColumns || rows != smallRows) WriteAll(*this, EncodeTooSmall(columns, rows));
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

std::unique_ptr<TerminalBackend> OpenTerminal() {
  const int inFd = STDIN_FILENO;
  const int outFd = STDOUT_FILENO;
  if (!isatty(inFd) || !isatty(outFd)) {
    std::fputs("Dorvane needs a terminal on its standard input and output.\n", stderr);
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0) {
    std::fprintf(stderr, "Dorvane needs TERM to name the terminal's type (TERM is %s).\n",
                 term == nullptr || *term == 0 ? "not set" : "dumb");
    return nullptr;
  }
  struct winsize size {};
  if (ioctl(outFd, TIOCGWINSZ, &size) != 0 || size.ws_col < kColumns || size.ws_row < kRows) {
    std::fprintf(stderr, "Dorvane needs a terminal of at least %d x %d characters (this one is %d x %d).\n",
                 kColumns, kRows, size.ws_col, size.ws_row);
    return nullptr;
  }
  struct termios mode {};
  if (tcgetattr(inFd, &mode) != 0) {
    std::fprintf(stderr, "Dorvane cannot set up the terminal: %s.\n", std::strerror(errno));
    return nullptr;
  }

  auto backend = std::make_unique<TerminalBackend>();
  ConnectTerminal(*backend, inFd, outFd);
  backend->savedMode = mode;
  TerminfoEntry entry;
  ReadTerminfo(term, entry);  // none found: no line drawing outside UTF-8
  backend->charset = ChooseCharset(LocaleCodeset(), entry);
  if (!backend->charset.utf8) backend->frame.charset = &backend->charset;
  SetRestoreSequence(backend->charset.leaveGraphics);

  signalState.inFd = inFd;
  signalState.outFd = outFd;
  signalState.savedMode = mode;
  signalState.hold = 0;
  signalState.pending = 0;
  signalState.resized = 0;

  // Raw mode: every key arrives as typed. No signals from Ctrl-C, Ctrl-Z or
  // Ctrl-\ (ISIG), no flow control by Ctrl-S / Ctrl-Q (IXON), no CR to LF
  // (ICRNL), no echo, no line editing, no output processing.
  struct termios raw = mode;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(inFd, TCSANOW, &raw) != 0) {
    std::fprintf(stderr, "Dorvane cannot set up the terminal: %s.\n", std::strerror(errno));
    return nullptr;
  }
  signalState.active = 1;
  backend->ownsTerminal = true;
  for (const int signalNumber : kTerminationSignals) InstallHandler(signalNumber, OnTerminationSignal);
  InstallHandler(SIGWINCH, OnResize);
  InstallCrashHandlers();
  // A terminal that has gone away shows as failed writes, not as a signal.
  signal(SIGPIPE, SIG_IGN);

  // The alternate screen (the shell's screen and cursor are kept aside
  // until the end); autowrap off, so that the cell at column 80, row 25
  // never scrolls; cursor hidden until the screen shows it; the line-drawing
  // set made available where the terminal asks for that.
  WriteAll(*backend, "\x1b[?1049h\x1b[?7l\x1b[?25l" + backend->charset.enableGraphics);
  return backend;
}

void HoldSignals(bool hold) { signalState.hold = hold ? 1 : 0; }

int PendingSignal() { return signalState.pending; }

std::string_view TerminationLastWords(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM: return "Dorvane was stopped by a signal: Terminated (SIGTERM).";
    case SIGINT: return "Dorvane was stopped by a signal: Interrupt (SIGINT).";
    case SIGHUP: return "Dorvane was stopped by a signal: Hangup (SIGHUP).";
  }
  return {};
}

}  // namespace screen
