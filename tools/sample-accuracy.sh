#!/usr/bin/env bash
# Measures the grid of the bundled sample (samples/jacksboro.bna) against the
# elevation model it was contoured from, and draws docs/sample-hillshade.png:
# the model's hillshade beside the grid's, blank nodes in red. Needs GDAL
# (gdal-bin, python3-gdal) and the model from python-matplotlib-data, which
# it installs when they are missing; not part of the build.
#
# usage: tools/sample-accuracy.sh [VELMORA_GRID [WIDTH]]
#   VELMORA_GRID: the batch tool (default build/velmora-grid); WIDTH: the
#   raster width in metres (default 50, as ./run.sh --sample). The corners
#   are the extent of the lines, as there.
#
# The model is rebuilt by tools/make-sample.sh (warped to UTM zone 16N, 75 m
# cells) and checked to give the sample's contours again, so the
# figures refer to the very surface the contours were drawn from. Between
# its cell centres the model is taken as bilinear, as gdal_contour took it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh gdal-bin python3-gdal python3-numpy python-matplotlib-data

grid_tool="$(realpath "${1:-build/velmora-grid}")"
width="${2:-50}"
picture=docs/sample-hillshade.png

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tools/make-sample.sh "$work/check.bna" "$work/utm.tif" > /dev/null
if cmp -s "$work/check.bna" samples/jacksboro.bna; then
  echo "The model gives samples/jacksboro.bna again, byte for byte."
else
  echo "warning: the model does not give samples/jacksboro.bna again; the figures compare with it all the same." >&2
fi

"$grid_tool" --quiet --width "$width" samples/jacksboro.bna "$work/sample.grd"
/usr/bin/python3 tools/grid-accuracy.py measure "$work/utm.tif" "$work/sample.grd" "$work/model-at-nodes.tif"

# The same light for both: gdaldem's default, from the north-west, 45 degrees up.
for surface in model-at-nodes sample; do
  source="$work/$surface.tif"
  [ "$surface" = sample ] && source="$work/sample.grd"
  gdaldem hillshade -q -compute_edges -az 315 -alt 45 "$source" "$work/$surface-shade.tif"
done
/usr/bin/python3 tools/grid-accuracy.py picture "$work/model-at-nodes-shade.tif" \
  "$work/sample-shade.tif" "$work/sample.grd" "$picture" 4
echo "$picture"
