#include "peaks/SavitzkyGolay.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Norv::Pevo::Peaks::SavitzkyGolay {
namespace {

// Solves the (small, symmetric positive definite) system a·x = b by Gaussian elimination with
// partial pivoting; a is n×n, row-major.
std::vector<double> Solve(std::vector<double> a, std::vector<double> b, int n) {
    for (int k = 0; k < n; ++k) {
        int iPivot = k;
        for (int r = k + 1; r < n; ++r)
            if (std::abs(a[r * n + k]) > std::abs(a[iPivot * n + k])) iPivot = r;
        for (int c = 0; c < n; ++c) std::swap(a[k * n + c], a[iPivot * n + c]);
        std::swap(b[k], b[iPivot]);
        for (int r = k + 1; r < n; ++r) {
            const double f = a[r * n + k] / a[k * n + k];
            for (int c = k; c < n; ++c) a[r * n + c] -= f * a[k * n + c];
            b[r] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (int k = n - 1; k >= 0; --k) {
        double d = b[k];
        for (int c = k + 1; c < n; ++c) d -= a[k * n + c] * x[c];
        x[k] = d / a[k * n + k];
    }
    return x;
}

}  // namespace

std::vector<double> Weights(int m, int iOrder, int iDerivative, int iAt) {
    if (m < 0 || iOrder < 0 || iDerivative < 0 || iDerivative > iOrder || 2 * m < iOrder)
        throw std::invalid_argument("Savitzky-Golay: window too small for the order");
    const int n = iOrder + 1;
    // Least squares in the scaled abscissa x = j/m (a well-conditioned normal matrix for any
    // window), then the derivative rescaled by 1/m^d. The weights w_j = sum_p c_p x_j^p, with
    // (A^T A) c = e and e_p the d-th derivative of x^p at iAt/m.
    const double dM = std::max(m, 1);
    std::vector<double> ata(static_cast<std::size_t>(n * n), 0.0);
    for (int j = -m; j <= m; ++j)
        for (int p = 0; p < n; ++p)
            for (int q = 0; q < n; ++q) ata[p * n + q] += std::pow(j / dM, p + q);
    std::vector<double> e(n, 0.0);
    for (int p = iDerivative; p < n; ++p) {
        double dFactor = 1.0;
        for (int k = 0; k < iDerivative; ++k) dFactor *= p - k;
        e[p] = dFactor * std::pow(iAt / dM, p - iDerivative);
    }
    const std::vector<double> c = Solve(ata, e, n);
    const double dRescale = std::pow(dM, -iDerivative);
    std::vector<double> arrWeights;
    for (int j = -m; j <= m; ++j) {
        double w = 0.0;
        for (int p = 0; p < n; ++p) w += c[p] * std::pow(j / dM, p);
        arrWeights.push_back(w * dRescale);
    }
    return arrWeights;
}

std::vector<double> Filter(std::span<const double> arrValues, int nWindow, int iOrder,
                           int iDerivative, double dInterval) {
    const int n = static_cast<int>(arrValues.size());
    // The window: odd, within the trace, and wide enough for the polynomial (2m >= order).
    const int nLargest = n % 2 == 1 ? n : n - 1;
    const int nSmallest = iOrder % 2 == 0 ? iOrder + 1 : iOrder + 2;
    nWindow = std::min(nWindow % 2 == 1 ? nWindow : nWindow - 1, nLargest);
    nWindow = std::max(nWindow, nSmallest);
    if (nWindow > n) {
        if (iDerivative == 0) return {arrValues.begin(), arrValues.end()};
        return std::vector<double>(arrValues.size(), 0.0);
    }
    const int m = nWindow / 2;
    const double dScale = 1.0 / std::pow(dInterval, iDerivative);
    std::vector<double> arrOut(arrValues.size());
    const auto apply = [&](const std::vector<double>& w, int iCentre, int iPoint) {
        double d = 0.0;
        for (int j = -m; j <= m; ++j) d += w[j + m] * arrValues[iCentre + j];
        arrOut[iPoint] = d * dScale;
    };
    const std::vector<double> centre = Weights(m, iOrder, iDerivative, 0);
    for (int i = m; i < n - m; ++i) apply(centre, i, i);
    for (int k = 1; k <= m; ++k) {
        apply(Weights(m, iOrder, iDerivative, -k), m, m - k);
        apply(Weights(m, iOrder, iDerivative, k), n - 1 - m, n - 1 - m + k);
    }
    return arrOut;
}

double NoiseGain(int nWindow, int iOrder, int iDerivative) {
    double d = 0.0;
    for (const double w : Weights(nWindow / 2, iOrder, iDerivative, 0)) d += w * w;
    return std::sqrt(d);
}

}  // namespace Norv::Pevo::Peaks::SavitzkyGolay
