#!/usr/bin/env bash
# Start-up time and peak memory: from the moment right before exec to the
# first buffer swap (the shim logs it), with a 1024x1024 sky at 20 fps; and
# VmHWM from /proc/PID/status, and of it the shared memory (RssShmem: the SysV
# segment of Mesa's back-buffer image, and any backing store of Qt's, shared
# with the X server), after some frames, right before the client is stopped.
# The clients take turns run by run, so a machine that gets busier weighs on
# all alike; medians are printed, and for the program the parts of its
# start-up, from its log.
#
#   bench/startup.sh [--program build/skyturn] [--program2 OTHER] [--runs 5]
#                    [--frames 20] [--threads 1] [--cache warm|cold|dropped]
#                    [--clients "baseline skyturn glslideshow"] [--compositor]
#                    [--size 1280x1024] [--display N] [--build DIR] [--peer PATH] [--keep]
#
# --cache warm (default): Mesa's shader cache is filled by one untimed run of
# each client first and kept; cold: every run starts with an empty one;
# dropped: warm, and the kernel's page cache is emptied before every start, so
# every library and file is read from the disk again (root only).
# --program2: a second build of the program, run as the client skyturn2.
# --compositor: xcompmgr runs on the X server, as on most desktops: the program
# then leaves the fade's blending to it and draws no picture of the desktop.
# --size: the screen of the private Xvfb; --display: its display number
# (default: a free one). A run that never reached its frames is counted out of
# the medians and said why after the table.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PROGRAM='' PROGRAM2='' RUNS=5 FRAMES=20 THREADS=1 CACHE=warm CLIENTS="baseline skyturn glslideshow" COMPOSITOR=
while (($#)); do
  case $1 in
    --program) PROGRAM=$2; shift ;;
    --program2) PROGRAM2=$2; shift ;;
    --cache) CACHE=$2; shift ;;
    --runs) RUNS=$2; shift ;;
    --frames) FRAMES=$2; shift ;;
    --threads) THREADS=$2; shift ;;
    --clients) CLIENTS=$2; shift ;;
    --compositor) COMPOSITOR=1 ;;
    --build) HELPERS_BUILD=$(realpath "$2"); shift ;;
    --peer) PEER=$2; shift ;;
    --size) SCREEN_SIZE=$2; shift ;;
    --display) DISPLAY_NUMBER=$2; shift ;;
    --keep) KEEP=1 ;;
    -h | --help) sed -n '2,25s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) sed -n '2,25s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
  shift
done

# shellcheck disable=SC2086 # a list of names
select_clients $CLIENTS
bench_init
find_helpers
start_xvfb
if [[ -n $COMPOSITOR ]]; then
  command -v xcompmgr >/dev/null || die "xcompmgr is not installed (Debian package xcompmgr)"
  xcompmgr >"$WORK/xcompmgr.log" 2>&1 &
  STARTED+=("$!")
  sleep 1 # it claims the screen's compositing-manager selection as it starts
  kill -0 "$!" 2>/dev/null || die "xcompmgr did not start: $(cat "$WORK/xcompmgr.log")"
  note "xcompmgr, pid $!"
fi

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
[[ $CACHE == warm || $CACHE == cold || $CACHE == dropped ]] || die "--cache is warm, cold or dropped"
[[ $CACHE != dropped || -w /proc/sys/vm/drop_caches ]] || die "--cache dropped needs root"


# The program's start-up parts in ms, from the exec time and its log (h:m:s:ms
# stamps, local time): Qt and the libraries up to the first line; the settings,
# the sky's decoding and texel copy (to the xmax line); the pixel format and the
# context (to "настроено"); the texture upload (to "все"); showing the window
# and drawing the first frame (to the first swap).
program_parts() {
  local dir=$1 offset
  offset=$(date +%z | awk '{ s = substr($1, 1, 1) == "-" ? -1 : 1; print s * (substr($1, 2, 2) * 60 + substr($1, 4, 2)) * 60000 }')
  LC_ALL=C awk -v t0="$(<"$dir/t0")" -v swap="$(head -1 "$dir/swaps")" -v off="$offset" '
    function day_ms(ns) { return (int(ns / 1e6) + off) % 86400000 }
    function stamp(line,   p) { split(line, p, /[: ]/); return ((p[1] * 60 + p[2]) * 60 + p[3]) * 1000 + p[4] }
    /form create\. / { form[++n] = stamp($0) }
    /xmax / && !xmax { xmax = stamp($0) }
    END { if (n < 4) exit 1
          printf "%d %d %d %d %d\n", form[1] - day_ms(t0), xmax - form[1], form[3] - xmax, form[4] - form[3],
                 day_ms(swap) - form[4] }' "$dir/prog/!log"
}

if [[ $CACHE != cold ]]; then
  SHADER_CACHE=$WORK/shader-cache
  for name in "${CLIENTS_OK[@]}"; do
    launch "$name" 20 "$THREADS" 1024 "$name-fill-cache"
    wait_swaps "$FRAMES" 60 || true
    stop_client
  done
fi

for name in "${CLIENTS_OK[@]}"; do : >"$WORK/start-$name" && : >"$WORK/hwm-$name" && : >"$WORK/shm-$name" && : >"$WORK/parts-$name"; done
: >"$WORK/lost"
for ((run = 1; run <= RUNS; run++)); do
  for name in "${CLIENTS_OK[@]}"; do
    [[ $CACHE == cold ]] && SHADER_CACHE=$(mktemp -d "$WORK/shader-cache.XXXXXX")
    if [[ $CACHE == dropped ]]; then sync && echo 3 >/proc/sys/vm/drop_caches; fi
    launch "$name" 20 "$THREADS" 1024 "$name-start-$run"
    if ! wait_swaps "$FRAMES" 60; then
      echo "$name run $run: $WHY" >>"$WORK/lost"
      stop_client
      continue
    fi
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$CLIENT_PID/status")
    shm=$(awk '/^RssShmem:/ { print $2 }' "/proc/$CLIENT_PID/status")
    stop_client
    echo $((($(head -1 "$SWAPLOG") - $(<"$T0FILE")) / 1000)) >>"$WORK/start-$name" # microseconds
    echo "$hwm" >>"$WORK/hwm-$name"
    echo "$shm" >>"$WORK/shm-$name"
    if [[ $name == skyturn* ]]; then program_parts "$WORK/$name-start-$run" >>"$WORK/parts-$name" || true; fi
  done
done

echo "# $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), LP_NUM_THREADS=$THREADS, $RUNS runs each, shader cache $CACHE, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %9s %5s %13s %13s %13s %14s %13s\n' name size runs start_ms_med start_ms_min start_ms_max vmhwm_mib_med shmem_mib_med
for name in "${CLIENTS_OK[@]}"; do
  [[ -s $WORK/start-$name ]] || { note "$name: no run reached $FRAMES frames"; continue; }
  us=$WORK/start-$name
  printf '%-20s %9s %5s %13.1f %13.1f %13.1f %14.1f %13.1f\n' "$name" "$SCREEN_SIZE" "$(wc -l <"$us")/$RUNS" \
    "$(median <"$us" | awk '{ print $1 / 1000 }')" \
    "$(sort -n "$us" | head -1 | awk '{ print $1 / 1000 }')" \
    "$(sort -n "$us" | tail -1 | awk '{ print $1 / 1000 }')" \
    "$(median <"$WORK/hwm-$name" | awk '{ print $1 / 1024 }')" \
    "$(median <"$WORK/shm-$name" | awk '{ print $1 / 1024 }')"
done
for name in "${CLIENTS_OK[@]}"; do
  [[ -s $WORK/parts-$name ]] || continue
  echo "# $name start-up parts, median ms: qt+libraries settings+sky context upload show+first-frame"
  printf '%-20s' "$name"
  for col in 1 2 3 4 5; do printf ' %8s' "$(awk -v c=$col '{ print $c }' "$WORK/parts-$name" | median)"; done
  echo
done
sed 's/^/# lost: /' "$WORK/lost"
