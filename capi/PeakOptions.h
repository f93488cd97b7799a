// PeakOptions: the C interface's peak and band option structures (include/duzu2/duzu2.h) as
// the peak search's and the band signal's options, shared by the peak functions and the
// export. Each structure is read as far as its size field covers it; NaN stands for a value
// not given.
#pragma once

#include <cstddef>

#include "include/duzu2/duzu2.h"
#include "peaks/BandSignal.h"
#include "peaks/PeakFinder.h"

namespace Norv::Pevo::CApi {

// Refuses (CallError of DUZU2_INVALID_ARGUMENT naming `pszName` and `pszInit`) a structure
// whose size field does not cover the fields of this version: every structure with a size had
// them all when it came in, so nothing is taken as a default yet.
void RequireSize(std::size_t nGiven, std::size_t nStructure, const char* pszName,
                 const char* pszInit);

// The defaults of `duzu2 peaks` and `duzu2 signal`, with the size set.
duzu2_peak_options PeakOptionsDefaults() noexcept;
duzu2_band_options BandOptionsDefaults() noexcept;

// The options the structure gives (the defaults for NULL), checked as the command checks its
// options: a CallError of DUZU2_INVALID_ARGUMENT for a size short of the structure, a NULL
// window array with windows, and a parameter out of its range (the search's message).
Peaks::PeakOptions PeakOptionsOf(const duzu2_peak_options* pOptions);

// The band `options` gives; the wavelength must be set. CallError as above; a band outside the
// spectra's axis is found only against the axis.
Peaks::BandOptions BandOptionsOf(const duzu2_band_options* pOptions);

}  // namespace Norv::Pevo::CApi
