#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Skyturn need,
# when they are missing. Runs apt-get as root, through sudo otherwise.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev libgl-dev libx11-dev libgtest-dev libbenchmark-dev
  # run: Mesa's OpenGL and fonts that cover Cyrillic
  libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core fonts-liberation2
  # tests: an X server, a window manager and compositor, and tools that drive
  # and read windows from outside
  xvfb xauth openbox xcompmgr xdotool x11-utils imagemagick python3 libxfixes3
  # fuzzing
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
