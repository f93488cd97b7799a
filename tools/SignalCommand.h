// SignalCommand: `duzu2 signal ACQ --wavelength NM [--bandwidth NM] [--reference NM
// --reference-bandwidth NM] [--format csv|json] [-o FILE]`, a DAD chromatogram at any
// wavelength from the spectra: per spectrum the mean absorbance over the band minus the mean
// over the reference band, in mAU (peaks/BandSignal.h).
//
// CSV: "time_s,signal_mAU"; JSON: a document of kind "signal" (docs/cli.md).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/format/BandTrace.h"
#include "peaks/BandSignal.h"
#include "tools/Command.h"

namespace Norv::Pevo::Tools {

class OpenAcquisition;

// The band options of `signal` (and of `peaks`, which takes the signal as a trace).
// `bRequired`: --wavelength must be given.
void AddBandOptions(CLI::App& sub, std::optional<double>& dWavelength, Peaks::BandOptions& options,
                    std::optional<double>& dReference, bool bRequired);

// The band signal of the acquisition's spectra, one point per spectrum. Raises CliError when
// there are no spectra or the axis is not a wavelength axis, std::invalid_argument for a band
// outside the axis (with the axis range), ExportDataError for a spectrum of the wrong length.
Export::BandTrace ReadBandTrace(OpenAcquisition& acq, const Peaks::BandOptions& options);

class SignalCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;                    // ACQ
    std::optional<double> m_dWavelength;   // --wavelength
    std::optional<double> m_dReference;    // --reference
    Peaks::BandOptions m_band;             // --bandwidth, --reference-bandwidth
    std::string m_sFormat;                 // --format (or --json)
    Export::TimeOptions m_times;           // --minutes, --apply-offsets
    std::optional<std::string> m_sOutput;  // -o
};

}  // namespace Norv::Pevo::Tools
