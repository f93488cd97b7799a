// PlotCommand: `duzu2 plot ACQ -o FILE [--traces ID,...] [--from T] [--to T] [--minutes|--seconds]
// [--apply-offsets] [--width PX --height PX] [--dad-map] [--spectrum-at T] [--spectra-at
// T1,T2,...] [--peaks [PEAK OPTIONS]] [--wavelength NM ...]`: a picture of the acquisition, as
// PNG, SVG or PDF by the extension of FILE: the chromatograms, the DAD map or spectra (see
// plot/AcquisitionFigure.h); with --peaks the detector traces' peaks marked and shaded, with
// --wavelength the DAD band signal among the absorbance traces, as `duzu2 signal` makes it. Times
// in seconds unless
// --minutes, as in every subcommand. Written atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peaks/BandSignal.h"
#include "tools/Command.h"
#include "tools/PeakSettings.h"

namespace Norv::Pevo::Tools {

class PlotCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;                       // ACQ
    std::string m_sOutput;                    // -o
    std::vector<std::int32_t> m_arrTraceIds;  // --traces
    std::optional<double> m_dFrom;            // --from, in the time unit
    std::optional<double> m_dTo;              // --to
    Export::TimeOptions m_times;              // --minutes, --apply-offsets
    bool m_bSeconds = false;                  // --seconds (the default, said outright)
    int m_iWidth = 1000;                      // --width
    int m_iHeight = 800;                      // --height
    bool m_bDadMap = false;                   // --dad-map
    std::optional<double> m_dSpectrumAt;      // --spectrum-at
    std::vector<double> m_arrSpectraAt;       // --spectra-at
    bool m_bPeaks = false;                    // --peaks
    PeakSettings m_peaks;                     // the peak options, with --peaks
    std::optional<double> m_dWavelength;      // --wavelength: the DAD band signal as a trace
    std::optional<double> m_dReference;       // --reference
    Peaks::BandOptions m_band;                // --bandwidth, --reference-bandwidth
};

}  // namespace Norv::Pevo::Tools
