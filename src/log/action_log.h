#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conferences/conf_list.h"
#include "dos/dos.h"
#include "screen/screen.h"

namespace actionlog {

// DORVANE.LOG lives in programDirectory (which ends in "/"). Its blocks are
// written under a status window, opened as screen::StepStatusWindow opens
// it for a run that is processing or not.

// Appends this run's block for list, dated date, to DORVANE.LOG.
void WriteActionLog(dos::Dos& dos, screen::Screen& screen, bool processing, const std::string& programDirectory,
                    const conferences::ConfList& list, const dos::Date& date);

// DORVANE.LOG as a run found it: whether it was there, its size and its
// last bytes (the part a new block may cut at an end-of-file mark).
struct LogState {
  bool Existed = false;
  uint64_t Size = 0;
  std::string Tail;
};
LogState ReadLogState(dos::Dos& dos, const std::string& programDirectory);
// The host path of DORVANE.LOG: beside the DORVANE.CFG that was read.
std::string LogPath(const std::string& programDirectory);
// Puts the log back as it was found, so a block that a cut run left half
// written is written again from its start.
void RestoreLogState(dos::Dos& dos, const std::string& programDirectory, const LogState& log);

// Appends a block of the lines after the usual heading dated date (the undo's).
void WriteLogBlock(dos::Dos& dos, screen::Screen& screen, bool processing, const std::string& programDirectory,
                   const dos::Date& date, const std::vector<std::string>& lines);

}  // namespace actionlog
