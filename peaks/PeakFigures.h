// PeakFigures: the system-suitability figures of a peak from its widths and times, one function
// per formula as docs/peaks.md lists them (USP <621>, Ph. Eur. 2.2.46). Times and widths in the
// same unit (seconds in the peak table). Pure functions, safe from any thread.
#pragma once

namespace Norv::Pevo::Peaks::Figures {

// Plate count from the width at half height: N = 5.54 (tR / W0.5)^2.
inline double PlateCountHalfHeight(double dRetention, double dWidthHalf) {
    const double r = dRetention / dWidthHalf;
    return 5.54 * r * r;
}

// Plate count from the base width between the tangents: N = 16 (tR / Wb)^2.
inline double PlateCountTangent(double dRetention, double dWidthBase) {
    const double r = dRetention / dWidthBase;
    return 16.0 * r * r;
}

// USP tailing factor (Ph. Eur. symmetry factor): T = W0.05 / (2 f), f the front half-width at
// 5 % of the height.
inline double TailingFactor(double dWidth5, double dFront5) {
    return dWidth5 / (2.0 * dFront5);
}

// Asymmetry at 10 % of the height: As = b / a, back over front half-width.
inline double Asymmetry(double dFront10, double dBack10) {
    return dBack10 / dFront10;
}

// Resolution from the widths at half height: Rs = 1.18 (tR2 - tR1) / (W0.5,1 + W0.5,2).
inline double Resolution(double dRetention1, double dRetention2, double dWidthHalf1,
                         double dWidthHalf2) {
    return 1.18 * (dRetention2 - dRetention1) / (dWidthHalf1 + dWidthHalf2);
}

// Signal-to-noise: S/N = 2 H / h, h the peak-to-peak noise over the noise window.
inline double SignalToNoise(double dHeight, double dPeakToPeakNoise) {
    return 2.0 * dHeight / dPeakToPeakNoise;
}

// Capacity (retention) factor: k = (tR - t0) / t0, t0 the dead time.
inline double CapacityFactor(double dRetention, double dDeadTime) {
    return (dRetention - dDeadTime) / dDeadTime;
}

}  // namespace Norv::Pevo::Peaks::Figures
