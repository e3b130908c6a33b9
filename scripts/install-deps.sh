#!/usr/bin/env bash
# Installs the Debian packages telvo needs to build, run and test, where they
# are missing. Runs apt-get as root (through sudo when not root).
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config python3
  libsdl2-dev libmpg123-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libx11-dev libxrandr-dev libxfixes-dev
  # tests and tools
  googletest libgtest-dev libgmock-dev libpng-dev libstb-dev lame mpg123
  # real runs under an X server
  xvfb xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xdotool
  imagemagick xfonts-base x11-utils
  # sanitizers, fuzzing and instruction counts
  clang libclang-rt-14-dev valgrind
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
