// Dorvane's entry point. The terminal backend and the run sequence are
// wired in here once every subsystem is in the tree; until then the
// program only says so.
#include <cstdio>

int main() {
  std::fputs("dorvane: not yet complete in this build\n", stderr);
  return 1;
}
