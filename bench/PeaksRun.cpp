#include "bench/PeaksRun.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/BenchClock.h"
#include "peaks/EmgFit.h"
#include "peaks/PeakFinder.h"

namespace Norv::Pevo::Bench {
namespace {

constexpr std::size_t s_TracePoints = std::size_t{1} << 20;
constexpr int s_TracePeaks = 200;
constexpr double s_Rate = 80.0;  // Hz
constexpr std::size_t s_ClusterPoints = 2000;
constexpr double s_TargetFindVsRead = 3.0;
constexpr double s_TargetFitSeconds = 0.020;

// A deterministic value in [-1, 1) for an index.
double Noise(std::uint64_t i) {
    std::uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

}  // namespace

PeaksFigures MeasurePeaks(int nRuns) {
    PeaksFigures fig;
    fig.nPoints = s_TracePoints;
    // 200 tailing peaks of 1 to 3 s, one every 65 s, on a drifting baseline.
    std::vector<Peaks::EmgPeak> arrPeaks;
    for (int k = 0; k < s_TracePeaks; ++k) {
        arrPeaks.push_back({100.0 + 5.0 * (k % 9), 30.0 + 65.0 * k, 1.0 + 0.01 * k, 0.5});
    }
    std::vector<double> arrTimes(s_TracePoints), arrValues(s_TracePoints);
    for (std::size_t i = 0; i < s_TracePoints; ++i) {
        const double t = static_cast<double>(i) / s_Rate;
        arrTimes[i] = t;
        arrValues[i] = 2.0 + 1e-4 * t + 0.05 * Noise(i);
    }
    for (const auto& peak : arrPeaks) {
        const auto iFrom = static_cast<std::size_t>(std::max(0.0, (peak.dCentre - 20.0) * s_Rate));
        const auto iTo =
            std::min(s_TracePoints, static_cast<std::size_t>((peak.dCentre + 40.0) * s_Rate));
        for (std::size_t i = iFrom; i < iTo; ++i)
            arrValues[i] += Peaks::EmgValue(peak, arrTimes[i]);
    }
    fig.dFind = BestOf(nRuns, [&] {
        const auto table = Peaks::FindPeaks(arrTimes, arrValues);
        fig.nPeaks = table.arrPeaks.size();
    });

    // Five overlapping peaks over 2,000 points, the fit started 10-20 % off.
    const std::vector<Peaks::EmgPeak> arrTruth = {{500, 100, 2, 1.5},
                                                  {300, 106, 2, 1.5},
                                                  {400, 112, 2.2, 1.5},
                                                  {200, 118, 2, 2},
                                                  {350, 124, 2.5, 1.5}};
    std::vector<double> arrT, arrY;
    for (std::size_t i = 0; i < s_ClusterPoints; ++i) {
        const double t = 85.0 + 0.03 * static_cast<double>(i);
        double y = 0.0;
        for (const auto& peak : arrTruth) y += Peaks::EmgValue(peak, t);
        arrT.push_back(t);
        arrY.push_back(y + 0.05 * Noise(i));
    }
    std::vector<Peaks::EmgPeak> arrStart;
    for (auto peak : arrTruth) {
        peak.dArea *= 1.1;
        peak.dCentre += 0.5;
        peak.dSigma *= 1.2;
        peak.dTau *= 0.8;
        arrStart.push_back(peak);
    }
    fig.dFit =
        BestOf(nRuns, [&] { fig.bFitConverged = Peaks::FitEmgs(arrT, arrY, arrStart).bConverged; });
    return fig;
}

void PrintPeaks(const PeaksFigures& fig, std::optional<double> dReadSeconds) {
    fmt::print("\n(j) peak detection and integration of a {}-point trace with {} peaks\n",
               MiText(fig.nPoints), s_TracePeaks);
    fmt::print("  found {} peaks in {:.1f} ms", fig.nPeaks, fig.dFind * 1e3);
    if (dReadSeconds) {
        const double dRatio = fig.dFind / *dReadSeconds;
        fmt::print(", {:.1f} x reading the trace (target <= {}: {})\n", dRatio, s_TargetFindVsRead,
                   dRatio <= s_TargetFindVsRead ? "met" : "NOT met");
    } else {
        fmt::print(" (no 1 Mi trace read in (b) to compare with)\n");
    }
    fmt::print(
        "(k) EMG fit of a 5-peak cluster of {} points: {:.1f} ms{} (target <= {:.0f} ms: {})\n",
        s_ClusterPoints, fig.dFit * 1e3, fig.bFitConverged ? "" : ", not converged",
        s_TargetFitSeconds * 1e3, fig.dFit <= s_TargetFitSeconds ? "met" : "NOT met");
}

}  // namespace Norv::Pevo::Bench
