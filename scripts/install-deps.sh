#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the show need.
# Only packages that are missing are installed, so a second run costs nothing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev libturbojpeg0-dev
  clang libclang-rt-14-dev
  zlib1g-dev libjpeg62-turbo-dev libfreetype-dev libstb-dev
  fonts-dejavu-core
  libsdl2-dev libasound2-dev librtmidi-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  nasm
  ffmpeg imagemagick xvfb x11-xkb-utils xkb-data xfonts-base x11-utils xdotool
)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
