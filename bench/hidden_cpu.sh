#!/usr/bin/env bash
# CPU per second of Skyturn and of the bare GLX baseline while no one can see
# them, beside the same while they can: visible, wholly covered by another
# window, unmapped (as minimized), and under the X screen saver. Client and X
# server CPU come from /proc/PID/stat over a fixed window; after it the hiding
# is undone and the time to the client's next swap is taken.
#
#   bench/hidden_cpu.sh --program build/skyturn [--seconds 10] [--warmup 2]
#                       [--fps 20] [--threads 1] [--repeat 1]
#                       [--states "visible cover unmap saver"]
#                       [--clients "baseline skyturn"] [--build DIR] [--keep]
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PROGRAM='' WINDOW=10 WARMUP=2 FPS=20 THREADS=1 REPEAT=1
STATES="visible cover unmap saver" CLIENTS="baseline skyturn"
while (($#)); do
  case $1 in
    --program) PROGRAM=$2; shift ;;
    --seconds) WINDOW=$2; shift ;;
    --warmup) WARMUP=$2; shift ;;
    --fps) FPS=$2; shift ;;
    --threads) THREADS=$2; shift ;;
    --repeat) REPEAT=$2; shift ;;
    --states) STATES=$2; shift ;;
    --clients) CLIENTS=$2; shift ;;
    --build) HELPERS_BUILD=$(realpath "$2"); shift ;;
    --keep) KEEP=1 ;;
    -h | --help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) sed -n '2,11s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
  shift
done

# shellcheck disable=SC2086 # a list of names
select_clients $CLIENTS
bench_init
find_helpers
start_xvfb
CLK_TCK=$(getconf CLK_TCK)
sky=1024
((FPS > 20)) && sky=512

# hide STATE LOG: starts xhide (nothing for visible) and waits until it has hidden.
hide() {
  HIDER_PID=
  [[ $1 == visible ]] && return
  "$XHIDE" "$1" >"$2" 2>&1 &
  HIDER_PID=$!
  STARTED+=("$HIDER_PID")
  local limit=$((SECONDS + 10))
  until grep -q '^hidden' "$2"; do
    ((SECONDS < limit)) || die "xhide $1 did not hide: $(cat "$2")"
    sleep 0.02
  done
}

# undo LOG: stops xhide; prints the ms from the X server's undoing to the next swap.
undo() {
  [[ -n $HIDER_PID ]] || { echo "-"; return; }
  kill -TERM "$HIDER_PID"
  local shown= limit=$((SECONDS + 10))
  until [[ -n $shown ]]; do
    ((SECONDS < limit)) || { echo "-"; return; }
    sleep 0.005
    shown=$(awk '/^shown/ { print $2 }' "$1")
  done
  wait "$HIDER_PID" 2>/dev/null || true
  until awk -v t="$shown" '$1 >= t { found = 1 } END { exit !found }' "$SWAPLOG"; do
    ((SECONDS < limit)) || { echo "never"; return; }
    sleep 0.005
  done
  awk -v t="$shown" '$1 >= t { printf "%.0f\n", ($1 - t) / 1e6; exit }' "$SWAPLOG"
}

# One row per run: name state round frames client_ticks server_ticks ms resume_ms
ROWS=$WORK/rows
: >"$ROWS"
for ((round = 1; round <= REPEAT; round++)); do
  for state in $STATES; do
    for name in "${CLIENTS_OK[@]}"; do
      note "round $round: $name $state, $FPS fps, LP_NUM_THREADS=$THREADS"
      tag=$name-$state-$round
      launch "$name" "$FPS" "$THREADS" "$sky" "$tag"
      if ! wait_swaps 1 60; then stop_client; continue; fi
      sleep "$WARMUP"
      hide "$state" "$WORK/$tag/xhide"
      sleep 0.2 # the client hears of it
      t0=$(now_ns)
      c0=$(cpu_ticks "$CLIENT_PID") || { client_ended; continue; }
      x0=$(cpu_ticks "$XVFB_PID")
      sleep "$WINDOW"
      t1=$(now_ns)
      c1=$(cpu_ticks "$CLIENT_PID") || { client_ended; continue; }
      x1=$(cpu_ticks "$XVFB_PID")
      resume=$(undo "$WORK/$tag/xhide")
      stop_client
      echo "$name $state $round $(count_swaps "$t0" "$t1") $((c1 - c0)) $((x1 - x0)) $(((t1 - t0) / 1000000)) $resume" >>"$ROWS"
    done
  done
done

echo "# $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# $FPS fps, sky $sky, LP_NUM_THREADS=$THREADS, window ${WINDOW}s after ${WARMUP}s warm-up; CPU ms per second from /proc/PID/stat (1/$CLK_TCK s ticks)"
echo "# x_visible: total against the same client visible in the same round; resume_ms: from the undoing to the next swap"
awk -v tck="$CLK_TCK" '
  function per_s(t, ms) { return ms ? 1000 * (1000 * t / tck) / ms : 0 }
  { n[NR] = $1; st[NR] = $2; rd[NR] = $3; fr[NR] = $4; c[NR] = per_s($5, $7); x[NR] = per_s($6, $7)
    s[NR] = $7; r[NR] = $8; tot[NR] = c[NR] + x[NR]
    if ($2 == "visible") vis[$1, $3] = tot[NR] }
  END {
    printf "%-10s %-8s %5s %7s %11s %12s %10s %9s %9s\n", "name", "state", "round", "fps_got", "client_ms/s",
           "xserver_ms/s", "total_ms/s", "x_visible", "resume_ms"
    for (i = 1; i <= NR; i++) {
      v = vis[n[i], rd[i]]
      printf "%-10s %-8s %5d %7.1f %11.1f %12.1f %10.1f %9s %9s\n", n[i], st[i], rd[i], s[i] ? fr[i] * 1000 / s[i] : 0,
             c[i], x[i], tot[i], (v > 0 ? sprintf("%.1f%%", 100 * tot[i] / v) : "-"), r[i]
    }
  }' "$ROWS"
