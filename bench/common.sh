# shellcheck shell=bash
# Shared by the benchmark scripts (sourced, not run): a private X server, the
# baseline and swap-counting shim, test skies, the clients, and the measuring.
# Everything started here is killed by the EXIT trap; everything written goes
# into one temporary directory that is removed with it.

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export LC_ALL=C # EPOCHREALTIME must use '.' as its decimal point
PEER=/usr/libexec/xscreensaver/glslideshow
HELPERS_BUILD= # a CMake build tree with bench/ built in it; empty: compile here
BASELINE_WINDOWS=() # the baseline's windows, WxH+X+Y each; empty: one over the screen
SCREEN_SIZE=1280x1024 # the private Xvfb's screen, --size
DISPLAY_NUMBER=         # the private X server's display, --display; empty: a free one
# Where no compositing manager runs (every server here) the program blends its
# own fade-in over its first frames, each about twice a frame's cost.
FADE_FRAMES=255
KEEP=0
STARTED=()
WHY= # why the last wait or measure failed, for the row that says so

die() { echo "${0##*/}: $*" >&2; exit 1; }
note() { echo "# $*" >&2; }

bench_cleanup() {
  local pid
  for pid in "${STARTED[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${STARTED[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ $KEEP == 1 ]]; then note "kept $WORK"; else rm -rf "$WORK"; fi
}

bench_init() {
  for tool in Xvfb convert cc; do command -v "$tool" >/dev/null || die "$tool is not installed"; done
  [[ $SCREEN_SIZE =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || die "--size is WIDTHxHEIGHT, not $SCREEN_SIZE"
  [[ -z $DISPLAY_NUMBER || $DISPLAY_NUMBER =~ ^[0-9]+$ ]] || die "--display is a number, not $DISPLAY_NUMBER"
  SCREEN_W=${SCREEN_SIZE%x*} SCREEN_H=${SCREEN_SIZE#*x}
  WORK=$(mktemp -d /tmp/skyturn-bench.XXXXXX)
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
}

# start_server NAME LOG COMMAND...: an X server on --display, or on a free
# display it picks itself, that writes its number on descriptor 3 once it
# accepts clients; sets DISPLAY and XVFB_PID, the server whose CPU is counted.
# Its screen saver and DPMS are off: after ten minutes without input the saver
# would blank the screen, and the program stops drawing what no one can see.
start_server() {
  local name=$1 log=$2 n
  shift 2
  mkfifo "$WORK/displayfd"
  "$@" ${DISPLAY_NUMBER:+":$DISPLAY_NUMBER"} -s 0 -dpms -displayfd 3 3>"$WORK/displayfd" >"$log" 2>&1 &
  XVFB_PID=$!
  STARTED+=("$XVFB_PID")
  read -r -t 30 n <"$WORK/displayfd" || die "$name did not start: $(tail -5 "$log")"
  export DISPLAY=":$n"
  note "$name :$n, pid $XVFB_PID"
}

start_xvfb() {
  start_server "Xvfb (${SCREEN_SIZE}x24)" "$WORK/xvfb.log" Xvfb -screen 0 "${SCREEN_SIZE}x24" -nolisten tcp -noreset
}

# A private Xorg with the dummy video driver, whose monitors set_monitors lays out
# (Xvfb has one monitor only); root only.
start_xorg_dummy() {
  (($(id -u) == 0)) || die "Xorg with the dummy driver needs root"
  for tool in Xorg xrandr gtf; do command -v "$tool" >/dev/null || die "$tool is not installed"; done
  start_server "Xorg (dummy)" "$WORK/xorg.out" Xorg -config "$BENCH_DIR/../scripts/xorg-dummy.conf" \
    -noreset -nolisten tcp -logfile "$WORK/Xorg.log"
}

# set_monitors GEOMETRY...: DUMMY0.. on in these bounds, every other output off.
set_monitors() {
  local -a argv=(xrandr)
  local i=0 g w h x y right=0 bottom=0
  for g; do
    IFS='x+' read -r w h x y <<<"$g"
    local mode=bench-${w}x$h
    if ! xrandr | grep -q "^  *$mode "; then
      # shellcheck disable=SC2046 # the modeline's fields
      xrandr --newmode "$mode" $(gtf "$w" "$h" 60 | sed -n 's/^ *Modeline "[^"]*" *//p') 2>/dev/null || true
    fi
    xrandr --addmode "DUMMY$i" "$mode" 2>/dev/null || true
    argv+=(--output "DUMMY$i" --mode "$mode" --pos "${x}x$y")
    ((x + w > right)) && right=$((x + w))
    ((y + h > bottom)) && bottom=$((y + h))
    i=$((i + 1))
  done
  for ((; i < 16; i++)); do argv+=(--output "DUMMY$i" --off); done
  "${argv[@]}" --fb "${right}x$bottom"
  [[ $(xrandr --listmonitors | head -1) == "Monitors: $#" ]] || die "xrandr did not set $*"
}

# Fresh helpers unless told to use those of a CMake build.
find_helpers() {
  if [[ -n $HELPERS_BUILD ]]; then
    BASELINE=$HELPERS_BUILD/bench/glx_baseline
    SHIM=$HELPERS_BUILD/bench/libswapcount.so
    XHIDE=$HELPERS_BUILD/bench/xhide
    [[ -x $BASELINE && -f $SHIM && -x $XHIDE ]] || die "no glx_baseline, libswapcount.so or xhide in $HELPERS_BUILD/bench"
  else
    BASELINE=$WORK/glx_baseline
    SHIM=$WORK/libswapcount.so
    cc -O2 -o "$BASELINE" "$BENCH_DIR/glx_baseline.c" -lGL -lX11 -lm || die "cannot build glx_baseline"
    cc -O2 -shared -fPIC -o "$SHIM" "$BENCH_DIR/swapcount.c" -ldl || die "cannot build the shim"
    XHIDE=$WORK/xhide
    cc -O2 -o "$XHIDE" "$BENCH_DIR/xhide.c" -lX11 || die "cannot build xhide"
  fi
}

# A deterministic 24-bit sky of SIZE x SIZE, made once per size.
sky_bmp() {
  local size=$1 path=$WORK/sky-$1.bmp
  [[ -f $path ]] || convert -seed 7 -size "${size}x$size" plasma:fractal -type TrueColor "BMP3:$path"
  echo "$path"
}

# A byte, and a signed 32-bit little-endian integer, as \x escapes for printf %b.
u8() { printf '\\x%02x' $(($1 & 255)); }
le32() { local v=$(($1 & 0xffffffff)); u8 $v; u8 $((v >> 8)); u8 $((v >> 16)); u8 $((v >> 24)); }
zeros() { local i; for ((i = 0; i < $1; i++)); do u8 0; done; }

# kvw206.kvw, 48 bytes: FPS, pad, step (1/100 degree), full screen on, no
# border, pad, left top width height, pad, then the centre as two f64 zeros.
write_settings() {
  local path=$1 fps=$2 step=$3
  printf '%b' "$(u8 "$fps")$(zeros 3)$(le32 "$step")$(u8 1)$(u8 0)$(zeros 2)$(le32 0)$(le32 0)$(le32 "$SCREEN_W")$(le32 "$SCREEN_H")$(zeros 4)$(zeros 16)" >"$path"
  [[ $(stat -c %s "$path") == 48 ]] || die "settings file is not 48 bytes"
}

# The program reads its files beside itself, so each run gets its own copy.
prepare_program() {
  local dir=$1 fps=$2 sky=$3 program=${4:-$PROGRAM}
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$program" "$dir/skyturn"
  cp "$(sky_bmp "$sky")" "$dir/Sky.bmp"
  write_settings "$dir/kvw206.kvw" "$fps" 5
}

# select_clients NAME...: sets CLIENTS_OK to those that can run here, with a note for each skipped.
select_clients() {
  local name out=()
  for name; do
    case $name in
      baseline) out+=("$name") ;;
      skyturn)
        if [[ -n ${PROGRAM:-} && -f $PROGRAM && -x $PROGRAM ]]; then out+=("$name")
        else note "skyturn: skipped (no --program given, or ${PROGRAM:-it} is not an executable file)"; fi ;;
      skyturn2)
        if [[ -n ${PROGRAM2:-} && -f $PROGRAM2 && -x $PROGRAM2 ]]; then out+=("$name")
        else note "skyturn2: skipped (no --program2 given, or ${PROGRAM2:-it} is not an executable file)"; fi ;;
      baseline_replace | baseline_untextured | baseline_fade | baseline_combine | baseline_each) out+=("$name") ;;
      glslideshow)
        if [[ -x $PEER ]]; then out+=("$name")
        else note "glslideshow: skipped ($PEER is not installed; Debian package xscreensaver-gl)"; fi ;;
      *) die "unknown client $name (baseline, baseline_replace, baseline_untextured, baseline_fade, baseline_combine, baseline_each, skyturn, skyturn2, glslideshow)" ;;
    esac
  done
  # shellcheck disable=SC2034 # read by the scripts that source this file
  CLIENTS_OK=("${out[@]}")
}

# launch NAME FPS THREADS SKY TAG: starts a client with the shim in the
# background; sets CLIENT_PID, SWAPLOG (one line per swap) and T0FILE (the
# time right before exec).
launch() {
  local name=$1 fps=$2 threads=$3 sky=$4 dir=$WORK/$5
  mkdir -p "$dir"
  SWAPLOG=$dir/swaps
  T0FILE=$dir/t0
  : >"$SWAPLOG"
  local -a cmd
  case $name in
    skyturn | skyturn2)
      local program=$PROGRAM
      [[ $name == skyturn2 ]] && program=$PROGRAM2
      prepare_program "$dir/prog" "$fps" "$sky" "$program"
      cmd=(./skyturn)
      ;;
    baseline)
      cmd=("$BASELINE" "$fps" 86400 0.05 "$sky" decal none one "${BASELINE_WINDOWS[@]}")
      ;;
    baseline_each)
      cmd=("$BASELINE" "$fps" 86400 0.05 "$sky" decal none each "${BASELINE_WINDOWS[@]}")
      ;;
    baseline_replace)
      cmd=("$BASELINE" "$fps" 86400 0.05 "$sky" replace)
      ;;
    baseline_untextured)
      cmd=("$BASELINE" "$fps" 86400 0.05 "$sky" none)
      ;;
    baseline_fade)
      cmd=("$BASELINE" "$fps" 86400 0.05 "$sky" decal blend)
      ;;
    baseline_combine)
      cmd=("$BASELINE" "$fps" 86400 0.05 "$sky" decal combine)
      ;;
    glslideshow)
      # Its own window over the whole screen; one image for good (--duration)
      # so no loading falls into the window; --cutoff 0 keeps panning and
      # fading at low rates. With no image directory it shows a grab of the
      # (empty) desktop.
      mkdir -p "$dir/home"
      cmd=("$PEER" -geometry "$SCREEN_SIZE+0+0" --delay $((1000000 / fps)) --cutoff 0 --duration 86400 --no-fps)
      ;;
    *) die "unknown client $name" ;;
  esac
  (
    if [[ $name == skyturn* ]]; then cd "$dir/prog" || exit 1; fi
    if [[ $name == glslideshow ]]; then export HOME=$dir/home; fi
    # Mesa keeps compiled shaders here; empty, it compiles them all (a cold start).
    if [[ -n ${SHADER_CACHE:-} ]]; then export MESA_SHADER_CACHE_DIR=$SHADER_CACHE; fi
    export LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=$threads SWAPCOUNT_LOG=$SWAPLOG LD_PRELOAD=$SHIM
    printf '%s\n' "${EPOCHREALTIME/./}000" >"$T0FILE"
    exec "${cmd[@]}"
  ) >"$dir/out" 2>&1 &
  CLIENT_PID=$!
  STARTED+=("$CLIENT_PID")
}

# wait_swaps N [TIMEOUT]: until the client has swapped N times; fails, with
# WHY set, when it ended or took longer.
wait_swaps() {
  local want=$1 timeout=${2:-60} limit
  limit=$((SECONDS + timeout))
  while (($(wc -l <"$SWAPLOG") < want)); do
    cpu_ticks "$CLIENT_PID" >/dev/null || { client_ended; return 1; }
    ((SECONDS < limit)) || { why "swapped $(wc -l <"$SWAPLOG") times in $timeout s, short of the $want it is measured after"; return 1; }
    sleep 0.02
  done
}

why() { WHY=$*; note "$WHY"; }

# Says how a client that ended by itself ended, and what it last printed.
client_ended() {
  local rc=0
  wait "$CLIENT_PID" 2>/dev/null || rc=$?
  if ((rc > 128)); then rc="killed by signal $((rc - 128))"; else rc="exit status $rc"; fi
  why "ended by itself ($rc) after $(wc -l <"$SWAPLOG") swaps"
  note "its last output:"
  tail -5 "$(dirname "$SWAPLOG")/out" | sed 's/^/#   /' >&2
}

# first_swap NAME: the swap a client is measured after: for the program the
# first after its fade-in, so that its frames are its own calls alone.
first_swap() {
  if [[ $1 == skyturn* ]]; then echo $((FADE_FRAMES + 1)); else echo 1; fi
}

# measure SECONDS: the client's and the X server's CPU over the next SECONDS and
# the swaps in them; sets MEASURED ("swaps client_ticks server_ticks ms") and
# PAUSE_MS (the longest time without a swap in them), or fails with WHY set when
# the client ended meanwhile.
measure() {
  local t0 t1 c0 c1 x0 x1
  t0=$(now_ns)
  c0=$(cpu_ticks "$CLIENT_PID") || { client_ended; return 1; }
  x0=$(cpu_ticks "$XVFB_PID")
  sleep "$1"
  t1=$(now_ns)
  c1=$(cpu_ticks "$CLIENT_PID") || { client_ended; return 1; }
  x1=$(cpu_ticks "$XVFB_PID")
  # shellcheck disable=SC2034 # read by the scripts that source this file
  MEASURED="$(count_swaps "$t0" "$t1") $((c1 - c0)) $((x1 - x0)) $(((t1 - t0) / 1000000))"
  PAUSE_MS=$(awk -v a="$t0" -v b="$t1" 'BEGIN { last = a }
    $1 >= a && $1 < b { if ($1 - last > m) m = $1 - last; last = $1 }
    END { if (b - last > m) m = b - last; printf "%d\n", m / 1e6 }' "$SWAPLOG")
}

# stopped_drawing FPS: a note for a row whose client, drawing at FPS, went
# without a swap for more than a second and two frames in the last measure.
stopped_drawing() {
  ((PAUSE_MS <= 1000 + 2000 / $1)) || echo "stopped drawing for $((PAUSE_MS / 1000)).$((PAUSE_MS % 1000 / 100)) s"
}

# add_row FIELD...: one row of results, tab-separated (the last field, a note,
# may hold spaces).
add_row() { (IFS=$'\t' && echo "$*") >>"$ROWS"; }

stop_client() {
  kill -TERM "$CLIENT_PID" 2>/dev/null || true
  local i
  for ((i = 0; i < 250; i++)); do kill -0 "$CLIENT_PID" 2>/dev/null || break; sleep 0.02; done
  kill -KILL "$CLIENT_PID" 2>/dev/null || true
  wait "$CLIENT_PID" 2>/dev/null || true
}

# utime + stime of a whole process (all its threads), in clock ticks; fails
# once the process has ended, even while it is an unreaped zombie.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) } # the command name may hold spaces
  local -a f
  read -r -a f <<<"$stat"
  [[ ${f[0]} != [ZX] ]] || return 1
  echo $((f[11] + f[12]))
}

now_ns() { echo "${EPOCHREALTIME/./}000"; }

# count_swaps FROM_NS TO_NS: swaps logged in [FROM, TO).
count_swaps() {
  awk -v a="$1" -v b="$2" '$1 >= a && $1 < b { n++ } END { print n + 0 }' "$SWAPLOG"
}

mesa_version() {
  LIBGL_ALWAYS_SOFTWARE=1 glxinfo -B 2>/dev/null | sed -n 's/^OpenGL version string: //p' | head -1
}
