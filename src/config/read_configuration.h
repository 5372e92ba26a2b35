// Reading and checking DORVANE.CFG.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "dos/dos.h"
#include "dos/run_time_error.h"
#include "screen/screen.h"

namespace config {

// The configuration file's name, in the program's directory unless given.
constexpr const char* kConfigName = "DORVANE.CFG";

// Ends the run when the configuration file cannot be opened ("Error!!!!!"),
// with the host file and the system's reason.
struct ConfigurationUnreadable : dos::ProgramEnd {
  ConfigurationUnreadable(std::string hostPath, int systemError)
      : ProgramEnd(1), HostPath(std::move(hostPath)), SystemError(systemError) {}

  void Report(dos::ErrorReport& report) const override { report.FileUnreadable(HostPath, SystemError); }

  std::string HostPath;
  int SystemError;
};

// A line whose first word is no keyword: the word (upper case) and its
// line number, counted from 1.
struct UnknownKeyword {
  std::string Word;
  int Line = 0;
};

// The message of the check that fails for it.
std::string UnknownKeywordMessage(const UnknownKeyword& unknown);

// The keyword of a configuration line: its first word in upper case; empty
// for a blank or comment line.
std::string KeywordOf(std::string_view line);

// Applies the lines of a configuration file to settings (and DRIVE lines to
// the drive map). Pure: no files, no screen. False for a line whose first
// word is no keyword (a blank or comment line is true).
bool ApplyConfigurationLine(std::string_view line, Settings& settings, dos::Dos& dos);

// Reads configFile into settings, sets deletionsAllowed, runs the twelve
// checks and then one for each unknown keyword, with their error windows.
// True when usable. A file that cannot be opened writes "Error!!!!!" and
// throws ConfigurationUnreadable (exit code 1). failedChecks, when given,
// gets a line for each failing check: its message, and where on the host
// the file it names was looked for.
bool ReadConfigurationFile(screen::Screen& screen, dos::Dos& dos, const std::string& configFile, Settings& settings,
                           bool& deletionsAllowed, std::vector<std::string>* failedChecks = nullptr);

}  // namespace config
