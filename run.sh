#!/usr/bin/env bash
# Installs what is missing, builds Velmora, then:
#   ./run.sh                     opens the dialog; without a display, runs the
#                                batch tool on the bundled sample instead
#   ./run.sh --sample            runs the batch tool on the bundled sample and
#                                writes ./sample.grd (in the current folder)
#   ./run.sh INPUT.bna OUTPUT.grd --width W [...]
#                                runs the batch tool velmora-grid with these
#                                arguments (./run.sh --help lists them)
# Paths on the command line are taken relative to the current folder.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

# Each step says what it does; everything goes to standard error, so that
# standard output carries only the batch tool's diagnostic lines.
step() { echo "==> $*" >&2; }
(
  cd "$root"
  step "Checking the Debian packages Velmora needs..."
  tools/install-deps.sh >&2
  step "Configuring the build in build/..."
  cmake -S . -B build --log-level=WARNING >&2
  step "Building velmora and velmora-grid (the first time takes a few minutes)..."
  cmake --build build -j "$(nproc)" --target velmora velmora-grid >&2
)

run_sample() {
  local result=sample.grd
  echo "Interpolating the sample contours (samples/jacksboro.bna) with a raster width of 50 m..." >&2
  "$root/build/velmora-grid" "$root/samples/jacksboro.bna" "$result" --width 50
  echo "The grid is in $(pwd)/$result" >&2
}

if [ "${1:-}" = "--sample" ]; then
  run_sample
elif [ $# -gt 0 ]; then
  exec "$root/build/velmora-grid" "$@"
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available, so the dialog cannot open; running the batch tool on the sample instead." >&2
  run_sample
else
  exec "$root/build/velmora"
fi
