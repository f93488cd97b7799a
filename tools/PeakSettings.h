// PeakSettings: the peak detection's options as every command that finds peaks takes them
// (`peaks`, `export --peaks`, `convert --peaks`, `plot --peaks`), defined once: --peak-width,
// --threshold, --noise, --min-height, --min-area, --window, --negative, --skim-ratio,
// --no-deconvolution, --dead-time, --noise-window (docs/peaks.md).
//
// Times are given in the command's shown unit (seconds, or minutes with --minutes) and on its
// clock (with each trace's offset added under --apply-offsets); InSeconds gives the options
// the peak search takes.
//
//   PeakSettings peaks;
//   AddPeakOptions(*sub, peaks);
//   ...
//   const Peaks::PeakOptions options = peaks.InSeconds(times.bMinutes);
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "peaks/PeakFinder.h"

namespace Norv::Pevo::Tools {

struct PeakSettings {
    Peaks::PeakOptions options;                 // the parameters without times
    std::optional<double> dPeakWidth;           // --peak-width, in the shown unit
    std::optional<double> dDeadTime;            // --dead-time, in the shown unit
    std::vector<std::string> arrWindows;        // --window FROM,TO, in the shown unit
    std::optional<std::string> sNoiseWindow;    // --noise-window FROM,TO
    bool bNoDeconvolution = false;              // --no-deconvolution
    std::vector<CLI::Option*> arrOptionsAdded;  // every option above, as registered

    // The options in seconds, for times shown in minutes or not. Raises CliError (usage) for a
    // window that is not FROM,TO and a parameter out of its range.
    Peaks::PeakOptions InSeconds(bool bMinutes) const;
};

// Adds the options above to `sub`; with `pNeeds`, each of them needs that option (--peaks).
void AddPeakOptions(CLI::App& sub, PeakSettings& peaks, CLI::Option* pNeeds = nullptr);

// Adds --peaks and the options above, each needing it; true in `bPeaks` when given.
void AddPeaksFlag(CLI::App& sub, bool& bPeaks, PeakSettings& peaks, const std::string& sWhat);

}  // namespace Norv::Pevo::Tools
