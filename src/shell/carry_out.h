// Carrying out a run from its journal: the journal made from the edited
// list, the earlier run's undo data dropped, the originals kept, each step
// carried out and marked done, the log written; and where a cut run
// stopped, for the windows that offer finishing it.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "shell/journal.h"
#include "shell/processing.h"
#include "shell/run_state.h"

namespace shell {

// Units of work besides the steps, by the names the journal gives them.
inline constexpr const char* kDropUnit = "drop";        // the earlier run's undo data removed
inline constexpr const char* kKeepUnit = "keep";        // the originals kept for the undo
inline constexpr const char* kLogUnit = "log";          // this run's block in DORVANE.LOG
inline constexpr const char* kUndoLogUnit = "undolog";  // the undo's block

std::string JournalOf(RunState& state);

bool Done(const RunJournal& journal, const std::string& unit);

// Records the unit done in the journal and tells unitDone.
void MarkDone(RunState& state, RunJournal& journal, const std::string& path, const std::string& unit,
              const UnitDone& unitDone = nullptr);

// Both exist and are the same inode on the same device.
bool SameFile(const dos::Identity& a, const dos::Identity& b);

void FlushDirectories(RunState& state, const std::set<std::string>& directories);

// Removes the undo data named, and only that; a directory that other
// entries keep is remembered for the window at the end.
void RemoveKeptData(RunState& state, const KeptEntries& named);

// The steps see from here on what the run found of each file.
void StartRecord(RunState& state, const RunJournal& journal);

// The journal of the edited list; it drops what the earlier run's journal
// names of undo data.
RunJournal MakeJournal(RunState& state, const std::optional<RunJournal>& earlier);

// Carries the run to its end from wherever the journal says it stopped.
void CarryOut(RunState& state, RunJournal& journal, const std::string& path, const UnitDone& unitDone = nullptr);

// The run's state as the journal gives it, for finishing or undoing it.
void RestoreRun(RunState& state, const RunJournal& journal);

// A file the run still has to touch that is not as the run left it: the
// board was used in between.
std::optional<std::string> ChangedFile(const RunJournal& journal);

// What the window that offers finishing names as the place the run reached.
std::string Reached(const RunJournal& journal);

}  // namespace shell
