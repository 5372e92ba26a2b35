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

bool ReadNumber(int argc, char** argv, int& i, int& value) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  long number = std::strtol(argv[i + 1], &end, 10);
  if (end == argv[i + 1] || *end != '\0' || number < 0 || number > 10000000) return false;
  value = static_cast<int>(number);
  ++i;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  builder::BoardOptions options;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    int number = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--conferences" && ReadNumber(argc, argv, i, number)) {
      options.conferences = number;
    } else if (arg == "--users" && ReadNumber(argc, argv, i, number)) {
      options.users = number;
    } else if (arg == "--levels" && ReadNumber(argc, argv, i, number)) {
      options.securityLevels = number;
    } else if (arg == "--seed" && ReadNumber(argc, argv, i, number)) {
      options.seed = static_cast<uint32_t>(number);
    } else if (arg == "--host-paths") {
      options.dosPaths = false;
    } else if (arg == "--mailers") {
      options.mailers = true;
    } else if (arg == "--areasfile") {
      options.areasFile = true;
    } else if (arg == "--tnet") {
      options.tnet = true;
    } else if (arg == "--tnetfile") {
      options.tnetFile = true;
    } else if (arg == "--tomcat") {
      options.tomcat = true;
    } else if (arg == "--sort") {
      options.sort = true;
    } else if (arg == "--log") {
      options.log = true;
    } else if (arg == "--all") {
      options.mailers = options.tnet = options.tomcat = options.sort = options.log = true;
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      std::cerr << "make_board: bad argument: " << arg << "\n" << kUsage;
      return 2;
    }
  }
  if (dir.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  if (options.conferences > 1000) {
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
