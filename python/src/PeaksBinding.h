// PeaksBinding: the peak library (peaks/) for Python, over plain numpy arrays.
//
//   _core.find_peaks(times, values, **parameters)  -> dict: the table's columns and its noise
//   _core.band_signal(wavelengths, intensities, wavelength, bandwidth, reference,
//                     reference_bandwidth)       -> float64 array, one value per spectrum
//
// Both copy what they are given and release the GIL for their work; bad input raises the
// package's InvalidArgumentError with the library's message.
#pragma once

#include <pybind11/pybind11.h>

#include "peaks/PeakFinder.h"

namespace Norv::Pevo::Python {

// The peak options of a dict with the parameter names of find_peaks (peak_width, threshold,
// noise, min_height, min_area, windows, negative, skim_ratio, deconvolve, dead_time,
// noise_window; times in seconds), the defaults for those it lacks. Raises
// InvalidArgumentError for another key or a value out of its range. Needs the GIL.
Peaks::PeakOptions PeakOptionsOf(const pybind11::dict& parameters);

// Adds the functions above to the module.
void RegisterPeaksBinding(pybind11::module_& m);

}  // namespace Norv::Pevo::Python
