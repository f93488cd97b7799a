/*
 * Computes synthetic chromatogram traces and the exact figures their peaks should have. Build sums
 * offset, drift, curve and the analytic PeakValue of each peak at every time point, then adds
 * seeded Gaussian noise. FiguresOf works on the same PeakValue numerically, without noise or
 * baseline, so its figures belong to the very curve that Build samples. Scatter stands apart as a
 * stateless source of repeatable values.
 */
#include "SyntheticChromatogram.h"

#include <cmath>
#include <numbers>
#include <random>

namespace DuzU2Test {
namespace {

// Standard normal deviates by Box-Muller from the 64-bit Mersenne Twister, whose output the
// C++ standard fixes: the same numbers on every platform.
class Normal {
public:
    explicit Normal(std::uint64_t iSeed) : m_engine(iSeed) {}
    double operator()() {
        // The added 0.5 keeps u1 above 0, where the logarithm would be infinite.
        const double u1 = (static_cast<double>(m_engine() >> 11) + 0.5) * 0x1.0p-53;
        const double u2 = (static_cast<double>(m_engine() >> 11) + 0.5) * 0x1.0p-53;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    std::mt19937_64 m_engine;
};

template <typename F>
double Bisect(F f, double a, double b) {
    // f(a) and f(b) of opposite signs.
    for (int i = 0; i < 200; ++i) {
        const double m = (a + b) / 2.0;
        // The half kept is the one where the sign still changes, so a always stays on the side of
        // its first sign.
        if ((f(m) > 0.0) == (f(a) > 0.0)) {
            a = m;
        } else {
            b = m;
        }
    }
    return (a + b) / 2.0;
}

}  // namespace

double PeakValue(const TruePeak& p, double t) {
    const double x = t - p.dCentre;
    if (p.dTau == 0.0) {
        return p.dArea / (p.dSigma * std::sqrt(2.0 * std::numbers::pi)) *
               std::exp(-x * x / (2.0 * p.dSigma * p.dSigma));
    }
    // The convolution of the Gaussian with exp(-t/tau)/tau, as textbooks write it.
    const double s = p.dSigma, tau = p.dTau;
    const double dExponent = s * s / (2.0 * tau * tau) - x / tau;
    const double dErfc = std::erfc((s / tau - x / s) / std::numbers::sqrt2);
    // Far ahead of the peak the exponential overflows while erfc underflows to 0, and their
    // product would be NaN. With sigma 0.3, tau 0.2 and x = -200 the exponent is about 1001.
    return dErfc == 0.0 ? 0.0 : p.dArea / (2.0 * tau) * std::exp(dExponent) * dErfc;
}

Trace Build(const Chromatogram& c) {
    Trace trace;
    Normal normal(c.iSeed);
    // Both ends are sampled: 10 s at 10 points per second gives 101 points.
    const auto n = static_cast<std::size_t>(std::llround(c.dDuration * c.dRate)) + 1;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / c.dRate;
        const double u = t - c.dCurveAt;
        double y = c.dOffset + c.dDrift * t + c.dCurve * u * u;
        for (const TruePeak& peak : c.arrPeaks) y += PeakValue(peak, t);
        if (c.dNoise > 0.0) y += c.dNoise * normal();
        trace.arrTimes.push_back(t);
        trace.arrValues.push_back(y);
    }
    return trace;
}

TrueFigures FiguresOf(const TruePeak& peak) {
    TrueFigures f;
    // A negative peak's figures are those of its mirror image.
    const double dSign = peak.dArea < 0.0 ? -1.0 : 1.0;
    const auto v = [&](double t) { return dSign * PeakValue(peak, t); };
    // The apex: golden-section search between mu - sigma and mu + tau + sigma.
    double a = peak.dCentre - peak.dSigma, b = peak.dCentre + peak.dTau + peak.dSigma;
    // Each pass drops the outer third on the lower side, which holds the apex only because the
    // curve has a single maximum.
    for (int i = 0; i < 300; ++i) {
        const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
        if (v(m1) < v(m2)) {
            a = m1;
        } else {
            b = m2;
        }
    }
    f.dApex = (a + b) / 2.0;
    f.dHeight = v(f.dApex);
    const double dFar = 50.0 * (peak.dSigma + peak.dTau);
    const auto cross = [&](double dFraction, int iSide) {
        // Positive at the apex and negative at dFar, as Bisect needs; this relies on the height
        // being made positive by dSign.
        const auto g = [&](double t) { return v(t) - dFraction * f.dHeight; };
        return Bisect(g, f.dApex, f.dApex + iSide * dFar);
    };
    const double a50 = cross(0.5, -1), b50 = cross(0.5, 1);
    const double a5 = cross(0.05, -1), b5 = cross(0.05, 1);
    f.dWidthHalf = b50 - a50;
    f.dFront5 = f.dApex - a5;
    f.dWidth5 = b5 - a5;
    // A symmetric peak has dWidth5 twice dFront5 and so gives 1.
    f.dTailing = f.dWidth5 / (2.0 * f.dFront5);
    f.dPlatesHalf = 5.54 * (f.dApex / f.dWidthHalf) * (f.dApex / f.dWidthHalf);
    return f;
}

double Scatter(std::uint64_t i) {
    std::uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits over 2^52 lie in [0, 2), so the result lies in [-1, 1).
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

}  // namespace DuzU2Test
