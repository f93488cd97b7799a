/*
 * Reduces a band average over a spectrum, optionally minus the average over a reference band, to
 * one fixed weight per axis point. The constructor checks the axis, then AddBand accumulates both
 * bands into the same weights, the reference with sign -1. Value is then a plain dot product, so
 * its spectra must be sampled on that same axis.
 */
#include "peaks/BandSignal.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Norv::Pevo::Peaks {
namespace {

// Adds to arrWeights the weights that give the mean of the broken line through the axis over
// [centre - width/2, centre + width/2], times dSign.
void AddBand(std::span<const double> x, double dCentre, double dWidth, double dSign,
             const char* pszName, std::vector<double>& arrWeights) {
    if (!std::isfinite(dCentre) || !std::isfinite(dWidth) || dWidth < 0.0) {
        throw std::invalid_argument(
            fmt::format("the {} must have a finite centre and a bandwidth from 0 up", pszName));
    }
    const double a = dCentre - dWidth / 2.0;
    const double b = dCentre + dWidth / 2.0;
    if (a < x.front() || b > x.back()) {
        throw std::invalid_argument(fmt::format(
            "the {} from {:g} to {:g} nm reaches outside the wavelength axis, {:g} to {:g} nm",
            pszName, a, b, x.front(), x.back()));
    }
    for (std::size_t k = 0; k + 1 < x.size(); ++k) {
        const double x0 = x[k], x1 = x[k + 1], h = x1 - x0;
        if (dWidth == 0.0) {
            // Zero width means linear interpolation at the centre: on points 200 and 202, centre
            // 200.5 gives weights 0.75 and 0.25. A centre on an inner point matches two segments,
            // so the return keeps it from counting twice.
            if (a >= x0 && a <= x1) {
                arrWeights[k] += dSign * (x1 - a) / h;
                arrWeights[k + 1] += dSign * (a - x0) / h;
                return;
            }
            continue;
        }
        // Clip the band to this segment. On axis 0, 2, 4 with centre 2 and width 2, the weights
        // come to 0.125, 0.75, 0.125, which sum to 1.
        const double u = std::max(a, x0), v = std::min(b, x1);
        if (v <= u) continue;
        // The integral over [u, v] of y0 (x1 - x)/h + y1 (x - x0)/h.
        arrWeights[k] += dSign * ((x1 - u) * (x1 - u) - (x1 - v) * (x1 - v)) / (2.0 * h) / dWidth;
        arrWeights[k + 1] +=
            dSign * ((v - x0) * (v - x0) - (u - x0) * (u - x0)) / (2.0 * h) / dWidth;
    }
}

}  // namespace

BandSignal::BandSignal(std::span<const double> arrAxis, const BandOptions& options)
    : m_arrWeights(arrAxis.size(), 0.0) {
    if (arrAxis.size() < 2)
        throw std::invalid_argument("the wavelength axis has fewer than 2 points");
    // Strict increase keeps every segment length h above zero, which AddBand divides by.
    for (std::size_t k = 0; k < arrAxis.size(); ++k) {
        if (!std::isfinite(arrAxis[k]) || (k > 0 && !(arrAxis[k] > arrAxis[k - 1]))) {
            throw std::invalid_argument(
                fmt::format("the wavelength axis does not increase strictly at point {}", k));
        }
    }
    AddBand(arrAxis, options.dWavelength, options.dBandwidth, 1.0, "band", m_arrWeights);
    // With a reference the weights sum to about 0, so a constant offset in the spectrum cancels.
    if (options.dReference) {
        AddBand(arrAxis, *options.dReference, options.dReferenceBandwidth, -1.0, "reference band",
                m_arrWeights);
    }
}

double BandSignal::Value(std::span<const double> arrIntensities) const {
    // Only the count can be checked here, not the wavelengths.
    if (arrIntensities.size() != m_arrWeights.size()) {
        throw std::invalid_argument(
            fmt::format("a spectrum has {} points where the wavelength axis has {}",
                        arrIntensities.size(), m_arrWeights.size()));
    }
    double d = 0.0;
    for (std::size_t k = 0; k < m_arrWeights.size(); ++k) d += m_arrWeights[k] * arrIntensities[k];
    return d;
}

}  // namespace Norv::Pevo::Peaks
