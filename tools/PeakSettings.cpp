#include "tools/PeakSettings.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "host/TimeScale.h"
#include "tools/CliError.h"

namespace Norv::Pevo::Tools {
namespace {

double ParseNumber(std::string_view s, const std::string& sWhat) {
    double d = 0.0;
    const auto [pEnd, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || pEnd != s.data() + s.size() || !std::isfinite(d))
        throw CliError::Usage(sWhat + ": '" + std::string(s) + "' is not a finite number");
    return d;
}

// "FROM,TO" in the shown unit, as a window in seconds. The peak table's clock is already
// shifted by the offsets: only the unit changes.
Peaks::TimeWindow ParseWindow(const std::string& sWindow, const char* pszOption, bool bMinutes) {
    const auto iComma = sWindow.find(',');
    if (iComma == std::string::npos) {
        throw CliError::Usage(std::string(pszOption) + " takes FROM,TO; got '" + sWindow + "'");
    }
    const double dFrom = ParseNumber(std::string_view(sWindow).substr(0, iComma), pszOption);
    const double dTo = ParseNumber(std::string_view(sWindow).substr(iComma + 1), pszOption);
    if (dFrom > dTo) throw CliError::Usage(std::string(pszOption) + ": FROM is later than TO");
    const Export::TimeScale unit{bMinutes, 0.0};
    return {unit.ToSeconds(dFrom), unit.ToSeconds(dTo)};
}

}  // namespace

Peaks::PeakOptions PeakSettings::InSeconds(bool bMinutes) const {
    Peaks::PeakOptions result = options;
    const double dPerUnit = bMinutes ? Export::s_SecondsPerMinute : 1.0;
    if (dPeakWidth) result.dPeakWidth = *dPeakWidth * dPerUnit;
    if (dDeadTime) result.dDeadTime = *dDeadTime * dPerUnit;
    for (const auto& sWindow : arrWindows)
        result.arrWindows.push_back(ParseWindow(sWindow, "--window", bMinutes));
    if (sNoiseWindow) result.noiseWindow = ParseWindow(*sNoiseWindow, "--noise-window", bMinutes);
    result.bDeconvolve = !bNoDeconvolution;
    try {
        // No points: the parameters alone are checked.
        Peaks::FindPeaks({}, {}, result);
    } catch (const std::invalid_argument& e) {
        throw CliError::Usage(e.what());
    }
    return result;
}

void AddPeakOptions(CLI::App& sub, PeakSettings& peaks, CLI::Option* pNeeds) {
    auto& arr = peaks.arrOptionsAdded;
    arr.push_back(sub.add_option("--peak-width", peaks.dPeakWidth,
                                 "expected width at half height (s, or min with --minutes); "
                                 "estimated from the largest peak when not given"));
    arr.push_back(sub.add_option("--threshold", peaks.options.dThreshold,
                                 "slope threshold, in standard deviations of the slope's noise")
                      ->capture_default_str());
    arr.push_back(sub.add_option("--noise", peaks.options.dNoise,
                                 "standard deviation of the baseline noise (trace unit); "
                                 "estimated when not given"));
    arr.push_back(
        sub.add_option("--min-height", peaks.options.dMinHeight,
                       "smallest height kept (trace unit); 10 noise deviations when not given"));
    arr.push_back(
        sub.add_option("--min-area", peaks.options.dMinArea, "smallest area kept (trace unit * s)")
            ->capture_default_str());
    arr.push_back(sub.add_option("--window", peaks.arrWindows,
                                 "FROM,TO: keep only peaks whose apex lies in it (repeatable)"));
    arr.push_back(sub.add_flag("--negative", peaks.options.bNegativePeaks,
                               "also find peaks below the baseline"));
    arr.push_back(
        sub.add_option("--skim-ratio", peaks.options.dSkimRatio,
                       "a rider lower than this fraction of the peak it sits on is tangent-skimmed")
            ->capture_default_str());
    arr.push_back(sub.add_flag("--no-deconvolution", peaks.bNoDeconvolution,
                               "do not fit clusters of unresolved peaks with EMGs"));
    arr.push_back(
        sub.add_option("--dead-time", peaks.dDeadTime, "dead time t0 for the capacity factor"));
    arr.push_back(sub.add_option("--noise-window", peaks.sNoiseWindow,
                                 "FROM,TO: where the peak-to-peak noise h of S/N is measured; the "
                                 "longest stretch without peaks when not given"));
    if (pNeeds) {
        for (CLI::Option* pOption : arr) pOption->needs(pNeeds);
    }
}

void AddPeaksFlag(CLI::App& sub, bool& bPeaks, PeakSettings& peaks, const std::string& sWhat) {
    CLI::Option* pPeaks = sub.add_flag("--peaks", bPeaks, sWhat);
    AddPeakOptions(sub, peaks, pPeaks);
}

}  // namespace Norv::Pevo::Tools
