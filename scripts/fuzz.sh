#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/, seeds their corpora from
# sample boards, and runs each target for the given number of seconds.
#   scripts/fuzz.sh [SECONDS]    default 5; a longer run: scripts/fuzz.sh 600
# The corpora grow in build-fuzz/corpus/<target>/ from run to run; a crash
# leaves its input in build-fuzz/crashes/ and makes the script exit nonzero.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

seconds=${1:-5}
# clang 16: the code uses std::source_location, which clang 14 cannot compile.
ensure_packages cmake:cmake clang++-16:clang-16 \
  /usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-16-dev

targets=(config line_rules action_log record_files journal)
jobs=${DORVANE_JOBS:-$(nproc)}
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
  -DDORVANE_FUZZ=ON -DDORVANE_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_seeds "${targets[@]/%/_fuzz}" >build-fuzz/build.log 2>&1 || {
  cat build-fuzz/build.log >&2
  exit 1
}

seeds=$(mktemp -d /tmp/dorvane-seeds-XXXXXX)
trap 'rm -rf "$seeds"' EXIT
build-fuzz/fuzz_seeds "$seeds"
# Absolute paths: a target may change its current directory.
out=$PWD/build-fuzz
mkdir -p "$out/crashes"

status=0
for target in "${targets[@]}"; do
  corpus=$out/corpus/$target
  mkdir -p "$corpus"
  log=$out/$target.log
  if "$out/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$out/crashes/$target-" "$corpus" "$seeds/$target" >"$log" 2>&1; then
    result=ok
  else
    result=CRASH
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz $target: ${runs:-0} executions, $result"
  if [[ $result != ok ]]; then
    grep -E "ERROR|SUMMARY|check failed|Test unit written" "$log" | head -5 >&2 || true
  fi
done
exit "$status"
