"""pip builds the package offline with Debian's setuptools and wheel (CMake does the build): a
wheel that installs into a fresh virtual environment, and `pip install .` into another."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from conftest import SOURCE_DIR

pytestmark = [
    pytest.mark.skipif(not os.environ.get("DUZU2_BINARY_DIR"),
                       reason="needs the build directory (run through ctest)"),
    # The sanitizers' runtimes are preloaded into every process of those runs, the compilers too.
    pytest.mark.skipif(bool(os.environ.get("DUZU2_SANITIZED")), reason="not in sanitizer runs"),
]


def tree_listing() -> set[str]:
    """The source tree's files outside build directories, to see that the build adds none."""
    found = set()
    for top, dirs, files in os.walk(SOURCE_DIR):
        dirs[:] = [d for d in dirs if not d.startswith(("build", ".git"))]
        found.update(os.path.relpath(os.path.join(top, f), SOURCE_DIR) for f in files)
    return found


def build_env(tmp_path: Path) -> dict[str, str]:
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_PRELOAD")}
    env.update(DUZU2_PIP_BUILD_DIR=str(tmp_path / "pip-build"), CMAKE_BUILD_PARALLEL_LEVEL="4",
               PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
               CMAKE=os.environ.get("DUZU2_CMAKE", "cmake"))
    if shutil.which("ccache"):
        env["DUZU2_CMAKE_ARGS"] = "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    return env


def run(args: list[str], env: dict[str, str], cwd: Path) -> subprocess.CompletedProcess[str]:
    result = subprocess.run(args, capture_output=True, text=True, env=env, cwd=cwd, timeout=280)
    assert result.returncode == 0, f"{' '.join(args)}:\n{result.stdout}\n{result.stderr}"
    return result


def reads_the_demo(python: Path, site_hint: str, demo_dir: Path, env: dict[str, str],
                   cwd: Path) -> None:
    code = ("import duzu2\n"
            f"assert {site_hint!r} in duzu2.__file__, duzu2.__file__\n"
            f"with duzu2.open({str(demo_dir)!r}) as acq:\n"
            "    print(len(acq.trace(0).values), acq.traces[0].unit_symbol, duzu2.__version__)\n")
    out = run([str(python), "-c", code], env, cwd).stdout.split()
    assert out[:2] == ["1200", "mAU"]


def test_a_wheel_and_pip_install_from_the_source_tree(demo_dir: Path, tmp_path: Path) -> None:
    before = tree_listing()
    env = build_env(tmp_path)
    wheels = tmp_path / "wheels"
    run(["/usr/bin/python3", "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
         str(SOURCE_DIR), "-w", str(wheels)], env, tmp_path)
    [wheel] = wheels.glob("duzu2-*.whl")
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
    assert {"duzu2/__init__.py", "duzu2/py.typed", "duzu2/_core.pyi"} <= names
    assert any(n.startswith("duzu2/_core.") and n.endswith(".so") for n in names)

    # The wheel, into a fresh environment that sees Debian's numpy and pandas.
    elsewhere = tmp_path / "elsewhere"
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(elsewhere)], env, tmp_path)
    run([str(elsewhere / "bin" / "pip"), "install", str(wheel)], env, tmp_path)
    reads_the_demo(elsewhere / "bin" / "python", str(elsewhere), demo_dir, env, tmp_path)

    # pip install . as the README shows it, from the source tree.
    venv = tmp_path / "v"
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], env, tmp_path)
    run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "."], env, SOURCE_DIR)
    reads_the_demo(venv / "bin" / "python", str(venv), demo_dir, env, tmp_path)
    assert tree_listing() == before  # everything was built outside the source tree
