#!/usr/bin/env bash
# Draws the picture of the QGIS plugin's dialog for the README: QGIS starts
# on a virtual display (Xvfb) with the plugin of a build tree and a contour
# layer of a small made-up terrain, opens "Contours to elevation grid" with
# that layer and grabs the dialog's window into a PNG.
# Usage: tools/qgis-dialog-screenshot.sh [BUILD_DIR] [OUTPUT.png]
# (defaults: build, docs/qgis-dialog.png). Needs qgis, python3-qgis,
# gdal-bin and xvfb (tools/install-deps.sh installs them).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath "${1:-$source_dir/build}")
output=$(realpath -m "${2:-$source_dir/docs/qgis-dialog.png}")
plugins=$build_dir/qgis
[ -f "$plugins/velmora_processing/metadata.txt" ] \
  || { echo "No QGIS plugin in $plugins: build $build_dir first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime PYTHONDONTWRITEBYTECODE=1
export QGIS_PLUGINPATH=$plugins PYTHONPATH=$build_dir/python${PYTHONPATH:+:$PYTHONPATH}

echo "Contouring a made-up terrain every 20 m..."
/usr/bin/python3 - "$work/dem.tif" <<'EOF'
import sys

import numpy as np
from osgeo import gdal, osr

size, cell = 150, 20.0
centres = (np.arange(size) + 0.5) * cell
x, y = np.meshgrid(centres, centres[::-1])
z = 300.0 + 0.03 * x + 0.01 * y
for bx, by, radius, height in ((800, 900, 500, 260), (2100, 2000, 700, 340), (1900, 700, 400, -120)):
    z += height * np.exp(-((x - bx) ** 2 + (y - by) ** 2) / radius**2)
dataset = gdal.GetDriverByName("GTiff").Create(sys.argv[1], size, size, 1, gdal.GDT_Float32)
dataset.SetGeoTransform((1_750_000.0, cell, 0.0, 5_903_000.0, 0.0, -cell))
system = osr.SpatialReference()
system.ImportFromEPSG(2193)
dataset.SetSpatialRef(system)
dataset.GetRasterBand(1).WriteArray(z.astype(np.float32))
EOF
gdal_contour -q -a elev -i 20 -nln contours "$work/dem.tif" "$work/contours.gpkg"

echo "Enabling the plugin in a throw-away QGIS profile..."
QT_QPA_PLATFORM=offscreen /usr/bin/qgis_process.bin plugins enable velmora_processing > /dev/null

# Run inside QGIS once it has started: the dialog is shown, and once its
# window is on the screen and drawn, grabbed and QGIS closed.
cat > "$work/grab.py" <<EOF
from qgis.core import QgsProject
from qgis.PyQt.QtCore import QTimer
from qgis.PyQt.QtWidgets import QApplication
from qgis.utils import iface
import processing

layer = QgsProject.instance().mapLayersByName("contours")[0]
iface.setActiveLayer(layer)
dialog = processing.createAlgorithmDialog(
    "velmora:contourstogrid",
    {"INPUT": layer, "HEIGHT_FIELD": "elev", "PIXEL_SIZE": 10.0, "OUTPUT": "/tmp/dem.tif"})
dialog.resize(980, 700)
dialog.show()
turns = []


def grab_when_drawn():
    handle = dialog.windowHandle()
    if handle is None or not handle.isExposed():
        turns.clear()
    else:
        turns.append(True)
    # A few turns of the event loop after the window is exposed let the
    # help text and the field list fill in.
    if len(turns) < 5:
        QTimer.singleShot(100, grab_when_drawn)
        return
    dialog.grab().save("$output")
    QgsProject.instance().clear()
    QApplication.exit(0)


QTimer.singleShot(0, grab_when_drawn)
EOF

echo "Starting QGIS on a virtual display and grabbing the dialog into $output..."
mkdir -p "$(dirname "$output")"
rm -f "$output"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  /usr/bin/qgis.bin --noversioncheck --nologo --skipbadlayers "$work/contours.gpkg" --code "$work/grab.py" \
  > "$work/qgis.log" 2>&1 || true
if [ ! -s "$output" ]; then
  echo "QGIS wrote no picture; its output:" >&2
  cat "$work/qgis.log" >&2
  exit 1
fi
echo "Wrote $output"
