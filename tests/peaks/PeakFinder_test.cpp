// FindPeaks against chromatograms built from known analytic peaks: the truth table.
#include "peaks/PeakFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "SyntheticChromatogram.h"

namespace {

using namespace DuzU2Test;
using Norv::Pevo::Peaks::FindPeaks;
using Norv::Pevo::Peaks::Peak;
using Norv::Pevo::Peaks::PeakOptions;
using Norv::Pevo::Peaks::PeakTable;

// Relative tolerances; a figure whose tolerance is unset is not compared.
struct Targets {
    std::optional<double> dArea;        // relative, of the integrated area
    std::optional<double> dFittedArea;  // relative, of the area of the fit
    bool bApex = true;                  // apex within one sample interval
    std::optional<double> dShape;       // relative, plate count (half height) and tailing
};

struct TruthCase {
    std::string sName;
    Chromatogram chromatogram;
    Targets targets;
    std::string sBaselines;  // the baseline codes, one per peak, joined by spaces; empty: any
    PeakOptions options{};
};

// A Gaussian of height H.
TruePeak Gauss(double dHeight, double dCentre, double dSigma) {
    return {dHeight * dSigma * std::sqrt(2.0 * 3.14159265358979323846), dCentre, dSigma, 0.0};
}
TruePeak Emg(double dArea, double dCentre, double dSigma, double dTau) {
    return {dArea, dCentre, dSigma, dTau};
}

// Two equal Gaussians of sigma 3 s at the resolution Rs (half-height widths).
std::vector<TruePeak> Pair(double dRs, double dHeight, double dFirst = 300.0) {
    const double dSigma = 3.0;
    const double dApart = dRs * 2.0 * 2.35482 * dSigma / 1.18;
    return {Gauss(dHeight, dFirst, dSigma), Gauss(dHeight, dFirst + dApart, dSigma)};
}

Chromatogram With(std::vector<TruePeak> arrPeaks, double dNoise, double dRate = 10.0) {
    Chromatogram c;
    c.arrPeaks = std::move(arrPeaks);
    c.dNoise = dNoise;
    c.dRate = dRate;
    return c;
}

std::vector<TruthCase> TruthTable() {
    std::vector<TruthCase> arr;
    const double H = 100.0;
    const Targets resolved{0.005, std::nullopt, true, 0.01};
    arr.push_back({"gaussian_sn1000", With({Gauss(H, 300, 3)}, NoiseFor(H, 1000)), resolved, "BB"});
    arr.push_back({"gaussian_sn100", With({Gauss(H, 300, 3)}, NoiseFor(H, 100)), resolved, "BB"});
    arr.push_back({"emg_sn1000", With({Emg(800, 300, 3, 2)}, NoiseFor(H, 1000)), resolved, "BB"});
    arr.push_back(
        {"emg_sn100_tailing", With({Emg(800, 300, 2, 3)}, NoiseFor(H, 100)), resolved, "BB"});
    arr.push_back(
        {"gaussian_1hz", With({Gauss(H, 300, 5)}, NoiseFor(H, 300), 1.0), resolved, "BB"});
    arr.push_back(
        {"gaussian_80hz", With({Gauss(H, 300, 0.5)}, NoiseFor(H, 300), 80.0), resolved, "BB"});
    {
        Chromatogram c =
            With({Gauss(H, 150, 3), Gauss(50, 300, 3), Gauss(H, 450, 4)}, NoiseFor(50, 200));
        c.dOffset = 5.0;
        c.dDrift = 0.02;
        arr.push_back({"three_drifting", c, resolved, "BB BB BB"});
    }
    {
        Chromatogram c = With({Gauss(H, 200, 3), Emg(600, 400, 2.5, 1.5)}, NoiseFor(H, 300));
        c.dCurve = 1e-4;
        arr.push_back({"curved_baseline", c, resolved, "BB BB"});
    }
    arr.push_back({"pair_rs3", With(Pair(3.0, H), NoiseFor(H, 300)), resolved, "BB BB"});
    arr.push_back({"pair_rs1.5", With(Pair(1.5, H), NoiseFor(H, 300)), resolved, "BV VB"});
    arr.push_back({"pair_rs1.0_deconvolved",
                   With(Pair(1.0, H), NoiseFor(H, 300)),
                   {std::nullopt, 0.02, false, std::nullopt},
                   "BV VB"});
    arr.push_back({"pair_rs0.8_deconvolved",
                   With(Pair(0.8, H), NoiseFor(H, 300)),
                   {std::nullopt, 0.05, false, std::nullopt},
                   "BV VB"});
    arr.push_back({"emg_pair_rs1.0_deconvolved",
                   With({Emg(800, 300, 2, 1.5), Emg(500, 312, 2, 1.5)}, NoiseFor(H, 300)),
                   {std::nullopt, 0.02, false, std::nullopt},
                   "BV VB"});
    arr.push_back({"gaussian_sn10",
                   With({Gauss(H, 300, 3)}, NoiseFor(H, 10)),
                   {0.05, std::nullopt, false, std::nullopt},
                   "BB"});
    arr.push_back({"rider_on_tail",
                   With({Emg(3000, 300, 3, 6), Gauss(15, 325, 2)}, NoiseFor(H, 1000)),
                   {std::nullopt, 0.02, false, std::nullopt},
                   "BV T"});
    {
        // A valley above the true baseline but below the chord of a convex baseline: the
        // baseline is drawn to the valley.
        Chromatogram c = With(Pair(1.2, H, 60.0), NoiseFor(H, 1000));
        c.dDuration = 130.0;
        c.dCurve = 0.01;
        c.dCurveAt = 67.0;
        arr.push_back(
            {"valley_to_valley", c, {std::nullopt, std::nullopt, true, std::nullopt}, "BP PB"});
    }
    arr.push_back({"rider_on_front",
                   With({Gauss(15, 286, 2), Emg(3000, 300, 3, 1)}, NoiseFor(H, 1000)),
                   {std::nullopt, 0.02, false, std::nullopt},
                   "T VB"});
    {
        TruthCase negative{"negative_peak",
                           With({Gauss(H, 200, 3), Gauss(-40, 400, 3)}, NoiseFor(40, 300)),
                           resolved, "BB BB"};
        negative.options.bNegativePeaks = true;
        arr.push_back(negative);
    }
    return arr;
}

void PrintTo(const TruthCase& tc, std::ostream* pOut) {
    *pOut << tc.sName;
}

class Truth : public testing::TestWithParam<TruthCase> {};

TEST_P(Truth, FindsEveryPeakWithItsFigures) {
    const TruthCase& tc = GetParam();
    const Trace trace = Build(tc.chromatogram);
    const PeakTable table = FindPeaks(trace.arrTimes, trace.arrValues, tc.options);
    const auto& truth = tc.chromatogram.arrPeaks;
    ASSERT_EQ(table.arrPeaks.size(), truth.size());
    std::string sCodes;
    const double dInterval = 1.0 / tc.chromatogram.dRate;
    for (std::size_t k = 0; k < truth.size(); ++k) {
        const Peak& peak = table.arrPeaks[k];
        const TrueFigures f = FiguresOf(truth[k]);
        SCOPED_TRACE("peak " + std::to_string(k + 1) + " at " + std::to_string(f.dApex) + " s");
        sCodes += (k ? " " : "") + peak.sBaseline;
        if (tc.targets.dArea) {
            EXPECT_NEAR(peak.dArea / truth[k].dArea, 1.0, *tc.targets.dArea);
        }
        if (tc.targets.bApex) {
            EXPECT_NEAR(peak.dRetention, f.dApex, dInterval);
        }
        if (tc.targets.dShape) {
            EXPECT_NEAR(peak.dPlatesHalf / f.dPlatesHalf, 1.0, *tc.targets.dShape);
            EXPECT_NEAR(peak.dTailing / f.dTailing, 1.0, *tc.targets.dShape);
        }
        if (tc.targets.dFittedArea) {
            ASSERT_TRUE(peak.fit.has_value());
            EXPECT_NEAR(peak.fit->dArea / truth[k].dArea, 1.0, *tc.targets.dFittedArea);
            EXPECT_NEAR(peak.fit->dRetention, f.dApex, dInterval);
        }
    }
    if (!tc.sBaselines.empty()) {
        EXPECT_EQ(sCodes, tc.sBaselines);
    }
}

INSTANTIATE_TEST_SUITE_P(Peaks, Truth, testing::ValuesIn(TruthTable()), [](const auto& info) {
    std::string s = info.param.sName;
    for (char& c : s)
        if (c == '.') c = '_';
    return s;
});

// At the default threshold, noise alone makes no peak: 1000 seeds of white noise, with and
// without negative peaks.
TEST(PeakFinderNoise, FindsNoPeakOnPureNoise) {
    int nSpurious = 0;
    for (std::uint64_t iSeed = 1; iSeed <= 1000; ++iSeed) {
        Chromatogram c = With({}, 1.0);
        c.dDuration = 300.0;
        c.iSeed = iSeed;
        const Trace trace = Build(c);
        PeakOptions options;
        options.bNegativePeaks = iSeed % 2 == 0;
        nSpurious +=
            static_cast<int>(FindPeaks(trace.arrTimes, trace.arrValues, options).arrPeaks.size());
    }
    EXPECT_EQ(nSpurious, 0);
}

}  // namespace
