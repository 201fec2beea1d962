#!/usr/bin/env bash
# Installs the Debian packages that a command needs, when they are missing, and
# generates the locales the tests run under. Runs apt-get and localedef as root,
# through sudo otherwise.
#
#   install-deps.sh [--list] GROUP...
#
# GROUP is build, run, test, package, fuzz, format, tidy, bench or desktops, or all of
# them but desktops: all. The Makefile names the groups each of its commands needs
# (make run: build run; make test: all; make test-desktops: desktops too). --list
# prints the groups' packages and locales, one a line, and installs nothing.
set -euo pipefail

# Compilers, CMake and the headers and libraries the program and its tests link.
# libxkbcommon-dev: Qt's CMake package looks for XKB for its private Gui module,
# and says "Could NOT find XKB" when it is missing. The idle watcher's sources:
# the X screen saver and X-Resource extensions through XCB, and the Wayland idle
# protocols, whose client code wayland-scanner (libwayland-dev) writes from the
# descriptions in wayland-protocols and plasma-wayland-protocols. Whether a
# window is seen: the screen saver's and the monitor's power state (DPMS)
# through XCB. dpkg-dev:
# dpkg-buildflags, Debian's hardening flags, which the build takes as it is
# configured. qt6-base-private-dev: Qt's interface to the Wayland surfaces
# behind its windows. XFixes through XCB: the compositing manager's selection
# changing hands.
build=(
  cmake g++ make pkg-config qt6-base-dev libgl-dev libx11-dev libxcb1-dev
  libxkbcommon-dev libgtest-dev libbenchmark-dev libxcb-screensaver0-dev libxcb-res0-dev
  libxcb-dpms0-dev libxcb-xfixes0-dev libwayland-dev wayland-protocols plasma-wayland-protocols
  dpkg-dev qt6-base-private-dev
)
# Mesa's OpenGL, fonts that cover Cyrillic, and the private X server that make run
# shows the sky on where there is no display.
# Qt's Wayland platform (with Mesa's EGL) draws on a Wayland desktop itself.
run=(libgl1-mesa-dri libglx-mesa0 libegl-mesa0 qt6-wayland fonts-dejavu-core fonts-liberation2 xvfb
  xauth)
# An X server, a window manager and compositor, tools that drive and read windows
# from outside, the screen saver daemon that hands the program its window (and
# strace, which shows what its settings dialogue reads), the desktop entry's, the
# metainfo's and the package's checkers, an SVG renderer for the scalable icon,
# several monitors on Xorg with the dummy video driver, laid out with xrandr
# (x11-xserver-utils) in modes that gtf (in xserver-xorg-core) makes, the locales
# the tests run under (generated below), two Wayland sessions run headless with
# Xwayland: sway (screenshots by grim, keys by wtype) and Weston (also on its X11
# backend inside Xvfb, for a seat; screenshots by ImageMagick), and a session bus
# of the tests' own (dbus-daemon) for the idle watcher's inhibitions; the client
# libraries of XFixes and of the screen saver extension, which the tests call.
test=(
  xvfb xauth openbox xcompmgr xdotool wmctrl x11-utils imagemagick python3 libxfixes3 libxss1
  xscreensaver strace desktop-file-utils appstream lintian librsvg2-bin
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils locales
  xwayland sway grim wtype weston dbus-daemon
)
# make deb: the package's library dependencies (dpkg-shlibdeps, in dpkg-dev, which
# reads files with file).
package=(dpkg-dev file)
fuzz=(clang libclang-rt-dev)
# The sources' layout and their static analysis, which make test checks.
format=(clang-format)
tidy=(clang-tidy)
# The benchmarks and the soak (bench/): glxinfo, by which they name the renderer;
# a compositing manager for startup.sh --compositor.
bench=(mesa-utils xcompmgr)
# make test-desktops: the two large Wayland desktops, run headless on a session bus
# of their own (dbus-run-session), their screenshots and input asked for over D-Bus
# from Debian's Python (python3-dbus).
desktops=(kwin-wayland gnome-shell dbus-daemon python3-dbus xwayland)

# Russian, German and Turkish write numbers with a decimal comma; Turkish also
# upper-cases i to a letter outside ASCII.
test_locales=(ru_RU de_DE tr_TR)

usage() {
  echo "usage: $0 [--list] build|run|test|package|fuzz|format|tidy|bench|desktops|all..." >&2
  exit 2
}

list=false
if [ "${1-}" = --list ]; then
  list=true
  shift
fi
[ $# -gt 0 ] || usage

packages=()
locales=()
for group in "$@"; do
  case $group in
    build) packages+=("${build[@]}") ;;
    run) packages+=("${run[@]}") ;;
    test) packages+=("${test[@]}") locales+=("${test_locales[@]}") ;;
    package) packages+=("${package[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    format) packages+=("${format[@]}") ;;
    tidy) packages+=("${tidy[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    desktops) packages+=("${desktops[@]}") ;;
    all) packages+=("${build[@]}" "${run[@]}" "${test[@]}" "${package[@]}" "${fuzz[@]}"
                    "${format[@]}" "${tidy[@]}" "${bench[@]}") locales+=("${test_locales[@]}") ;;
    *) usage ;;
  esac
done

if $list; then
  printf '%s\n' "${packages[@]}" "${locales[@]/%/.UTF-8}" | awk '!seen[$0]++'
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  [[ " ${missing[*]} " == *" $p "* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ ${#locales[@]} -gt 0 ] || exit 0
available=$(locale -a)
for l in "${locales[@]}"; do
  grep -qx "$l.utf8" <<<"$available" && continue
  echo "Generating the locale $l.UTF-8"
  "${sudo[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8"
done
