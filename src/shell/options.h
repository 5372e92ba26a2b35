// The command line of dorvane.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "version.h"

namespace shell {

struct Options {
  bool Help = false;
  bool Version = false;
  bool Undo = false;
  std::string ConfigFile;  // -c/--config FILE; empty: look for DORVANE.CFG
  std::string Error;       // the one line for standard error; empty when the line was understood
};

// Parses the arguments after the program name. -c FILE, -cFILE, --config
// FILE and --config=FILE are one option; "--" ends the options. Dorvane
// takes no other arguments.
Options ParseOptions(const std::vector<std::string_view>& arguments);

// The usage text for --help, and the line for --version.
std::string UsageText();
constexpr const char* kVersionLine = "Dorvane " DORVANE_VERSION;

}  // namespace shell
