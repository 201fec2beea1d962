#!/usr/bin/env bash
# Start-up time and peak memory: from the moment right before exec to the
# first buffer swap (the shim logs it), with a 1024x1024 sky at 20 fps; and
# VmHWM from /proc/PID/status after some frames, right before the client is
# stopped. Several runs each under one private Xvfb; medians are printed.
#
#   bench/startup.sh [--program build/skyturn] [--runs 5] [--frames 20]
#                    [--threads 1] [--clients "baseline skyturn glslideshow"]
#                    [--build DIR] [--peer PATH] [--keep]
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PROGRAM='' RUNS=5 FRAMES=20 THREADS=1 CLIENTS="baseline skyturn glslideshow"
while (($#)); do
  case $1 in
    --program) PROGRAM=$2; shift ;;
    --runs) RUNS=$2; shift ;;
    --frames) FRAMES=$2; shift ;;
    --threads) THREADS=$2; shift ;;
    --clients) CLIENTS=$2; shift ;;
    --build) HELPERS_BUILD=$(realpath "$2"); shift ;;
    --peer) PEER=$2; shift ;;
    --keep) KEEP=1 ;;
    -h | --help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) sed -n '2,9s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
  shift
done

# shellcheck disable=SC2086 # a list of names
select_clients $CLIENTS
bench_init
find_helpers
start_xvfb

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "# $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), LP_NUM_THREADS=$THREADS, $RUNS runs each"
printf '%-12s %14s %14s %14s %14s\n' name start_ms_med start_ms_min start_ms_max vmhwm_mib_med
for name in "${CLIENTS_OK[@]}"; do
  : >"$WORK/start-$name" && : >"$WORK/hwm-$name"
  for ((run = 1; run <= RUNS; run++)); do
    launch "$name" 20 "$THREADS" 1024 "$name-start-$run"
    if ! wait_swaps "$FRAMES" 60; then stop_client; continue; fi
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$CLIENT_PID/status")
    stop_client
    echo $((($(head -1 "$SWAPLOG") - $(<"$T0FILE")) / 1000)) >>"$WORK/start-$name" # microseconds
    echo "$hwm" >>"$WORK/hwm-$name"
  done
  [[ -s $WORK/start-$name ]] || { note "$name: no run reached $FRAMES frames"; continue; }
  us=$WORK/start-$name
  printf '%-12s %14.1f %14.1f %14.1f %14.1f\n' "$name" \
    "$(median <"$us" | awk '{ print $1 / 1000 }')" \
    "$(sort -n "$us" | head -1 | awk '{ print $1 / 1000 }')" \
    "$(sort -n "$us" | tail -1 | awk '{ print $1 / 1000 }')" \
    "$(median <"$WORK/hwm-$name" | awk '{ print $1 / 1024 }')"
done
