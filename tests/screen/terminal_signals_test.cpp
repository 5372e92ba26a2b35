// The signal handlers of the terminal: what they replace is put back when
// the terminal is given back, unless someone has installed another since.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "screen/terminal_signals.h"

using namespace screen;

namespace {

constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

extern "C" void FoundHandler(int) {}
extern "C" void LaterHandler(int) {}

struct sigaction ActionNow(int signalNumber) {
  struct sigaction action {};
  sigaction(signalNumber, nullptr, &action);
  return action;
}

bool Handles(int signalNumber, void (*handler)(int)) {
  const struct sigaction action = ActionNow(signalNumber);
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == handler;
}

void Set(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ASSERT_EQ(sigaction(signalNumber, &action, nullptr), 0);
}

// Every handled signal starts with FoundHandler (SA_RESTART, to tell its
// flags apart from the terminal's); the process's own actions come back at
// the end.
class TerminalSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const int signalNumber : kHandledSignals) {
      saved.push_back(ActionNow(signalNumber));
      Set(signalNumber, FoundHandler, SA_RESTART);
    }
  }
  void TearDown() override {
    RemoveSignalHandlers();
    for (std::size_t i = 0; i < saved.size(); ++i) sigaction(kHandledSignals[i], &saved[i], nullptr);
  }
  std::vector<struct sigaction> saved;
};

}  // namespace

TEST_F(TerminalSignals, GivingBackPutsBackTheActionsFound) {
  InstallSignalHandlers();
  for (const int signalNumber : kHandledSignals) EXPECT_FALSE(Handles(signalNumber, FoundHandler)) << signalNumber;
  RemoveSignalHandlers();
  for (const int signalNumber : kHandledSignals) {
    EXPECT_TRUE(Handles(signalNumber, FoundHandler)) << signalNumber;
    EXPECT_NE(ActionNow(signalNumber).sa_flags & SA_RESTART, 0) << signalNumber;
  }
}

TEST_F(TerminalSignals, AHandlerInstalledSinceIsKept) {
  InstallSignalHandlers();
  Set(SIGINT, LaterHandler, 0);
  Set(SIGSEGV, SIG_IGN, 0);
  RemoveSignalHandlers();
  EXPECT_TRUE(Handles(SIGINT, LaterHandler));
  EXPECT_TRUE(Handles(SIGSEGV, SIG_IGN));
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGWINCH, SIGABRT, SIGQUIT})
    EXPECT_TRUE(Handles(signalNumber, FoundHandler)) << signalNumber;
}

// A second installation keeps the actions of the first: the terminal's own
// handlers are never what is put back.
TEST_F(TerminalSignals, InstallingTwiceStillPutsBackTheFirstActions) {
  InstallSignalHandlers();
  InstallSignalHandlers();
  RemoveSignalHandlers();
  for (const int signalNumber : kHandledSignals) EXPECT_TRUE(Handles(signalNumber, FoundHandler)) << signalNumber;
  RemoveSignalHandlers();  // nothing more to put back
  for (const int signalNumber : kHandledSignals) EXPECT_TRUE(Handles(signalNumber, FoundHandler)) << signalNumber;
}
