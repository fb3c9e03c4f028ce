#!/usr/bin/env bash
# Times the whole 1,000,000-node batch job (velmora-grid --quiet, a Surfer
# grid of width 6 over the 6 km square of the test terrain) on the sparse
# and the dense contours with 1, 2, 4, 8 and 12 threads: the median wall and
# CPU seconds (user + system, from /usr/bin/time) of RUNS runs each, the
# speed-up over one thread and the CPU time against one thread's. Checks
# that every thread count writes the same grid, byte for byte.
#
# usage: bench/interp/bench-threads.sh VELMORA_GRID [DATA_DIR [RUNS]]
#   DATA_DIR as written by make-data.sh (default /tmp/velmora-bench, made
#   when missing); RUNS per thread count (default 5). Pin the runs to
#   processors of their own with taskset, e.g. taskset -c 0-11 ...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
grid_tool="$(realpath "$1")"
data="${2:-/tmp/velmora-bench}"
runs="${3:-5}"
[ -s "$data/contours-200k.bna" ] || "$here/make-data.sh" "$data" > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-7s %7s | %7s %7s | %8s %8s\n' contours threads "wall s" "CPU s" "speed-up" "CPU / 1"
for set in contours-20k contours-200k; do
  base_wall=""; base_cpu=""
  for threads in 1 2 4 8 12; do
    : > "$work/wall"; : > "$work/cpu"
    for _ in $(seq "$runs"); do
      /usr/bin/time -f '%e %U %S' -o "$work/time" "$grid_tool" --quiet --threads "$threads" --width 6 \
        --xmin 100000 --ymin 200000 --xmax 106000 --ymax 206000 "$data/$set.bna" "$work/$threads.grd"
      read -r wall user system < "$work/time"
      echo "$wall" >> "$work/wall"
      awk -v u="$user" -v s="$system" 'BEGIN { print u + s }' >> "$work/cpu"
    done
    cmp -s "$work/1.grd" "$work/$threads.grd" || { echo "$threads threads wrote another grid" >&2; exit 1; }
    wall=$(median < "$work/wall"); cpu=$(median < "$work/cpu")
    [ -n "$base_wall" ] || { base_wall=$wall; base_cpu=$cpu; }
    printf '%-7s %7d | %7.2f %7.2f | %8.2f %8.2f\n' "${set#contours-}" "$threads" "$wall" "$cpu" \
      "$(awk -v a="$base_wall" -v b="$wall" 'BEGIN { print a / b }')" \
      "$(awk -v a="$cpu" -v b="$base_cpu" 'BEGIN { print a / b }')"
  done
done
