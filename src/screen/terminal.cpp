#include "screen/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace screen {

namespace {

// Code page 437 as Unicode; the codes below 0x20 and 0x7F are shown as the
// glyphs the PC's character generator draws for them.
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// CGA numbers colours blue-green-red, ANSI red-green-blue: 1<->4, 3<->6.
constexpr int kCgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

struct Utf8Table {
  std::string text[256];
};

const Utf8Table& Utf8OfCp437() {
  static const Utf8Table table = [] {
    Utf8Table built;
    for (int i = 0; i < 256; ++i) built.text[i] = EncodeUtf8(kCp437[i]);
    return built;
  }();
  return table;
}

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

// Colours back to the user's, autowrap on, cursor shown.
constexpr char kRestoreSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h";
// The same, then the cursor to a fresh line under the screen: a program
// stopped by a signal leaves its cursor wherever the last frame put it.
constexpr char kSignalRestoreSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[25;1H\r\n";

template <std::size_t size>
void RestoreTerminalNow(const char (&sequence)[size]) {
  if (!signalState.active) return;
  // Only async-signal-safe calls: this also runs inside a handler.
  ssize_t ignored = write(signalState.outFd, sequence, size - 1);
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
  RestoreTerminalNow(kSignalRestoreSequence);
  WriteLastWordsNow(signalNumber);
  _exit(1);
}

extern "C" void OnResize(int) { signalState.resized = 1; }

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

std::string_view Cp437ToUtf8(uint8_t ch) { return Utf8OfCp437().text[ch]; }

int UnicodeToCp437(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (int i = 0x80; i < 256; ++i)
    if (kCp437[i] == codePoint) return i;
  return -1;
}

std::string AttributeSgr(uint8_t attr) {
  if (attr == kTerminalDefaultAttr) return "\x1b[0m";
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  const int foregroundCode = foreground < 8 ? 30 + kCgaToAnsi[foreground] : 90 + kCgaToAnsi[foreground - 8];
  return "\x1b[0;" + std::to_string(foregroundCode) + ";" + std::to_string(40 + kCgaToAnsi[background]) + "m";
}

std::string EncodeFrame(TerminalFrame& shown, const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY) {
  std::string out;
  if (!shown.valid) out += "\x1b[0m\x1b[2J";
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
      out += Cp437ToUtf8(cell.ch);
      // With autowrap off the cursor stays in the last column.
      atX = x + 1;
      atY = y;
    }
  }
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
  if (!backend.hasCells) return;
  if (signalState.resized) {
    signalState.resized = 0;
    backend.frame.valid = false;
  }
  const std::string bytes = EncodeFrame(backend.frame, backend.lastCells, backend.lastCursorVisible,
                                        backend.lastCursorX, backend.lastCursorY);
  backend.lastSent = std::chrono::steady_clock::now();
  WriteAll(backend, bytes);
}

int ReadTerminalByte(TerminalBackend& backend, int timeoutMs) {
  for (;;) {
    if (backend.inputPosition < backend.inputBuffer.size())
      return static_cast<uint8_t>(backend.inputBuffer[backend.inputPosition++]);
    if (backend.inputGone) return kByteEnd;
    if (signalState.resized) SendFrame(backend);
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
  RestoreTerminalNow(kRestoreSequence);
  signalState.active = 0;
  for (const int signalNumber : kTerminationSignals) signal(signalNumber, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
}

void TerminalBackend::Present(const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) {
  if (!force && frame.valid && !signalState.resized && std::chrono::steady_clock::now() - lastSent < kPresentInterval)
    return;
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
  // A terminal that has gone away shows as failed writes, not as a signal.
  signal(SIGPIPE, SIG_IGN);

  // Autowrap off, so that the cell at column 80, row 25 never scrolls;
  // cursor hidden until the screen shows it. No alternate screen: what the
  // program leaves on the screen stays after it ends.
  WriteAll(*backend, "\x1b[?7l\x1b[?25l");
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
