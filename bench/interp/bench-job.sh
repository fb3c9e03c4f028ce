#!/usr/bin/env bash
# Times the whole batch job, velmora-grid --quiet, against gdal_grid -a linear
# on the same contour vertices and the same grid nodes, side by side, with
# the peak memory (maximum resident set) of each, from /usr/bin/time -v, and
# the blank nodes of Velmora's grid.
#
# usage: bench/interp/bench-job.sh VELMORA_GRID [DATA_DIR [WIDTH...]]
#   DATA_DIR as written by make-data.sh (default /tmp/velmora-bench, made
#   when missing); WIDTH the raster width (default 60 19 6: about 10,000,
#   100,000 and 1,000,000 nodes over the 6 km square of the test terrain).
#
# Velmora's node (i, j) lies at (xmin + j*width, ymin + i*width) and the
# nodes stop short of xmax/ymax. gdal_grid treats its extent as pixel edges
# and interpolates at pixel centres, so its extent is shifted by half a
# width: -txe xmin-w/2 xmin+(nx-1/2)w, likewise in y, with -outsize nx ny.
# gdal_grid reads the vertices of the contour lines (the GeoJSON the BNA
# files were converted from) as its points.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
grid_tool="$(realpath "$1")"
data="${2:-/tmp/velmora-bench}"
shift $(( $# >= 2 ? 2 : 1 ))
widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(60 19 6)
[ -s "$data/contours-lowland.bna" ] || "$here/make-data.sh" "$data" > /dev/null

xmin=100000; ymin=200000; xmax=106000; ymax=206000
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command under /usr/bin/time -v; prints "seconds megabytes".
measure() {
  /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null 2> "$work/stderr.txt" || {
    cat "$work/stderr.txt" >&2; return 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                                         for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
              /Maximum resident set size/ { kb = $2 }
              END { printf "%.2f %.1f\n", s, kb / 1024 }' "$work/time.txt"
}

printf '%-9s %9s | %12s %10s %7s | %12s %10s | %7s\n' contours nodes "velmora s" "velmora MB" \
  blank "gdal_grid s" "gdal MB" "ratio"
for set in contours-20k contours-200k contours-lowland; do
  for w in "${widths[@]}"; do
    nx=$(awk -v a="$xmin" -v b="$xmax" -v w="$w" 'BEGIN { printf "%d", (b - a) / w }')
    ny=$(awk -v a="$ymin" -v b="$ymax" -v w="$w" 'BEGIN { printf "%d", (b - a) / w }')
    read -r vs vm < <(measure "$grid_tool" --quiet --width "$w" --xmin "$xmin" --ymin "$ymin" \
                        --xmax "$xmax" --ymax "$ymax" "$data/$set.bna" "$work/velmora.grd")
    blank=$(grep -o '[0-9]* blank' "$work/stderr.txt" | cut -d' ' -f1)
    header=$(sed -n 2p "$work/velmora.grd")
    [ "$header" = "$nx $ny" ] || { echo "velmora-grid wrote $header, expected $nx $ny" >&2; exit 1; }
    read -r gs gm < <(measure gdal_grid -q -a linear -zfield elev -ot Float64 \
        -txe "$(awk -v a="$xmin" -v w="$w" 'BEGIN { print a - w / 2 }')" \
             "$(awk -v a="$xmin" -v w="$w" -v n="$nx" 'BEGIN { print a + (n - 0.5) * w }')" \
        -tye "$(awk -v a="$ymin" -v w="$w" 'BEGIN { print a - w / 2 }')" \
             "$(awk -v a="$ymin" -v w="$w" -v n="$ny" 'BEGIN { print a + (n - 0.5) * w }')" \
        -outsize "$nx" "$ny" "$data/$set.geojson" "$work/gdal.tif")
    printf '%-9s %9d | %12s %10s %7s | %12s %10s | %7s\n' "${set#contours-}" $((nx * ny)) \
      "$vs" "$vm" "$blank" "$gs" "$gm" "$(awk -v a="$vs" -v b="$gs" 'BEGIN { printf "%.2f", a / b }')"
  done
done
