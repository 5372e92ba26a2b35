#!/bin/bash
# Builds Dorvane, writes a sample board into a new directory, puts dorvane
# beside the board's DORVANE.CFG and starts it in this terminal. When it
# ends, prints where the board lies and what the run changed.
#   scripts/try.sh [DIR]     DIR: where the board goes (must not exist yet);
#                            default: a new directory under /tmp.
# Run Dorvane on the same board again with: cd DIR && ./dorvane
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages cmake:cmake g++:g++

configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[[ -e /usr/include/gtest/gtest.h ]] || configure+=(-DDORVANE_TESTS=OFF)
cmake -S . -B build "${configure[@]}" >/dev/null
cmake --build build -j "${DORVANE_JOBS:-$(nproc)}" --target dorvane make_board inspect_board >/dev/null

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
before="$board-before"
if [[ -e $before ]]; then
  echo "try.sh: $before exists already; give a new directory" >&2
  exit 2
fi

bash scripts/sample_board.sh build "$board"

status=0
(cd "$board" && ./dorvane) || status=$?

echo
echo "=== What the run changed (build/inspect_board --diff $before $board):"
build/inspect_board --diff "$before" "$board" || true
echo
echo "The sample board is in $board; Dorvane ended with exit code $status."
echo "The board as it was before the run is in $before."
echo "Run Dorvane on the board again with:  cd $board && ./dorvane"
echo "Look at the board with:               build/inspect_board $board"
exit "$status"
