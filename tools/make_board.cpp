// make_board DIR [options]: writes a sample board and its DORVANE.CFG.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "board_builder/board_builder.h"

namespace {

constexpr const char* kUsage =
    "usage: make_board DIR [--conferences N] [--users N] [--levels N] [--seed N]\n"
    "                  [--host-paths] [--mailers] [--areasfile] [--tnet] [--tnetfile]\n"
    "                  [--tomcat] [--sort] [--log] [--all]\n"
    "Writes a sample WildCat! board under DIR and DIR/DORVANE.CFG.\n"
    "  --conferences N  number of conferences (default 10, at most 1000)\n"
    "  --users N        number of user records (default 5)\n"
    "  --levels N       number of security levels (default 4)\n"
    "  --seed N         seed of the filler bytes (default 1)\n"
    "  --host-paths     host absolute paths in the board files instead of drive C:\n"
    "  --mailers        AREAS.BBS, WM.CFG and GOMAIL.DAT (WILDMAIL, GOMAIL, AREAS)\n"
    "  --areasfile      an AREASFILE list instead of AREAS\n"
    "  --tnet           TNET.CFG (TNET)\n"
    "  --tnetfile       a TNETFILE list instead of TNET\n"
    "  --tomcat         TOMCAT.CFG\n"
    "  --sort           the SORT keyword\n"
    "  --log            the LOG keyword\n"
    "  --all            every mail program file (TNET and AREAS forms), SORT and LOG\n";

// The options that take a number, and those that set a flag.
struct NumberOption {
  std::string_view Name;
  int builder::BoardOptions::*Field;
};
constexpr NumberOption kNumberOptions[] = {
    {"--conferences", &builder::BoardOptions::Conferences},
    {"--users", &builder::BoardOptions::Users},
    {"--levels", &builder::BoardOptions::SecurityLevels},
};

struct FlagOption {
  std::string_view Name;
  bool builder::BoardOptions::*Field;
};
constexpr FlagOption kFlagOptions[] = {
    {"--mailers", &builder::BoardOptions::Mailers}, {"--areasfile", &builder::BoardOptions::AreasFile},
    {"--tnet", &builder::BoardOptions::Tnet},       {"--tnetfile", &builder::BoardOptions::TnetFile},
    {"--tomcat", &builder::BoardOptions::Tomcat},   {"--sort", &builder::BoardOptions::Sort},
    {"--log", &builder::BoardOptions::Log},
};

bool ReadNumber(int argc, char** argv, int& i, int& value) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  long number = std::strtol(argv[i + 1], &end, 10);
  if (end == argv[i + 1] || *end != '\0' || number < 0 || number > 10000000) return false;
  value = static_cast<int>(number);
  ++i;
  return true;
}

// Applies one argument (and the number after it) to options; false when it is
// no option or its number is missing or bad.
bool ApplyOption(int argc, char** argv, int& i, builder::BoardOptions& options) {
  const std::string_view arg = argv[i];
  for (const NumberOption& option : kNumberOptions) {
    if (arg == option.Name) return ReadNumber(argc, argv, i, options.*option.Field);
  }
  for (const FlagOption& option : kFlagOptions) {
    if (arg == option.Name) {
      options.*option.Field = true;
      return true;
    }
  }
  int number = 0;
  if (arg == "--seed" && ReadNumber(argc, argv, i, number)) {
    options.Seed = static_cast<uint32_t>(number);
    return true;
  }
  if (arg == "--host-paths") {
    options.DosPaths = false;
    return true;
  }
  if (arg == "--all") {
    options.Mailers = options.Tnet = options.Tomcat = options.Sort = options.Log = true;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  builder::BoardOptions options;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (ApplyOption(argc, argv, i, options)) continue;
    if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
      continue;
    }
    std::cerr << "make_board: bad argument: " << arg << "\n" << kUsage;
    return 2;
  }
  if (dir.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  if (options.Conferences > 1000) {
    std::cerr << "make_board: at most 1000 conferences\n";
    return 2;
  }
  try {
    builder::BuildBoard(dir, options);
  } catch (const std::exception& error) {
    std::cerr << "make_board: " << error.what() << "\n";
    return 1;
  }
  std::cout << "Board written to " << dir << "\n";
  return 0;
}
