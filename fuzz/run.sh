#!/usr/bin/env bash
# Runs each fuzzer of a build for a bounded time, from its seeds and the corpus
# that earlier runs kept, and fails when one of them finds a crash.
#   fuzz/run.sh <build folder> [seconds per fuzzer, 60] [fuzzer names...]
# The corpus grows in <build>/fuzz/corpus/<name>; a crashing input is saved in
# <build>/fuzz/artifacts/<name>/ and the run's output in <build>/fuzz/<name>.log.
# Real BMP files from the build's SKYTURN_BMPSUITE_DIR, when present, are extra seeds.
set -uo pipefail
build=$(cd "${1:?usage: run.sh <build folder> [seconds] [fuzzers...]}" && pwd)
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
fuzzers=("$@")
[ ${#fuzzers[@]} -eq 0 ] && fuzzers=(BitmapFuzzer SettingsFuzzer)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
bmpsuite=$(sed -n 's/^SKYTURN_BMPSUITE_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")

# libFuzzer checks for leaks after any input that allocated more than it freed.
# A request too large for the allocator reaches Qt as a null it handles, while
# libFuzzer's own limit (-rss_limit_mb, also per allocation) still stops a run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=0
for name in "${fuzzers[@]}"; do
  binary="$build/fuzz/$name"
  corpus="$build/fuzz/corpus/$name"
  artifacts="$build/fuzz/artifacts/$name"
  log="$build/fuzz/$name.log"
  mkdir -p "$corpus" "$artifacts"
  seeds=("$build/fuzz/seeds/$name")
  options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/"
           -rss_limit_mb=2048 -timeout=20)
  case $name in
    BitmapFuzzer)
      options+=(-dict="$source_dir/fuzz/bmp.dict" -max_len=65536)
      for kind in g q b; do
        [ -n "$bmpsuite" ] && [ -d "$bmpsuite/$kind" ] && seeds+=("$bmpsuite/$kind")
      done
      ;;
    SettingsFuzzer)
      # Each start-up without a display says on stderr that it has no OpenGL;
      # libFuzzer's and the sanitizers' reports still come through.
      options+=(-close_fd_mask=2 -max_len=64)
      ;;
  esac
  echo "== $name: $seconds s, corpus $corpus"
  "$binary" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
  status=$?
  grep -E '^(stat::|#[0-9]+[[:space:]]+DONE)' "$log" || true
  if [ $status -ne 0 ]; then
    failed=1
    echo "== $name FAILED (exit $status); the end of $log:"
    tail -n 60 "$log"
    ls -1 "$artifacts"
  fi
done
exit $failed
