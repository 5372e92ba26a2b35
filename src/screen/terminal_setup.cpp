// Taking over the terminal and giving it back.
#include "screen/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

#include "screen/terminal_signals.h"

namespace screen {

TerminalBackend::~TerminalBackend() {
  if (!OwnsTerminal) return;
  RestoreTerminal();
  RemoveSignalHandlers();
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
    std::fprintf(stderr, "Dorvane needs a terminal of at least %d x %d characters (this one is %d x %d).\n", kColumns,
                 kRows, size.ws_col, size.ws_row);
    return nullptr;
  }
  struct termios mode {};
  if (tcgetattr(inFd, &mode) != 0) {
    std::fprintf(stderr, "Dorvane cannot set up the terminal: %s.\n", std::strerror(errno));
    return nullptr;
  }

  auto backend = std::make_unique<TerminalBackend>();
  ConnectTerminal(*backend, inFd, outFd);
  backend->SavedMode = mode;
  TerminfoEntry entry;
  ReadTerminfo(term, entry);  // none found: no line drawing outside UTF-8
  backend->Charset = ChooseCharset(LocaleCodeset(), entry);
  if (!backend->Charset.Utf8) backend->Frame.Charset = &backend->Charset;
  PrepareTerminalRestore(inFd, outFd, mode, backend->Charset.LeaveGraphics);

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
  ArmTerminalRestore();
  backend->OwnsTerminal = true;
  InstallSignalHandlers();
  // A terminal that has gone away shows as failed writes, not as a signal,
  // also for the last words written once it has been given back.
  signal(SIGPIPE, SIG_IGN);

  // The alternate screen (the shell's screen and cursor are kept aside
  // until the end); autowrap off, so that the cell at column 80, row 25
  // never scrolls; cursor hidden until the screen shows it; the line-drawing
  // set made available where the terminal asks for that.
  backend->WriteAll("\x1b[?1049h\x1b[?7l\x1b[?25l" + backend->Charset.EnableGraphics);
  return backend;
}

}  // namespace screen
