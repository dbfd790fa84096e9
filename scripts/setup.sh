#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorvelle needs.
# Does nothing when they are all present already.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache git
  libcurl4-gnutls-dev ca-certificates libssl-dev openssl
  juce-modules-source
  libboost-dev libboost-date-time-dev
  libflac-dev libogg-dev libvorbis-dev zlib1g-dev libpng-dev libjpeg-dev
  libsoundtouch-dev librubberband-dev lame
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev jackd2
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev libgl-dev
  libwebkit2gtk-4.0-dev
  xvfb xauth xdotool xclip   # xclip reads the clipboard in the screen tests
  fonts-open-sans fonts-font-awesome fonts-noto-cjk fonts-liberation2 fonts-dejavu
  clang libclang-rt-14-dev lld
  lsp-plugins-lv2 x42-plugins
  lv2-dev   # the LV2 core classes, by which the plug-in scan knows an instrument
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time priority; answer no so the install never waits.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
