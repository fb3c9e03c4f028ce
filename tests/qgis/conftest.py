# SPDX-License-Identifier: MIT
"""Shared fixtures of the QGIS suites: a small contoured terrain, runs of
the build tree's velmora-grid to hold the plugin's rasters against, and
the rasters read back.

CTest sets VELMORA_GRID (the batch tool), VELMORA_QGIS_PLUGINS (the folder
holding the built plugin's folder), VELMORA_QGIS_PROCESS (qgis_process.bin),
VELMORA_VERSION, PYTHONPATH (the built module and plugin) and
QT_QPA_PLATFORM=offscreen."""
import os
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional, Sequence

import numpy as np
import pytest
from osgeo import gdal, osr

PLUGIN = "velmora_processing"
ALGORITHM = "velmora:contourstogrid"

# QGIS keeps its settings under HOME and wants a private runtime folder;
# both are made afresh for each test file, before QGIS starts.
_scratch = Path(tempfile.mkdtemp(prefix="velmora-qgis-"))
(_scratch / "home").mkdir()
(_scratch / "runtime").mkdir(mode=0o700)
os.environ["HOME"] = str(_scratch / "home")
os.environ["XDG_RUNTIME_DIR"] = str(_scratch / "runtime")
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")


def required(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.exit(f"{name} is not set; run these tests through ctest", returncode=2)
    return value


@pytest.fixture(scope="session")
def velmora_grid() -> str:
    return required("VELMORA_GRID")


@pytest.fixture(scope="session")
def terrain(tmp_path_factory) -> Path:
    """A 3 km square of two hills, a hollow and a slope in NZGD2000 / NZTM
    (EPSG:2193), contoured every 20 m by gdal_contour into a GeoPackage
    with an elev field (Real) and the coordinate system."""
    folder = tmp_path_factory.mktemp("terrain")
    size, cell, west, north = 120, 25.0, 1_750_000.0, 5_903_000.0
    centres = (np.arange(size) + 0.5) * cell
    x, y = np.meshgrid(centres, centres[::-1])
    z = 300.0 + 0.03 * x + 0.01 * y
    for bx, by, radius, height in ((800, 900, 500, 260), (2100, 2000, 700, 340), (1900, 700, 400, -120)):
        z += height * np.exp(-((x - bx) ** 2 + (y - by) ** 2) / radius**2)
    dem = folder / "dem.tif"
    dataset = gdal.GetDriverByName("GTiff").Create(str(dem), size, size, 1, gdal.GDT_Float32)
    dataset.SetGeoTransform((west, cell, 0.0, north, 0.0, -cell))
    system = osr.SpatialReference()
    system.ImportFromEPSG(2193)
    dataset.SetSpatialRef(system)
    dataset.GetRasterBand(1).WriteArray(z.astype(np.float32))
    dataset = None
    contours = folder / "contours.gpkg"
    subprocess.run(["gdal_contour", "-q", "-a", "elev", "-i", "20", str(dem), str(contours)], check=True)
    return contours


@dataclass
class Raster:
    """A raster read back: its pixels' bytes as stored, the values, GDAL's
    geotransform, the coordinate system (None without one), the nodata
    value and the type's name."""

    data: bytes
    values: np.ndarray
    transform: tuple
    crs: Optional[osr.SpatialReference]
    nodata: Optional[float]
    dtype: str


def read_raster(path) -> Raster:
    dataset = gdal.Open(str(path))
    assert dataset is not None, f"{path} does not open: {gdal.GetLastErrorMsg()}"
    band = dataset.GetRasterBand(1)
    crs = dataset.GetSpatialRef()
    return Raster(
        band.ReadRaster(),
        band.ReadAsArray(),
        dataset.GetGeoTransform(),
        crs.Clone() if crs is not None else None,
        band.GetNoDataValue(),
        gdal.GetDataTypeName(band.DataType),
    )


def assert_same_raster(actual: Raster, expected: Raster) -> None:
    """The same pixels byte for byte, georeferencing, nodata and type."""
    assert actual.dtype == expected.dtype
    assert actual.values.shape == expected.values.shape
    assert actual.transform == expected.transform
    assert actual.nodata == expected.nodata
    assert (actual.crs is None) == (expected.crs is None)
    if expected.crs is not None:
        assert actual.crs.IsSame(expected.crs), actual.crs.ExportToWkt()
    if actual.data != expected.data:
        differing = np.flatnonzero(actual.values != expected.values)
        pytest.fail(f"{differing.size} pixels differ, the first at flat indexes {differing[:5]}")


@pytest.fixture(scope="session")
def run_grid(velmora_grid, tmp_path_factory):
    """Runs velmora-grid CONTOURS OUTPUT --quiet ARGS and returns OUTPUT."""
    folder = tmp_path_factory.mktemp("velmora-grid")
    runs = [0]

    def run(contours, args: Sequence[str], name: Optional[str] = None) -> Path:
        runs[0] += 1
        output = folder / (name or f"run{runs[0]}.tif")
        subprocess.run([velmora_grid, str(contours), str(output), "--quiet", *map(str, args)],
                       check=True, capture_output=True)
        return output

    return run
