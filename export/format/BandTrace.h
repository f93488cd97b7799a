// BandTrace: the DAD band signal (peaks/BandSignal.h) of an acquisition's spectra as a trace
// the hosts show beside the declared ones: `duzu2 signal`, `peaks --wavelength`, `plot
// --wavelength` and the export's `--wavelength`, which writes it in every format as a trace of
// its own (BandDeclaration: kind dad_chromatogram, unit mAU, the spectrum source's instrument
// and time offset, the next trace id after the declared ones).
//
// One value per spectrum, read one spectrum at a time. Use from the thread that uses the
// analysis.
//
//   const BandTrace band = ReadBandTrace(analysis, *pSource, {.dWavelength = 254});
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contracts/IAnalysis.h"
#include "peaks/BandSignal.h"

namespace Norv::Pevo::Export {

struct BandTrace {
    std::vector<double> arrTimes;   // s, as the module gives the spectra's times
    std::vector<double> arrValues;  // mAU
    double dTimeOffset = 0.0;       // min, of the spectrum source
};

// "254 nm (4 nm)", with " - 360 nm (100 nm)" for a reference band: how outputs name the band.
std::string DescribeBand(const Peaks::BandOptions& options);

// The signal's name where a trace's description goes: "DAD signal 254 nm (4 nm)".
std::string BandTraceName(const Peaks::BandOptions& options);

// The band signal of the source's spectra. Raises std::invalid_argument when the source's axis
// is not a wavelength axis or the band reaches outside it (naming the axis range), and
// ExportDataError for a spectrum whose length is not the axis's (naming it).
BandTrace ReadBandTrace(Lc::IAnalysis& analysis, const Lc::ISpectrumSourceDeclaration& source,
                        const Peaks::BandOptions& options);

// The band signal as a declaration and its data, for the export's writers.
std::shared_ptr<Lc::ITraceDeclaration> MakeBandDeclaration(
    std::int32_t iTraceId, const Peaks::BandOptions& options,
    const Lc::ISpectrumSourceDeclaration& source);
std::shared_ptr<Lc::ITraceDataCollection> MakeBandData(BandTrace trace);

}  // namespace Norv::Pevo::Export
