#!/bin/bash
# Writes the start command's sample board: scripts/sample_board.sh BUILD BOARD
# BUILD: the build directory (make_board, dorvane); BOARD: a new directory.
# Puts dorvane beside the board's DORVANE.CFG and a copy of the board as it
# is into BOARD-before, whose DRIVE line points at the copy, so that the
# copy's DOS paths lead into the copy.
set -euo pipefail
build=$1
board=$2
before="$board-before"

"$build/make_board" "$board" --conferences 24 --users 8 --all >/dev/null
cp -a "$board" "$before"
while IFS= read -r line; do
  if [[ $line == "DRIVE "* ]]; then
    printf 'DRIVE %s %s\r\n' "${line:6:2}" "$before"
  else
    printf '%s\n' "$line"
  fi
done <"$board/DORVANE.CFG" >"$before/DORVANE.CFG"
cp "$build/dorvane" "$board/dorvane"
