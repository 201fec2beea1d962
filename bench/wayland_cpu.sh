#!/usr/bin/env bash
# The program's own CPU per frame once its fade-in is over, as a Wayland client of
# headless sway (one output, the pixman renderer, no Xwayland) and as an X client
# of a private Xvfb of the same size. Frames are the render timer's ticks in the
# program's log over a fixed window (each draws a frame while the sky is seen);
# CPU is the program's utime+stime over that window. The compositor's and the X
# server's own CPU are shown beside it. Run as root: sway runs as nobody.
#
#   bench/wayland_cpu.sh [--program build/skyturn] [--size 1280x1024] [--fps "5 20"]
#                        [--seconds 10] [--threads 1] [--keep]
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; }

PROGRAM=build/skyturn SIZE=1280x1024 FPS_LIST="5 20" WINDOW=10 THREADS=1
while (($#)); do
  case $1 in
    --program) PROGRAM=$2; shift ;;
    --size) SIZE=$2; shift ;;
    --fps) FPS_LIST=$2; shift ;;
    --seconds) WINDOW=$2; shift ;;
    --threads) THREADS=$2; shift ;;
    --keep) KEEP=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done
PROGRAM=$(realpath "$PROGRAM")
command -v sway >/dev/null || die "sway is not installed"
[[ $(id -u) == 0 ]] || die "run it as root: sway runs as nobody"
FADE_FRAMES=255
TICK=$(printf 'сработал таймер' | iconv -f UTF-8 -t CP1251)

bench_init
chmod 755 "$WORK"
CLK_TCK=$(getconf CLK_TCK)

# start_sway: headless sway with one output of SIZE; sets WAYLAND_DISPLAY,
# XDG_RUNTIME_DIR and SWAY_PID.
start_sway() {
  local runtime=$WORK/runtime i
  mkdir -m 700 "$runtime" && chown nobody:nogroup "$runtime"
  printf 'xwayland disable\noutput HEADLESS-1 mode %s position 0 0\n' "$SIZE" >"$WORK/sway.conf"
  chmod 644 "$WORK/sway.conf"
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman \
    setpriv --reuid=nobody --regid=nogroup --clear-groups sway -c "$WORK/sway.conf" \
    >"$WORK/sway.log" 2>&1 &
  SWAY_PID=$!
  STARTED+=("$SWAY_PID")
  for ((i = 0; i < 100; i++)); do
    [[ -S $runtime/wayland-1 ]] && break
    sleep 0.1
  done
  [[ -S $runtime/wayland-1 ]] || die "sway did not start: $(tail -5 "$WORK/sway.log")"
  export WAYLAND_DISPLAY=wayland-1 XDG_RUNTIME_DIR=$runtime
  note "sway $SIZE, pid $SWAY_PID"
}

ticks_logged() {
  if [[ -f $1/!log ]]; then grep -a -c -F "$TICK" "$1/!log" || true; else echo 0; fi
}

# measure SESSION SERVER_PID FPS: one row for the program in the session set up now.
measure() {
  local session=$1 server=$2 fps=$3 dir=$WORK/run-$1-$3 sky=512 pid c0 c1 s0 s1 f0 f1
  ((fps <= 20)) && sky=1024
  prepare_program "$dir" "$fps" "$sky"
  chown -R nobody:nogroup "$dir"
  (cd "$dir" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env LP_NUM_THREADS="$THREADS" HOME="$dir" ./skyturn >"$dir.out" 2>&1) &
  pid=$!
  STARTED+=("$pid")
  # Past the fade, and two seconds more.
  local until=$((FADE_FRAMES + 2 * fps)) waited=0
  while (($(ticks_logged "$dir") < until)); do
    kill -0 "$pid" 2>/dev/null || die "$session: the program ended: $(tail -3 "$dir.out")"
    sleep 0.5
    ((waited += 1)) && ((waited < 4 * (until / fps + 10))) || die "$session: too few frames"
  done
  f0=$(ticks_logged "$dir") c0=$(cpu_ticks "$pid") s0=$(cpu_ticks "$server")
  sleep "$WINDOW"
  f1=$(ticks_logged "$dir") c1=$(cpu_ticks "$pid") s1=$(cpu_ticks "$server")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v s="$session" -v fps="$fps" -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v x=$((s1 - s0)) \
    -v hz="$CLK_TCK" -v w="$WINDOW" 'BEGIN {
      printf "%-8s %3d fps  %4d frames (%.1f/s)  program %.2f ms/frame  server %.2f ms/frame\n",
             s, fps, f, f / w, c * 1000 / hz / f, x * 1000 / hz / f }'
}

start_sway
for fps in $FPS_LIST; do measure sway "$SWAY_PID" "$fps"; done
unset WAYLAND_DISPLAY
start_server "Xvfb (${SIZE}x24)" "$WORK/xvfb.log" Xvfb -screen 0 "${SIZE}x24" -nolisten tcp -noreset
for fps in $FPS_LIST; do measure xvfb "$XVFB_PID" "$fps"; done
