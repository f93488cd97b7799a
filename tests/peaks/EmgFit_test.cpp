// The exponentially modified Gaussian and its fit: the value against the textbook formula where
// that one is safe, the Gaussian limit where it is not, the fit of known curves, and fits on
// several threads at once.
#include "peaks/EmgFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "SyntheticChromatogram.h"

namespace {

using Norv::Pevo::Peaks::EmgApex;
using Norv::Pevo::Peaks::EmgPeak;
using Norv::Pevo::Peaks::EmgValue;
using Norv::Pevo::Peaks::FitEmgs;

TEST(Emg, ValueIsTheTextbookCurveAndTendsToTheGaussian) {
    for (const double dTau : {0.5, 1.0, 3.0, 10.0}) {
        const DuzU2Test::TruePeak truth{250.0, 100.0, 2.0, dTau};
        const EmgPeak peak{250.0, 100.0, 2.0, dTau};
        for (double t = 90.0; t < 160.0; t += 0.37) {
            EXPECT_NEAR(EmgValue(peak, t), DuzU2Test::PeakValue(truth, t), 1e-10)
                << "tau " << dTau << " t " << t;
        }
        EXPECT_NEAR(EmgApex(peak), DuzU2Test::FiguresOf(truth).dApex, 1e-6);
    }
    // tau/sigma = 1e-4: the textbook form overflows (exp(5e7)); ours is the Gaussian (moved by
    // tau, the exponential's mean).
    const EmgPeak narrow{1.0, 0.0, 1.0, 1e-4};
    for (const double t : {-3.0, -1.0, 0.0, 0.5, 2.0}) {
        const double x = t - 1e-4;
        const double dGauss = std::exp(-x * x / 2.0) / std::sqrt(2.0 * std::numbers::pi);
        EXPECT_NEAR(EmgValue(narrow, t), dGauss, 1e-6 * dGauss) << t;
    }
}

// The gradient by area, centre, ln sigma and ln tau against central differences of the value,
// from a broad tail to the Gaussian limit.
TEST(Emg, GradientIsTheDerivativeOfTheValue) {
    for (const double dTau : {20.0, 2.0, 0.3, 0.01}) {
        const EmgPeak peak{250.0, 100.0, 2.0, dTau};
        for (double t = 92.0; t < 130.0; t += 1.3) {
            const auto g = Norv::Pevo::Peaks::EmgGradient(peak, t);
            const auto at = [&](int j, double d) {
                EmgPeak p = peak;
                if (j == 0) p.dArea += d;
                if (j == 1) p.dCentre += d;
                if (j == 2) p.dSigma *= std::exp(d);
                if (j == 3) p.dTau *= std::exp(d);
                return EmgValue(p, t);
            };
            // Near the Gaussian limit the value itself is good to about 1e-10 (the exponent
            // sums terms of 2e4), which bounds how closely differences can follow.
            for (int j = 0; j < 4; ++j) {
                const double d = 1e-5;
                const double dNumeric = (at(j, d) - at(j, -d)) / (2.0 * d);
                EXPECT_NEAR(g[j], dNumeric, 1e-4 * (1.0 + std::abs(dNumeric)))
                    << "tau " << dTau << " t " << t << " parameter " << j;
            }
        }
    }
}

std::vector<double> Sample(const std::vector<EmgPeak>& arr, std::vector<double>& arrTimes) {
    std::vector<double> arrValues;
    for (double t = 80.0; t <= 160.0; t += 0.1) {
        double y = 0.0;
        for (const EmgPeak& p : arr) y += EmgValue(p, t);
        arrTimes.push_back(t);
        arrValues.push_back(y);
    }
    return arrValues;
}

TEST(Emg, FitRecoversTwoOverlappingCurves) {
    const std::vector<EmgPeak> arrTruth = {{500, 110, 2.0, 1.5}, {300, 118, 2.5, 2.5}};
    std::vector<double> arrTimes;
    const std::vector<double> arrValues = Sample(arrTruth, arrTimes);
    const auto fit = FitEmgs(arrTimes, arrValues, {{450, 111, 2.5, 1.0}, {350, 119, 2.0, 1.0}});
    ASSERT_TRUE(fit.bConverged);
    EXPECT_LT(fit.dResidual, 1e-6);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(fit.arrPeaks[k].dArea, arrTruth[k].dArea, 1e-4 * arrTruth[k].dArea);
        EXPECT_NEAR(fit.arrPeaks[k].dCentre, arrTruth[k].dCentre, 1e-4);
        EXPECT_NEAR(fit.arrPeaks[k].dSigma, arrTruth[k].dSigma, 1e-4);
        EXPECT_NEAR(fit.arrPeaks[k].dTau, arrTruth[k].dTau, 1e-4);
    }
}

TEST(Emg, FitWithTooFewPointsReturnsTheStartUnconverged) {
    const std::vector<double> arrTimes = {1, 2, 3};
    const std::vector<double> arrValues = {0, 1, 0};
    const auto fit = FitEmgs(arrTimes, arrValues, {{1, 2, 1, 1}});
    EXPECT_FALSE(fit.bConverged);
    EXPECT_EQ(fit.arrPeaks[0].dArea, 1.0);
}

// Each fit has its own workspace: fits on several threads give each thread the single-threaded
// result (run under TSan in CI).
TEST(Emg, FitsRunOnSeveralThreadsAtOnce) {
    const std::vector<EmgPeak> arrTruth = {{500, 110, 2.0, 1.5}, {300, 118, 2.5, 2.5}};
    std::vector<double> arrTimes;
    const std::vector<double> arrValues = Sample(arrTruth, arrTimes);
    const std::vector<EmgPeak> arrStart = {{450, 111, 2.5, 1.0}, {350, 119, 2.0, 1.0}};
    const auto expected = FitEmgs(arrTimes, arrValues, arrStart);
    std::vector<double> arrAreas(8, 0.0);
    std::vector<std::thread> arrThreads;
    for (std::size_t k = 0; k < arrAreas.size(); ++k) {
        arrThreads.emplace_back(
            [&, k] { arrAreas[k] = FitEmgs(arrTimes, arrValues, arrStart).arrPeaks[0].dArea; });
    }
    for (auto& thread : arrThreads) thread.join();
    for (const double d : arrAreas) EXPECT_EQ(d, expected.arrPeaks[0].dArea);
}

}  // namespace
