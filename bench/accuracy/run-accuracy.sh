#!/usr/bin/env bash
# How close each gridding tool comes to a real DEM when it has only the DEM's
# contours: every terrain is contoured with gdal_contour at a twentieth of
# its relief, the contours are gridded back onto the DEM's own pixels by
# velmora-grid (one run for each method) and by the peers (gdal_grid -a
# linear, QGIS's TIN interpolation linear and Clough-Tocher with the contours
# as structure lines, GRASS's v.surf.rst at its defaults), and each grid is
# held against the DEM over the pixels where both have a height: RMSE,
# largest absolute error, RMSE of the slope (gdaldem slope of both, in
# degrees), the number of distinct heights, and the tool's wall time (its
# own command only, the start of QGIS and GRASS included). Prints a Markdown
# table and writes it to a file. Not part of the build or of the tests: it
# needs the peers and takes about a minute.
#
# The terrains, all real DEMs that Debian packages ship, warped with
# bilinear resampling to UTM at about their own resolution (small, so the
# runs stay short):
#   jacksboro   python-matplotlib-data, jacksboro_fault_dem.npz (the model
#               of samples/jacksboro.bna), UTM 16N, 75 m pixels, a 25.5 x
#               27 km window inside the model: 340 x 360 pixels
#   topobathy   python-matplotlib-data, topobathy.npz (land heights and sea
#               depths around the Strait of Georgia), UTM 10N, 2500 m
#               pixels, 110 x 79
#   luxembourg  r-cran-terra, ex/elev.tif (Luxembourg, 30 arc-seconds, no
#               heights outside the country), UTM 32N, 900 m pixels, 68 x 96
#
# What it needs (Debian 12), as root:
#   apt-get install gdal-bin python3-gdal python3-numpy python-matplotlib-data \
#     r-cran-terra qgis qgis-providers grass-core
# and velmora-grid: the script brings build/velmora-grid of this tree up to date,
#   cmake -S . -B build -DVELMORA_TESTS=OFF && cmake --build build -j6 --target velmora-grid
# (configuring only when build/ has no cache yet), unless --velmora-grid names one.
# A peer that is not installed is reported as such in the table.
#
# usage: bench/accuracy/run-accuracy.sh [options]
#   --methods LIST      velmora-grid's methods, comma-separated (default: rings,distance);
#                       each but rings is passed as --method NAME
#   --tools LIST        which tools run (default: all of velmora, gdal_grid,
#                       qgis-linear, qgis-clough-tocher, grass-rst)
#   --terrains LIST     which terrains (default: jacksboro,topobathy,luxembourg)
#   --threads N         threads for velmora-grid, gdal_grid and v.surf.rst (default 6)
#   --velmora-grid P    the batch tool to use as it is (default: build/velmora-grid of this tree)
#   --output FILE       where the table goes (default: accuracy.md in the current folder)
#   --keep DIR          work in DIR and keep its files (default: a temporary folder, removed)
set -euo pipefail
export LC_ALL=C # numbers with a decimal point, whatever the locale

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
helper=("/usr/bin/python3" "$here/accuracy.py")
sample_data=/usr/share/matplotlib/mpl-data/sample_data

methods=rings,distance
tools=velmora,gdal_grid,qgis-linear,qgis-clough-tocher,grass-rst
terrains=jacksboro,topobathy,luxembourg
threads=6
velmora_grid=
output=$PWD/accuracy.md
work=

usage() {
  sed -n '/^# usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --methods) methods=$2 ;;
    --tools) tools=$2 ;;
    --terrains) terrains=$2 ;;
    --threads) threads=$2 ;;
    --velmora-grid) velmora_grid=$(realpath "$2") ;;
    --output) output=$(realpath -m "$2") ;;
    --keep) work=$(realpath -m "$2") ;;
    *) usage ;;
  esac
  shift 2
done

# The tree's own batch tool, brought up to date (configured without the tests if build/ is new).
if [ -z "$velmora_grid" ]; then
  velmora_grid=$root/build/velmora-grid
  echo "Building velmora-grid in $root/build..." >&2
  (cd "$root" &&
    { [ -f build/CMakeCache.txt ] || cmake -S . -B build -DVELMORA_TESTS=OFF > /dev/null; } &&
    cmake --build build -j6 --target velmora-grid > /dev/null)
fi

kept=
if [ -n "$work" ]; then
  mkdir -p "$work"
  kept=yes
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

rows=$work/rows.tsv
terrain_rows=$work/terrains.md
: > "$rows"
: > "$terrain_rows"

# ---- terrains: each writes $dir/dem.tif and sets epsg and source --------------------------------

# Stops with the package to install when a terrain's file is missing.
need_file() {
  [ -f "$1" ] || { echo "$1 is missing: apt-get install $2" >&2; exit 3; }
}

prepare_jacksboro() {
  local dir=$1
  epsg=32616
  source="python-matplotlib-data: jacksboro_fault_dem.npz"
  need_file "$sample_data/jacksboro_fault_dem.npz" python-matplotlib-data
  /usr/bin/python3 "$root/tools/jacksboro-model.py" "$sample_data/jacksboro_fault_dem.npz" "$dir/geographic.tif"
  gdalwarp -q -overwrite -t_srs EPSG:$epsg -te 733500 4039500 759000 4066500 -tr 75 75 \
    -r bilinear -ot Float32 -dstnodata -99999 "$dir/geographic.tif" "$dir/dem.tif"
}

prepare_topobathy() {
  local dir=$1
  epsg=32610
  source="python-matplotlib-data: topobathy.npz"
  need_file "$sample_data/topobathy.npz" python-matplotlib-data
  "${helper[@]}" topobathy "$sample_data/topobathy.npz" "$dir/geographic.tif"
  gdalwarp -q -overwrite -t_srs EPSG:$epsg -te 290000 5330000 565000 5527500 -tr 2500 2500 \
    -r bilinear -ot Float32 -dstnodata -99999 "$dir/geographic.tif" "$dir/dem.tif"
}

prepare_luxembourg() {
  local dir=$1
  epsg=32632
  source="r-cran-terra: ex/elev.tif"
  need_file /usr/lib/R/site-library/terra/ex/elev.tif r-cran-terra
  gdalwarp -q -overwrite -t_srs EPSG:$epsg -tr 900 900 -tap -r bilinear -ot Float32 -dstnodata -99999 \
    /usr/lib/R/site-library/terra/ex/elev.tif "$dir/dem.tif"
}

# ---- tools: each grids $contours onto the DEM's pixels into $1 -----------------------------------

run_velmora() {
  local method=$1 out=$2 option=()
  [ "$method" = rings ] || option=(--method "$method")
  "$velmora_grid" "${option[@]}" --quiet --threads "$threads" -te "$xmin" "$ymin" "$xmax" "$ymax" \
    -tr "$res" "$res" "$contours" "$out"
}

run_gdal_grid() {
  gdal_grid -q -zfield elev -a linear:nodata=-9999 -txe "$xmin" "$xmax" -tye "$ymin" "$ymax" \
    -outsize "$cols" "$rows_count" -ot Float32 -of GTiff --config GDAL_NUM_THREADS "$threads" \
    "$contours" "$1"
}

run_qgis_tin() {
  local method=$1 out=$2 index qgis_home
  index=$("${helper[@]}" field-index "$contours" elev)
  qgis_home=$(mktemp -d "$work/qgis-home.XXXXXX") # mode 0700, as XDG_RUNTIME_DIR must be
  HOME=$qgis_home XDG_RUNTIME_DIR=$qgis_home QT_QPA_PLATFORM=offscreen \
    /usr/bin/qgis_process.bin run qgis:tininterpolation -- \
    INTERPOLATION_DATA="$contours::~::0::~::$index::~::1" METHOD="$method" \
    EXTENT="$xmin,$xmax,$ymin,$ymax [EPSG:$epsg]" PIXEL_SIZE="$res" OUTPUT="$out"
}

run_grass_rst() {
  local out=$1 location
  location=$(mktemp -d "$work/grass.XXXXXX")/location
  grass -c "EPSG:$epsg" -e "$location"
  cat > "$location/../steps.sh" <<EOF
set -e
g.region w=$xmin e=$xmax s=$ymin n=$ymax res=$res
v.in.ogr -o input="$contours" output=c
v.surf.rst input=c zcolumn=elev elevation=rst nprocs=$threads
r.out.gdal -c -f input=rst output="$out" type=Float32
EOF
  grass "$location/PERMANENT" --exec bash "$location/../steps.sh"
}

# Records a tool that gave no figures: terrain, label, the reason.
failed() {
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >> "$rows"
  echo "  $2: failed ($3)" >&2
}

# Runs one tool (the rest of the arguments its command, writing $out), times it and measures
# its grid; a tool that fails, or whose grid cannot be measured, gets the reason in the table.
grid_and_measure() {
  local terrain=$1 label=$2 out=$3
  shift 3
  local log=$out.log start end figures
  rm -f "$out"
  start=$EPOCHREALTIME
  if ! "$@" > "$log" 2>&1 || [ ! -s "$out" ]; then
    local reason
    reason=$(grep -v '^\s*$' "$log" | head -1 | tr '\t|' '  ' | cut -c1-120 || true)
    failed "$terrain" "$label" "${reason:-no grid written}${kept:+; log: $log}"
    return 0
  fi
  end=$EPOCHREALTIME
  if ! gdaldem slope -q "$out" "$out.slope.tif" >> "$log" 2>&1 ||
    ! figures=$("${helper[@]}" measure "$dem" "$dem.slope.tif" "$out" "$out.slope.tif" 2>> "$log"); then
    failed "$terrain" "$label" "its grid could not be measured: $(tail -1 "$log" | tr '\t|' '  ' | cut -c1-120)${kept:+; log: $log}"
    return 0
  fi
  printf '%s\t%s\t%s\t%s\n' "$terrain" "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
    "$figures" >> "$rows"
  echo "  $label: done" >&2
}

has() { command -v "$1" > /dev/null 2>&1; }

not_installed() {
  printf '%s\t%s\t%s\n' "$1" "$2" "not installed ($3)" >> "$rows"
}

for terrain in ${terrains//,/ }; do
  declare -F "prepare_$terrain" > /dev/null || { echo "unknown terrain: $terrain" >&2; exit 2; }
done
for tool in ${tools//,/ }; do
  case "$tool" in
    velmora | gdal_grid | qgis-linear | qgis-clough-tocher | grass-rst) ;;
    *) echo "unknown tool: $tool" >&2; exit 2 ;;
  esac
done

for terrain in ${terrains//,/ }; do
  dir=$work/$terrain
  mkdir -p "$dir"
  echo "$terrain: preparing the DEM" >&2
  "prepare_$terrain" "$dir"
  dem=$dir/dem.tif
  read -r xmin ymin xmax ymax res cols rows_count lowest highest valid distinct < <("${helper[@]}" layout "$dem")
  interval=$(awk -v low="$lowest" -v high="$highest" 'BEGIN { printf "%.4g", (high - low) / 20 }')
  contours=$dir/contours.gpkg
  rm -f "$contours"
  gdal_contour -q -f GPKG -a elev -i "$interval" "$dem" "$contours"
  gdaldem slope -q "$dem" "$dem.slope.tif"
  lines=$("${helper[@]}" count "$contours")
  printf '| %s | %s | EPSG:%s | %s x %s (%s with a height) | %s m | %.0f to %.0f m | %s m | %s | %s |\n' \
    "$terrain" "$source" "$epsg" "$cols" "$rows_count" "$valid" "$res" "$lowest" "$highest" \
    "$interval" "$lines" "$distinct" >> "$terrain_rows"

  for tool in ${tools//,/ }; do
    case "$tool" in
      velmora)
        for method in ${methods//,/ }; do
          grid_and_measure "$terrain" "velmora-grid $method" "$dir/velmora-$method.tif" \
            run_velmora "$method" "$dir/velmora-$method.tif"
        done ;;
      gdal_grid)
        grid_and_measure "$terrain" "gdal_grid linear" "$dir/gdal-grid.tif" run_gdal_grid "$dir/gdal-grid.tif" ;;
      qgis-linear | qgis-clough-tocher)
        label="QGIS TIN linear" number=0
        [ "$tool" = qgis-linear ] || label="QGIS TIN Clough-Tocher" number=1
        if has qgis_process.bin; then
          grid_and_measure "$terrain" "$label" "$dir/$tool.tif" run_qgis_tin "$number" "$dir/$tool.tif"
        else
          not_installed "$terrain" "$label" qgis
        fi ;;
      grass-rst)
        if has grass; then
          grid_and_measure "$terrain" "GRASS v.surf.rst" "$dir/grass-rst.tif" run_grass_rst "$dir/grass-rst.tif"
        else
          not_installed "$terrain" "GRASS v.surf.rst" grass-core
        fi ;;
    esac
  done
done

{
  echo "Accuracy against the DEM: contours at a twentieth of the relief, gridded back onto the DEM's pixels"
  echo "($(date -u '+%Y-%m-%d %H:%M UTC'), $threads threads, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))."
  echo
  echo "| terrain | source (Debian package: file) | CRS | pixels | pixel size | heights | interval | contour lines | distinct heights |"
  echo "|---|---|---|---|---|---|---|---|---|"
  cat "$terrain_rows"
  echo
  "${helper[@]}" table "$rows"
} > "$output"
cat "$output"
echo "written: $output" >&2
