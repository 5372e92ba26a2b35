// The program-wide values of one run. main owns the one RunState; the
// shell's steps receive it by reference and the layers below the parts they
// use, so each can be run on its own in a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conferences/board_conferences.h"
#include "config/settings.h"
#include "dos/dos.h"
#include "dos/file_stamp.h"
#include "dos/host/board_lock.h"
#include "dos/host/memory_pool.h"
#include "screen/pick_list.h"
#include "screen/screen.h"

namespace shell {

struct RunState {
  dos::Dos Dos;
  dos::MemoryPool Pool;
  screen::Screen Screen;
  screen::PickKeyTable PickKeys = screen::DefaultPickKeys();
  std::string ProgramDirectory;  // ends in "/"; DORVANE.CFG and DORVANE.LOG live here
  // The DORVANE.CFG to read (empty: the one in ProgramDirectory), and every
  // place it was looked for, for the report when it cannot be read.
  std::string ConfigFile;
  std::vector<std::string> ConfigSearched;
  bool ConfigGiven = false;  // named with -c
  // --undo was given; handed on to the undo of the last run.
  bool UndoRequested = false;
  // What main prints on standard output once the terminal is given back.
  std::vector<std::string> LastWords;
  // Why a run that ends without processing ended so (a refusal, a failed
  // check, a declined question): said after the closing line.
  std::vector<std::string> EndingWords;
  uint8_t SavedTextAttr = 0x07;

  config::Settings Settings;
  conferences::BoardConferences Board{&Pool};
  // Set once the updaters have begun: from then on a step whose window
  // cannot be shown is the run-time error for exhausted memory, and
  // hang-ups are held until processing ends.
  bool Processing = false;
  // The day a run finished after an interruption began, which its journal
  // and its log block bear in place of today.
  std::optional<dos::Date> RunDate;
  // DORVANE.UND directories that entries Dorvane did not make kept from
  // being removed, named in a window at the end.
  std::vector<std::string> ForeignUndoData;

  // Held from the configuration checks until the program ends: one
  // Dorvane per board.
  dos::BoardLock BoardLock;
  // The board's files as they were loaded (name, stamp), to find a change
  // made while the editor showed them.
  std::vector<std::pair<std::string, std::optional<dos::FileStamp>>> LoadedFiles;
};

// A step's status window once processing has begun: the window, or the
// run-time error for exhausted memory (a skipped step would leave the
// board's files in two numberings).
screen::Window* ProcessingWindow(RunState& state, std::string_view header);

}  // namespace shell
