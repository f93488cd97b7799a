// EmgFit: the exponentially modified Gaussian and the least-squares fit of a sum of them to a
// cluster of overlapping peaks, with GSL's trust-region solver (gsl_multifit_nlinear,
// Levenberg-Marquardt with geodesic acceleration).
//
// Each call has its own GSL workspace, so fits may run on many threads at once; GSL's error
// handler is switched off once for the process (GSL errors become statuses here).
#pragma once

#include <array>
#include <span>
#include <vector>

namespace Norv::Pevo::Peaks {

struct EmgPeak {
    double dArea = 0.0;
    double dCentre = 0.0;  // mu
    double dSigma = 0.0;
    double dTau = 0.0;  // > 0; tends to a Gaussian as it shrinks
};

// The EMG's value at t, stable for every tau/sigma (a Gaussian in the limit tau -> 0).
double EmgValue(const EmgPeak& peak, double t);
// The time of the EMG's maximum.
double EmgApex(const EmgPeak& peak);
// The EMG's derivatives at t by its area, centre, ln sigma and ln tau (the fit's parameters).
std::array<double, 4> EmgGradient(const EmgPeak& peak, double t);

struct EmgFitResult {
    std::vector<EmgPeak> arrPeaks;
    double dResidual = 0.0;  // RMS of data minus model
    bool bConverged = false;
};

// Fits the sum of arrStart.size() EMGs to (times, values), starting from arrStart. Sigma and
// tau are kept positive; at most nMaxIterations iterations. With nBaselineOrder from 0 up, a
// polynomial of that order in time (started at 0) is fitted with the curves, for a baseline
// that a straight line under the values does not follow.
EmgFitResult FitEmgs(std::span<const double> arrTimes, std::span<const double> arrValues,
                     const std::vector<EmgPeak>& arrStart, int nMaxIterations = 200,
                     int nBaselineOrder = -1);

}  // namespace Norv::Pevo::Peaks
