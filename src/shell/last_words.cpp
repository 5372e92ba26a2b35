#include "shell/last_words.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "shell/run.h"

namespace shell {

namespace {

std::string Reason(int systemError) { return std::strerror(systemError); }

// The operation of the error a damaged journal gives when it is read.
constexpr std::string_view kNotAJournal = "read (not a journal)";

std::string WithoutTrailingBlanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

LastWords FatalErrorLastWords(std::string_view message, const std::string& hostPath, int systemError,
                              const std::string& errorFilePath, const std::string& refusedDirectory) {
  LastWords words = {std::string(message)};
  if (!hostPath.empty()) words.push_back("  Host file:  " + hostPath);
  if (!refusedDirectory.empty()) words.push_back("  Directory:  " + refusedDirectory);
  if (systemError != 0) words.push_back("  Reason:     " + Reason(systemError));
  words.push_back("  Error file: " + errorFilePath);
  return words;
}

LastWords RunTimeErrorLastWords(const dos::RunTimeError& error) {
  // Lines 6 and 7 of the notice: Address and Code.
  const std::vector<std::string> notice = RunTimeNoticeLines(error);
  LastWords words = {"Run-time error: please write this down and report it.", WithoutTrailingBlanks(notice[5]),
                     WithoutTrailingBlanks(notice[6])};
  if (error.Operation != nullptr && !error.HostPath.empty()) {
    words.push_back("  Failed:   " + std::string(error.Operation) + " " + error.HostPath);
    if (error.SystemError != 0) {
      words.push_back("  Reason:   " + Reason(error.SystemError));
    } else if (std::string_view(error.Operation) == "read") {
      words.push_back("  Reason:   the file ends before the data it should hold");
    }
    if (std::string_view(error.Operation) == kNotAJournal) {
      words.push_back("  The record of the last run is damaged: Dorvane cannot tell whether that run");
      words.push_back("  finished, so it can neither finish nor undo it. Check the board's files (compare");
      words.push_back("  them with the backups: inspect_board --diff-backups), put the board right from a");
      words.push_back("  backup if need be, then move " + error.HostPath + " aside and start again.");
    }
  } else if (error.Code == dos::kHeapOverflow) {
    words.push_back("  Failed:   memory ran out");
  }
  return words;
}

LastWords ReportFailedLastWords(const LastWords& original, const dos::RunTimeError& failure) {
  LastWords words;
  const bool errorFile = failure.HostPath.ends_with("/Dorvane.err") || failure.HostPath == "Dorvane.err";
  for (const std::string& line : original) {
    // It names the error file as where the error went, which it did not.
    if (!(errorFile && line.starts_with("  Error file: "))) words.push_back(line);
  }
  words.push_back(errorFile ? "The error file could not be written, so the error is not in it:"
                            : "Reporting that error failed in turn:");
  const LastWords failed = RunTimeErrorLastWords(failure);
  words.insert(words.end(), failed.begin() + 1, failed.end());
  return words;
}

LastWords FailedChecksLastWords(const std::string& configHostPath, const std::vector<std::string>& failedChecks) {
  LastWords words = {"Nothing was written: " + configHostPath + " failed its checks:"};
  for (const std::string& check : failedChecks) words.push_back("  " + check);
  return words;
}

std::string RunCommand(const RunState& state) {
  return state.ConfigGiven ? "dorvane -c " + state.ConfigFile : std::string("dorvane");
}

LastWords CutShortLastWords(CutShort cut, const std::string& command) {
  switch (cut) {
    case CutShort::kFinishable:
      return {"The last run did not finish: the board is half renumbered and must not go online.",
              "  Finish it:  " + command, "  Or undo it: " + command + " --undo"};
    case CutShort::kUndoOnly:
      return {"The last run did not finish: the board is half renumbered and must not go online.",
              "  A file has changed since, so it can only be undone: " + command + " --undo"};
    case CutShort::kStuck:
      return {"The last run did not finish: the board is half renumbered and must not go online.",
              "  A file has changed since, and the run can neither be finished nor undone:",
              "  put the board back from a backup."};
    case CutShort::kUndo:
      return {"The last undo did not finish: the board is half put back and must not go online.",
              "  Finish it: " + command + " --undo"};
  }
  return {};
}

LastWords CompletedLastWords(std::string_view completion) {
  if (completion == kProcessComplete) return {"The run was completed: every file is in the new numbering."};
  return {"The undo was completed: the board is as it was before the last run."};
}

LastWords UnreadableConfigurationLastWords(const std::vector<std::string>& searched, const std::string& chosen,
                                           int systemError) {
  LastWords words = {"Error!!!!! DORVANE.CFG cannot be read."};
  for (const std::string& place : searched) {
    const int reason = place == chosen ? systemError : ENOENT;
    words.push_back("  Looked for " + place + (reason != 0 ? ": " + Reason(reason) : std::string()));
  }
  return words;
}

}  // namespace shell
