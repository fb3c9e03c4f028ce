#!/usr/bin/env bash
# Regenerates samples/jacksboro.bna, the contour set that run.sh and the
# batch tool's tests use, from the Jacksboro Fault elevation model that
# Debian ships in python-matplotlib-data. Needs GDAL; not part of the build.
#
# Steps: the model (3 arc-second cells, geographic coordinates) becomes a
# GeoTIFF, is warped to UTM zone 16N (positive metres, since the line
# extent ignores coordinates of 0.1 or less), cut to a 6 km square, contoured
# every 40 m with gdal_contour and converted to BNA.
#
# usage: tools/make-sample.sh [OUTPUT [MODEL]]
#   OUTPUT: the BNA file to write (default samples/jacksboro.bna); MODEL: where
#   to keep the warped elevation model the contours come from (GeoTIFF), for
#   tools/sample-accuracy.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh gdal-bin python3-gdal python3-numpy python-matplotlib-data

dem=/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz
window=(740000 4045000 746000 4051000)   # xmin ymin xmax ymax, metres
cell=75                                   # metres
interval=40                               # metres
output="${1:-samples/jacksboro.bna}"
model="${2:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 tools/jacksboro-model.py "$dem" "$work/geographic.tif"

gdalwarp -q -overwrite -t_srs EPSG:32616 -te "${window[@]}" -tr "$cell" "$cell" \
  -r bilinear "$work/geographic.tif" "$work/utm.tif"
gdal_contour -q -a elev -i "$interval" -f GeoJSON "$work/utm.tif" "$work/contours.geojson"
python3 tools/contours-to-bna.py "$work/contours.geojson" "$output" --decimals 1
if [ -n "$model" ]; then
  cp "$work/utm.tif" "$model"
fi
