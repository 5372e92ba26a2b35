#!/bin/bash
# Checks the layout (.clang-format) and the names (.clang-tidy) of the
# sources in src/, tools/, bench/ and fuzz/. Needs a configured build
# directory for its compile_commands.json:
#   scripts/lint.sh [BUILD_DIR]    default build
# Nonzero when a file would be reformatted or a name breaks the rule.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

# Pinned versions: another clang-format lays code out differently, and
# clang-tidy 14 cannot parse std::source_location.
ensure_packages clang-format-14:clang-format-14 clang-tidy-16:clang-tidy-16

build=${1:-build}
jobs=${DORVANE_JOBS:-$(nproc)}
if [[ ! -f $build/compile_commands.json ]]; then
  echo "lint: no $build/compile_commands.json (configure the build first)" >&2
  exit 1
fi

dirs=(src tools bench fuzz)
mapfile -t sources < <(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
status=0

echo "=== lint: clang-format on ${#sources[@]} files"
if ! clang-format-14 --dry-run --Werror "${sources[@]}"; then
  echo "lint: run clang-format-14 -i on the files above" >&2
  status=1
fi

# The translation units of the build outside tests/, and the fuzz targets,
# which only the fuzzing build compiles: those get the same include paths.
mapfile -t units < <(sed -n 's#^ *"file": "'"$PWD"'/\(\(src\|tools\|bench\)/[^"]*\)",\{0,1\}$#\1#p' \
  "$build/compile_commands.json" | sort -u)
mapfile -t fuzz_units < <(find fuzz -name '*.cpp' | sort)
echo "=== lint: clang-tidy on $((${#units[@]} + ${#fuzz_units[@]})) translation units"
out=$(mktemp -d /tmp/dorvane-lint-XXXXXX)
trap 'rm -rf "$out"' EXIT
tidy() {
  local out=$1 build=$2
  shift 2
  local unit=$1 log="$out/$(echo "$1" | tr / _).log"
  # Headers of these folders only, wherever the checkout lies.
  local headers="^$PWD/(src|tools|bench|fuzz)/"
  if [[ $unit == fuzz/* ]]; then
    clang-tidy-16 --quiet --header-filter="$headers" "$unit" -- -std=c++20 -I"$PWD/src" -I"$PWD/tools" -I"$PWD" -I"$build/generated" \
      >"$log" 2>&1 || true
  else
    clang-tidy-16 --quiet --header-filter="$headers" -p "$build" "$unit" >"$log" 2>&1 || true
  fi
}
export -f tidy
printf '%s\n' "${units[@]}" "${fuzz_units[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy "$@"' _ "$out" "$build" {}
# A header's findings come once from each unit that includes it.
problems=$(cat "$out"/*.log | grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' | sort -u || true)
if [[ -n $problems ]]; then
  echo "$problems" >&2
  echo "lint: $(wc -l <<<"$problems") findings of clang-tidy" >&2
  status=1
fi
((status == 0)) && echo "=== lint: clean"
exit "$status"
