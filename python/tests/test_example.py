"""The example that plots a chromatogram runs headless and draws what the acquisition holds."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import duzu2
from conftest import SOURCE_DIR

EXAMPLE = SOURCE_DIR / "examples" / "plot_chromatogram.py"


def run_example(*args: str) -> subprocess.CompletedProcess[str]:
    env = dict(os.environ, MPLBACKEND="Agg")
    env.pop("DISPLAY", None)
    return subprocess.run([sys.executable, str(EXAMPLE), *args], capture_output=True,
                          text=True, env=env, timeout=120)


def test_the_example_writes_a_picture(demo_dir: Path, tmp_path: Path) -> None:
    import matplotlib.image

    output = tmp_path / "chromatogram.png"
    result = run_example(str(demo_dir), str(output))
    assert result.returncode == 0, result.stderr
    picture = matplotlib.image.imread(str(output))
    assert picture.shape[:2] == (700, 900)  # two panels of 9 x 3.5 inches at 100 dpi
    assert picture[..., :3].std() > 0.05  # not a blank page


def test_the_example_reports_a_missing_acquisition(tmp_path: Path) -> None:
    result = run_example(str(tmp_path / "none.unt"), str(tmp_path / "out.png"))
    assert result.returncode == 1
    assert result.stderr.startswith("plot_chromatogram: invalid argument: The file ")
    assert not (tmp_path / "out.png").exists()


def test_the_example_labels_its_axes_with_the_units(demo_dir: Path) -> None:
    import runpy

    import matplotlib.pyplot as plt

    example = runpy.run_path(str(EXAMPLE), run_name="plot_chromatogram")  # its names, not run
    with duzu2.open(demo_dir) as acq:
        fig = example["draw"](acq)
        chromatograms, spectra = fig.axes[:2]
        assert (chromatograms.get_xlabel(), chromatograms.get_ylabel()) == ("time (min)",
                                                                            "signal (mAU)")
        assert (spectra.get_xlabel(), spectra.get_ylabel()) == ("time (min)", "wavelength (nm)")
        labels = [line.get_label() for line in chromatograms.get_lines()]
        assert labels == ["UV (254nm)", "UV (280nm)", "DAD (DAD1) 230 nm"]
        first = chromatograms.get_lines()[0].get_xdata()
        assert first[-1] == acq.trace(0).times[-1] / 60  # minutes, drawn as the trace has them
        plt.close(fig)
