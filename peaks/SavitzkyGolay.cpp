#include "peaks/SavitzkyGolay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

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

namespace {

// The window a filter of the order uses on n points: odd, within the trace, and wide enough for
// the polynomial (2m >= order); more than n when the trace holds no such window.
int UsableWindow(int n, int nWindow, int iOrder) {
    const int nLargest = n % 2 == 1 ? n : n - 1;
    const int nSmallest = iOrder % 2 == 0 ? iOrder + 1 : iOrder + 2;
    nWindow = std::min(nWindow % 2 == 1 ? nWindow : nWindow - 1, nLargest);
    return std::max(nWindow, nSmallest);
}

// The inverse of the normal matrix sum_j u_j^(p+q), p, q = 0..iOrder, of the least-squares
// polynomial over u_j = j/m, j = -m..m (row-major): the polynomial's coefficients are this
// times the window's moments.
std::vector<double> InverseNormalMatrix(int m, int iOrder) {
    const int n = iOrder + 1;
    std::vector<double> arrPowerSums(static_cast<std::size_t>(2 * n - 1), 0.0);
    for (int j = -m; j <= m; ++j) {
        double u = 1.0;
        for (double& d : arrPowerSums) {
            d += u;
            u *= static_cast<double>(j) / m;
        }
    }
    std::vector<double> ata(static_cast<std::size_t>(n * n));
    for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q) ata[p * n + q] = arrPowerSums[p + q];
    std::vector<double> arrInverse(static_cast<std::size_t>(n * n));
    for (int c = 0; c < n; ++c) {
        std::vector<double> e(n, 0.0);
        e[c] = 1.0;
        const std::vector<double> x = Solve(ata, e, n);
        for (int r = 0; r < n; ++r) arrInverse[r * n + c] = x[r];
    }
    return arrInverse;
}

constexpr int s_MaxMoments = 16;  // orders up to 15

// Runs of centres moved side by side: each run's moves depend on its own last one only, so the
// runs' chains of additions overlap instead of waiting on each other.
constexpr int s_Lanes = 4;

// A value of each of L runs: a vector the compiler keeps in registers (each lane's arithmetic
// that of a double alone), or a double for one run.
template <int L>
struct LaneOf;
template <>
struct LaneOf<1> {
    using Type = double;
};
template <>
struct LaneOf<s_Lanes> {
    using Type = double __attribute__((vector_size(sizeof(double) * s_Lanes)));
};
template <int L>
using Lane = typename LaneOf<L>::Type;

template <int L>
double LaneValue(const Lane<L>& v, int l) {
    if constexpr (L == 1) {
        return v;
    } else {
        return v[l];
    }
}

// The moments S_p = sum_j u_j^p y[i+j], p = 0..N-1, of the windows of 2m+1 points centred on
// each point in turn. Moving the centre by one point takes the far point off and the new one on,
// and re-expands the powers about the new centre, u_(j-1) = u_j - 1/m (a binomial sum); every
// window of points the moments are summed afresh so that rounding does not build up. The centres
// thus fall into runs of a window each, independent of one another: L runs move at once, each a
// lane of the values below, and each gives what it would alone. N is fixed at compile time so
// that a move is a few unrolled multiply-adds.
template <int N>
class WindowMoments {
public:
    template <int L>
    using Moments = std::array<Lane<L>, N>;

    WindowMoments(std::span<const double> y, int m)
        : m_y(y), m_m(m), m_arrPowers(static_cast<std::size_t>(N * (2 * m + 1))) {
        const double h = 1.0 / m;
        for (int j = -m; j <= m; ++j) {
            double u = 1.0;
            for (int p = 0; p < N; ++p, u *= j * h) m_arrPowers[p * (2 * m + 1) + j + m] = u;
        }
        // S_p(i) = sum_q C(p, q) (-1/m)^(p-q) T_q, T the moments of the old centre's powers over
        // the new window.
        for (int p = 0; p < N; ++p) {
            double dBinomial = 1.0;
            for (int q = p; q >= 0; --q) {
                m_arrShift[p][q] = dBinomial * std::pow(-h, p - q);
                dBinomial = dBinomial * q / (p - q + 1);
            }
            m_arrOld[p] = std::pow(-1.0, p);
            m_arrNew[p] = std::pow(1.0 + h, p);
        }
    }

    // The values y[arrFrom[l] + j] of the L runs.
    template <int L>
    void Gather(const std::array<int, L>& arrFrom, int j, Lane<L>& v) const {
        if constexpr (L == 1) {
            v = m_y[static_cast<std::size_t>(arrFrom[0] + j)];
        } else {
            for (int l = 0; l < L; ++l) v[l] = m_y[static_cast<std::size_t>(arrFrom[l] + j)];
        }
    }

    // The moments of the windows centred on the points arrCentre (m <= i < n - m), summed afresh.
    template <int L>
    Moments<L> At(const std::array<int, L>& arrCentre) const {
        const int nPoints = 2 * m_m + 1;
        std::array<int, L> arrFrom;
        for (int l = 0; l < L; ++l) arrFrom[l] = arrCentre[l] - m_m;
        Moments<L> arrMoments{};
        for (int j = 0; j < nPoints; ++j) {
            Lane<L> y;
            Gather<L>(arrFrom, j, y);
            for (int p = 0; p < N; ++p)
                arrMoments[p] += m_arrPowers[static_cast<std::size_t>(p * nPoints + j)] * y;
        }
        return arrMoments;
    }

    // The moments of the windows centred on the points arrCentre, moved on from those one point
    // before.
    template <int L>
    void Next(const std::array<int, L>& arrCentre, Moments<L>& arrMoments) const {
        Lane<L> yOld, yNew;
        Gather<L>(arrCentre, -1 - m_m, yOld);
        Gather<L>(arrCentre, m_m, yNew);
        Moments<L> arrT;
        for (int q = 0; q < N; ++q)
            arrT[q] = arrMoments[q] - m_arrOld[q] * yOld + m_arrNew[q] * yNew;
        for (int p = 0; p < N; ++p) {
            Lane<L> d{};
            for (int q = 0; q <= p; ++q) d += m_arrShift[p][q] * arrT[q];
            arrMoments[p] = d;
        }
    }

    int Run() const { return 2 * m_m + 1; }  // centres from one fresh sum to the next

private:
    std::span<const double> m_y;
    int m_m;
    std::vector<double> m_arrPowers;                    // u_j^p, row p
    std::array<std::array<double, N>, N> m_arrShift{};  // C(p, q) (-1/m)^(p-q)
    std::array<double, N> m_arrOld{}, m_arrNew{};       // u_-m^q and u_(m+1)^q
};

// One filter of the window 2m+1: its polynomial's coefficients from the moments, and the
// derivative at the centre (or, at the ends, off centre) per interval^d.
struct WindowFilter {
    int iOrder = 0;
    int iDerivative = 0;
    std::vector<double> arrInverse;                // of the normal matrix
    std::array<double, s_MaxMoments> arrCentre{};  // its row for the centre's derivative, scaled
    double dScale = 1.0;                           // 1 / (m dt)^d
    double* pOut = nullptr;

    // The derivative at u of the polynomial fitted to the moments.
    double Off(const double* pMoments, double u) const {
        const int n = iOrder + 1;
        double dValue = 0.0;
        double dPower = 1.0;
        for (int p = iDerivative; p < n; ++p) {
            double a = 0.0;
            for (int q = 0; q < n; ++q) a += arrInverse[p * n + q] * pMoments[q];
            double dFactor = 1.0;
            for (int k = 0; k < iDerivative; ++k) dFactor *= p - k;
            dValue += dFactor * a * dPower;
            dPower *= u;
        }
        return dValue * dScale;
    }
};

// The centre weights of up to four filters of one pass, and where their values go.
template <int N>
struct CentrePass {
    std::array<std::array<double, N>, 4> arrWeights{};
    std::array<double*, 4> arrOut{};
    std::size_t nFilters = 0;

    template <int L>
    void Put(const std::array<int, L>& arrCentre,
             const typename WindowMoments<N>::template Moments<L>& arrMoments) const {
        for (std::size_t k = 0; k < nFilters; ++k) {
            Lane<L> d{};
            for (int p = 0; p < N; ++p) d += arrWeights[k][p] * arrMoments[p];
            for (int l = 0; l < L; ++l) arrOut[k][arrCentre[l]] = LaneValue<L>(d, l);
        }
    }
};

// L runs of nLength centres side by side, the first from iFirst, the next a run later.
template <int N, int L>
void FilterRuns(const WindowMoments<N>& moments, const CentrePass<N>& pass, int iFirst,
                int nLength) {
    std::array<int, L> arrCentre;
    for (int l = 0; l < L; ++l) arrCentre[l] = iFirst + l * moments.Run();
    auto arrMoments = moments.template At<L>(arrCentre);
    pass.template Put<L>(arrCentre, arrMoments);
    for (int s = 1; s < nLength; ++s) {
        for (int& i : arrCentre) ++i;
        moments.template Next<L>(arrCentre, arrMoments);
        pass.template Put<L>(arrCentre, arrMoments);
    }
}

// The filters that share the window 2m+1, over a trace that holds it, with N moments (more than
// the highest order: the moments beyond a filter's order have weight 0 in it).
template <int N>
void FilterWindow(std::span<const double> y, int m, const std::vector<WindowFilter>& arrFilters) {
    const int n = static_cast<int>(y.size());
    const WindowMoments<N> moments(y, m);
    const auto ends = [&](int iCentre, int iSide) {
        const auto arrMoments = moments.template At<1>({iCentre});
        for (const WindowFilter& f : arrFilters)
            for (int k = 1; k <= m; ++k)
                f.pOut[iCentre + iSide * k] =
                    f.Off(arrMoments.data(), iSide * static_cast<double>(k) / m);
    };
    ends(n - 1 - m, 1);
    ends(m, -1);
    // Every centre, in runs of a window from a fresh sum each, s_Lanes runs at a time; up to four
    // filters a pass.
    const int nRun = moments.Run();
    const int nCentres = n - 2 * m;
    const int nFullRuns = nCentres / nRun;
    for (std::size_t a = 0; a < arrFilters.size(); a += 4) {
        CentrePass<N> pass;
        pass.nFilters = std::min<std::size_t>(4, arrFilters.size() - a);
        for (std::size_t k = 0; k < pass.nFilters; ++k) {
            pass.arrOut[k] = arrFilters[a + k].pOut;
            for (int p = 0; p < N; ++p) pass.arrWeights[k][p] = arrFilters[a + k].arrCentre[p];
        }
        int r = 0;
        for (; r + s_Lanes <= nFullRuns; r += s_Lanes)
            FilterRuns<N, s_Lanes>(moments, pass, m + r * nRun, nRun);
        for (; r * nRun < nCentres; ++r)
            FilterRuns<N, 1>(moments, pass, m + r * nRun, std::min(nRun, nCentres - r * nRun));
    }
}

void FilterWindow(std::span<const double> y, int m, const std::vector<WindowFilter>& arrFilters) {
    int nOrder = 0;
    for (const WindowFilter& f : arrFilters) nOrder = std::max(nOrder, f.iOrder);
    if (nOrder < 3) return FilterWindow<3>(y, m, arrFilters);
    if (nOrder < 5) return FilterWindow<5>(y, m, arrFilters);
    if (nOrder < 8) return FilterWindow<8>(y, m, arrFilters);
    return FilterWindow<s_MaxMoments>(y, m, arrFilters);
}

}  // namespace

std::vector<std::vector<double>> Filters(std::span<const double> arrValues, int nWindow,
                                         std::span<const FilterShape> arrShapes, double dInterval) {
    const int n = static_cast<int>(arrValues.size());
    std::vector<std::vector<double>> arrOut(arrShapes.size());
    // The filters grouped by the window they use, each group in one pass.
    std::vector<std::pair<int, std::vector<WindowFilter>>> arrGroups;
    for (std::size_t k = 0; k < arrShapes.size(); ++k) {
        const auto [iOrder, iDerivative] = arrShapes[k];
        if (iOrder < 0 || iDerivative < 0 || iDerivative > iOrder || iOrder >= s_MaxMoments)
            throw std::invalid_argument("Savitzky-Golay: no filter of that order and derivative");
        const int w = UsableWindow(n, nWindow, iOrder);
        if (w > n) {
            arrOut[k] = iDerivative == 0 ? std::vector<double>(arrValues.begin(), arrValues.end())
                                         : std::vector<double>(arrValues.size(), 0.0);
            continue;
        }
        const int m = w / 2;
        WindowFilter f;
        f.iOrder = iOrder;
        f.iDerivative = iDerivative;
        f.arrInverse = InverseNormalMatrix(m, iOrder);
        f.dScale = 1.0 / std::pow(m * dInterval, iDerivative);
        double dFactorial = 1.0;
        for (int k2 = 2; k2 <= iDerivative; ++k2) dFactorial *= k2;
        for (int q = 0; q <= iOrder; ++q)
            f.arrCentre[q] = dFactorial * f.dScale * f.arrInverse[iDerivative * (iOrder + 1) + q];
        arrOut[k].resize(arrValues.size());
        f.pOut = arrOut[k].data();
        auto it = std::find_if(arrGroups.begin(), arrGroups.end(),
                               [&](const auto& group) { return group.first == m; });
        if (it == arrGroups.end()) it = arrGroups.insert(arrGroups.end(), {m, {}});
        it->second.push_back(std::move(f));
    }
    for (auto& [m, arrFilters] : arrGroups) FilterWindow(arrValues, m, arrFilters);
    return arrOut;
}

std::vector<double> Filter(std::span<const double> arrValues, int nWindow, int iOrder,
                           int iDerivative, double dInterval) {
    const FilterShape filter{iOrder, iDerivative};
    return std::move(Filters(arrValues, nWindow, std::span(&filter, 1), dInterval).front());
}

double NoiseGain(int nWindow, int iOrder, int iDerivative) {
    double d = 0.0;
    for (const double w : Weights(nWindow / 2, iOrder, iDerivative, 0)) d += w * w;
    return std::sqrt(d);
}

}  // namespace Norv::Pevo::Peaks::SavitzkyGolay
