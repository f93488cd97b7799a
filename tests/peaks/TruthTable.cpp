#include "TruthTable.h"

#include <cmath>

namespace DuzU2Test {
namespace {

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

}  // namespace

Chromatogram With(std::vector<TruePeak> arrPeaks, double dNoise, double dRate) {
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
    arr.push_back({"gaussian_sn1000", "resolved", With({Gauss(H, 300, 3)}, NoiseFor(H, 1000)),
                   resolved, "BB"});
    arr.push_back(
        {"gaussian_sn100", "resolved", With({Gauss(H, 300, 3)}, NoiseFor(H, 100)), resolved, "BB"});
    arr.push_back(
        {"emg_sn1000", "resolved", With({Emg(800, 300, 3, 2)}, NoiseFor(H, 1000)), resolved, "BB"});
    arr.push_back({"emg_sn100_tailing", "resolved", With({Emg(800, 300, 2, 3)}, NoiseFor(H, 100)),
                   resolved, "BB"});
    arr.push_back({"gaussian_1hz", "sampling rates",
                   With({Gauss(H, 300, 5)}, NoiseFor(H, 300), 1.0), resolved, "BB"});
    arr.push_back({"gaussian_80hz", "sampling rates",
                   With({Gauss(H, 300, 0.5)}, NoiseFor(H, 300), 80.0), resolved, "BB"});
    {
        Chromatogram c =
            With({Gauss(H, 150, 3), Gauss(50, 300, 3), Gauss(H, 450, 4)}, NoiseFor(50, 200));
        c.dOffset = 5.0;
        c.dDrift = 0.02;
        arr.push_back({"three_drifting", "drifting baselines", c, resolved, "BB BB BB"});
    }
    {
        Chromatogram c = With({Gauss(H, 200, 3), Emg(600, 400, 2.5, 1.5)}, NoiseFor(H, 300));
        c.dCurve = 1e-4;
        arr.push_back({"curved_baseline", "drifting baselines", c, resolved, "BB BB"});
    }
    arr.push_back(
        {"pair_rs3", "resolved", With(Pair(3.0, H), NoiseFor(H, 300)), resolved, "BB BB"});
    arr.push_back(
        {"pair_rs1.5", "resolved", With(Pair(1.5, H), NoiseFor(H, 300)), resolved, "BV VB"});
    arr.push_back({"pair_rs1.0_deconvolved",
                   "clusters",
                   With(Pair(1.0, H), NoiseFor(H, 300)),
                   {std::nullopt, 0.02, false, std::nullopt},
                   "BV VB"});
    arr.push_back({"pair_rs0.8_deconvolved",
                   "clusters",
                   With(Pair(0.8, H), NoiseFor(H, 300)),
                   {std::nullopt, 0.05, false, std::nullopt},
                   "BV VB"});
    arr.push_back({"emg_pair_rs1.0_deconvolved",
                   "clusters",
                   With({Emg(800, 300, 2, 1.5), Emg(500, 312, 2, 1.5)}, NoiseFor(H, 300)),
                   {std::nullopt, 0.02, false, std::nullopt},
                   "BV VB"});
    arr.push_back({"gaussian_sn10",
                   "low S/N",
                   With({Gauss(H, 300, 3)}, NoiseFor(H, 10)),
                   {0.05, std::nullopt, false, std::nullopt},
                   "BB"});
    arr.push_back({"rider_on_tail",
                   "riders",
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
        arr.push_back({"valley_to_valley",
                       "drifting baselines",
                       c,
                       {std::nullopt, std::nullopt, true, std::nullopt},
                       "BP PB"});
    }
    arr.push_back({"rider_on_front",
                   "riders",
                   With({Gauss(15, 286, 2), Emg(3000, 300, 3, 1)}, NoiseFor(H, 1000)),
                   {std::nullopt, 0.02, false, std::nullopt},
                   "T VB"});
    {
        TruthCase negative{"negative_peak", "negative peaks",
                           With({Gauss(H, 200, 3), Gauss(-40, 400, 3)}, NoiseFor(40, 300)),
                           resolved, "BB BB"};
        negative.options.bNegativePeaks = true;
        arr.push_back(negative);
    }
    return arr;
}

}  // namespace DuzU2Test
