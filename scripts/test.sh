#!/bin/bash
# Installs what the tests need when it is missing (Debian), then builds and
# runs every test twice: a normal build in build/ and an AddressSanitizer +
# UndefinedBehaviorSanitizer build in build-asan/, checks the layout and the
# names of the sources (scripts/lint.sh), then a short fuzzing run of every
# libFuzzer target. Nonzero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages cmake:cmake make:make g++:g++ tmux:tmux /usr/include/gtest/gtest.h:libgtest-dev \
  dpkg-shlibdeps:dpkg-dev lintian:lintian

jobs=${DORVANE_JOBS:-$(nproc)}
status=0

run_suite() {
  local dir=$1
  shift
  echo "=== $dir: configure and build"
  cmake -S . -B "$dir" -DDORVANE_TESTS=ON "$@" || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  echo "=== $dir: tests"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || return 1
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANE_SANITIZE=OFF || status=1
# Layout and names, with the compile commands of build/.
bash scripts/lint.sh build || status=1
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DDORVANE_SANITIZE=ON || status=1

echo "=== fuzzing: a bounded run of every target"
bash scripts/fuzz.sh 5 || status=1

if ((status == 0)); then
  echo "=== all tests passed (build/ and build-asan/, lint, fuzzing)"
else
  echo "=== FAILED: see the output above" >&2
fi
exit "$status"
