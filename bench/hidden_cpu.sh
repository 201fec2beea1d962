#!/usr/bin/env bash
# CPU per second of Skyturn and of the bare GLX baseline while no one can see
# them, beside the same while they can: visible, wholly covered by another
# window, unmapped (as minimized), and under the X screen saver. Client and X
# server CPU come from /proc/PID/stat over a fixed window; after it the hiding
# is undone and the time to the client's next swap is taken.
#
# The program is measured once its fade-in is over (its first 255 frames, which
# it blends itself on the bare X server), so that every state is its frames
# alone. A run whose client ended, never reached the frame it is measured
# from, or stopped drawing while visible keeps its row, with why in its note.
#
#   bench/hidden_cpu.sh --program build/skyturn [--seconds 10] [--warmup 2]
#                       [--fps 20] [--threads 1] [--repeat 1]
#                       [--states "visible cover unmap saver"]
#                       [--clients "baseline skyturn"] [--size 1280x1024]
#                       [--display N] [--build DIR] [--keep]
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
    --size) SCREEN_SIZE=$2; shift ;;
    --display) DISPLAY_NUMBER=$2; shift ;;
    --keep) KEEP=1 ;;
    -h | --help) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) sed -n '2,17s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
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
  [[ $1 == visible ]] && return
  : >"$2" # there before the loop below reads it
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
  local shown='' limit=$((SECONDS + 10))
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

# One row per run: name state round swaps client_ticks server_ticks ms resume_ms
# note; a run without figures has "-" for them and says why in its note.
ROWS=$WORK/rows
: >"$ROWS"
for ((round = 1; round <= REPEAT; round++)); do
  for state in $STATES; do
    for name in "${CLIENTS_OK[@]}"; do
      note "round $round: $name $state, $FPS fps, LP_NUM_THREADS=$THREADS, $SCREEN_SIZE"
      tag=$name-$state-$round
      HIDER_PID=''
      launch "$name" "$FPS" "$THREADS" "$sky" "$tag"
      if wait_swaps "$(first_swap "$name")" $((60 + FADE_FRAMES / FPS)) && sleep "$WARMUP" &&
        hide "$state" "$WORK/$tag/xhide" && sleep 0.2 && measure "$WINDOW"; then # 0.2 s: the client hears of it
        resume=$(undo "$WORK/$tag/xhide")
        stopped=''
        [[ $state == visible ]] && stopped=$(stopped_drawing "$FPS")
        # shellcheck disable=SC2086 # its fields
        add_row "$name" "$state" "$round" $MEASURED "$resume" "$stopped"
      else
        if [[ -n $HIDER_PID ]]; then
          kill -TERM "$HIDER_PID" 2>/dev/null || true
          wait "$HIDER_PID" 2>/dev/null || true
        fi
        add_row "$name" "$state" "$round" - - - - - "$WHY"
      fi
      stop_client
    done
  done
done

echo "# $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# $FPS fps, sky $sky, LP_NUM_THREADS=$THREADS, window ${WINDOW}s after ${WARMUP}s warm-up (the program's after its fade-in); CPU ms per second from /proc/PID/stat (1/$CLK_TCK s ticks)"
echo "# x_visible: total against the same client visible in the same round; resume_ms: from the undoing to the next swap"
awk -F '\t' -v tck="$CLK_TCK" -v size="$SCREEN_SIZE" '
  function per_s(t, ms) { return ms ? 1000 * (1000 * t / tck) / ms : 0 }
  { n[NR] = $1; st[NR] = $2; rd[NR] = $3; fr[NR] = $4; c[NR] = per_s($5, $7); x[NR] = per_s($6, $7)
    s[NR] = $7; r[NR] = $8; note[NR] = $9; ok[NR] = $4 != "-"; tot[NR] = c[NR] + x[NR]
    if (ok[NR] && $2 == "visible") vis[$1, $3] = tot[NR] }
  END {
    printf "%-10s %9s %-8s %5s %7s %11s %12s %10s %9s %9s  %s\n", "name", "size", "state", "round", "fps_got",
           "client_ms/s", "xserver_ms/s", "total_ms/s", "x_visible", "resume_ms", "note"
    for (i = 1; i <= NR; i++) {
      v = vis[n[i], rd[i]]
      if (ok[i])
        printf "%-10s %9s %-8s %5d %7.1f %11.1f %12.1f %10.1f %9s %9s  %s\n", n[i], size, st[i], rd[i],
               s[i] ? fr[i] * 1000 / s[i] : 0, c[i], x[i], tot[i], (v > 0 ? sprintf("%.1f%%", 100 * tot[i] / v) : "-"),
               r[i], note[i]
      else
        printf "%-10s %9s %-8s %5d %7s %11s %12s %10s %9s %9s  %s\n", n[i], size, st[i], rd[i], "-", "-", "-", "-",
               "-", "-", note[i]
    }
  }' "$ROWS"
