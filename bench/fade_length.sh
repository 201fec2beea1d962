#!/usr/bin/env bash
# How long the program's fade-in lasts where no compositing manager runs, so that
# it blends the fade itself: the time from its first swap to its 256th (the first
# frame drawn at full strength), full screen on a private Xvfb of one screen size,
# or with --layout on the monitors of a private Xorg with the dummy video driver
# (root only), against the 255 / FPS seconds the rate asks for.
#
#   bench/fade_length.sh --program build/skyturn [--program2 OTHER] [--fps "20 40"]
#                        [--size 1920x1080 | --layout "1920x1080+0+0 1280x1024+1920+0"]
#                        [--runs 3] [--display N] [--build DIR] [--keep]
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; }

PROGRAM='' PROGRAM2='' FPS_LIST="20 40" SCREEN_SIZE=1920x1080 LAYOUT='' RUNS=3
while (($#)); do
  case $1 in
    --program) PROGRAM=$2; shift ;;
    --program2) PROGRAM2=$2; shift ;;
    --fps) FPS_LIST=$2; shift ;;
    --size) SCREEN_SIZE=$2; shift ;;
    --display) DISPLAY_NUMBER=$2; shift ;;
    --layout) LAYOUT=$2; shift ;;
    --runs) RUNS=$2; shift ;;
    --build) HELPERS_BUILD=$(realpath "$2"); shift ;;
    --keep) KEEP=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done

select_clients skyturn skyturn2
((${#CLIENTS_OK[@]})) || die "no program to run (--program)"
bench_init
find_helpers
if [[ -n $LAYOUT ]]; then
  start_xorg_dummy
  # shellcheck disable=SC2086 # a list of geometries
  set_monitors $LAYOUT
  WHERE="monitors $LAYOUT"
else
  start_xvfb
  WHERE="screen $SCREEN_SIZE"
fi

# Each monitor's window swaps its own frames: the fade's frames are the main
# window's, every swap of one round.
MONITORS=1
[[ -n $LAYOUT ]] && MONITORS=$(wc -w <<<"$LAYOUT")
echo "# $WHERE, no compositing manager; seconds from the first frame to the $((FADE_FRAMES + 1))th"
printf '%-10s %4s %8s %8s %8s %8s\n' name fps asked shortest median longest
for fps in $FPS_LIST; do
  sky=1024
  ((fps > 20)) && sky=512
  for name in "${CLIENTS_OK[@]}"; do
    lengths=()
    for ((run = 1; run <= RUNS; run++)); do
      note "$name: $fps fps, run $run"
      launch "$name" "$fps" 1 "$sky" "$name-$fps-$run"
      if ! wait_swaps $(((FADE_FRAMES + 1) * MONITORS)) $((60 + 4 * FADE_FRAMES / fps)); then stop_client; continue; fi
      stop_client
      lengths+=("$(awk -v last=$(((FADE_FRAMES + 1) * MONITORS)) 'NR == 1 { first = $1 } NR == last { printf "%.2f", ($1 - first) / 1e9 }' "$SWAPLOG")")
    done
    ((${#lengths[@]})) || continue
    printf '%s\n' "${lengths[@]}" | sort -n | awk -v name="$name" -v fps="$fps" -v asked="$(awk -v f="$fps" -v n=$FADE_FRAMES 'BEGIN { printf "%.2f", n / f }')" '
      { v[NR] = $1 } END { printf "%-10s %4d %8s %8.2f %8.2f %8.2f\n", name, fps, asked, v[1], v[int((NR + 1) / 2)], v[NR] }'
  done
done
