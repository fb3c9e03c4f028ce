#!/usr/bin/env bash
# Installs what is missing, builds Velmora, then:
#   ./run.sh                     opens the dialog, or without a display runs
#                                the batch tool on the bundled sample
#   ./run.sh --sample            runs the batch tool on the bundled sample
#   ./run.sh INPUT.bna OUTPUT.grd --width W ...
#                                runs the batch tool velmora-grid with these
#                                arguments (see ./run.sh --help)
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target velmora velmora-grid >/dev/null

run_sample() {
  local result=sample.grd
  echo "Interpolating samples/jacksboro.bna with a raster width of 50 m (diagnostic lines suppressed)..." >&2
  build/velmora-grid samples/jacksboro.bna "$result" --width 50 --quiet
  echo "The grid is in $(pwd)/$result" >&2
}

if [ "${1:-}" = "--sample" ]; then
  run_sample
elif [ $# -gt 0 ]; then
  exec build/velmora-grid "$@"
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available, so the dialog cannot open; running the batch tool on the sample instead." >&2
  run_sample
else
  exec build/velmora
fi
