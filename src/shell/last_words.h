// The program's last words: what a run prints as plain text on standard
// output once the terminal has been given back, so that the end of the run
// can still be read (and copied) after the screen is gone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/run_time_error.h"
#include "shell/run_state.h"

namespace shell {

using LastWords = std::vector<std::string>;

// FatalError: its message, the host file it names, the directory that
// refused the file's change when the file itself did not (empty: none), the
// system's reason for the failure (systemError 0: not known), and where the
// error file is.
LastWords FatalErrorLastWords(std::string_view message, const std::string& hostPath, int systemError,
                              const std::string& errorFilePath, const std::string& refusedDirectory = {});

// A run-time error: the notice's Address and Code lines, then what failed
// on which host file and why.
LastWords RunTimeErrorLastWords(const dos::RunTimeError& error);

// An error's last words (original), then the run-time error that ended its
// report (the error file could not be written, say): what failed and why.
LastWords ReportFailedLastWords(const LastWords& original, const dos::RunTimeError& failure);

// DORVANE.CFG (its host path) failed its checks: each failed check's line.
LastWords FailedChecksLastWords(const std::string& configHostPath, const std::vector<std::string>& failedChecks);

// A run or undo cut short earlier is left so at the sysop's word. command:
// how Dorvane is started for this board ("dorvane", "dorvane -c FILE").
// How the sysop starts Dorvane again for this board.
std::string RunCommand(const RunState& state);

enum class CutShort {
  kFinishable,  // it can be finished, or undone
  kUndoOnly,    // a file changed since: it can only be undone
  kStuck,       // a file changed, and the undo cannot be made: neither
  kUndo,        // an undo cut short: it can be finished
};
LastWords CutShortLastWords(CutShort cut, const std::string& command);

// The run went to its end and then a held termination signal ended the
// program: what was completed (the completion window's text) comes first.
LastWords CompletedLastWords(std::string_view completion);

// "Error!!!!!": every place DORVANE.CFG was looked for; the one that was to
// be read (chosen) with the system's reason, the others as not there.
LastWords UnreadableConfigurationLastWords(const std::vector<std::string>& searched, const std::string& chosen,
                                           int systemError);

}  // namespace shell
