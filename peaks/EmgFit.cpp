#include "peaks/EmgFit.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_sf_erf.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace Norv::Pevo::Peaks {
namespace {

constexpr int s_ParametersPerPeak = 4;  // area, mu, log sigma, log tau
// Below this z the EMG's closed form with erfc is used as it stands (erfc(20) is 5e-176, and
// exp(20^2) far from overflowing); above, erfc's logarithm.
constexpr double s_DirectErfcLimit = 20.0;
// erfc(-z) = 2 - erfc(z), and erfc(6.5) = 4e-20 is below half a unit in the last place of 2.
constexpr double s_ErfcIsTwo = -6.5;
// The fit ends when a step changes the parameters by less than this relatively, or the
// gradient falls below it (GSL's tests), or a step lowers the sum of squares by less than
// s_CostTolerance of itself.
constexpr double s_StepTolerance = 1e-10;
constexpr double s_CostTolerance = 1e-8;

// GSL's default error handler aborts the process; every GSL call here checks its status
// instead. The handler is one setting for the whole process, which GSL asks to be set once and
// not by several threads (GSL manual, 2.12 Thread-safety): it is switched off once, and every
// entry into GSL here comes after that (std::call_once orders it before them on every thread).
void SwitchOffGslErrorHandler() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { gsl_set_error_handler_off(); });
}

// One EMG's curve, its constants worked out once for the many times it is evaluated at.
class EmgCurve {
public:
    explicit EmgCurve(const EmgPeak& peak)
        : m_dCentre(peak.dCentre),
          m_dInverseSigma(1.0 / peak.dSigma),
          m_dInverseTau(1.0 / peak.dTau),
          m_dScale(peak.dArea / (2.0 * peak.dTau)),
          m_dRatio(peak.dSigma / peak.dTau),
          m_dExponent(peak.dSigma * peak.dSigma / (2.0 * peak.dTau * peak.dTau)) {}

    // A/(2 tau) exp(sigma^2/(2 tau^2) - x/tau) erfc(z), z = (sigma/tau - x/sigma)/sqrt 2. The
    // exponent equals z^2 - x^2/(2 sigma^2), at most z^2: while z stays below s_DirectErfcLimit
    // neither the exponential overflows nor erfc(z) underflows. Beyond (tau small against
    // sigma) it is written as A/(2 tau) exp(-x^2/(2 sigma^2)) erfcx(z), which keeps the Gaussian
    // limit. Below s_ErfcIsTwo, erfc(z) is 2 to the last bit.
    double operator()(double t) const {
        const double x = t - m_dCentre;
        const double z = (m_dRatio - x * m_dInverseSigma) / std::numbers::sqrt2;
        if (z < s_ErfcIsTwo) return 2.0 * m_dScale * std::exp(m_dExponent - x * m_dInverseTau);
        if (z < s_DirectErfcLimit)
            return m_dScale * std::exp(m_dExponent - x * m_dInverseTau) * std::erfc(z);
        SwitchOffGslErrorHandler();
        const double u = x * m_dInverseSigma;
        return m_dScale * std::exp(-0.5 * u * u + z * z + gsl_sf_log_erfc(z));
    }

private:
    double m_dCentre, m_dInverseSigma, m_dInverseTau, m_dScale, m_dRatio, m_dExponent;
};

struct FitData {
    std::span<const double> arrTimes;
    std::span<const double> arrValues;
    std::size_t nPeaks = 0;
    std::size_t nBaseline = 0;  // terms of the baseline polynomial, after the peaks' parameters
    double dMid = 0.0, dHalf = 1.0;  // the polynomial is in (t - dMid) / dHalf
    // Each peak's curve of unit area at every point (peak after peak) from the last evaluation
    // of the residuals, and the parameters they were evaluated at. The solver asks for the
    // Jacobian where it has just evaluated the residuals: the curves are then taken from here
    // rather than evaluated again.
    std::vector<double> arrCurves;
    std::vector<double> arrCurvesAt;
};

bool SameParameters(const gsl_vector* x, const std::vector<double>& arr) {
    if (arr.size() != x->size) return false;
    for (std::size_t i = 0; i < arr.size(); ++i)
        if (gsl_vector_get(x, i) != arr[i]) return false;
    return true;
}

EmgPeak PeakOf(const gsl_vector* x, std::size_t k) {
    const std::size_t i = k * s_ParametersPerPeak;
    return {gsl_vector_get(x, i), gsl_vector_get(x, i + 1), std::exp(gsl_vector_get(x, i + 2)),
            std::exp(gsl_vector_get(x, i + 3))};
}

int Residuals(const gsl_vector* x, void* pData, gsl_vector* f) {
    auto& data = *static_cast<FitData*>(pData);
    const std::size_t n = data.arrTimes.size();
    data.arrCurvesAt.clear();
    data.arrCurves.resize(n * data.nPeaks);
    // The model summed in place (GSL's element functions check the index on every call).
    double* pF = gsl_vector_ptr(f, 0);
    const std::size_t nStride = f->stride;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = (data.arrTimes[i] - data.dMid) / data.dHalf;
        double dBaseline = 0.0, dPower = 1.0;
        for (std::size_t j = 0; j < data.nBaseline; ++j, dPower *= u)
            dBaseline += gsl_vector_get(x, data.nPeaks * s_ParametersPerPeak + j) * dPower;
        pF[i * nStride] = dBaseline - data.arrValues[i];
    }
    for (std::size_t k = 0; k < data.nPeaks; ++k) {
        EmgPeak unit = PeakOf(x, k);
        const double dArea = unit.dArea;
        unit.dArea = 1.0;
        const EmgCurve curve(unit);
        double* pCurve = &data.arrCurves[k * n];
        for (std::size_t i = 0; i < n; ++i) {
            pCurve[i] = curve(data.arrTimes[i]);
            pF[i * nStride] += dArea * pCurve[i];
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(pF[i * nStride])) return GSL_EDOM;
    data.arrCurvesAt.assign(x->data, x->data + x->size * x->stride);
    if (x->stride != 1) data.arrCurvesAt.clear();
    return GSL_SUCCESS;
}

std::array<double, 4> GradientFrom(const EmgPeak& peak, double t, double dUnitValue);

int Jacobian(const gsl_vector* x, void* pData, gsl_matrix* jacobian) {
    const auto& data = *static_cast<const FitData*>(pData);
    const std::size_t n = data.arrTimes.size();
    const bool bCurves = SameParameters(x, data.arrCurvesAt);
    for (std::size_t i = 0; i < n; ++i) {
        const double u = (data.arrTimes[i] - data.dMid) / data.dHalf;
        double dPower = 1.0;
        for (std::size_t j = 0; j < data.nBaseline; ++j, dPower *= u)
            gsl_matrix_set(jacobian, i, data.nPeaks * s_ParametersPerPeak + j, dPower);
    }
    double* pJ = gsl_matrix_ptr(jacobian, 0, 0);
    const std::size_t nRow = jacobian->tda;
    for (std::size_t k = 0; k < data.nPeaks; ++k) {
        const EmgPeak peak = PeakOf(x, k);
        const EmgCurve unit({1.0, peak.dCentre, peak.dSigma, peak.dTau});
        for (std::size_t i = 0; i < n; ++i) {
            const double t = data.arrTimes[i];
            const double h = bCurves ? data.arrCurves[k * n + i] : unit(t);
            const std::array<double, 4> g = GradientFrom(peak, t, h);
            double* pRow = pJ + i * nRow + k * s_ParametersPerPeak;
            for (std::size_t j = 0; j < g.size(); ++j) {
                if (!std::isfinite(g[j])) return GSL_EDOM;
                pRow[j] = g[j];
            }
        }
    }
    return GSL_SUCCESS;
}

double SumOfSquares(const gsl_vector* f) {
    double dSum = 0.0;
    for (std::size_t i = 0; i < f->size; ++i) dSum += gsl_vector_get(f, i) * gsl_vector_get(f, i);
    return dSum;
}

// The solver's iterations, each an accepted step, as GSL's driver runs them (a first step that
// finds no decrease ends the fit unconverged), until GSL's tests on the step and the gradient
// hold or an accepted step lowers the sum of squares by less than s_CostTolerance of itself:
// the parameters then only creep along a flat valley by parts in a million, far below what
// the areas are read to. GSL_SUCCESS when converged.
int Iterate(gsl_multifit_nlinear_workspace* pWork, int nMaxIterations) {
    double dCost = SumOfSquares(gsl_multifit_nlinear_residual(pWork));
    for (int iIteration = 0; iIteration < nMaxIterations; ++iIteration) {
        const int iStep = gsl_multifit_nlinear_iterate(pWork);
        if (iStep == GSL_ENOPROG && iIteration == 0) return GSL_ENOPROG;
        if (iStep != GSL_SUCCESS && iStep != GSL_ENOPROG) return iStep;
        int iInfo = 0;
        if (gsl_multifit_nlinear_test(s_StepTolerance, s_StepTolerance, 0.0, &iInfo, pWork) ==
            GSL_SUCCESS)
            return GSL_SUCCESS;
        const double dNext = SumOfSquares(gsl_multifit_nlinear_residual(pWork));
        if (iStep == GSL_SUCCESS && dCost - dNext <= s_CostTolerance * dCost) return GSL_SUCCESS;
        dCost = dNext;
    }
    return GSL_EMAXITER;
}

struct WorkspaceRelease {
    void operator()(gsl_multifit_nlinear_workspace* p) const { gsl_multifit_nlinear_free(p); }
};
struct VectorRelease {
    void operator()(gsl_vector* p) const { gsl_vector_free(p); }
};

}  // namespace

double EmgValue(const EmgPeak& peak, double t) {
    return EmgCurve(peak)(t);
}

namespace {

// The gradient of EmgGradient with the value of the peak's curve of unit area at t given.
std::array<double, 4> GradientFrom(const EmgPeak& peak, double t, double h) {
    // With f the EMG and G its Gaussian A/(sigma sqrt(2 pi)) exp(-x^2/(2 sigma^2)), x = t - mu:
    // tau f' + f = G gives df/dmu = (f - G)/tau, and from the closed form
    // df/dln sigma = (sigma/tau)^2 (f - G) - G x/tau, df/dln tau = f (x/tau - 1) - (sigma/tau)^2
    // (f - G). Each stays finite where f and G are.
    const double x = t - peak.dCentre;
    const double s = peak.dSigma;
    const double tau = peak.dTau;
    const double f = peak.dArea * h;
    const double G =
        peak.dArea / (s * std::sqrt(2.0 * std::numbers::pi)) * std::exp(-x * x / (2.0 * s * s));
    const double r = (s / tau) * (s / tau);
    return {h, (f - G) / tau, r * (f - G) - G * x / tau, f * (x / tau - 1.0) - r * (f - G)};
}

}  // namespace

std::array<double, 4> EmgGradient(const EmgPeak& peak, double t) {
    return GradientFrom(peak, t, EmgValue({1.0, peak.dCentre, peak.dSigma, peak.dTau}, t));
}

double EmgApex(const EmgPeak& peak) {
    // The EMG is unimodal with its maximum between mu and mu + tau: golden-section search.
    double a = peak.dCentre - peak.dSigma;
    double b = peak.dCentre + peak.dTau + peak.dSigma;
    const double r = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - r * (b - a);
    double d = a + r * (b - a);
    for (int i = 0; i < 200 && b - a > 1e-12 * (1.0 + std::abs(b)); ++i) {
        if (EmgValue(peak, c) > EmgValue(peak, d)) {
            b = d;
        } else {
            a = c;
        }
        c = b - r * (b - a);
        d = a + r * (b - a);
    }
    return (a + b) / 2.0;
}

EmgFitResult FitEmgs(std::span<const double> arrTimes, std::span<const double> arrValues,
                     const std::vector<EmgPeak>& arrStart, int nMaxIterations, int nBaselineOrder) {
    SwitchOffGslErrorHandler();
    EmgFitResult result{arrStart, 0.0, false};
    const std::size_t nBaseline = static_cast<std::size_t>(std::max(nBaselineOrder + 1, 0));
    const std::size_t nParameters = arrStart.size() * s_ParametersPerPeak + nBaseline;
    const std::size_t nPoints = arrTimes.size();
    if (arrStart.empty() || nPoints <= nParameters) return result;

    FitData data{arrTimes, arrValues, arrStart.size(), nBaseline, 0.0, 1.0, {}, {}};
    if (nPoints > 1) {
        data.dMid = 0.5 * (arrTimes.front() + arrTimes.back());
        data.dHalf = std::max(0.5 * (arrTimes.back() - arrTimes.front()), 1e-300);
    }
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = Residuals;
    fdf.df = Jacobian;
    fdf.fvv = nullptr;
    fdf.n = nPoints;
    fdf.p = nParameters;
    fdf.params = &data;

    gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    params.trs = gsl_multifit_nlinear_trs_lmaccel;  // Levenberg-Marquardt, geodesic acceleration
    params.scale = gsl_multifit_nlinear_scale_more;
    // Each trial step solves the normal equations of the Jacobian already at hand (Cholesky,
    // modified to take a singular one) rather than a new QR factorisation of the tall Jacobian.
    params.solver = gsl_multifit_nlinear_solver_mcholesky;
    const std::unique_ptr<gsl_multifit_nlinear_workspace, WorkspaceRelease> pWork(
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, nPoints, nParameters));
    const std::unique_ptr<gsl_vector, VectorRelease> pStart(gsl_vector_alloc(nParameters));
    if (!pWork || !pStart) return result;
    for (std::size_t k = 0; k < arrStart.size(); ++k) {
        const EmgPeak& peak = arrStart[k];
        const std::size_t i = k * s_ParametersPerPeak;
        gsl_vector_set(pStart.get(), i, peak.dArea);
        gsl_vector_set(pStart.get(), i + 1, peak.dCentre);
        gsl_vector_set(pStart.get(), i + 2, std::log(peak.dSigma));
        gsl_vector_set(pStart.get(), i + 3, std::log(peak.dTau));
    }
    for (std::size_t j = 0; j < nBaseline; ++j)
        gsl_vector_set(pStart.get(), arrStart.size() * s_ParametersPerPeak + j, 0.0);
    if (gsl_multifit_nlinear_init(pStart.get(), &fdf, pWork.get()) != GSL_SUCCESS) return result;
    const int iStatus = Iterate(pWork.get(), nMaxIterations);
    const gsl_vector* x = gsl_multifit_nlinear_position(pWork.get());
    const double dSum = SumOfSquares(gsl_multifit_nlinear_residual(pWork.get()));
    std::vector<EmgPeak> arrFitted;
    for (std::size_t k = 0; k < arrStart.size(); ++k) arrFitted.push_back(PeakOf(x, k));
    bool bFinite = std::isfinite(dSum);
    for (const EmgPeak& peak : arrFitted) {
        bFinite = bFinite && std::isfinite(peak.dArea) && std::isfinite(peak.dCentre) &&
                  std::isfinite(peak.dSigma) && std::isfinite(peak.dTau) && peak.dSigma > 0.0 &&
                  peak.dTau > 0.0;
    }
    if (!bFinite) return result;
    result.arrPeaks = std::move(arrFitted);
    result.dResidual = std::sqrt(dSum / static_cast<double>(nPoints));
    result.bConverged = iStatus == GSL_SUCCESS;
    return result;
}

}  // namespace Norv::Pevo::Peaks
