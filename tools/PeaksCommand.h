// PeaksCommand: `duzu2 peaks ACQ TRACE... [--wavelength NM ...] [--format table|csv|json]
// [-o FILE]`, the peak table of each trace named by id (and of the DAD signal when a wavelength
// is given): retention time, area, height, widths, tailing, plates, resolution, S/N and how
// each peak was integrated (peaks/PeakFinder.h, docs/peaks.md).
//
// Times and widths are shown and given in seconds, or minutes with --minutes; areas are in the
// trace's unit times seconds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "peaks/BandSignal.h"
#include "peaks/PeakFinder.h"
#include "tools/Command.h"
#include "tools/PeakSettings.h"

namespace Norv::Pevo::Tools {

class PeaksCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;                    // ACQ
    std::vector<std::string> m_arrIds;     // TRACE..., as typed
    std::optional<double> m_dWavelength;   // --wavelength: the DAD signal as one more trace
    std::optional<double> m_dReference;    // --reference
    Peaks::BandOptions m_band;             // --bandwidth, --reference-bandwidth
    PeakSettings m_peaks;                  // the detection's parameters
    std::string m_sFormat;                 // --format (or --json)
    Export::TimeOptions m_times;           // --minutes, --apply-offsets
    std::optional<std::string> m_sOutput;  // -o
};

}  // namespace Norv::Pevo::Tools
