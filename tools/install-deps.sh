#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, test and package,
# and does nothing when they are all present. Installing needs root: run
# it as root, or as a user who may use sudo.
set -euo pipefail

packages=(
  build-essential cmake g++ pkg-config
  libhwy-dev
  libwxgtk3.2-dev
  libgtest-dev googletest
  xvfb xauth xdotool
  locales
  libgdal-dev gdal-bin
  librsvg2-bin man-db groff-base
  dpkg-dev file desktop-file-utils lintian
  pybind11-dev python3-dev python3-numpy python3-pytest
  python3-distributed python3-rioxarray python3-xarray python3-rasterio
  python3-venv python3-pip python3-setuptools python3-wheel
  qgis python3-qgis qgis-providers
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
  echo "All ${#packages[@]} packages that Velmora needs are installed."
  exit 0
fi

echo "Missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cat >&2 <<EOF
Installing them needs root, and sudo is not installed. Either run this
again as root, or install sudo and let your user use it; or, as root, install
the packages yourself:
  apt-get update && apt-get install --no-install-recommends ${missing[*]}
EOF
    exit 1
  fi
  sudo_cmd=(sudo)
  echo "Installing needs root, so apt-get runs through sudo, which may ask for your password."
fi

export DEBIAN_FRONTEND=noninteractive
echo "Updating the package lists (apt-get update)..."
"${sudo_cmd[@]}" apt-get update -qq
# The archives that are not in apt's cache yet, and their total size.
download=$(apt-get install --print-uris -qq --no-install-recommends "${missing[@]}" 2>/dev/null \
           | awk '{ count++; bytes += $3 }
                  END { if (count == 0) print "nothing to download";
                        else printf "%d archives, %.1f MB to download", count, bytes / 1e6 }' \
           || true)
echo "Installing the missing packages and what they need (${download:-download size unknown})..."
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "The packages are installed."
