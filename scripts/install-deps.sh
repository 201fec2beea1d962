#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Skyturn need,
# and generates the locales the tests run under, when they are missing. Runs
# apt-get and localedef as root, through sudo otherwise.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev libgl-dev libx11-dev libxcb1-dev libxss-dev libxext-dev libgtest-dev libbenchmark-dev
  # run: Mesa's OpenGL and fonts that cover Cyrillic
  libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core fonts-liberation2
  # tests: an X server, a window manager and compositor, and tools that drive
  # and read windows from outside
  xvfb xauth openbox xcompmgr xdotool wmctrl x11-utils imagemagick python3 libxfixes3
  # tests: the screen saver daemon that hands the program its window
  xscreensaver
  # tests: the locales the tests run under (generated below)
  locales
  # install and package: the desktop entry's and the metainfo's validators, the
  # package's library dependencies (dpkg-shlibdeps, which reads files with file)
  # and its checker
  desktop-file-utils appstream dpkg-dev file lintian
  # fuzzing
  clang libclang-rt-dev
  # benchmarks: glxinfo, by which the soak and the benchmarks name the renderer
  mesa-utils
  # the source's layout, checked by make test
  clang-format
)

# Russian, German and Turkish write numbers with a decimal comma; Turkish also
# upper-cases i to a letter outside ASCII.
locales=(ru_RU de_DE tr_TR)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

available=$(locale -a)
for l in "${locales[@]}"; do
  grep -qx "$l.utf8" <<<"$available" && continue
  echo "Generating the locale $l.UTF-8"
  "${sudo[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8"
done
