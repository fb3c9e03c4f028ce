# SPDX-License-Identifier: MIT
"""The setuptools side of `pip install .` (pyproject.toml says why it is
setuptools): the version from CMakeLists.txt, and a build_ext that builds
the compiled module velmora._velmora with the project's CMake build.

Only the module's target is built, tests and benchmarks off, against the
system's GDAL, wxWidgets, Highway and pybind11 and for the Python that runs
pip. The CMake build folder stays under build-pip/ beside this file, so a
second `pip install .` compiles only what changed, and the build/ folder of
a CMake build of the whole project is left alone. CMAKE_ARGS adds options
to the configure step (e.g. CMAKE_ARGS=-DCMAKE_BUILD_TYPE=Release);
CMAKE_BUILD_PARALLEL_LEVEL sets the compile jobs (default: one per core).
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent
# Where setuptools builds; build/ is the CMake build the README describes.
BUILD_BASE = "build-pip"
MODULE_TARGET = "velmora_python"
CMAKE_OPTIONS = ["-DVELMORA_TESTS=OFF", "-DVELMORA_BENCH=OFF"]


def project_version() -> str:
    """The version of project(Velmora VERSION ...): the one place it is set."""
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(\s*Velmora\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if not found:
        sys.exit("setup.py: CMakeLists.txt has no project(Velmora VERSION ...) line")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds velmora._velmora with CMake and puts it where setuptools
    collects the package's files."""

    def build_extension(self, extension: Extension) -> None:
        build_dir = Path(self.build_temp).resolve() / "cmake"
        self._run(["cmake", "-S", str(SOURCE), "-B", str(build_dir),
                   f"-DPython3_EXECUTABLE={sys.executable}", *CMAKE_OPTIONS,
                   *shlex.split(os.environ.get("CMAKE_ARGS", ""))])
        self._run(["cmake", "--build", str(build_dir), "--target", MODULE_TARGET,
                   *self._parallel_jobs()])
        built = build_dir / "python" / "velmora" / ("_velmora" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not built.is_file():
            sys.exit(f"setup.py: the CMake build did not make {built}")
        target = Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)

    def _parallel_jobs(self) -> list:
        """CMake reads CMAKE_BUILD_PARALLEL_LEVEL itself; without it, one
        job per core (or build_ext --parallel N)."""
        if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
            return []
        return ["-j", str(self.parallel or os.cpu_count() or 1)]

    @staticmethod
    def _run(command: list) -> None:
        print("setup.py:", shlex.join(command), flush=True)
        subprocess.run(command, check=True)


# egg_info writes its folder there, and wants the folder to exist first.
os.makedirs(BUILD_BASE, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("velmora._velmora", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
