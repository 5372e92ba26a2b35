// Which DORVANE.CFG a run reads.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"

namespace shell {

struct ConfigLocation {
  std::string File;                   // the DORVANE.CFG to read (a host path)
  std::string Directory;              // its directory, ending in "/": DORVANE.LOG goes here
  std::vector<std::string> Searched;  // every place looked at, in order
};

// The file given with --config when there is one; else DORVANE.CFG beside
// the program when it is there; else the one in xdgDirectory when it is
// there; else the one beside the program (which then cannot be opened).
// xdgDirectory is empty when there is none to look in.
ConfigLocation LocateConfiguration(const dos::Dos& dos, const std::string& configOption,
                                   const std::string& programDirectory, const std::string& xdgDirectory);

// $XDG_CONFIG_HOME/dorvane/, or ~/.config/dorvane/ when that is unset or
// not absolute; empty without a home directory.
std::string XdgConfigDirectory(const char* xdgConfigHome, const char* home);

}  // namespace shell
