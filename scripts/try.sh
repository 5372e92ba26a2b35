#!/bin/bash
# Builds Dorvane, writes a sample board into a new directory, puts dorvane
# beside the board's DORVANE.CFG and starts it in this terminal.
#   scripts/try.sh [DIR]     DIR: where the board goes (must not exist yet);
#                            default: a new directory under /tmp.
# Run it again on the same board with DIR/dorvane.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages cmake:cmake g++:g++

configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[[ -e /usr/include/gtest/gtest.h ]] || configure+=(-DDORVANE_TESTS=OFF)
cmake -S . -B build "${configure[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target dorvane make_board

if (($# > 0)); then
  board=$1
  if [[ -e $board ]]; then
    echo "try.sh: $board exists already; give a new directory" >&2
    exit 2
  fi
else
  board=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-board.XXXXXX")
  rmdir "$board"
fi
board=$(realpath -m "$board")

build/make_board "$board" --conferences 24 --users 8 --all
cp build/dorvane "$board/dorvane"

status=0
(cd "$board" && ./dorvane) || status=$?

echo
echo "The sample board is in $board (exit code $status)."
echo "Run Dorvane on it again with: $board/dorvane"
exit "$status"
