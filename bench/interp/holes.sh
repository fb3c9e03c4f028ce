#!/usr/bin/env bash
# Grids the valley contours (make-data.sh) ever finer and tells, for each
# cell size, how many nodes got no height, how many the wider search over
# every segment completed (states 0 and 1 with a height, from the
# diagnostic lines of a second run), the time and peak memory of the whole
# job (velmora-grid --quiet, /usr/bin/time -v) and how far the heights lie
# from the terrain the contours came from: the nodes with a height against
# the terrain taken bilinearly between its cell centres
# (tools/grid-accuracy.py; needs python3-gdal and python3-numpy).
#
# usage: bench/interp/holes.sh VELMORA_GRID [DATA_DIR [WIDTH...]]
#   DATA_DIR as written by make-data.sh (default /tmp/velmora-bench, made
#   when missing); WIDTH the raster width (default 12 6 3: 250,000,
#   1,000,000 and 4,000,000 nodes over the 6 km square).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
grid_tool="$(realpath "$1")"
data="${2:-/tmp/velmora-bench}"
shift $(( $# >= 2 ? 2 : 1 ))
widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(12 6 3)
[ -s "$data/contours-valley.bna" ] || "$here/make-data.sh" "$data" > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%6s %10s %10s %10s %9s %8s %10s\n' width nodes blank completed seconds "peak MB" "RMSE m"
for w in "${widths[@]}"; do
  extent=(--width "$w" --xmin 100000 --ymin 200000 --xmax 106000 --ymax 206000)
  /usr/bin/time -v -o "$work/time.txt" "$grid_tool" --quiet "${extent[@]}" \
      "$data/contours-valley.bna" "$work/grid.grd" 2> "$work/stderr.txt" \
      || { cat "$work/stderr.txt" >&2; exit 1; }
  # State (fifth field) 0 or 1 with a height: completed by the wider search.
  read -r nodes blank completed < <("$grid_tool" --quiet --diagnostics - "${extent[@]}" "$data/contours-valley.bna" \
      "$work/again.grd" 2> /dev/null | awk -F, '{ ++n; if ($8 == "nan") ++b; else if ($5 <= 1) ++c }
                                               END { print n, b + 0, c + 0 }')
  read -r seconds megabytes < <(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                                              for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
                                            /Maximum resident set size/ { kb = $2 }
                                            END { printf "%.2f %.0f\n", s, kb / 1024 }' "$work/time.txt")
  rmse=$("$repo/tools/grid-accuracy.py" measure "$data/valley.asc" "$work/grid.grd" \
           "$work/model.tif" | sed -n 's/.*root mean square \([0-9.]*\) m.*/\1/p')
  printf '%6s %10d %10d %10d %9s %8s %10s\n' "$w" "$nodes" "$blank" "$completed" "$seconds" \
    "$megabytes" "$rmse"
done
