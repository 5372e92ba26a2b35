#include "shell/options.h"

namespace shell {

namespace {

Options Failed(std::string message) {
  Options options;
  options.Error = "dorvane: " + std::move(message) + " (see dorvane --help)";
  return options;
}

}  // namespace

Options ParseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (optionsEnded || argument.empty() || argument.front() != '-' || argument == "-") {
      return Failed("unexpected argument '" + std::string(argument) + "'");
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      options.Help = true;
    } else if (argument == "-V" || argument == "--version") {
      options.Version = true;
    } else if (argument == "--undo") {
      options.Undo = true;
    } else if (argument == "-c" || argument == "--config") {
      if (i + 1 >= arguments.size()) return Failed("option '" + std::string(argument) + "' needs a file");
      options.ConfigFile = arguments[++i];
    } else if (argument.starts_with("--config=")) {
      options.ConfigFile = argument.substr(9);
    } else if (argument.starts_with("-c")) {
      options.ConfigFile = argument.substr(2);
    } else {
      return Failed("unknown option '" + std::string(argument) + "'");
    }
    if (options.ConfigFile.empty() && (argument.starts_with("--config") || argument.starts_with("-c"))) {
      return Failed("option '" + std::string(argument) + "' needs a file");
    }
  }
  return options;
}

std::string UsageText() {
  return "Usage: dorvane [-c FILE] [--undo]\n"
         "       dorvane --help | --version\n"
         "\n"
         "Reorders the message conferences of a WildCat! board and renumbers every\n"
         "board file and mail program file that refers to them, on an 80 x 25\n"
         "terminal.\n"
         "\n"
         "  -c, --config FILE  read FILE as DORVANE.CFG; DORVANE.LOG goes beside it\n"
         "      --undo         put the board back as it was before the last run\n"
         "  -h, --help         show this text and end\n"
         "  -V, --version      show the version and end\n"
         "\n"
         "Without -c, DORVANE.CFG is read from the directory of the program file;\n"
         "when there is none, from $XDG_CONFIG_HOME/dorvane/ (~/.config/dorvane/).\n"
         "DORVANE.LOG is written beside the DORVANE.CFG that was read, Dorvane.err\n"
         "in the current directory. See dorvane(1).\n";
}

}  // namespace shell
