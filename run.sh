#!/usr/bin/env bash
# Installs what is missing, builds Velmora and opens its dialog.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target velmora velmora-grid

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available (DISPLAY is not set), so the Velmora dialog cannot open here." >&2
  exit 1
fi
exec build/velmora
