#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Does nothing when they are all present; needs root (or sudo) otherwise.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config ccache clang lld libclang-rt-14-dev
  llvm-14 # llvm-symbolizer: names in the sanitizers' stacks
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qtmultimedia5-dev libqt5multimedia5-plugins
  libqt5svg5-dev libqt5sql5-sqlite libqt5opengl5-dev libpng-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libasio-dev libboost-dev libjson-c-dev libgdbm-dev lzma-dev liblzma-dev libarchive-dev 7zip libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  sqlite3 openssl xvfb xauth xdotool libx11-dev gdb pulseaudio sox
  fonts-nanum fonts-nanum-extra fonts-material-design-icons-iconfont
  python3 python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-rtsp gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
  gstreamer1.0-libav lighttpd onvif-tools iproute2 curl
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this script as root to install them." >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
