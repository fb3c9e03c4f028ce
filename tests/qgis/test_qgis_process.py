# SPDX-License-Identifier: MIT
"""The plugin from the command line: qgis_process enables it from the
build tree's plugin folder, runs velmora:contourstogrid on a GeoPackage
and writes velmora-grid's raster; a layer without a height fails with
Processing's error naming its fields."""
import json
import os
import subprocess

import pytest
from osgeo import ogr, osr

from conftest import ALGORITHM, PLUGIN, assert_same_raster, read_raster, required


@pytest.fixture(scope="module")
def qgis_process():
    """Runs qgis_process.bin ARGS with the plugin folder on QGIS_PLUGINPATH
    (the throw-away HOME conftest made keeps its settings) and returns the
    finished process."""
    environment = dict(os.environ, QGIS_PLUGINPATH=required("VELMORA_QGIS_PLUGINS"))
    program = required("VELMORA_QGIS_PROCESS")

    def run(*args):
        return subprocess.run([program, *map(str, args)], env=environment, capture_output=True, text=True,
                              timeout=240)

    enabled = run("plugins", "enable", PLUGIN)
    assert enabled.returncode == 0, enabled.stdout + enabled.stderr
    return run


def test_run_writes_velmora_grids_raster(qgis_process, terrain, run_grid, tmp_path):
    output = tmp_path / "grid.tif"
    finished = qgis_process("--json", "run", ALGORITHM, "--", f"INPUT={terrain}", "PIXEL_SIZE=30", "DATA_TYPE=1",
                            f"OUTPUT={output}")
    assert finished.returncode == 0, finished.stdout + finished.stderr
    results = json.loads(finished.stdout)["results"]
    assert results["OUTPUT"] == str(output)
    expected = run_grid(terrain, ["-tr", "30", "30", "--type", "Float64"])
    assert_same_raster(read_raster(output), read_raster(expected))


def test_layer_without_height_fails_naming_its_fields(qgis_process, tmp_path):
    lines = tmp_path / "lines.geojson"
    source = ogr.GetDriverByName("GeoJSON").CreateDataSource(str(lines))
    system = osr.SpatialReference()
    system.ImportFromEPSG(2193)
    layer = source.CreateLayer("lines", system, ogr.wkbLineString)
    layer.CreateField(ogr.FieldDefn("label", ogr.OFTString))
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetField("label", "ridge")
    feature.SetGeometry(ogr.CreateGeometryFromWkt("LINESTRING (1750000 5900000, 1750100 5900100)"))
    layer.CreateFeature(feature)
    source = None

    output = tmp_path / "grid.tif"
    finished = qgis_process("run", ALGORITHM, "--", f"INPUT={lines}", "PIXEL_SIZE=30", f"OUTPUT={output}")
    assert finished.returncode != 0
    assert "no numeric height field" in finished.stderr + finished.stdout
    assert "label (" in finished.stderr + finished.stdout
    assert not output.exists()
