// The formula table: every figure of the peak table equals its formula exactly, for given widths
// and times (the functions alone, then the figures FindPeaks reports against its own widths).
#include "peaks/PeakFigures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SyntheticChromatogram.h"
#include "peaks/PeakFinder.h"

namespace {

namespace Figures = Norv::Pevo::Peaks::Figures;

struct FormulaCase {
    const char* pszName;
    double dGot;
    double dExpected;
};

TEST(PeakFigures, EachFormulaGivesItsWorkedNumber) {
    // tR 300 s, W0.5 6 s, Wb 10 s, W0.05 12 s with the front 5 s, a 4 s and b 6 s at 10 %,
    // a second peak at 330 s with W0.5 9 s, H 50 over h 0.4, dead time 60 s.
    const FormulaCase arrCases[] = {
        {"N half height, 5.54 (300/6)^2", Figures::PlateCountHalfHeight(300, 6), 13850.0},
        {"N tangent, 16 (300/10)^2", Figures::PlateCountTangent(300, 10), 14400.0},
        {"tailing, 12 / (2 5)", Figures::TailingFactor(12, 5), 1.2},
        {"asymmetry, 6 / 4", Figures::Asymmetry(4, 6), 1.5},
        {"resolution, 1.18 (330 - 300) / (6 + 9)", Figures::Resolution(300, 330, 6, 9), 2.36},
        {"S/N, 2 50 / 0.4", Figures::SignalToNoise(50, 0.4), 250.0},
        {"k, (300 - 60) / 60", Figures::CapacityFactor(300, 60), 4.0},
    };
    for (const FormulaCase& c : arrCases) EXPECT_NEAR(c.dGot, c.dExpected, 1e-9) << c.pszName;
}

TEST(PeakFigures, TheTableHoldsToItsOwnFormulas) {
    using namespace DuzU2Test;
    Chromatogram c;
    c.arrPeaks = {{600, 150, 3, 0}, {900, 200, 3, 2}, {300, 290, 4, 0}};
    c.dNoise = 0.05;
    const Trace trace = Build(c);
    Norv::Pevo::Peaks::PeakOptions options;
    options.dDeadTime = 40.0;
    const auto table = Norv::Pevo::Peaks::FindPeaks(trace.arrTimes, trace.arrValues, options);
    ASSERT_EQ(table.arrPeaks.size(), 3u);
    double dTotal = 0.0;
    for (const auto& peak : table.arrPeaks) dTotal += peak.dArea;
    for (std::size_t k = 0; k < table.arrPeaks.size(); ++k) {
        const auto& p = table.arrPeaks[k];
        SCOPED_TRACE("peak " + std::to_string(k + 1));
        EXPECT_EQ(p.iNumber, static_cast<int>(k) + 1);
        EXPECT_DOUBLE_EQ(p.dPlatesHalf, 5.54 * std::pow(p.dRetention / p.dWidthHalf, 2));
        EXPECT_DOUBLE_EQ(p.dPlatesTangent, 16.0 * std::pow(p.dRetention / p.dWidthBase, 2));
        EXPECT_DOUBLE_EQ(p.dAreaPercent, 100.0 * p.dArea / dTotal);
        ASSERT_TRUE(p.dSignalToNoise && p.dCapacityFactor);
        EXPECT_DOUBLE_EQ(*p.dSignalToNoise, 2.0 * p.dHeight / table.dPeakToPeakNoise);
        EXPECT_DOUBLE_EQ(*p.dCapacityFactor, (p.dRetention - 40.0) / 40.0);
        EXPECT_EQ(p.dResolution.has_value(), k > 0);
        if (k > 0) {
            const auto& q = table.arrPeaks[k - 1];
            EXPECT_DOUBLE_EQ(*p.dResolution,
                             1.18 * (p.dRetention - q.dRetention) / (q.dWidthHalf + p.dWidthHalf));
        }
        // W0.05 >= W0.5, and a Gaussian's tangent base width is 4 sigma, 1.7 W0.5.
        EXPECT_GT(p.dWidth5, p.dWidthHalf);
        EXPECT_GT(p.dWidthBase, p.dWidthHalf);
    }
    EXPECT_NEAR(table.arrPeaks[0].dWidthBase, 12.0, 0.12);
    EXPECT_NEAR(table.arrPeaks[0].dAsymmetry, 1.0, 0.01);
    EXPECT_GT(table.arrPeaks[1].dAsymmetry, 1.1);
    // The noise window lies clear of every peak.
    for (const auto& p : table.arrPeaks) {
        EXPECT_TRUE(table.noiseWindow.dTo < p.dStart || table.noiseWindow.dFrom > p.dEnd);
    }
}

}  // namespace
