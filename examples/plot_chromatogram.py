#!/usr/bin/python3
"""Plot the chromatograms of an acquisition, and its DAD spectra as a map, with matplotlib.

    /usr/bin/python3 examples/plot_chromatogram.py build/demo chromatogram.png

Draws the UV and DAD chromatograms of the acquisition (time in minutes with each trace's time
offset applied, the signal in the traces' unit, mAU; the MS trace, on a scale of its own, is
left out) and, when the acquisition has spectra, the spectra as a time x wavelength map below.
Runs headless (matplotlib's Agg backend): the picture goes to the PNG file named.
"""

from __future__ import annotations

import argparse
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import duzu2  # noqa: E402


def draw(acq: duzu2.Acquisition) -> "matplotlib.figure.Figure":
    """The figure of an open acquisition: its detector chromatograms against time in minutes
    (each trace's time offset applied, as ``duzu2 plot --minutes --apply-offsets`` does), the
    signal axis in the traces' unit, and the spectra map below when there are spectra."""
    detectors = [d for d in acq.traces
                 if d.unit == "detector_signal" and d.kind != "chromatogram_128"]
    spectra = acq.spectra
    rows = 2 if spectra is not None else 1
    fig, axes = plt.subplots(rows, 1, figsize=(9, 3.5 * rows), squeeze=False)
    ax = axes[0][0]
    for decl in detectors:
        trace = acq.trace(decl)
        if len(trace.times) != len(trace.values):
            continue  # a trace without times cannot be drawn against time
        label = decl.description
        wavelength = decl.detector.wavelength_nm if decl.detector is not None else None
        if wavelength is not None and f"{wavelength}nm" not in label:
            label += f" {wavelength} nm"  # the DAD's wavelength is in no description
        ax.plot(trace.times_as(minutes=True, apply_offsets=True), trace.values, linewidth=0.8,
                label=label)
    ax.set_xlabel("time (min)")
    symbols = sorted({d.unit_symbol for d in detectors if d.unit_symbol})
    ax.set_ylabel(f"signal ({', '.join(symbols)})" if symbols else "signal")
    ax.set_title(acq.sample_fields.get("SampleName", acq.path))
    if detectors:
        ax.legend(fontsize="small")
    if spectra is not None and len(spectra) > 0:
        ax = axes[1][0]
        times = spectra.times_as(minutes=True, apply_offsets=True)
        image = ax.imshow(spectra.intensities.T, aspect="auto", origin="lower",
                          extent=(times[0], times[-1], spectra.wavelengths[0],
                                  spectra.wavelengths[-1]), cmap="viridis")
        ax.set_xlabel("time (min)")
        ax.set_ylabel("wavelength (nm)")
        fig.colorbar(image, ax=ax, label="intensity")
    fig.tight_layout()
    return fig


def plot(acquisition: str, output: str) -> None:
    with duzu2.open(acquisition) as acq:
        fig = draw(acq)
        fig.savefig(output, dpi=100)
        plt.close(fig)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("acquisition", help="the .unt file or its directory")
    parser.add_argument("output", help="the PNG file to write")
    args = parser.parse_args(argv)
    try:
        plot(args.acquisition, args.output)
    except duzu2.Error as e:
        print(f"plot_chromatogram: {e.kind}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
