#!/usr/bin/env bash
# Installs every Debian package that building, running and testing rudu needs.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # build
  cmake g++ ninja-build pkg-config ccache
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
  libqt6sql6-ibase qt6-webengine-dev qt6-webengine-dev-tools qt6-pdf-dev
  qt6-multimedia-dev qt6-svg-dev libgl-dev
  # Qt's own Chinese texts (file, colour and font dialogs, context menus)
  qt6-translations-l10n
  # embedded database engine, its backup tool and headers
  firebird3.0-server-core libfbclient2 firebird3.0-utils firebird-dev
  # the same engine as a server: the tests of a shared collection run a
  # private one on a loopback port (the machine's service is not used)
  firebird3.0-server
  # network, compression, crypto, legacy data files
  libcurl4-openssl-dev zlib1g-dev libssl-dev mdbtools-dev
  # the digests of the checked exit backup
  libxxhash-dev
  # the full-text index
  libxapian-dev
  # sound back end of Qt Multimedia: GStreamer with its PulseAudio sink, the
  # decoders for MP3, WMA/ASF and the other formats of the music folder
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
  # tests: a private sound server with a null sink, and gst-launch-1.0 for the test tones
  pulseaudio gstreamer1.0-tools
  # tests: an independent zlib tool; time zones (old dates are checked under
  # Asia/Shanghai, which has daylight-saving gaps); the desktop entry checker
  qpdf tzdata desktop-file-utils
  # tests of the online update: local FTP server and HTTP proxy (the HTTP
  # server is Python's own); a virtual screen for looking at the windows
  python3 python3-pyftpdlib tinyproxy openssl xvfb openbox imagemagick
  # office program for embedded Word and Excel documents; a Chinese font for
  # the pages and previews
  libreoffice-writer-nogui libreoffice-calc-nogui fonts-wqy-zenhei
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
