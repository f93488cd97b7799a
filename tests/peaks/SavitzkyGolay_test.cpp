// The Savitzky-Golay filters: the published weights, exactness on polynomials of their order
// (also at the ends of the trace), and how they scale white noise.
#include "peaks/SavitzkyGolay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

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

TEST(SavitzkyGolay, NoiseGainIsTheRootSumOfSquares) {
    // 5-point quadratic smoothing: sqrt((9 + 144 + 289 + 144 + 9) / 35^2) = sqrt(17/35).
    EXPECT_NEAR(SG::NoiseGain(5, 2, 0), std::sqrt(17.0 / 35.0), 1e-12);
    // 7-point first derivative: sqrt(28) / 28.
    EXPECT_NEAR(SG::NoiseGain(7, 2, 1), 1.0 / std::sqrt(28.0), 1e-12);
}

}  // namespace
