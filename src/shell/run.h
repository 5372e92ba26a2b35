// The run sequence from start to exit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/run_time_error.h"
#include "shell/run_state.h"

namespace shell {

// Runs the whole program on a prepared RunState (screen wired to a backend)
// and returns the exit code. Every way of ending comes back here: fatal
// error, run-time error, "Error!!!!!", hang-up.
int RunDorvane(RunState& state);

void DrawMainScreen(RunState& state);
// The window that ends processing or an undo: "Process is complete!".
inline constexpr const char* kProcessComplete = "Process is complete!";
void ShowCompletion(RunState& state, std::string_view text = kProcessComplete);
// FatalError's report: error file, window, closing lines.
void ReportFatalError(RunState& state, std::string_view message, const dos::OpenFailure& failure = {});
// ErrorExitHandler's notice for a run-time error.
void ShowRunTimeNotice(RunState& state, const dos::RunTimeError& error);

// The error file's line for a message on a date (without its line end):
// "3-7-2026  Error opening: ...".
std::string ErrorFileLine(const dos::Date& date, std::string_view message);
// The nine lines of the run-time notice.
std::vector<std::string> RunTimeNoticeLines(const dos::RunTimeError& error);

}  // namespace shell
