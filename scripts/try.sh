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

ensure_packages cmake:cmake g++:g++ make:make

configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[[ -e /usr/include/gtest/gtest.h ]] || configure+=(-DDORVANE_TESTS=OFF)
echo "Building Dorvane in $PWD/build (the first build takes a minute or two)..."
cmake -S . -B build "${configure[@]}" >/dev/null
cmake --build build -j "${DORVANE_JOBS:-$(nproc)}" --target dorvane make_board inspect_board >/dev/null
inspector=$PWD/build/inspect_board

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
echo "=== What the run changed (inspect_board --diff $before $board):"
"$inspector" --diff "$before" "$board" || true
echo
echo "The sample board is in $board; Dorvane ended with exit code $status."
echo "The board as it was before the run is in $before."
printf '%-34s %s\n' \
  "Run Dorvane on the board again:" "cd $board && ./dorvane" \
  "Look at the board:" "$inspector $board" \
  "What every run so far changed:" "$inspector --diff $before $board" \
  "What the last run's backups hold:" "$inspector --diff-backups $board" \
  "Undo the last run:" "cd $board && ./dorvane --undo" \
  "Put the board back as it was:" "rm -rf $board/WC $board/MAIL && cp -a $before/WC $before/MAIL $board/"
exit "$status"
