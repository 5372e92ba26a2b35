#include "screen/terminal_signals.h"

#include <csignal>
#include <cstddef>

#include <unistd.h>

namespace screen {

namespace {

// The handlers can reach nothing but this: the one terminal's descriptors
// and saved mode, and what they recorded.
struct SignalState {
  volatile sig_atomic_t Active = 0;
  volatile sig_atomic_t Hold = 0;
  volatile sig_atomic_t Pending = 0;
  volatile sig_atomic_t Resized = 0;
  int InFd = 0;
  int OutFd = 1;
  struct termios SavedMode {};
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

void RestoreTerminalNow() {
  if (!signalState.Active) return;
  // Only async-signal-safe calls: this also runs inside a handler.
  ssize_t ignored = write(signalState.OutFd, restoreSequence, restoreLength);
  (void)ignored;
  tcsetattr(signalState.InFd, TCSANOW, &signalState.SavedMode);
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
  if (signalState.Hold) {
    signalState.Pending = signalNumber;
    return;
  }
  RestoreTerminalNow();
  WriteLastWordsNow(signalNumber);
  _exit(1);
}

extern "C" void OnResize(int) { signalState.Resized = 1; }

// Signals that end the program abnormally: a fault, abort(), SIGQUIT. The
// terminal is put back, then the signal takes the course it had before
// (a core dump, or a sanitizer's report).
extern "C" void OnCrashSignal(int signalNumber, siginfo_t* info, void*);

// Each handled signal with its handler and the action it replaced.
struct HandledSignal {
  int Number;
  void (*Handler)(int);  // nullptr: CrashHandler
  void (*CrashHandler)(int, siginfo_t*, void*);
  struct sigaction Previous;
};
HandledSignal handledSignals[] = {
    {SIGTERM, OnTerminationSignal, nullptr, {}}, {SIGHUP, OnTerminationSignal, nullptr, {}},
    {SIGINT, OnTerminationSignal, nullptr, {}},  {SIGWINCH, OnResize, nullptr, {}},
    {SIGSEGV, nullptr, OnCrashSignal, {}},       {SIGBUS, nullptr, OnCrashSignal, {}},
    {SIGFPE, nullptr, OnCrashSignal, {}},        {SIGILL, nullptr, OnCrashSignal, {}},
    {SIGABRT, nullptr, OnCrashSignal, {}},       {SIGQUIT, nullptr, OnCrashSignal, {}},
};
bool handlersInstalled = false;

extern "C" void OnCrashSignal(int signalNumber, siginfo_t* info, void*) {
  RestoreTerminalNow();
  signalState.Active = 0;
  for (const HandledSignal& handled : handledSignals)
    if (handled.Number == signalNumber) sigaction(signalNumber, &handled.Previous, nullptr);
  // A fault comes again when the handler returns, now to the old action; a
  // signal sent by a process (kill, abort) is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signalNumber);
}

struct sigaction ActionOf(const HandledSignal& handled) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (handled.Handler != nullptr) {
    action.sa_handler = handled.Handler;
    // No SA_RESTART: a key wait wakes up to redraw after a resize.
    action.sa_flags = 0;
  } else {
    action.sa_sigaction = handled.CrashHandler;
    action.sa_flags = SA_SIGINFO;
  }
  return action;
}

bool IsInstalled(const HandledSignal& handled) {
  struct sigaction current {};
  if (sigaction(handled.Number, nullptr, &current) != 0) return false;
  if (handled.Handler != nullptr) return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == handled.Handler;
  return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == handled.CrashHandler;
}

}  // namespace

void HoldSignals(bool hold) { signalState.Hold = hold ? 1 : 0; }

int PendingSignal() { return signalState.Pending; }

std::string_view TerminationLastWords(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM: return "Dorvane was stopped by a signal: Terminated (SIGTERM).";
    case SIGINT: return "Dorvane was stopped by a signal: Interrupt (SIGINT).";
    case SIGHUP: return "Dorvane was stopped by a signal: Hangup (SIGHUP).";
  }
  return {};
}

void PrepareTerminalRestore(int inFd, int outFd, const struct termios& savedMode, const std::string& leaveGraphics) {
  std::string sequence = kRestoreStart;
  if (leaveGraphics.size() < 64) sequence += leaveGraphics;
  sequence += kLeaveAlternateScreen;
  restoreLength = sequence.copy(restoreSequence, sizeof restoreSequence);
  signalState.InFd = inFd;
  signalState.OutFd = outFd;
  signalState.SavedMode = savedMode;
  signalState.Hold = 0;
  signalState.Pending = 0;
  signalState.Resized = 0;
}

void ArmTerminalRestore() { signalState.Active = 1; }

void RestoreTerminal() {
  RestoreTerminalNow();
  signalState.Active = 0;
}

void InstallSignalHandlers() {
  if (handlersInstalled) return;
  for (HandledSignal& handled : handledSignals) {
    const struct sigaction action = ActionOf(handled);
    sigaction(handled.Number, &action, &handled.Previous);
  }
  handlersInstalled = true;
}

void RemoveSignalHandlers() {
  if (!handlersInstalled) return;
  for (const HandledSignal& handled : handledSignals)
    if (IsInstalled(handled)) sigaction(handled.Number, &handled.Previous, nullptr);
  handlersInstalled = false;
}

bool TakeResizeSignal() {
  if (!signalState.Resized) return false;
  signalState.Resized = 0;
  return true;
}

}  // namespace screen
