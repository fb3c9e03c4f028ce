# SPDX-License-Identifier: MIT
"""Shared fixtures of the Python suites: the programs of the build tree,
the bundled sample, a terrain contoured by GDAL, and velmora-grid runs to
hold the module's results against.

CTest sets VELMORA_GRID (the batch tool), VELMORA_DASK (the velmora-dask
script), VELMORA_SAMPLES (the samples folder) and PYTHONPATH (the built
package)."""
import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Optional, Sequence

import numpy as np
import pytest
import rasterio


def _required(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.exit(f"{name} is not set; run these tests through ctest", returncode=2)
    return value


@pytest.fixture(scope="session")
def velmora_grid() -> str:
    return _required("VELMORA_GRID")


@pytest.fixture(scope="session")
def velmora_dask() -> str:
    return _required("VELMORA_DASK")


@pytest.fixture(scope="session")
def sample() -> Path:
    return Path(_required("VELMORA_SAMPLES")) / "jacksboro.bna"


@pytest.fixture(scope="session")
def terrain(tmp_path_factory) -> Path:
    """A 3 km square of hills and a hollow in NZGD2000 / NZTM (EPSG:2193),
    written as a GeoTIFF and contoured every 20 m by gdal_contour into a
    GeoPackage with an elev field and the coordinate system."""
    folder = tmp_path_factory.mktemp("terrain")
    size, cell, west, south = 300, 10.0, 1_750_000.0, 5_900_000.0
    centres = (np.arange(size) + 0.5) * cell
    x, y = np.meshgrid(centres, centres[::-1])
    z = 300.0 + 0.03 * x + 0.01 * y
    for bx, by, radius, height in ((800, 900, 500, 260), (2100, 2000, 700, 340),
                                   (1900, 700, 400, -120), (600, 2400, 300, 150)):
        z += height * np.exp(-((x - bx) ** 2 + (y - by) ** 2) / radius ** 2)
    dem = folder / "dem.tif"
    profile = {"driver": "GTiff", "width": size, "height": size, "count": 1, "dtype": "float32",
               "crs": "EPSG:2193", "transform": rasterio.transform.from_origin(west, south + size * cell, cell, cell)}
    with rasterio.open(dem, "w", **profile) as target:
        target.write(z.astype(np.float32), 1)
    contours = folder / "contours.gpkg"
    subprocess.run([shutil.which("gdal_contour") or "gdal_contour", "-q", "-a", "elev", "-i", "20",
                    str(dem), str(contours)], check=True)
    return contours


@dataclass
class GridFile:
    """A grid file read back: heights with row 0 the northern row, blank
    nodes NaN; GDAL's geotransform; the coordinate system; the type."""
    heights: np.ndarray
    transform: tuple
    crs: Optional[rasterio.crs.CRS]
    nodata: float
    dtype: str


def read_grid(path) -> GridFile:
    with rasterio.open(path) as source:
        values = source.read(1)
        heights = np.where(values == source.nodata, np.nan, values.astype(np.float64))
        return GridFile(heights, source.transform.to_gdal(), source.crs, source.nodata, source.dtypes[0])


@pytest.fixture(scope="session")
def run_grid(velmora_grid, tmp_path_factory):
    """Runs velmora-grid INPUT OUT.tif ARGS --quiet and reads the result."""
    folder = tmp_path_factory.mktemp("velmora-grid")
    runs = [0]

    def run(contours, args: Sequence[str], name: Optional[str] = None) -> GridFile:
        runs[0] += 1
        output = folder / (name or f"run{runs[0]}.tif")
        subprocess.run([velmora_grid, str(contours), str(output), "--quiet", *map(str, args)],
                       check=True, capture_output=True)
        return read_grid(output)

    run.folder = folder
    return run


def corner_args(xmin, ymin, xmax, ymax, width) -> list:
    """velmora-grid's options for a raster, numbers at full precision."""
    return ["--xmin", repr(float(xmin)), "--ymin", repr(float(ymin)), "--xmax", repr(float(xmax)),
            "--ymax", repr(float(ymax)), "--width", repr(float(width))]


def assert_same_heights(actual: np.ndarray, expected: np.ndarray) -> None:
    """Equal shapes, NaN at the same nodes and every other height equal,
    bit for bit."""
    assert actual.shape == expected.shape
    assert np.array_equal(np.isnan(actual), np.isnan(expected)), "blank nodes differ"
    differing = np.flatnonzero(~np.isnan(expected) & (actual != expected))
    assert differing.size == 0, f"{differing.size} heights differ, first at flat index {differing[:5]}"
