// The signals while the program has the terminal: a termination request
// ends the program with the terminal put back (or waits while held), a
// resize is noted for the next key wait, and a crash puts the terminal
// back before it takes its course. The handlers' state is the one terminal's.
#pragma once

#include <string>
#include <string_view>

#include <termios.h>

namespace screen {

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

// --- For the terminal's set-up and the backend ---

// What puts the terminal back: its descriptors, its mode before raw mode,
// and the way out of the line-drawing set. Clears the hold, the recorded
// signal and the resize; nothing is put back until ArmTerminalRestore.
void PrepareTerminalRestore(int inFd, int outFd, const struct termios& savedMode, const std::string& leaveGraphics);
// From now on a signal, or RestoreTerminal, puts the terminal back.
void ArmTerminalRestore();
// Puts the terminal back now, once armed, and disarms.
void RestoreTerminal();
// Installs the handlers of the termination, resize and crash signals,
// keeping the actions they replace.
void InstallSignalHandlers();
// Puts back each action InstallSignalHandlers replaced, where its handler
// is still the one installed (someone who installed another since keeps it).
void RemoveSignalHandlers();
// True when the terminal's size has changed since the last call.
bool TakeResizeSignal();

}  // namespace screen
