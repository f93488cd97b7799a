// TruthTable: the synthetic chromatograms of known analytic peaks that the peak library is held
// to (tests/peaks/PeakFinder_test.cpp) and that the benchmark's peer comparison hands to
// SciPy (bench/PeaksTruthExport.cpp), with the targets of each and the class it belongs to.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SyntheticChromatogram.h"
#include "peaks/PeakFinder.h"

namespace DuzU2Test {

using Norv::Pevo::Peaks::PeakOptions;

// Relative tolerances; a figure whose tolerance is unset is not compared.
struct Targets {
    std::optional<double> dArea;        // relative, of the integrated area
    std::optional<double> dFittedArea;  // relative, of the area of the fit
    bool bApex = true;                  // apex within one sample interval
    std::optional<double> dShape;       // relative, plate count (half height) and tailing
};

struct TruthCase {
    std::string sName;
    std::string sClass;  // resolved, riders, clusters, ...: what the peer comparison groups by
    Chromatogram chromatogram;
    Targets targets;
    std::string sBaselines;  // the baseline codes, one per peak, joined by spaces; empty: any
    PeakOptions options{};
};

// A chromatogram of the peaks with white noise of the deviation, sampled at the rate (Hz).
Chromatogram With(std::vector<TruePeak> arrPeaks, double dNoise, double dRate = 10.0);

std::vector<TruthCase> TruthTable();

inline void PrintTo(const TruthCase& tc, std::ostream* pOut) {
    *pOut << tc.sName;
}

}  // namespace DuzU2Test
