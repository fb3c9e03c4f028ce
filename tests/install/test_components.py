# SPDX-License-Identifier: MIT
"""`cmake --install build --component python` and `--component qgis`, as
a QGIS user without root installs the module and the plugin: each
component holds its own files and nothing else, and the installed module
grids the sample as velmora-grid does.

CTest sets VELMORA_BUILD (the build folder), VELMORA_PYTHON_DIR and
VELMORA_QGIS_DIR (where the components go, absolute), VELMORA_BINDIR
(the programs' folder, absolute), VELMORA_GRID (the build tree's batch
tool), VELMORA_SAMPLES (the samples folder) and VELMORA_VERSION."""
import os
import subprocess
import sys
import sysconfig
from pathlib import Path

import numpy as np
import pytest
import rasterio

PLUGIN_FILES = {"__init__.py", "plugin.py", "provider.py", "contours_to_grid.py", "metadata.txt", "icon.svg",
                "LICENSE"}


def _required(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.exit(f"{name} is not set; run these tests through ctest", returncode=2)
    return value


def _run(command: list, **environment) -> subprocess.CompletedProcess:
    """A command without the build tree's PYTHONPATH or the user's site folder."""
    clean = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    clean.update(PYTHONNOUSERSITE="1", PYTHONDONTWRITEBYTECODE="1", **environment)
    run = subprocess.run([str(part) for part in command], env=clean, capture_output=True, text=True)
    assert run.returncode == 0, f"{command} exited with {run.returncode}:\n{run.stdout}\n{run.stderr}"
    return run


def _install(component: str, destination: Path) -> set:
    """Installs the component under DESTDIR=destination (absolute folders
    land there too) and returns the installed files' absolute paths as
    they would be without DESTDIR."""
    _run(["cmake", "--install", _required("VELMORA_BUILD"), "--component", component],
         DESTDIR=str(destination))
    return {Path("/") / path.relative_to(destination) for path in destination.rglob("*") if not path.is_dir()}


def test_the_python_component_is_the_package_and_velmora_dask(tmp_path):
    staged = tmp_path / "staged"
    files = _install("python", staged)
    package = Path(_required("VELMORA_PYTHON_DIR")) / "velmora"
    module = "_velmora" + sysconfig.get_config_var("EXT_SUFFIX")
    expected = {package / name for name in ("__init__.py", "dask.py", "_velmora.pyi", "py.typed", module)}
    expected.add(Path(_required("VELMORA_BINDIR")) / "velmora-dask")
    assert files == expected

    site = staged / package.parent.relative_to("/")
    sample = Path(_required("VELMORA_SAMPLES")) / "jacksboro.bna"
    _run([sys.executable, "-c",
          "import sys, numpy, velmora\n"
          "assert velmora.__file__ == sys.argv[1], velmora.__file__\n"
          "assert velmora.__version__ == sys.argv[2], velmora.__version__\n"
          "contours = velmora.read_contours(sys.argv[3])\n"
          "numpy.save(sys.argv[4], velmora.grid(contours, *contours.extent, 50.0))",
          site / "velmora" / "__init__.py", _required("VELMORA_VERSION"), sample, tmp_path / "installed.npy"],
         PYTHONPATH=str(site))
    _run([_required("VELMORA_GRID"), sample, tmp_path / "velmora-grid.tif", "--width", "50", "--type", "Float64",
          "--quiet"])
    with rasterio.open(tmp_path / "velmora-grid.tif") as grid_file:
        expected_heights = grid_file.read(1, masked=True).filled(np.nan)
    assert np.isfinite(expected_heights).any()
    assert np.array_equal(np.load(tmp_path / "installed.npy"), expected_heights, equal_nan=True)

    script = staged / Path(_required("VELMORA_BINDIR")).relative_to("/") / "velmora-dask"
    usage = _run([script, "--help"], PYTHONPATH=str(site)).stdout
    assert usage.startswith("usage: velmora-dask")


def test_the_qgis_component_is_the_plugin_alone(tmp_path):
    files = _install("qgis", tmp_path / "staged")
    plugin = Path(_required("VELMORA_QGIS_DIR")) / "velmora_processing"
    assert files == {plugin / name for name in PLUGIN_FILES}
