// The Savitzky-Golay filters: the published weights, exactness on polynomials of their order
// (also at the ends of the trace), and how they scale white noise.
#include "peaks/SavitzkyGolay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "SyntheticChromatogram.h"

namespace {

using DuzU2Test::Scatter;

namespace SG = Norv::Pevo::Peaks::SavitzkyGolay;

TEST(SavitzkyGolay, CentreWeightsAreTheTabulatedOnes) {
    // Savitzky & Golay's tables: 5-point quadratic smoothing (-3 12 17 12 -3)/35, 7-point
    // quadratic first derivative (-3 -2 -1 0 1 2 3)/28.
    const std::vector<double> arrSmooth = SG::Weights(2, 2, 0, 0);
    const double arrSmoothExpected[] = {-3, 12, 17, 12, -3};
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(arrSmooth[j], arrSmoothExpected[j] / 35.0, 1e-12);
    const std::vector<double> arrSlope = SG::Weights(3, 2, 1, 0);
    for (int j = 0; j < 7; ++j) EXPECT_NEAR(arrSlope[j], (j - 3) / 28.0, 1e-12);
}

struct PolynomialCase {
    int nWindow;
    int iOrder;
    int iDerivative;
};

class Polynomial : public testing::TestWithParam<PolynomialCase> {};

// A filter of order p reproduces a polynomial of degree p and its derivative at every point,
// the first and last ones included, at any spacing; a wide window stays well conditioned.
TEST_P(Polynomial, IsReproducedEverywhere) {
    const auto [nWindow, iOrder, iDerivative] = GetParam();
    const double dt = 0.25;
    std::vector<double> arrValues;
    const auto f = [&](double t) {
        double y = 0.0;
        for (int p = 0; p <= iOrder; ++p) y += (p + 1) * std::pow(t / 50.0, p);
        return y;
    };
    const auto df = [&](double t) {
        double y = 0.0;
        for (int p = 1; p <= iOrder; ++p) y += (p + 1) * p * std::pow(t / 50.0, p - 1) / 50.0;
        return y;
    };
    for (int i = 0; i < 400; ++i) arrValues.push_back(f(i * dt));
    const std::vector<double> arrOut = SG::Filter(arrValues, nWindow, iOrder, iDerivative, dt);
    ASSERT_EQ(arrOut.size(), arrValues.size());
    for (int i = 0; i < 400; ++i) {
        const double dExpected = iDerivative == 0 ? f(i * dt) : df(i * dt);
        EXPECT_NEAR(arrOut[i], dExpected, 1e-8 * (1.0 + std::abs(dExpected))) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(SavitzkyGolay, Polynomial,
                         testing::Values(PolynomialCase{5, 2, 0}, PolynomialCase{11, 2, 1},
                                         PolynomialCase{9, 4, 0}, PolynomialCase{21, 4, 1},
                                         PolynomialCase{301, 4, 1}, PolynomialCase{399, 2, 0}));

TEST(SavitzkyGolay, ShortTracesUseTheLargestWindowTheyHold) {
    const std::vector<double> arrLine = {1.0, 3.0, 5.0, 7.0};
    const std::vector<double> arrSlope = SG::Filter(arrLine, 11, 2, 1, 1.0);
    for (const double d : arrSlope) EXPECT_NEAR(d, 2.0, 1e-12);
    const std::vector<double> arrTwo = {1.0, 2.0};
    EXPECT_EQ(SG::Filter(arrTwo, 5, 2, 0, 1.0), arrTwo);
    EXPECT_EQ(SG::Filter(arrTwo, 5, 2, 1, 1.0), std::vector<double>(2, 0.0));
    EXPECT_TRUE(SG::Filter(std::vector<double>{}, 5, 2, 0, 1.0).empty());
}

// The centres are filtered in runs of a window, several runs side by side, and a stream fills
// any stretch: on noise (where no polynomial hides a misplaced point), every point is the
// convolution with its window's weights, and a stream cut anywhere gives Filters' values to the
// bit, and over a part of the values those of the part alone. The lengths put the last runs side
// by side or alone, whole or cut short, and the window wider than the trace.
TEST(SavitzkyGolay, StretchesAndRunsGiveTheConvolutionEverywhere) {
    const SG::FilterShape arrShapes[] = {{2, 0}, {2, 1}, {4, 0}, {4, 1}};
    for (const int nWindow : {5, 11, 109}) {
        const int m = nWindow / 2;
        for (const int n : {3, nWindow - 2, nWindow, nWindow + 1, 4 * nWindow + 2 * m,
                            9 * nWindow + 2 * m - 1, 13 * nWindow + 5}) {
            if (n < 3) continue;
            std::vector<double> y;
            for (int i = 0; i < n; ++i) y.push_back(10.0 + 0.01 * i + Scatter(i));
            const double dt = 0.5;
            const auto arrAll = SG::Filters(y, nWindow, arrShapes, dt);
            for (std::size_t k = 0; k < std::size(arrShapes); ++k) {
                const auto [iOrder, iDerivative] = arrShapes[k];
                // The window the filter uses on n points, as Filter documents it.
                int w = std::min(nWindow, n % 2 == 1 ? n : n - 1);
                if (w < iOrder + 1 + (iOrder % 2)) continue;  // too short: copied or zero
                const int h = w / 2;
                for (int i = 0; i < n; ++i) {
                    const int c = std::clamp(i, h, n - 1 - h);
                    const std::vector<double> arrW = SG::Weights(h, iOrder, iDerivative, i - c);
                    double d = 0.0;
                    for (int j = -h; j <= h; ++j) d += arrW[j + h] * y[c + j];
                    d /= std::pow(dt, iDerivative);
                    ASSERT_NEAR(arrAll[k][i], d, 1e-9 * (1.0 + std::abs(d)))
                        << "window " << nWindow << ", " << n << " points, shape " << k << ", point "
                        << i;
                }
            }
            const SG::FilterStream stream(y, nWindow, arrShapes, dt);
            for (const int nStretch : {1, 7, nWindow, 3 * nWindow + 1}) {
                std::vector<std::vector<double>> arrCut(std::size(arrShapes));
                for (int a = 0; a < n; a += nStretch) {
                    const int b = std::min(n, a + nStretch);
                    std::vector<std::vector<double>> arrPart(std::size(arrShapes),
                                                             std::vector<double>(b - a));
                    std::vector<double*> arrOut;
                    for (auto& arr : arrPart) arrOut.push_back(arr.data());
                    stream.Fill(a, b, arrOut);
                    for (std::size_t k = 0; k < arrPart.size(); ++k)
                        arrCut[k].insert(arrCut[k].end(), arrPart[k].begin(), arrPart[k].end());
                }
                EXPECT_EQ(arrCut, arrAll)
                    << "window " << nWindow << ", " << n << " points, stretches of " << nStretch;
            }
            // The same filters over a part of the values (their weights kept, or worked out
            // afresh where the part is too short for the window) are those of the part alone.
            for (const int nPart : {n / 3, n - 1, std::min(n, nWindow + 2)}) {
                if (nPart < 1) continue;
                const auto part = std::span<const double>(y).subspan(n - nPart);
                const auto arrPart = SG::Filters(part, nWindow, arrShapes, dt);
                const SG::FilterStream over = stream.Over(part);
                std::vector<std::vector<double>> arrOver(std::size(arrShapes),
                                                         std::vector<double>(nPart));
                std::vector<double*> arrOut;
                for (auto& arr : arrOver) arrOut.push_back(arr.data());
                over.Fill(0, nPart, arrOut);
                EXPECT_EQ(arrOver, arrPart)
                    << "window " << nWindow << ", " << n << " points, the last " << nPart;
            }
        }
    }
}

TEST(SavitzkyGolay, NoiseGainIsTheRootSumOfSquares) {
    // 5-point quadratic smoothing: sqrt((9 + 144 + 289 + 144 + 9) / 35^2) = sqrt(17/35).
    EXPECT_NEAR(SG::NoiseGain(5, 2, 0), std::sqrt(17.0 / 35.0), 1e-12);
    // 7-point first derivative: sqrt(28) / 28.
    EXPECT_NEAR(SG::NoiseGain(7, 2, 1), 1.0 / std::sqrt(28.0), 1e-12);
}

}  // namespace
