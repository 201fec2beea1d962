#!/usr/bin/env bash
# CPU cost per frame on several monitors: Skyturn in full screen against the bare
# GLX baseline drawing one window per monitor from one context (baseline), and
# from a context per window sharing the texture (baseline_each), under a private
# Xorg with the dummy video driver (Xvfb has one monitor only), Mesa's software
# renderer, no window manager. Each layout runs from its first monitor alone up
# to all of them, so the cost of each added monitor shows. Needs root (Xorg),
# xrandr and gtf.
#
#   bench/monitors_cpu.sh --program build/skyturn [--layout "1920x1080+0+0 1280x1024+1920+0"]
#                         [--fps "5 20"] [--seconds 10] [--warmup 2] [--threads 1]
#                         [--build DIR] [--keep]
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() { sed -n '2,12s/^# \{0,1\}//p' "$0"; }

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
      if ! wait_swaps "$count" 60; then stop_client; continue; fi
      sleep "$WARMUP"
      t0=$(now_ns)
      c0=$(cpu_ticks "$CLIENT_PID") || { client_ended; continue; }
      x0=$(cpu_ticks "$XVFB_PID")
      sleep "$WINDOW"
      t1=$(now_ns)
      c1=$(cpu_ticks "$CLIENT_PID") || { client_ended; continue; }
      x1=$(cpu_ticks "$XVFB_PID")
      stop_client
      # Every window swaps once a frame.
      echo "$name $count $fps $(($(count_swaps "$t0" "$t1") / count)) $((c1 - c0)) $((x1 - x0)) $(((t1 - t0) / 1000000))" >>"$ROWS"
    done
  done
done

echo "# $(nproc) CPUs, LP_NUM_THREADS=$THREADS, layout ${MONITORS[*]}; window ${WINDOW}s after ${WARMUP}s warm-up"
echo "# ms are CPU ms per frame (every monitor drawn once), client and X server (1/$CLK_TCK s ticks)"
awk -v tck="$CLK_TCK" '
  function ms(t, f) { return f ? 1000 * t / tck / f : 0 }
  { n[NR] = $1; m[NR] = $2; fps[NR] = $3; fr[NR] = $4; c[NR] = ms($5, $4); x[NR] = ms($6, $4); s[NR] = $7
    tot[NR] = c[NR] + x[NR]; key = $2 " " $3
    if ($1 == "baseline") base[key] = tot[NR] }
  function ratio(a, b) { return (b > 0 && a > 0) ? sprintf("%.2f", a / b) : "-" }
  END {
    printf "%-14s %8s %8s %7s %7s %10s %10s %10s %7s\n", "name", "monitors", "fps_asked", "frames", "fps_got",
           "client_ms", "xserver_ms", "total_ms", "x_base"
    for (i = 1; i <= NR; i++)
      printf "%-14s %8d %8s %7d %7.1f %10.2f %10.2f %10.2f %7s\n", n[i], m[i], fps[i], fr[i],
             s[i] ? fr[i] * 1000 / s[i] : 0, c[i], x[i], tot[i], ratio(tot[i], base[m[i] " " fps[i]])
  }' "$ROWS"
