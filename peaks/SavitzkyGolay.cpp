#include "peaks/SavitzkyGolay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include "peaks/VectorClones.h"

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
// runs' chains of additions overlap instead of waiting on each other. The loops over the lanes and
// the moments are unrolled (so that the values stay in registers) whatever the optimisation level.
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
#pragma GCC unroll 16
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
#pragma GCC unroll 16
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
        // The factors that are 1 by construction (u^0, and C(p, p) (-1/m)^0) are left out:
        // multiplying by them changes nothing.
        Moments<L> arrT;
        arrT[0] = arrMoments[0] - yOld + yNew;
#pragma GCC unroll 16
        for (int q = 1; q < N; ++q)
            arrT[q] = arrMoments[q] - m_arrOld[q] * yOld + m_arrNew[q] * yNew;
        arrMoments[0] = arrT[0];
#pragma GCC unroll 16
        for (int p = 1; p < N; ++p) {
            Lane<L> d = m_arrShift[p][0] * arrT[0];
#pragma GCC unroll 16
            for (int q = 1; q < p; ++q) d += m_arrShift[p][q] * arrT[q];
            arrMoments[p] = d + arrT[p];
        }
    }

    // The centres from one fresh sum to the next.
    int Run() const {
        return 2 * m_m + 1;
    }

    // The same over other values.
    void Rebind(std::span<const double> y) {
        m_y = y;
    }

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
    std::size_t iShape = 0;                        // of the stream's shapes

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

// The centre weights of up to four filters of one pass, and where their values go: the value at
// point i to arrOut[k][i - iOffset].
template <int N>
struct CentrePass {
    std::array<std::array<double, N>, 4> arrWeights{};
    std::array<double*, 4> arrOut{};
    std::size_t nFilters = 0;
    int iOffset = 0;

    template <int L>
    void Put(const std::array<int, L>& arrCentre,
             const typename WindowMoments<N>::template Moments<L>& arrMoments) const {
        for (std::size_t k = 0; k < nFilters; ++k) {
            Lane<L> d = arrWeights[k][0] * arrMoments[0];
#pragma GCC unroll 16
            for (int p = 1; p < N; ++p) d += arrWeights[k][p] * arrMoments[p];
#pragma GCC unroll 16
            for (int l = 0; l < L; ++l) arrOut[k][arrCentre[l] - iOffset] = LaneValue<L>(d, l);
        }
    }
};

// L runs side by side, the first from the centre iFirst, the next a run later: each moved on
// nLength - 1 times, its values put from the iSkip-th centre on. Built for the common vector
// units too (the lanes of four doubles in one register where the processor has them).
template <int N, int L>
DUZU2_VECTOR_CLONES void FilterRuns(const WindowMoments<N>& moments, const CentrePass<N>& pass,
                                    int iFirst, int nLength, int iSkip) {
    std::array<int, L> arrCentre;
    for (int l = 0; l < L; ++l) arrCentre[l] = iFirst + l * moments.Run();
    auto arrMoments = moments.template At<L>(arrCentre);
    if (iSkip == 0) pass.template Put<L>(arrCentre, arrMoments);
    for (int s = 1; s < nLength; ++s) {
#pragma GCC unroll 16
        for (int& i : arrCentre) ++i;
        moments.template Next<L>(arrCentre, arrMoments);
        if (s >= iSkip) pass.template Put<L>(arrCentre, arrMoments);
    }
}

// The filters that share the window 2m+1 over a trace that holds it, with N moments (more than
// the highest order: the moments beyond a filter's order have weight 0 in it), at the points
// iFrom..iTo-1. A centre's moments are those of its run whatever the stretch: the values are the
// same however the trace is cut into stretches.
template <int N>
void FillWindow(const WindowMoments<N>& moments, std::span<const WindowFilter> arrFilters, int n,
                int m, int iFrom, int iTo, std::span<double* const> arrOut) {
    const auto ends = [&](int iCentre, int iSide, int a, int b) {
        if (a >= b) return;
        const auto arrMoments = moments.template At<1>({iCentre});
        for (const WindowFilter& f : arrFilters) {
            for (int i = a; i < b; ++i) {
                const int k = iSide * (i - iCentre);
                arrOut[f.iShape][i - iFrom] =
                    f.Off(arrMoments.data(), iSide * static_cast<double>(k) / m);
            }
        }
    };
    ends(n - 1 - m, 1, std::max(iFrom, n - m), iTo);
    ends(m, -1, iFrom, std::min(iTo, m));
    // The centres, in runs of a window from a fresh sum each, s_Lanes whole runs at a time; up to
    // four filters a pass.
    const int c0 = std::max(iFrom, m), c1 = std::min(iTo, n - m);
    if (c0 >= c1) return;
    const int nRun = moments.Run();
    const int rLast = (c1 - 1 - m) / nRun;
    for (std::size_t a = 0; a < arrFilters.size(); a += 4) {
        CentrePass<N> pass;
        pass.nFilters = std::min<std::size_t>(4, arrFilters.size() - a);
        pass.iOffset = iFrom;
        for (std::size_t k = 0; k < pass.nFilters; ++k) {
            pass.arrOut[k] = arrOut[arrFilters[a + k].iShape];
            for (int p = 0; p < N; ++p) pass.arrWeights[k][p] = arrFilters[a + k].arrCentre[p];
        }
        for (int r = (c0 - m) / nRun; r <= rLast;) {
            const int iRun = m + r * nRun;
            if (iRun >= c0 && iRun + s_Lanes * nRun <= c1) {
                FilterRuns<N, s_Lanes>(moments, pass, iRun, nRun, 0);
                r += s_Lanes;
            } else {
                FilterRuns<N, 1>(moments, pass, iRun, std::min(iRun + nRun, c1) - iRun,
                                 std::max(0, c0 - iRun));
                ++r;
            }
        }
    }
}

// The moments of each width the filters need, chosen by the highest order.
using AnyMoments =
    std::variant<WindowMoments<3>, WindowMoments<5>, WindowMoments<8>, WindowMoments<s_MaxMoments>>;

AnyMoments MomentsFor(std::span<const double> y, int m, int nOrder) {
    if (nOrder < 3) return WindowMoments<3>(y, m);
    if (nOrder < 5) return WindowMoments<5>(y, m);
    if (nOrder < 8) return WindowMoments<8>(y, m);
    return WindowMoments<s_MaxMoments>(y, m);
}

}  // namespace

// The filters grouped by the window they use, each group's moments moved in one pass; the
// shapes whose window the trace cannot hold, copied or zero.
struct FilterStream::Group {
    int m = 0;
    std::vector<WindowFilter> arrFilters;
    std::optional<AnyMoments> moments;
};

FilterStream::FilterStream(std::span<const double> arrValues, int nWindow,
                           std::span<const FilterShape> arrShapes, double dInterval)
    : m_arrValues(arrValues),
      m_nShapes(arrShapes.size()),
      m_nWindow(nWindow),
      m_arrShapes(arrShapes.begin(), arrShapes.end()),
      m_dInterval(dInterval) {
    const int n = static_cast<int>(arrValues.size());
    for (std::size_t k = 0; k < arrShapes.size(); ++k) {
        const auto [iOrder, iDerivative] = arrShapes[k];
        if (iOrder < 0 || iDerivative < 0 || iDerivative > iOrder || iOrder >= s_MaxMoments)
            throw std::invalid_argument("Savitzky-Golay: no filter of that order and derivative");
        const int w = UsableWindow(n, nWindow, iOrder);
        m_arrWindows.push_back(w);
        if (w > n) {
            m_arrUnfiltered.emplace_back(k, iDerivative == 0);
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
        f.iShape = k;
        auto it = std::find_if(m_arrGroups.begin(), m_arrGroups.end(),
                               [&](const Group& group) { return group.m == m; });
        if (it == m_arrGroups.end()) it = m_arrGroups.insert(m_arrGroups.end(), Group{m, {}, {}});
        it->arrFilters.push_back(std::move(f));
    }
    for (Group& group : m_arrGroups) {
        int nOrder = 0;
        for (const WindowFilter& f : group.arrFilters) nOrder = std::max(nOrder, f.iOrder);
        group.moments = MomentsFor(arrValues, group.m, nOrder);
    }
}

FilterStream::~FilterStream() = default;
FilterStream::FilterStream(const FilterStream&) = default;
FilterStream::FilterStream(FilterStream&&) noexcept = default;
FilterStream& FilterStream::operator=(FilterStream&&) noexcept = default;

FilterStream FilterStream::Over(std::span<const double> arrValues) const {
    const int n = static_cast<int>(arrValues.size());
    for (std::size_t k = 0; k < m_arrShapes.size(); ++k) {
        if (UsableWindow(n, m_nWindow, m_arrShapes[k].iOrder) != m_arrWindows[k] ||
            (m_arrWindows[k] > n) != (m_arrWindows[k] > static_cast<int>(m_arrValues.size())))
            return FilterStream(arrValues, m_nWindow, m_arrShapes, m_dInterval);
    }
    FilterStream stream(*this);
    stream.m_arrValues = arrValues;
    for (Group& group : stream.m_arrGroups)
        std::visit([&](auto& moments) { moments.Rebind(arrValues); }, *group.moments);
    return stream;
}

void FilterStream::Fill(std::size_t iFrom, std::size_t iTo, std::span<double* const> arrOut) const {
    if (arrOut.size() != m_nShapes || iFrom > iTo || iTo > m_arrValues.size())
        throw std::invalid_argument("Savitzky-Golay: no such stretch of the filters");
    for (const auto& [k, bValues] : m_arrUnfiltered) {
        for (std::size_t i = iFrom; i < iTo; ++i)
            arrOut[k][i - iFrom] = bValues ? m_arrValues[i] : 0.0;
    }
    const int n = static_cast<int>(m_arrValues.size());
    for (const Group& group : m_arrGroups) {
        std::visit(
            [&](const auto& moments) {
                FillWindow(moments, group.arrFilters, n, group.m, static_cast<int>(iFrom),
                           static_cast<int>(iTo), arrOut);
            },
            *group.moments);
    }
}

std::size_t FilterStream::Boundary(std::size_t i) const {
    if (m_arrGroups.empty()) return std::min(i, m_arrValues.size());
    const std::size_t m = static_cast<std::size_t>(m_arrGroups.front().m);
    const std::size_t nGroup = s_Lanes * (2 * m + 1);
    if (i <= m) return std::min(m, m_arrValues.size());
    return std::min(m + (i - m + nGroup - 1) / nGroup * nGroup, m_arrValues.size());
}

std::size_t FilterStream::Length(std::size_t nAtLeast, std::size_t nMost) const {
    if (m_arrGroups.empty()) return nAtLeast;
    const auto m = static_cast<std::size_t>(m_arrGroups.front().m);
    const std::size_t nGroup = s_Lanes * (2 * m + 1);
    if (nAtLeast <= 2 * m) return nAtLeast;
    const std::size_t nCentres = (nAtLeast - 2 * m + nGroup - 1) / nGroup * nGroup;
    return std::max(nAtLeast, std::min(nMost, nCentres + 2 * m));
}

std::vector<std::vector<double>> Filters(std::span<const double> arrValues, int nWindow,
                                         std::span<const FilterShape> arrShapes, double dInterval) {
    const FilterStream stream(arrValues, nWindow, arrShapes, dInterval);
    std::vector<std::vector<double>> arrOut(arrShapes.size());
    std::vector<double*> arrPointers;
    for (std::vector<double>& arr : arrOut) {
        arr.resize(arrValues.size());
        arrPointers.push_back(arr.data());
    }
    stream.Fill(0, arrValues.size(), arrPointers);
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
