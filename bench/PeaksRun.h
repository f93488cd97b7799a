// PeaksRun: the peak library's figures for duzu2_bench: (j) detection and integration of a
// 1 Mi-point trace with 200 peaks, against reading a trace of as many points, and (k) the
// EMG fit of a five-peak cluster of 2,000 points. Synthetic, deterministic data made here;
// single-threaded.
#pragma once

#include <cstddef>
#include <optional>

namespace Norv::Pevo::Bench {

struct PeaksFigures {
    std::size_t nPoints = 0;  // of the trace of (j)
    std::size_t nPeaks = 0;   // found in it
    double dFind = 0.0;       // seconds of FindPeaks on it
    double dFit = 0.0;        // seconds of the fit of (k)
    bool bFitConverged = false;
};

PeaksFigures MeasurePeaks(int nRuns);

// `dReadSeconds`: the trace request of (b) for the same number of points, when measured.
void PrintPeaks(const PeaksFigures& fig, std::optional<double> dReadSeconds);

}  // namespace Norv::Pevo::Bench
