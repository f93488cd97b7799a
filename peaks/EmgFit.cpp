#include "peaks/EmgFit.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_sf_erf.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace Norv::Pevo::Peaks {
namespace {

constexpr int s_ParametersPerPeak = 4;  // area, mu, log sigma, log tau

// GSL's default error handler aborts the process; every GSL call here checks its status
// instead. The handler is one setting for the whole process, which GSL asks to be set once and
// not by several threads (GSL manual, 2.12 Thread-safety): it is switched off once, and every
// entry into GSL here comes after that (std::call_once orders it before them on every thread).
void SwitchOffGslErrorHandler() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { gsl_set_error_handler_off(); });
}

struct FitData {
    std::span<const double> arrTimes;
    std::span<const double> arrValues;
    std::size_t nPeaks = 0;
};

EmgPeak PeakOf(const gsl_vector* x, std::size_t k) {
    const std::size_t i = k * s_ParametersPerPeak;
    return {gsl_vector_get(x, i), gsl_vector_get(x, i + 1), std::exp(gsl_vector_get(x, i + 2)),
            std::exp(gsl_vector_get(x, i + 3))};
}

int Residuals(const gsl_vector* x, void* pData, gsl_vector* f) {
    const auto& data = *static_cast<const FitData*>(pData);
    std::vector<EmgPeak> arrPeaks;
    for (std::size_t k = 0; k < data.nPeaks; ++k) arrPeaks.push_back(PeakOf(x, k));
    for (std::size_t i = 0; i < data.arrTimes.size(); ++i) {
        double dModel = 0.0;
        for (const EmgPeak& peak : arrPeaks) dModel += EmgValue(peak, data.arrTimes[i]);
        if (!std::isfinite(dModel)) return GSL_EDOM;
        gsl_vector_set(f, i, dModel - data.arrValues[i]);
    }
    return GSL_SUCCESS;
}

int Jacobian(const gsl_vector* x, void* pData, gsl_matrix* jacobian) {
    const auto& data = *static_cast<const FitData*>(pData);
    for (std::size_t k = 0; k < data.nPeaks; ++k) {
        const EmgPeak peak = PeakOf(x, k);
        for (std::size_t i = 0; i < data.arrTimes.size(); ++i) {
            const std::array<double, 4> g = EmgGradient(peak, data.arrTimes[i]);
            for (std::size_t j = 0; j < g.size(); ++j) {
                if (!std::isfinite(g[j])) return GSL_EDOM;
                gsl_matrix_set(jacobian, i, k * s_ParametersPerPeak + j, g[j]);
            }
        }
    }
    return GSL_SUCCESS;
}

struct WorkspaceRelease {
    void operator()(gsl_multifit_nlinear_workspace* p) const { gsl_multifit_nlinear_free(p); }
};
struct VectorRelease {
    void operator()(gsl_vector* p) const { gsl_vector_free(p); }
};

}  // namespace

double EmgValue(const EmgPeak& peak, double t) {
    // A/(2 tau) exp(sigma^2/(2 tau^2) - x/tau) erfc(z), z = (sigma/tau - x/sigma)/sqrt 2; for
    // z >= 0 written as A/(2 tau) exp(-x^2/(2 sigma^2)) erfcx(z), which neither overflows nor
    // loses the Gaussian limit when tau is small against sigma.
    SwitchOffGslErrorHandler();
    const double x = t - peak.dCentre;
    const double s = peak.dSigma;
    const double tau = peak.dTau;
    const double z = (s / tau - x / s) / std::numbers::sqrt2;
    if (z < 0.0) {
        return peak.dArea / (2.0 * tau) * std::exp(s * s / (2.0 * tau * tau) - x / tau) *
               std::erfc(z);
    }
    return peak.dArea / (2.0 * tau) * std::exp(-x * x / (2.0 * s * s) + z * z + gsl_sf_log_erfc(z));
}

std::array<double, 4> EmgGradient(const EmgPeak& peak, double t) {
    // With f the EMG and G its Gaussian A/(sigma sqrt(2 pi)) exp(-x^2/(2 sigma^2)), x = t - mu:
    // tau f' + f = G gives df/dmu = (f - G)/tau, and from the closed form
    // df/dln sigma = (sigma/tau)^2 (f - G) - G x/tau, df/dln tau = f (x/tau - 1) - (sigma/tau)^2
    // (f - G). Each stays finite where f and G are.
    const double x = t - peak.dCentre;
    const double s = peak.dSigma;
    const double tau = peak.dTau;
    const EmgPeak unit{1.0, peak.dCentre, s, tau};
    const double h = EmgValue(unit, t);
    const double f = peak.dArea * h;
    const double G =
        peak.dArea / (s * std::sqrt(2.0 * std::numbers::pi)) * std::exp(-x * x / (2.0 * s * s));
    const double r = (s / tau) * (s / tau);
    return {h, (f - G) / tau, r * (f - G) - G * x / tau, f * (x / tau - 1.0) - r * (f - G)};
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
                     const std::vector<EmgPeak>& arrStart, int nMaxIterations) {
    SwitchOffGslErrorHandler();
    EmgFitResult result{arrStart, 0.0, false};
    const std::size_t nParameters = arrStart.size() * s_ParametersPerPeak;
    const std::size_t nPoints = arrTimes.size();
    if (arrStart.empty() || nPoints <= nParameters) return result;

    FitData data{arrTimes, arrValues, arrStart.size()};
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
    if (gsl_multifit_nlinear_init(pStart.get(), &fdf, pWork.get()) != GSL_SUCCESS) return result;
    int iInfo = 0;
    const int iStatus =
        gsl_multifit_nlinear_driver(static_cast<std::size_t>(nMaxIterations), 1e-10, 1e-10, 1e-10,
                                    nullptr, nullptr, &iInfo, pWork.get());
    const gsl_vector* x = gsl_multifit_nlinear_position(pWork.get());
    const gsl_vector* f = gsl_multifit_nlinear_residual(pWork.get());
    double dSum = 0.0;
    for (std::size_t i = 0; i < nPoints; ++i) dSum += gsl_vector_get(f, i) * gsl_vector_get(f, i);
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
