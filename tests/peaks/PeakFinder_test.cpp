// FindPeaks against chromatograms built from known analytic peaks: the truth table.
#include "peaks/PeakFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SyntheticChromatogram.h"
#include "TruthTable.h"

namespace {

using namespace DuzU2Test;
using Norv::Pevo::Peaks::FindPeaks;
using Norv::Pevo::Peaks::Peak;
using Norv::Pevo::Peaks::PeakOptions;
using Norv::Pevo::Peaks::PeakTable;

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

// Every peak of the table is found whatever the seed of the noise: a wobble of the noise, or of
// a bending baseline, just before a peak's rise is no dip to climb out of.
TEST(PeakFinderSeeds, FindsEveryPeakOnTwentySeeds) {
    for (TruthCase tc : TruthTable()) {
        for (std::uint64_t iSeed = 1; iSeed <= 20; ++iSeed) {
            tc.chromatogram.iSeed = iSeed;
            const Trace trace = Build(tc.chromatogram);
            EXPECT_EQ(FindPeaks(trace.arrTimes, trace.arrValues, tc.options).arrPeaks.size(),
                      tc.chromatogram.arrPeaks.size())
                << tc.sName << " seed " << iSeed;
        }
    }
}

// A pair split valley to valley on a bending baseline, where drawn baselines cut the areas, is
// fitted whole with a quadratic baseline: the fitted areas hold to 2 % on every seed.
TEST(PeakFinderSeeds, ValleyToValleyPairIsFittedAboveItsBentBaseline) {
    for (TruthCase tc : TruthTable()) {
        if (tc.sName != "valley_to_valley") continue;
        for (std::uint64_t iSeed = 1; iSeed <= 20; ++iSeed) {
            tc.chromatogram.iSeed = iSeed;
            const Trace trace = Build(tc.chromatogram);
            const PeakTable table = FindPeaks(trace.arrTimes, trace.arrValues, tc.options);
            ASSERT_EQ(table.arrPeaks.size(), 2u) << "seed " << iSeed;
            for (std::size_t k = 0; k < 2; ++k) {
                ASSERT_TRUE(table.arrPeaks[k].fit.has_value()) << "seed " << iSeed;
                EXPECT_NEAR(table.arrPeaks[k].fit->dArea / tc.chromatogram.arrPeaks[k].dArea, 1.0,
                            0.02)
                    << "seed " << iSeed << " peak " << k + 1;
            }
        }
    }
}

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

// The noise is 1.4826 MAD / sqrt(6) of the second differences (docs/peaks.md, step 1), the
// medians exactly those a sort gives, whatever the values: noise about 0, the same far from 0
// (every value sharing its leading bits), a quantised trace (many equal differences), and one
// with a few huge outliers.
TEST(PeakFinderNoise, EstimateIsTheMadOfTheSecondDifferences) {
    const auto median = [](std::vector<double> arr) {
        std::sort(arr.begin(), arr.end());
        return arr[arr.size() / 2];
    };
    const std::size_t n = 50001;  // every difference taken
    for (const int iCase : {0, 1, 2, 3}) {
        std::vector<double> arrTimes, arrValues;
        for (std::size_t i = 0; i < n; ++i) {
            double y = Scatter(i);
            if (iCase == 1) y += 1e6;
            if (iCase == 2) y = std::round(4.0 * y) / 4.0;
            if (iCase == 3 && i % 997 == 0) y = 1e300;
            arrTimes.push_back(0.1 * static_cast<double>(i));
            arrValues.push_back(y);
        }
        std::vector<double> arrDiff;
        for (std::size_t i = 1; i + 1 < n; ++i)
            arrDiff.push_back(arrValues[i + 1] - 2.0 * arrValues[i] + arrValues[i - 1]);
        const double dMedian = median(arrDiff);
        for (double& d : arrDiff) d = std::abs(d - dMedian);
        const double dMad = median(arrDiff);
        ASSERT_GT(dMad, 0.0) << "case " << iCase;
        EXPECT_EQ(FindPeaks(arrTimes, arrValues).dNoise, 1.4826 * dMad / std::sqrt(6.0))
            << "case " << iCase;
    }
}

// The smoothing and the slope are held a stretch at a time as the detection walks through the
// trace, the baseline slope's medians block by block: the same peak, repeated on a drifting
// baseline at every phase against those stretches and blocks (and across their edges), in a
// trace far longer than any of them, comes out with the same figures each time as in the first
// stretch, and in a trace no longer than one stretch as well.
TEST(PeakFinderStretches, FindsTheSamePeakWhereverItFallsInTheStretches) {
    const double dRate = 10.0;
    const int nSpacing = 997;  // points; prime to the blocks and the stretches
    for (const int nPeaks : {1, 60}) {
        Chromatogram c;
        c.dRate = dRate;
        c.dDuration = 20.0 + (nPeaks + 1) * nSpacing / dRate;
        c.dOffset = 5.0;
        c.dDrift = 1e-3;
        for (int k = 0; k < nPeaks; ++k)
            c.arrPeaks.push_back({40.0, 20.0 + k * nSpacing / dRate, 1.5, 0.6});
        const Trace trace = Build(c);
        PeakOptions options;
        options.dNoise = 1e-3;
        options.dPeakWidth = 4.0;
        const PeakTable table = FindPeaks(trace.arrTimes, trace.arrValues, options);
        ASSERT_EQ(table.arrPeaks.size(), static_cast<std::size_t>(nPeaks));
        const Peak& first = table.arrPeaks.front();
        for (int k = 0; k < nPeaks; ++k) {
            const Peak& peak = table.arrPeaks[k];
            const double dShift = k * nSpacing / dRate;
            const auto same = [&](double d, double dFirst, const char* pszFigure) {
                EXPECT_NEAR(d, dFirst, 1e-8 * std::abs(dFirst)) << pszFigure << " of peak " << k;
            };
            same(peak.dRetention - dShift, first.dRetention, "retention");
            same(peak.dStart - dShift, first.dStart, "start");
            same(peak.dEnd - dShift, first.dEnd, "end");
            same(peak.dArea, first.dArea, "area");
            same(peak.dHeight, first.dHeight, "height");
            same(peak.dWidthHalf, first.dWidthHalf, "W0.5");
            same(peak.dWidth5, first.dWidth5, "W0.05");
            same(peak.dWidthBase, first.dWidthBase, "tangent width");
            same(peak.dTailing, first.dTailing, "tailing");
            EXPECT_EQ(peak.sBaseline, "BB") << "peak " << k;
        }
        EXPECT_NEAR(first.dArea, 40.0, 0.2);
    }
}

}  // namespace
