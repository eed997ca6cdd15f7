#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
# Quick when nothing is missing: packages are checked before apt is called.
set -euo pipefail

packages=(
  # toolchain and tests
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
  # fuzz targets
  clang libclang-rt-14-dev
  # pixel-operation benchmark and its comparison
  libbenchmark-dev libpixman-1-dev
  # windows, menus, boxes, dialogs, session signals
  qt6-base-dev qt6-qpa-plugins libqt6dbus6
  # audio device
  libsdl2-dev
  # decoders
  libpng-dev zlib1g-dev libvorbis-dev libogg-dev
  # fonts
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  # off-screen GL renderer
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  # MIDI
  libfluidsynth-dev timgm6mb-soundfont
  # movies
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
  # virtual display for ./run without a screen
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q >&2 || true
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
