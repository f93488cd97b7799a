// PeakFinder: peak detection, integration and deconvolution of one chromatogram given as plain
// arrays of times (seconds, strictly increasing) and values (any unit, mAU for UV), and the
// peak table with the system-suitability figures. docs/peaks.md gives the steps, the
// parameters and every formula.
//
// FindPeaks is a pure function: it keeps nothing between calls and may run on many threads at
// once (each deconvolution uses its own GSL workspace).
//
//   PeakOptions options;
//   options.dDeadTime = 54.0;
//   const PeakTable table = FindPeaks(arrTimes, arrValues, options);
//   for (const Peak& peak : table.arrPeaks) use(peak.dRetention, peak.dArea);
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Norv::Pevo::Peaks {

struct TimeWindow {
    double dFrom = 0.0;  // s, included
    double dTo = 0.0;    // s, included
};

struct PeakOptions {
    std::optional<double> dPeakWidth;  // s, expected width at half height; estimated when unset
    double dThreshold = 3.0;           // slope threshold, in standard deviations of the slope noise
    std::optional<double> dNoise;      // standard deviation of the baseline noise; or estimated
    std::optional<double> dMinHeight;  // in the trace's unit; 10 noise deviations when unset
    double dMinArea = 0.0;             // in the trace's unit times s
    std::vector<TimeWindow> arrWindows;  // peaks whose apex lies in one; all when empty
    bool bNegativePeaks = false;         // also find peaks below the baseline
    double dSkimRatio = 0.1;          // a rider on a tail lower than this fraction of it is skimmed
    bool bDeconvolve = true;          // fit the clusters of unresolved peaks with EMGs
    std::optional<double> dDeadTime;  // s, for the capacity factor
    std::optional<TimeWindow> noiseWindow;  // s, for S/N; chosen when unset
    double dNoiseWindowWidths = 20.0;  // length of a chosen noise window, in widths at half height
};

// What the fit of a cluster gave for one of its peaks (exponentially modified Gaussian).
struct PeakFit {
    double dRetention = 0.0;  // s, the apex of the fitted curve
    double dArea = 0.0;       // the fitted area
    double dCentre = 0.0;     // s, the Gaussian's centre mu
    double dSigma = 0.0;      // s
    double dTau = 0.0;        // s, the exponential's time constant
    double dResidual = 0.0;   // RMS of data minus the sum of the cluster's curves (trace unit)
    int nClusterPeaks = 0;    // peaks fitted together
    bool bConverged = false;
};

struct Peak {
    int iNumber = 0;          // 1, 2, ... in time order
    double dRetention = 0.0;  // s, apex
    double dStart = 0.0;      // s
    double dEnd = 0.0;        // s
    // The baseline's value at the start and at the end (trace unit): the area lies between it and
    // the trace, as a plot shades it.
    double dBaselineStart = 0.0;
    double dBaselineEnd = 0.0;
    double dArea = 0.0;  // trace unit times s, above the baseline (negative peaks < 0)
    double dAreaPercent = 0.0;
    double dHeight = 0.0;                   // above the baseline at the apex (negative peaks < 0)
    double dWidthHalf = 0.0;                // s, W0.5
    double dWidth5 = 0.0;                   // s, W0.05
    double dWidthBase = 0.0;                // s, between the tangents through the inflection points
    double dTailing = 0.0;                  // USP, at 5 %
    double dAsymmetry = 0.0;                // b/a at 10 %
    double dPlatesHalf = 0.0;               // N from W0.5
    double dPlatesTangent = 0.0;            // N from the tangent base width
    std::optional<double> dResolution;      // to the previous peak, half-height widths
    std::optional<double> dSignalToNoise;   // 2H/h; none when h is 0
    std::optional<double> dCapacityFactor;  // when a dead time is given
    // How it was integrated: start and end letter, B on the baseline, V at a valley with a drop
    // line to the common baseline, P at a valley the baseline is drawn to; "T" a rider above a
    // tangent skim. docs/peaks.md gives the rules.
    std::string sBaseline;
    std::optional<PeakFit> fit;  // when the peak was deconvolved
};

struct PeakTable {
    std::vector<Peak> arrPeaks;
    double dNoise = 0.0;            // standard deviation of the baseline noise (estimated or set)
    double dPeakToPeakNoise = 0.0;  // h over the noise window
    TimeWindow noiseWindow;         // s, where h was measured
    double dPeakWidth = 0.0;        // s, the width at half height used (estimated or set)
    int nWindowPoints = 0;          // the smoothing window
};

// Raises std::invalid_argument when the arrays differ in length, hold a NaN or infinity, or the
// times do not strictly increase (naming the first point at fault), or an option is out of its
// range. Fewer than 5 points, or a constant trace, give an empty table.
PeakTable FindPeaks(std::span<const double> arrTimes, std::span<const double> arrValues,
                    const PeakOptions& options = {});

}  // namespace Norv::Pevo::Peaks
