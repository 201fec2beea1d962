#!/usr/bin/env bash
# CPU cost per frame of Skyturn, of a bare GLX baseline doing the same drawing,
# and of XScreenSaver's glslideshow, each under one private Xvfb with Mesa's
# software renderer. Client and X server CPU come from /proc/PID/stat over a
# fixed window after a warm-up; frames are the buffer swaps the shim logged in
# that same window.
#
#   bench/frame_cpu.sh [--program build/skyturn] [--program2 OTHER] [--seconds 10] [--warmup 2]
#                      [--fps "5 20 40"] [--threads "1"] [--build DIR] [--phase after]
#                      [--clients "baseline skyturn glslideshow"] [--peer PATH] [--keep]
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
  sed -n '2,10s/^# \{0,1\}//p' "$0"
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
    --keep) KEEP=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done

[[ $PHASE == after || $PHASE == fade ]] || { usage >&2; exit 2; }
FADE_FRAMES=255

# shellcheck disable=SC2086 # a list of names
select_clients $CLIENTS
bench_init
find_helpers
start_xvfb
CLK_TCK=$(getconf CLK_TCK)


# One row per run: name threads fps frames client_ticks server_ticks seconds
ROWS=$WORK/rows
: >"$ROWS"
for threads in $THREAD_LIST; do
  for fps in $FPS_LIST; do
    sky=1024
    ((fps > 20)) && sky=512
    for name in "${CLIENTS_OK[@]}"; do
      note "$name: $fps fps, LP_NUM_THREADS=$threads, sky $sky"
      launch "$name" "$fps" "$threads" "$sky" "$name-$fps-$threads"
      window=$WINDOW
      if [[ $PHASE == fade ]]; then
        # From the 10th frame (start-up's work done) to 10 frames before the fade-in ends.
        window=$(((FADE_FRAMES - 20) / fps))
        ((window > WINDOW)) && window=$WINDOW
        if ! wait_swaps 10 60; then stop_client; continue; fi
      else
        # The program's fade-in over first: its frames are then its own calls alone.
        first=1
        [[ $name == skyturn* ]] && first=$((FADE_FRAMES + 1))
        if ! wait_swaps "$first" $((60 + FADE_FRAMES / fps)); then stop_client; continue; fi
        sleep "$WARMUP" # let start-up work (texture upload, caches) finish
      fi
      t0=$(now_ns)
      c0=$(cpu_ticks "$CLIENT_PID") || { client_ended; continue; }
      x0=$(cpu_ticks "$XVFB_PID")
      sleep "$window" # the measuring window itself
      t1=$(now_ns)
      c1=$(cpu_ticks "$CLIENT_PID") || { client_ended; continue; } # its row would be meaningless
      x1=$(cpu_ticks "$XVFB_PID")
      stop_client
      echo "$name $threads $fps $(count_swaps "$t0" "$t1") $((c1 - c0)) $((x1 - x0)) $(((t1 - t0) / 1000000))" >>"$ROWS"
      [[ $name == baseline && -z ${GL_STRING:-} ]] && GL_STRING=$(grep -m1 '^GL ' "$WORK/$name-$fps-$threads/out" || true)
    done
  done
done

echo "# $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), ${GL_STRING:-GL unknown}"
echo "# phase $PHASE; window ${WINDOW}s (fade: at most); CPU from /proc/PID/stat (1/$CLK_TCK s ticks); ms are CPU ms per swapped frame"
awk -v tck="$CLK_TCK" '
  function ms(t, f) { return f ? 1000 * t / tck / f : 0 }
  { n[NR] = $1; th[NR] = $2; fps[NR] = $3; fr[NR] = $4; c[NR] = ms($5, $4); x[NR] = ms($6, $4); s[NR] = $7
    tot[NR] = c[NR] + x[NR]; key = $2 " " $3
    if ($1 == "baseline") base[key] = tot[NR]
    if ($1 == "glslideshow") peer[key] = tot[NR] }
  function ratio(a, b) { return (b > 0 && a > 0) ? sprintf("%.2f", a / b) : "-" }
  END {
    printf "%-20s %7s %8s %7s %7s %10s %10s %10s %9s %9s\n", "name", "threads", "fps_asked", "frames", "fps_got",
           "client_ms", "xserver_ms", "total_ms", "x_base", "x_peer"
    for (i = 1; i <= NR; i++) {
      key = th[i] " " fps[i]
      printf "%-20s %7s %8s %7d %7.1f %10.2f %10.2f %10.2f %9s %9s\n", n[i], th[i], fps[i], fr[i],
             s[i] ? fr[i] * 1000 / s[i] : 0, c[i], x[i], tot[i], ratio(tot[i], base[key]), ratio(tot[i], peer[key])
    }
  }' "$ROWS"
