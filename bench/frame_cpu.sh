#!/usr/bin/env bash
# CPU cost per frame of Skyturn, of a bare GLX baseline doing the same drawing,
# and of XScreenSaver's glslideshow, each under one private Xvfb with Mesa's
# software renderer. Client and X server CPU come from /proc/PID/stat over a
# fixed window after a warm-up; frames are the buffer swaps the shim logged in
# that same window.
#
#   bench/frame_cpu.sh [--program build/skyturn] [--program2 OTHER] [--seconds 10] [--warmup 2]
#                      [--fps "5 20 40"] [--threads "1"] [--build DIR] [--phase after]
#                      [--clients "baseline skyturn glslideshow"] [--peer PATH]
#                      [--size 1280x1024] [--display N] [--keep]
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
  sed -n '2,11s/^# \{0,1\}//p' "$0"
  cat <<'EOF'
--program2: a second build of the program, run as the client skyturn2.
--threads: llvmpipe threads (LP_NUM_THREADS) for every client; a list gives
           one set of runs per value; 0 rasterizes in the client's own thread.
--build:   use glx_baseline and libswapcount.so from a CMake build tree instead
           of compiling them into the temporary directory.
--phase:   after (default): the program is measured once its fade-in is over
           (255 frames, 51 s at 5 fps); fade: every client from its 10th frame,
           for at most as long as the program's fade-in has left (Xvfb has no
           compositing manager, so the program blends the fade itself).
--size:    the screen of the private Xvfb; --display: its display number
           (default: a free one).
A run whose client ended, or never reached the frame it is measured from,
keeps its row, with why in its note; so does one whose client stopped drawing
for a while during the window.
The program's sky is 1024x1024 up to 20 fps and 512x512 above (its ceilings);
the baseline uses a texture of the same size.
EOF
}

PROGRAM='' PROGRAM2='' WINDOW=10 WARMUP=2 FPS_LIST="5 20 40" THREAD_LIST="1" CLIENTS="baseline skyturn glslideshow" PHASE=after
while (($#)); do
  case $1 in
    --program) PROGRAM=$2; shift ;;
    --program2) PROGRAM2=$2; shift ;;
    --seconds) WINDOW=$2; shift ;;
    --warmup) WARMUP=$2; shift ;;
    --fps) FPS_LIST=$2; shift ;;
    --threads) THREAD_LIST=$2; shift ;;
    --build) HELPERS_BUILD=$(realpath "$2"); shift ;;
    --peer) PEER=$2; shift ;;
    --clients) CLIENTS=$2; shift ;;
    --phase) PHASE=$2; shift ;;
    --size) SCREEN_SIZE=$2; shift ;;
    --display) DISPLAY_NUMBER=$2; shift ;;
    --keep) KEEP=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done

[[ $PHASE == after || $PHASE == fade ]] || { usage >&2; exit 2; }

# shellcheck disable=SC2086 # a list of names
select_clients $CLIENTS
bench_init
find_helpers
start_xvfb
CLK_TCK=$(getconf CLK_TCK)

# One row per run: name threads fps swaps client_ticks server_ticks ms note;
# a run without figures has "-" for them and says why in its note.
ROWS=$WORK/rows
: >"$ROWS"
for threads in $THREAD_LIST; do
  for fps in $FPS_LIST; do
    sky=1024
    ((fps > 20)) && sky=512
    for name in "${CLIENTS_OK[@]}"; do
      note "$name: $fps fps, LP_NUM_THREADS=$threads, sky $sky, $SCREEN_SIZE"
      launch "$name" "$fps" "$threads" "$sky" "$name-$fps-$threads"
      if [[ $PHASE == fade ]]; then
        # From the 10th frame (start-up's work done) to 10 frames before the fade-in ends.
        window=$(((FADE_FRAMES - 20) / fps))
        ((window > WINDOW)) && window=$WINDOW
        first=10 timeout=60 warmup=0
      else
        # The program's fade-in over first: its frames are then its own calls alone.
        first=$(first_swap "$name") timeout=$((60 + FADE_FRAMES / fps)) warmup=$WARMUP window=$WINDOW
      fi
      if wait_swaps "$first" "$timeout" && sleep "$warmup" && measure "$window"; then
        # shellcheck disable=SC2086 # its fields
        add_row "$name" "$threads" "$fps" $MEASURED "$(stopped_drawing "$fps")"
      else
        add_row "$name" "$threads" "$fps" - - - - "$WHY"
      fi
      stop_client
      [[ $name == baseline && -z ${GL_STRING:-} ]] && GL_STRING=$(grep -m1 '^GL ' "$WORK/$name-$fps-$threads/out" || true)
    done
  done
done

echo "# $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), ${GL_STRING:-GL unknown}, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# phase $PHASE; window ${WINDOW}s (fade: at most); CPU from /proc/PID/stat (1/$CLK_TCK s ticks); ms are CPU ms per swapped frame"
awk -F '\t' -v tck="$CLK_TCK" -v size="$SCREEN_SIZE" '
  function ms(t, f) { return f ? 1000 * t / tck / f : 0 }
  { n[NR] = $1; th[NR] = $2; fps[NR] = $3; fr[NR] = $4; c[NR] = ms($5, $4); x[NR] = ms($6, $4); s[NR] = $7
    note[NR] = $8; ok[NR] = $4 != "-"; tot[NR] = c[NR] + x[NR]; key = $2 " " $3
    if (ok[NR] && $1 == "baseline") base[key] = tot[NR]
    if (ok[NR] && $1 == "glslideshow") peer[key] = tot[NR] }
  function ratio(a, b) { return (b > 0 && a > 0) ? sprintf("%.2f", a / b) : "-" }
  END {
    printf "%-20s %9s %7s %8s %7s %7s %10s %10s %10s %9s %9s  %s\n", "name", "size", "threads", "fps_asked", "frames",
           "fps_got", "client_ms", "xserver_ms", "total_ms", "x_base", "x_peer", "note"
    for (i = 1; i <= NR; i++) {
      key = th[i] " " fps[i]
      if (ok[i])
        printf "%-20s %9s %7s %8s %7d %7.1f %10.2f %10.2f %10.2f %9s %9s  %s\n", n[i], size, th[i], fps[i], fr[i],
               s[i] ? fr[i] * 1000 / s[i] : 0, c[i], x[i], tot[i], ratio(tot[i], base[key]), ratio(tot[i], peer[key]), note[i]
      else
        printf "%-20s %9s %7s %8s %7s %7s %10s %10s %10s %9s %9s  %s\n", n[i], size, th[i], fps[i], "-", "-", "-", "-",
               "-", "-", "-", note[i]
    }
  }' "$ROWS"
