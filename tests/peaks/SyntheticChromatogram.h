// SyntheticChromatogram: chromatograms built from analytic peaks (Gaussian, and exponentially
// modified Gaussian written out here independently of the library), a baseline and Gaussian
// noise from a fixed seed, and the analytic figures of each peak for the tests to compare with.
#pragma once

#include <cstdint>
#include <vector>

namespace DuzU2Test {

struct TruePeak {
    double dArea = 1.0;
    double dCentre = 0.0;  // s, mu
    double dSigma = 1.0;   // s
    double dTau = 0.0;     // s; 0 for a Gaussian
};

struct Chromatogram {
    double dRate = 10.0;       // Hz
    double dDuration = 600.0;  // s
    std::vector<TruePeak> arrPeaks;
    double dNoise = 0.0;    // standard deviation of the added noise
    double dOffset = 0.0;   // baseline: offset + drift t + curve (t - curve at)^2
    double dDrift = 0.0;    // per s
    double dCurve = 0.0;    // per s^2
    double dCurveAt = 0.0;  // s
    std::uint64_t iSeed = 1;
};

struct Trace {
    std::vector<double> arrTimes;
    std::vector<double> arrValues;
};

// The value of one analytic peak at t.
double PeakValue(const TruePeak& peak, double t);
Trace Build(const Chromatogram& c);

// Figures of the analytic curve, found by bisection on it.
struct TrueFigures {
    double dApex = 0.0;
    double dHeight = 0.0;
    double dWidthHalf = 0.0;
    double dFront5 = 0.0;
    double dWidth5 = 0.0;
    double dTailing = 0.0;
    double dPlatesHalf = 0.0;  // 5.54 (tR/W0.5)^2 of the analytic curve
};
TrueFigures FiguresOf(const TruePeak& peak);

// A deterministic value in [-1, 1) for an index (a hash of it): noise that needs no generator.
double Scatter(std::uint64_t i);

// The noise deviation that gives a peak of height H the pharmacopeia's S/N = 2H/h, taking the
// peak-to-peak noise h as 6 deviations.
inline double NoiseFor(double dHeight, double dSignalToNoise) {
    return 2.0 * dHeight / (6.0 * dSignalToNoise);
}

}  // namespace DuzU2Test
