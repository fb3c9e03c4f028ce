#!/usr/bin/env bash
# Builds the interpolation benchmark's input: a synthetic terrain, contoured
# by gdal_contour at two intervals (about 200,000 and 20,000 segments), a
# lowland terrain of broad valley floors contoured every 2 m (about
# 230,000 segments; about 3 % of a 6 m grid lies where the 250 segments
# nearest to a node all belong to one contour), and a valley terrain with
# more relief contoured every 10 m (about 36,000 segments; its floors reach
# farther than 150 cells of a 3 m grid from their next contour), converted
# to BNA. Needs gdal-bin and python3.
#
# usage: bench/interp/make-data.sh [OUT_DIR]   (default /tmp/velmora-bench)
# The terrains cover x 100000..106000 and y 200000..206000.
# Writes OUT_DIR/terrain.asc, lowland.asc, valley.asc, contours-200k.bna,
# contours-20k.bna, contours-lowland.bna, contours-valley.bna and the
# GeoJSON files they come from. Existing files are reused.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
out="${1:-/tmp/velmora-bench}"
mkdir -p "$out"

# 600 x 600 cells of 10 m: a 6 km square with heights from about 390 to 2100.
if [ ! -s "$out/terrain.asc" ]; then
  python3 "$here/make-terrain.py" 600 10 > "$out/terrain.asc.part"
  mv "$out/terrain.asc.part" "$out/terrain.asc"
fi

# 1200 x 1200 cells of 5 m (half a minute of Python).
if [ ! -s "$out/lowland.asc" ]; then
  python3 "$here/make-terrain.py" 1200 5 --lowland 0.16 > "$out/lowland.asc.part"
  mv "$out/lowland.asc.part" "$out/lowland.asc"
fi

# 600 x 600 cells of 10 m, the lowland's shape with almost twice its relief.
if [ ! -s "$out/valley.asc" ]; then
  python3 "$here/make-terrain.py" 600 10 --lowland 0.3 > "$out/valley.asc.part"
  mv "$out/valley.asc.part" "$out/valley.asc"
fi

contour() {   # name interval [terrain]
  local name=$1 interval=$2 terrain=${3:-terrain}
  if [ ! -s "$out/$name.bna" ]; then
    rm -f "$out/$name.geojson"
    gdal_contour -q -a elev -i "$interval" -f GeoJSON "$out/$terrain.asc" "$out/$name.geojson"
    python3 "$repo/tools/contours-to-bna.py" "$out/$name.geojson" "$out/$name.bna"
  fi
}
# Whole-number intervals keep every height integral, as BNA heights must be.
contour contours-200k 13
contour contours-20k 130
contour contours-lowland 2 lowland
contour contours-valley 10 valley
echo "$out"
