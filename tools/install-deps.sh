#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build and test, and does
# nothing when they are all present.
set -euo pipefail

packages=(
  build-essential cmake g++ pkg-config
  libwxgtk3.2-dev
  libgtest-dev googletest
  xvfb xauth xdotool
  locales
  libgdal-dev gdal-bin
  librsvg2-bin man-db groff-base
  dpkg-dev file desktop-file-utils lintian
)
# Extra packages named on the command line (e.g. clang for the fuzzer).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
