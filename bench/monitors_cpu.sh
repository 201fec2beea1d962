#!/usr/bin/env bash
# CPU cost per frame on several monitors: Skyturn in full screen against the bare
# GLX baseline drawing one window per monitor from one context (baseline), and
# from a context per window sharing the texture (baseline_each), under a private
# Xorg with the dummy video driver (Xvfb has one monitor only), Mesa's software
# renderer, no window manager. Each layout runs from its first monitor alone up
# to all of them, so the cost of each added monitor shows; the layout gives the
# monitors' sizes. The program is measured once its fade-in is over (its first
# 255 frames, which it blends itself with no compositing manager). A run whose
# client ended, never reached the frame it is measured from, or stopped drawing
# keeps its row, with why in its note. Needs root (Xorg), xrandr and gtf.
#
#   bench/monitors_cpu.sh --program build/skyturn [--layout "1920x1080+0+0 1280x1024+1920+0"]
#                         [--fps "5 20"] [--seconds 10] [--warmup 2] [--threads 1]
#                         [--display N] [--build DIR] [--keep]
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() { sed -n '2,15s/^# \{0,1\}//p' "$0"; }

PROGRAM='' WINDOW=10 WARMUP=2 FPS_LIST="5 20" THREADS=1
LAYOUT="1920x1080+0+0 1280x1024+1920+0"
while (($#)); do
  case $1 in
    --program) PROGRAM=$2; shift ;;
    --layout) LAYOUT=$2; shift ;;
    --seconds) WINDOW=$2; shift ;;
    --warmup) WARMUP=$2; shift ;;
    --fps) FPS_LIST=$2; shift ;;
    --threads) THREADS=$2; shift ;;
    --build) HELPERS_BUILD=$(realpath "$2"); shift ;;
    --display) DISPLAY_NUMBER=$2; shift ;;
    --keep) KEEP=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done
select_clients baseline baseline_each skyturn
bench_init
find_helpers
read -r -a MONITORS <<<"$LAYOUT"

start_xorg_dummy
CLK_TCK=$(getconf CLK_TCK)
# One row per run: name monitors fps frames client_ticks server_ticks ms note; a
# run without figures has "-" for them and says why in its note.
ROWS=$WORK/rows
: >"$ROWS"
for ((count = 1; count <= ${#MONITORS[@]}; count++)); do
  set_monitors "${MONITORS[@]:0:count}"
  BASELINE_WINDOWS=("${MONITORS[@]:0:count}")
  for fps in $FPS_LIST; do
    sky=1024
    ((fps > 20)) && sky=512
    for name in "${CLIENTS_OK[@]}"; do
      note "$name: $count monitors (${MONITORS[*]:0:count}), $fps fps, sky $sky"
      launch "$name" "$fps" "$THREADS" "$sky" "$name-$count-$fps"
      # Every window swaps once a frame.
      if wait_swaps $((count * $(first_swap "$name"))) $((60 + FADE_FRAMES / fps)) && sleep "$WARMUP" &&
        measure "$WINDOW"; then
        read -r swaps ticks <<<"$MEASURED"
        # shellcheck disable=SC2086 # its fields
        add_row "$name" "$count" "$fps" $((swaps / count)) $ticks "$(stopped_drawing "$fps")"
      else
        add_row "$name" "$count" "$fps" - - - - "$WHY"
      fi
      stop_client
    done
  done
done

echo "# $(nproc) CPUs, LP_NUM_THREADS=$THREADS, layout ${MONITORS[*]}; window ${WINDOW}s after ${WARMUP}s warm-up (the program's after its fade-in), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# ms are CPU ms per frame (every monitor drawn once), client and X server (1/$CLK_TCK s ticks)"
awk -F '\t' -v tck="$CLK_TCK" -v layout="${MONITORS[*]}" '
  function ms(t, f) { return f ? 1000 * t / tck / f : 0 }
  BEGIN { split(layout, mon, " ") }
  # The sizes of the first COUNT monitors, as 1920x1080+1280x1024.
  function sizes(count,   i, out) {
    for (i = 1; i <= count; i++) { sub(/\+.*/, "", mon[i]); out = out (i > 1 ? "+" : "") mon[i] }
    return out }
  { n[NR] = $1; m[NR] = $2; fps[NR] = $3; fr[NR] = $4; c[NR] = ms($5, $4); x[NR] = ms($6, $4); s[NR] = $7
    note[NR] = $8; ok[NR] = $4 != "-"; tot[NR] = c[NR] + x[NR]; key = $2 " " $3
    if (ok[NR] && $1 == "baseline") base[key] = tot[NR] }
  function ratio(a, b) { return (b > 0 && a > 0) ? sprintf("%.2f", a / b) : "-" }
  END {
    printf "%-14s %8s %-30s %8s %7s %7s %10s %10s %10s %7s  %s\n", "name", "monitors", "sizes", "fps_asked", "frames",
           "fps_got", "client_ms", "xserver_ms", "total_ms", "x_base", "note"
    for (i = 1; i <= NR; i++)
      if (ok[i])
        printf "%-14s %8d %-30s %8s %7d %7.1f %10.2f %10.2f %10.2f %7s  %s\n", n[i], m[i], sizes(m[i]), fps[i], fr[i],
               s[i] ? fr[i] * 1000 / s[i] : 0, c[i], x[i], tot[i], ratio(tot[i], base[m[i] " " fps[i]]), note[i]
      else
        printf "%-14s %8d %-30s %8s %7s %7s %10s %10s %10s %7s  %s\n", n[i], m[i], sizes(m[i]), fps[i], "-", "-", "-",
               "-", "-", "-", note[i]
  }' "$ROWS"
