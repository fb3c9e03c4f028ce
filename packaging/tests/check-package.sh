#!/usr/bin/env bash
# Unpacks the Debian package into a temporary root (dpkg -x: the files land
# where dpkg -i would put them, but nothing is installed) and checks it as a
# user would meet it: its control fields, that every file is in its place,
# that the manual pages render, and that the unpacked velmora-grid runs and
# writes the very grid that the build tree's program writes.
# Usage: check-package.sh DEB_DIR VERSION SOURCE_DIR BUILT_VELMORA_GRID TESTS_DIR
set -euo pipefail
deb_dir=$1
version=$2
source_dir=$3
built_grid=$4
tests_dir=$5

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
deb=$deb_dir/velmora_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: there is no package $deb; $deb_dir holds: $(ls -A "$deb_dir" 2>&1)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg -x "$deb" "$root"

# Control fields: the name, the version of project(), and dependencies
# found by dpkg-shlibdeps on the libraries the programs link.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmora ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libc6 libstdc++6 libgdal libwxbase3.2 libwxgtk3.2; do
  grep -q "\\b$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done
[ -n "$(field Description)" ] || fail "the package has no description"

# Files.
for program in velmora velmora-grid; do
  path=$root/usr/bin/$program
  if [ ! -x "$path" ]; then
    fail "usr/bin/$program is missing or not executable"
    continue
  fi
  missing=$(ldd "$path" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$program needs libraries that are not there: $missing"
  if readelf -d "$path" | grep -qE 'RPATH|RUNPATH'; then
    fail "$program still carries a library search path"
  fi
  file -b "$path" | grep -q ', stripped' || fail "$program is not stripped: $(file -b "$path")"
done

# velmora-dask comes with the Python module, and its page with it.
pages=(velmora velmora-grid)
[ ! -e "$root/usr/bin/velmora-dask" ] || pages+=(velmora-dask)
for page in "${pages[@]}"; do
  path=$root/usr/share/man/man1/$page.1.gz
  if [ ! -f "$path" ]; then
    fail "usr/share/man/man1/$page.1.gz is missing"
    continue
  fi
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$path" > "$work/$page.txt" \
       2> "$work/man.err" || [ -s "$work/man.err" ]; then
    fail "man -l $page.1.gz: $(cat "$work/man.err")"
  fi
  grep -q "^       $page - " "$work/$page.txt" || fail "man -l $page.1.gz shows no NAME line"
done

bash "$tests_dir/check-desktop-entry.sh" "$root/usr/share/applications/velmora.desktop" \
  || fail "the desktop entry"

icons=$root/usr/share/icons/hicolor
for size in 16 22 24 32 48 64 128 256; do
  picture=$icons/${size}x${size}/apps/velmora.png
  file -b "$picture" 2>&1 | grep -q "^PNG image data, $size x $size," \
    || fail "the ${size}x${size} icon: $(file -b "$picture" 2>&1)"
done
file -b "$icons/scalable/apps/velmora.svg" 2>&1 | grep -q "SVG" \
  || fail "the scalable icon: $(file -b "$icons/scalable/apps/velmora.svg" 2>&1)"

doc=$root/usr/share/doc/velmora
cmp -s "$doc/README.md" "$source_dir/README.md" || fail "usr/share/doc/velmora/README.md"
[ -s "$doc/copyright" ] || fail "usr/share/doc/velmora/copyright is missing"
cmp -s "$doc/examples/jacksboro.bna" "$source_dir/samples/jacksboro.bna" \
  || fail "usr/share/doc/velmora/examples/jacksboro.bna"

# The unpacked batch tool.
grid=$root/usr/bin/velmora-grid
if [ -x "$grid" ]; then
  reported=$("$grid" --version) || fail "velmora-grid --version exits with $?"
  [ "$reported" = "velmora-grid $version" ] \
    || fail "velmora-grid --version prints '$reported', not 'velmora-grid $version'"

  sample=$source_dir/samples/jacksboro.bna
  if "$grid" "$sample" "$work/installed.grd" --width 50 --quiet 2> "$work/run.err"; then
    # The sample's lines span x 740000..746000 and y 4045000..4051000:
    # every 50 m, the upper and right edges left out, 120 x 120 nodes.
    header=$(head -n 4 "$work/installed.grd")
    expected=$'DSAA\n120 120\n740000 745950\n4045000 4050950'
    [ "$header" = "$expected" ] || fail "the grid's header is:"$'\n'"$header"
    rows=$(tail -n +6 "$work/installed.grd" | wc -l)
    [ "$rows" -eq 120 ] || fail "the grid has $rows rows, not 120"
    "$built_grid" "$sample" "$work/built.grd" --width 50 --quiet 2> /dev/null
    cmp -s "$work/installed.grd" "$work/built.grd" \
      || fail "the unpacked velmora-grid writes another grid than the build tree's"
  else
    fail "velmora-grid on the sample exits with $?: $(cat "$work/run.err")"
  fi
fi

# The QGIS plugin, where QGIS finds system plugins. Where QGIS is installed,
# qgis_process runs it from the unpacked package, with the unpacked module,
# and it must write the unpacked velmora-grid's file.
plugins=$root/usr/share/qgis/python/plugins
plugin=$plugins/velmora_processing
for file in __init__.py plugin.py provider.py contours_to_grid.py metadata.txt icon.svg; do
  [ -f "$plugin/$file" ] || fail "usr/share/qgis/python/plugins/velmora_processing/$file is missing"
done
grep -qx "version=$version" "$plugin/metadata.txt" 2> /dev/null \
  || fail "the QGIS plugin's metadata.txt does not give version=$version"
qgis_process=$(command -v qgis_process.bin || true)
if [ -n "$qgis_process" ] && [ -x "$grid" ] && [ -f "$plugin/metadata.txt" ]; then
  # Three nested squares 100 m apart, rising by 10 m to the middle.
  cat > "$work/squares.geojson" <<'EOF'
{"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32633"}},
 "features": [
  {"type": "Feature", "properties": {"elev": 10}, "geometry": {"type": "LineString",
   "coordinates": [[500000, 5000000], [500600, 5000000], [500600, 5000600], [500000, 5000600], [500000, 5000000]]}},
  {"type": "Feature", "properties": {"elev": 20}, "geometry": {"type": "LineString",
   "coordinates": [[500100, 5000100], [500500, 5000100], [500500, 5000500], [500100, 5000500], [500100, 5000100]]}},
  {"type": "Feature", "properties": {"elev": 30}, "geometry": {"type": "LineString",
   "coordinates": [[500200, 5000200], [500400, 5000200], [500400, 5000400], [500200, 5000400], [500200, 5000200]]}}]}
EOF
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  in_qgis() {
    env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen PYTHONDONTWRITEBYTECODE=1 \
        QGIS_PLUGINPATH="$plugins" PYTHONPATH="$root/usr/lib/python3/dist-packages" "$qgis_process" "$@"
  }
  if ! in_qgis plugins enable velmora_processing > "$work/qgis.out" 2>&1; then
    fail "qgis_process does not enable the unpacked plugin: $(cat "$work/qgis.out")"
  elif ! in_qgis run velmora:contourstogrid -- "INPUT=$work/squares.geojson" PIXEL_SIZE=20 DATA_TYPE=1 \
         "OUTPUT=$work/plugin.tif" > "$work/qgis.out" 2>&1; then
    fail "the unpacked plugin's algorithm fails: $(cat "$work/qgis.out")"
  else
    # The plugin takes the extent as the pixels' edges, as -tr does.
    "$grid" "$work/squares.geojson" "$work/grid.tif" -tr 20 20 --type Float64 --quiet
    cmp -s "$work/plugin.tif" "$work/grid.tif" \
      || fail "the unpacked plugin writes another file than the unpacked velmora-grid"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package: $(basename "$deb") unpacks into working programs, manual pages, desktop entry, icons and QGIS plugin"
