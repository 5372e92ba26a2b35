// The undo of a run from its journal: the check of every name it needs
// (on a model of the names as the moves back change them), and carrying it
// out.
#pragma once

#include <string>
#include <vector>

#include "shell/journal.h"
#include "shell/run_state.h"

namespace shell {

// What an undo would find: names that stop it, and files the board changed
// since the run, whose later changes it throws away.
struct UndoCheck {
  std::vector<std::string> Problems;  // missing, or in the way
  std::vector<std::string> Changed;   // as the board names them
};

// Every name the undo reads or writes, looked at before anything changes:
// the kept originals, the files set aside and the message-base files moved
// back, by a model of the names as the moves back change them.
UndoCheck CheckUndo(const RunJournal& journal);

// How many files an undo puts back.
std::size_t FilesToPutBack(const RunJournal& journal);

// The deleted and cleared conferences, as "N. Name".
std::vector<std::string> ComingBack(const RunJournal& journal);

// Puts the board back as the journal's run found it, then removes the
// journal.
void CarryOutUndo(RunState& state, RunJournal& journal, const std::string& path);

}  // namespace shell
