#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds a small outside project
# against it with find_package(Velmora), and checks that its grid of the
# sample is byte for byte the one velmora-grid writes.
# Usage: check-installed-library.sh BUILD_DIR CONSUMER_SOURCE SAMPLE WORK_DIR
set -euo pipefail
build_dir=$1
consumer_source=$2
sample=$3
work=$4

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log"
for name in Velmora.h libvelmora.a libvelmora_gis.a libvelmora_core.a VelmoraConfig.cmake; do
  if [ -z "$(find "$work/prefix" -name "$name" -print -quit)" ]; then
    echo "FAIL: the installed prefix has no $name" >&2
    exit 1
  fi
done

cmake -S "$consumer_source" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
      --log-level=WARNING >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/consumer" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

"$work/consumer/grid-contours" "$sample" "$work/consumer.grd" 50
"$work/prefix/bin/velmora-grid" "$sample" "$work/velmora-grid.grd" --width 50 --quiet
if ! cmp "$work/consumer.grd" "$work/velmora-grid.grd"; then
  echo "FAIL: the outside program's grid differs from velmora-grid's" >&2
  exit 1
fi
echo "an outside program built against the installed library grids the sample as velmora-grid does"
