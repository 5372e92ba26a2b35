// inspect_board: prints what Dorvane sees on a board, or what a run changed.
#include <iostream>
#include <string>
#include <vector>

#include "inspector/inspector.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out, err;
  int code = inspector::RunInspector(arguments, out, err);
  std::cout << out << std::flush;
  std::cerr << err << std::flush;
  return code;
}
