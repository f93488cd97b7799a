"""The build of the duzu2 Python package for pip (pyproject.toml names setuptools).

CMake builds the extension duzu2._core as it does for the rest of the tree: the project is
configured in a directory of its own with only the Python package on, the target
duzu2_python_core is built, installed stripped into a staging directory and copied into the
wheel beside the package's Python files. DUZU2_PIP_BUILD_DIR names the directory for all of
this (default: build-pip in the source tree); DUZU2_CMAKE_ARGS adds arguments to the configure
step (a compiler launcher, say); CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs.
"""

from __future__ import annotations

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD_BASE = Path(os.environ.get("DUZU2_PIP_BUILD_DIR") or ROOT / "build-pip").resolve()
STAGED_PACKAGE = "python-package"  # where the staging install puts the package


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(DuzU2 VERSION ([0-9][0-9.]*)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt names no project version")
    return match.group(1)


class CMakeBuild(build_ext):
    """Builds each extension by CMake's target for it."""

    def build_extension(self, ext: Extension) -> None:
        cmake = os.environ.get("CMAKE", "cmake")
        build_dir = BUILD_BASE / "cmake"
        stage = BUILD_BASE / "stage"
        configure = [cmake, "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                     "-DDUZU2_BUILD_PYTHON=ON", "-DDUZU2_BUILD_TESTS=OFF",
                     "-DDUZU2_BUILD_TOOLS=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
                     f"-DDUZU2_PYTHON_INSTALL_DIR={STAGED_PACKAGE}",
                     *shlex.split(os.environ.get("DUZU2_CMAKE_ARGS", ""))]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build_dir), "--target", "duzu2_python_core",
                        "-j", jobs], check=True)
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run([cmake, "--install", str(build_dir), "--component", "python",
                        "--prefix", str(stage), "--strip"], check=True)
        built = sorted((stage / STAGED_PACKAGE / "duzu2").glob("_core.*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build gave {len(built)} extension modules, not one")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    packages=["duzu2"],
    package_dir={"": "python"},
    package_data={"duzu2": ["py.typed", "_core.pyi"]},
    ext_modules=[Extension("duzu2._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    options={"build": {"build_base": str(BUILD_BASE / "setuptools")},
             "egg_info": {"egg_base": str(BUILD_BASE)}},
)
