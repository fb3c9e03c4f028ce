# SPDX-License-Identifier: MIT
"""`pip install .` as a Python user runs it: a copy of the source
installed into a fresh virtual environment (with the system's packages, so
NumPy and Dask are Debian's), offline and without build isolation, then
the package used from that environment alone.

CTest sets VELMORA_SOURCE (the source tree), VELMORA_BUILD (the CMake
build folder, left out of the copy), VELMORA_GRID (the build tree's batch
tool), VELMORA_VERSION (the project's version) and the compile jobs
(CMAKE_BUILD_PARALLEL_LEVEL)."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
import rasterio

SAMPLE_WIDTH = 50.0


def _required(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.exit(f"{name} is not set; run these tests through ctest", returncode=2)
    return value


def _copy_source(source: Path, build: Path, copy: Path) -> None:
    """The source as a clone has it: no build folders, no venv, no Git data."""
    def left_out(folder: str, names: list) -> set:
        here = Path(folder).resolve()
        skipped = {name for name in names if name == "__pycache__" or (here / name).resolve() == build}
        if here == source:
            skipped |= {name for name in names if name.startswith("build") or name in (".git", "out", "venv")}
        return skipped

    shutil.copytree(source, copy, ignore=left_out, symlinks=True)


def _files_outside(folder: Path, left_out: str) -> set:
    return {path.relative_to(folder) for path in folder.rglob("*")
            if path.is_file() and path.relative_to(folder).parts[0] != left_out}


def _environment() -> dict:
    """The venv's Python must find velmora in the venv only: not through the
    build tree's PYTHONPATH, nor in the user's site folder, which a venv
    with the system's packages reads too. pip asks for no newer pip
    (--no-index keeps it off any index)."""
    environment = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    environment.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1", PYTHONNOUSERSITE="1")
    return environment


def _run(command: list, cwd: Path) -> subprocess.CompletedProcess:
    run = subprocess.run([str(part) for part in command], cwd=cwd, env=_environment(),
                         capture_output=True, text=True)
    assert run.returncode == 0, f"{command} exited with {run.returncode}:\n{run.stdout}\n{run.stderr}"
    return run


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The venv after `pip install --no-build-isolation .` in a copy of the
    source, and the copy's files before the install."""
    work = tmp_path_factory.mktemp("pip")
    source, copy, venv = Path(_required("VELMORA_SOURCE")).resolve(), work / "source", work / "venv"
    _copy_source(source, Path(_required("VELMORA_BUILD")).resolve(), copy)
    files_before = _files_outside(copy, "build-pip")
    _run([sys.executable, "-m", "venv", "--system-site-packages", venv], cwd=work)
    _run([venv / "bin" / "pip", "install", "--no-build-isolation", "--no-index", "."], cwd=copy)
    return {"work": work, "copy": copy, "venv": venv, "python": venv / "bin" / "python",
            "files_before": files_before}


def test_velmora_and_its_module_come_from_the_venv_with_the_projects_version(installed):
    site = _run([installed["python"], "-c", "import site; print(site.getsitepackages()[0])"],
                cwd=installed["work"]).stdout.strip()
    found = _run([installed["python"], "-c",
                  "import importlib.metadata, velmora, velmora._velmora\n"
                  "print(velmora.__file__, velmora._velmora.__file__, velmora.__version__,"
                  " importlib.metadata.version('velmora'))"],
                 cwd=installed["work"]).stdout.split()
    package, module, module_version, distribution_version = found
    assert Path(package) == Path(site) / "velmora" / "__init__.py"
    assert Path(module).parent == Path(site) / "velmora"
    assert module_version == distribution_version == _required("VELMORA_VERSION")
    for typing_file in ("_velmora.pyi", "py.typed"):
        assert (Path(site) / "velmora" / typing_file).is_file(), f"{typing_file} is not installed"


def test_the_venv_grids_the_sample_as_the_batch_tool_does(installed):
    sample = Path(_required("VELMORA_SOURCE")) / "samples" / "jacksboro.bna"
    work = installed["work"]
    _run([installed["python"], "-c",
          "import sys, numpy, velmora\n"
          "contours = velmora.read_contours(sys.argv[1])\n"
          "numpy.save(sys.argv[2], velmora.grid(contours, *contours.extent, float(sys.argv[3])))",
          sample, work / "venv-grid.npy", SAMPLE_WIDTH], cwd=work)
    expected_file = work / "velmora-grid.tif"
    _run([_required("VELMORA_GRID"), sample, expected_file, "--width", SAMPLE_WIDTH,
          "--type", "Float64", "--quiet"], cwd=work)
    with rasterio.open(expected_file) as grid_file:
        expected = grid_file.read(1, masked=True).filled(np.nan)
    heights = np.load(work / "venv-grid.npy")
    assert heights.dtype == np.float64 and heights.shape == expected.shape
    assert np.isfinite(expected).sum() > expected.size // 2, "the sample gave hardly any heights"
    assert np.array_equal(heights, expected, equal_nan=True), "the venv's heights differ from velmora-grid's"


def test_velmora_dask_runs_from_the_venv(installed):
    script = installed["venv"] / "bin" / "velmora-dask"
    assert script.read_text().splitlines()[0].startswith(f"#!{installed['venv'] / 'bin' / 'python'}"), \
        "velmora-dask does not start the venv's python"
    usage = _run([script, "--help"], cwd=installed["work"]).stdout
    assert usage.startswith("usage: velmora-dask") and "--scheduler" in usage


def test_the_install_writes_nothing_into_the_source_but_build_pip(installed):
    assert _files_outside(installed["copy"], "build-pip") == installed["files_before"]
    assert (installed["copy"] / "build-pip").is_dir()
