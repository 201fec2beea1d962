#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the project's own C and C++
# sources, a file a process, and fails on any finding. The main build's compile
# commands cover everything but the fuzzers, whose sources only the fuzzing build
# compiles; a build folder that is not there is left out.
#   scripts/tidy.sh <jobs> <main build folder> [fuzzing build folder]
set -euo pipefail
jobs=${1:?usage: tidy.sh <jobs> <main build> [fuzzing build]}
main=${2:?usage: tidy.sh <jobs> <main build> [fuzzing build]}
fuzzing=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)

tidy() {  # <build folder> <regular expression of the files>
  local build log status=0
  build=$(cd "$1" && pwd)
  log=$(mktemp)
  echo "== clang-tidy: $2 ($build/compile_commands.json)"
  run-clang-tidy -p "$build" -j "$jobs" -quiet "$2" >"$log" 2>&1 || status=$?
  # The findings and their context, not the commands run nor the counts of the
  # warnings left out of headers that are not ours.
  grep -Ev '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings?( and [0-9]+ errors?)? generated|Suppressed [0-9]+ warnings|Use -header-filter|$)' "$log" || true
  rm -f "$log"
  return $status
}

status=0
tidy "$main" "^$root/(app|platform|tests|tools|bench)/" || status=1
if [ -n "$fuzzing" ] && [ -f "$fuzzing/compile_commands.json" ]; then
  tidy "$fuzzing" "^$root/fuzz/" || status=1
fi
[ $status -eq 0 ] && echo "== clang-tidy: no findings"
exit $status
