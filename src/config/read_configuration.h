// Reading and checking DORVANE.CFG.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "dos/dos.h"
#include "screen/screen.h"

namespace config {

// Applies the lines of a configuration file to settings (and DRIVE lines to
// the drive map). Pure: no files, no screen.
void ApplyConfigurationLine(std::string_view line, Settings& settings, dos::Dos& dos);

// Reads programDirectory + "DORVANE.CFG" into settings, sets
// deletionsAllowed, runs the twelve checks with their error windows.
// True when usable. A file that cannot be opened writes "Error!!!!!" and
// throws dos::ProgramEnd{1}.
bool ReadConfiguration(screen::Screen& screen, dos::Dos& dos, const std::string& programDirectory,
                       Settings& settings, bool& deletionsAllowed);

}  // namespace config
