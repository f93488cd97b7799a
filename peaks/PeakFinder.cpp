#include "peaks/PeakFinder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "peaks/EmgFit.h"
#include "peaks/Median.h"
#include "peaks/PeakFigures.h"
#include "peaks/SavitzkyGolay.h"
#include "peaks/VectorClones.h"

namespace Norv::Pevo::Peaks {
namespace {

using Index = std::ptrdiff_t;

constexpr Index s_MinimumPoints = 5;           // fewer give an empty table
constexpr Index s_MinimumWindow = 5;           // points of the smoothing window
constexpr Index s_MaximumWindow = 1001;        // (wider peaks are smoothed over this many points)
constexpr double s_MadToSigma = 1.4826;        // MAD of a normal variable times this is its sigma
constexpr double s_DefaultHeightNoise = 10.0;  // default minimum height, in noise deviations
constexpr double s_HalfToSigma = 1.17741;      // half-width at half height of a Gaussian / sigma
// Clusters are deconvolved up to this many peaks, and while points x peaks^2 (what one
// iteration of the fit costs) stays within the budget: no trace makes a fit run for long.
constexpr std::size_t s_MaxFitPeaks = 10;
constexpr Index s_MaxFitWork = 100000;
// The order of the baseline polynomial fitted with a cluster split valley to valley.
constexpr int s_BentBaselineOrder = 2;
constexpr Index s_DriftBlockWindows = 20;  // block of the baseline slope's median, windows
// The medians of the noise and the level are taken of at most this many values, evenly spread:
// enough for a fraction of a percent, and a fixed cost however long the trace.
constexpr std::size_t s_MedianValues = 65536;
// The slope, a fit over a window, moves little within an eighth of one: the baseline slope's
// median in a block is taken of a value every eighth of a window.
constexpr Index s_DriftValuesPerWindow = 8;
// A rise within a window of a fall is the climb out of a dip when the fall was at least this
// fraction of the minimum height deep: a wobble of the noise just before a peak does not hide it.
constexpr double s_DipHeights = 0.5;
constexpr Index s_ExtensionWindows = 2;  // a cluster's ends move out onto the baseline by      //
                                         // block of the baseline slope's median, windows

// Step 3, the smoothing and the slope less the baseline's own (below), a stretch at a time as
// the steps walk through the trace: held from the point they may still look back to up to the
// furthest one asked for, not the whole trace at once. Each point's values are those of filters
// over the whole trace, of the values times dSign (the filters' values of the values turned
// upside down are theirs turned upside down, to the bit).
class FilteredTrace {
public:
    FilteredTrace(std::span<const double> y, double dSign, Index nWindow, double dInterval);

    // The quadratic Savitzky-Golay smoothing, for the valleys and the baseline, and its first
    // derivative per second less the baseline's, at point i (not before the last Forget).
    double Smooth(Index i) const {
        if (i >= m_iEnd || i < m_iBegin) Extend(i);
        return m_arrSmooth[static_cast<std::size_t>(i - m_iBegin)];
    }
    double Slope(Index i) const {
        if (i >= m_iEnd || i < m_iBegin) Extend(i);
        return m_arrSlope[static_cast<std::size_t>(i - m_iBegin)];
    }
    // The slopes held from point i on (one at least).
    std::span<const double> SlopesFrom(Index i) const {
        Slope(i);
        return std::span(m_arrSlope)
            .subspan(static_cast<std::size_t>(i - m_iBegin), static_cast<std::size_t>(m_iEnd - i));
    }
    // The smoothed points a..b.
    std::span<const double> Smoothed(Index a, Index b) const {
        Smooth(b);
        Smooth(a);
        return std::span(m_arrSmooth)
            .subspan(static_cast<std::size_t>(a - m_iBegin), static_cast<std::size_t>(b - a + 1));
    }
    // The points before i are not asked for again.
    void Forget(Index i) const;

private:
    void Extend(Index i) const;
    void FilterUpTo(Index iTo) const;

    Index m_n = 0;
    double m_dSign = 1.0;
    Index m_nBlock = 0, m_nStep = 0;  // of the baseline slope's medians
    SavitzkyGolay::FilterStream m_stream;
    std::vector<double> m_arrMid;  // of the blocks
    // The stretch held: m_iBegin..m_iFiltered-1 filtered, up to m_iEnd-1 less the baseline slope.
    mutable std::vector<double> m_arrSmooth, m_arrSlope;
    mutable Index m_iBegin = 0, m_iEnd = 0, m_iFiltered = 0;
    mutable std::vector<double> m_arrMedian, m_arrBlock;  // the blocks' medians known
    mutable std::size_t m_iSegment = 0;                   // of the baseline slope, at m_iEnd
};

// The trace as the steps see it: values turned upside down for negative peaks (as they are read,
// with no copy of the trace), and the filtered versions of them the steps walk through.
struct Signal {
    std::span<const double> t;
    std::span<const double> y;  // the values as given
    double dSign = 1.0;         // -1 for negative peaks
    std::optional<FilteredTrace> filtered;
    // The quartic filters of the peaks' shapes (over the values first, each peak's stretch then).
    std::optional<SavitzkyGolay::FilterStream> shapeFilters;
    Index nWindow = 0;       // of the filters
    double dInterval = 0.0;  // the mean sampling interval
    Index n = 0;

    double Y(Index i) const { return dSign * y[static_cast<std::size_t>(i)]; }  // sign applied
    double Smooth(Index i) const { return filtered->Smooth(i); }
    double Slope(Index i) const { return filtered->Slope(i); }
};

// A straight baseline through two points.
struct Line {
    double t0 = 0.0, y0 = 0.0, t1 = 1.0, y1 = 0.0;
    double At(double t) const { return y0 + (y1 - y0) * (t - t0) / (t1 - t0); }
    double Slope() const { return (y1 - y0) / (t1 - t0); }
};

// One peak while the steps work on it.
struct Candidate {
    Index iStart = 0, iApex = 0, iEnd = 0;
    char cStart = 'B', cEnd = 'B';
    bool bRider = false;
    Line baseline;          // under the peak (the skim line for a rider)
    double dArea = 0.0;     // above the baseline
    double dHeight = 0.0;   // of the smoothed trace above the baseline, for the filters
    Index iCluster = 0;     // peaks of one cluster share it
    Index iDetected = 0;    // the cluster it was detected in, before valley-to-valley splits
    Line clusterBaseline;   // the cluster's common baseline (for the fit)
    Line detectedBaseline;  // the line under the cluster as detected, before the splits
    Index iClusterStart = 0, iClusterEnd = 0;
};

// Two doubles in one vector register (SSE2 holds two).
using Lanes = double __attribute__((vector_size(2 * sizeof(double))));

// The first place of the largest (bLargest) or the smallest of the values, as a walk that keeps
// the first of equals finds it: the extreme two at a time first, then its first place; a walk
// where a value is not finite (a walk passes over NaN).
template <bool bLargest>
std::size_t FirstExtreme(std::span<const double> v) {
    const auto better = [](auto x, auto y) {
        if constexpr (bLargest) {
            return x > y ? x : y;
        } else {
            return x < y ? x : y;
        }
    };
    const auto walk = [&] {
        std::size_t k = 0;
        for (std::size_t i = 1; i < v.size(); ++i)
            if (bLargest ? v[i] > v[k] : v[i] < v[k]) k = i;
        return k;
    };
    if (v.size() < 8) return walk();
    Lanes best, poison{};
    std::memcpy(&best, v.data(), sizeof best);
    std::size_t i = 2;
    for (; i + 2 <= v.size(); i += 2) {
        Lanes x;
        std::memcpy(&x, &v[i], sizeof x);
        best = better(x, best);
        poison += x * 0.0;  // NaN once a value is not finite
    }
    double dBest = better(best[1], best[0]);
    for (; i < v.size(); ++i) dBest = better(v[i], dBest);
    if (poison[0] != 0.0 || poison[1] != 0.0 || !std::isfinite(dBest)) return walk();
    std::size_t k = 0;
    while (v[k] != dBest) ++k;
    return k;
}

double Median(std::vector<double> arr) {
    return MedianOf(arr);
}

// The step between the values taken when at most nMost of n are.
std::size_t SampleStep(std::size_t n, std::size_t nMost) {
    return std::max<std::size_t>(1, (n + nMost - 1) / nMost);
}

void CheckInput(std::span<const double> arrTimes, std::span<const double> arrValues,
                const PeakOptions& options) {
    if (arrTimes.size() != arrValues.size()) {
        throw std::invalid_argument(
            fmt::format("the trace has {} times but {} values", arrTimes.size(), arrValues.size()));
    }
    // Block by block at full speed; a block at fault again point by point, to name the point.
    constexpr std::size_t nBlock = 2048;
    const auto fine = [&](std::size_t i) {
        return arrTimes[i] - arrTimes[i] == 0.0 && arrValues[i] - arrValues[i] == 0.0 &&
               (i == 0 || arrTimes[i] > arrTimes[i - 1]);
    };
    std::size_t iFrom = 0;
    for (; iFrom < arrTimes.size(); iFrom += nBlock) {
        const std::size_t iTo = std::min(arrTimes.size(), iFrom + nBlock);
        bool bFine = fine(iFrom);
        // A value less itself is 0 unless not finite (NaN then); each gap of the times should
        // exceed 0 (the least of them, found as the block goes).
        Lanes sum{}, gap = {1.0, 1.0};
        std::size_t i = iFrom + 1;
        for (; i + 2 <= iTo; i += 2) {
            Lanes t, tBefore, v;
            std::memcpy(&t, &arrTimes[i], sizeof t);
            std::memcpy(&tBefore, &arrTimes[i - 1], sizeof tBefore);
            std::memcpy(&v, &arrValues[i], sizeof v);
            sum += (t - t) + (v - v);
            const Lanes d = t - tBefore;
            gap = d < gap ? d : gap;
        }
        for (; i < iTo; ++i) bFine &= fine(i);
        if (!(bFine && sum[0] == 0.0 && sum[1] == 0.0 && gap[0] > 0.0 && gap[1] > 0.0)) break;
    }
    for (std::size_t i = iFrom; i < arrTimes.size(); ++i) {
        if (!std::isfinite(arrTimes[i]) || !std::isfinite(arrValues[i])) {
            throw std::invalid_argument(
                fmt::format("point {} of the trace is not a finite number", i));
        }
        if (i > 0 && !(arrTimes[i] > arrTimes[i - 1])) {
            throw std::invalid_argument(
                fmt::format("the times of the trace do not increase at point {} ({} s after {} s)",
                            i, arrTimes[i], arrTimes[i - 1]));
        }
    }
    const auto positive = [](const std::optional<double>& d, const char* pszName) {
        if (d && !(std::isfinite(*d) && *d > 0.0))
            throw std::invalid_argument(fmt::format("{} must be a number above 0", pszName));
    };
    positive(options.dPeakWidth, "the peak width");
    positive(options.dNoise, "the noise");
    positive(options.dDeadTime, "the dead time");
    positive(options.dThreshold, "the threshold");
    positive(options.dNoiseWindowWidths, "the noise window length");
    if (options.dMinHeight && !(std::isfinite(*options.dMinHeight) && *options.dMinHeight >= 0))
        throw std::invalid_argument("the minimum height must be a number from 0 up");
    if (!(std::isfinite(options.dMinArea) && options.dMinArea >= 0.0))
        throw std::invalid_argument("the minimum area must be a number from 0 up");
    if (!(options.dSkimRatio >= 0.0 && options.dSkimRatio <= 1.0))
        throw std::invalid_argument("the skim ratio must be from 0 to 1");
    const auto window = [](const TimeWindow& w, const char* pszName) {
        if (!(std::isfinite(w.dFrom) && std::isfinite(w.dTo) && w.dFrom <= w.dTo)) {
            throw std::invalid_argument(
                fmt::format("{} must run from a finite time to a later one", pszName));
        }
    };
    for (const TimeWindow& w : options.arrWindows) window(w, "a time window");
    if (options.noiseWindow) window(*options.noiseWindow, "the noise window");
}

// Step 1: the noise. The standard deviation of the values' noise from the median absolute
// deviation of the second differences y[i+1] - 2 y[i] + y[i-1] (of white noise, 6 times its
// variance): they take off drift and a curved baseline, and peaks barely move a median. The
// RMS of the second differences when more than half of them are equal (quantised or
// noise-free traces). At most s_MedianValues differences, evenly spread, are taken.
double EstimateNoise(std::span<const double> y) {
    const std::size_t nStep = SampleStep(y.size() - 2, s_MedianValues);
    std::vector<double> arrDiff;
    arrDiff.reserve((y.size() - 2 + nStep - 1) / nStep);
    for (std::size_t i = 1; i + 1 < y.size(); i += nStep)
        arrDiff.push_back(y[i + 1] - 2.0 * y[i] + y[i - 1]);
    double dSum = 0.0;
    for (const double d : arrDiff) dSum += d * d;
    const double dMedian = MedianOf(arrDiff);
    for (double& d : arrDiff) d = std::abs(d - dMedian);
    const double dMad = MedianOf(arrDiff);
    if (dMad > 0.0) return s_MadToSigma * dMad / std::sqrt(6.0);
    return std::sqrt(dSum / static_cast<double>(arrDiff.size()) / 6.0);
}

// Step 2: the peak width (points at half height) from the largest excursion from the median,
// when it stands clear of the noise; the smallest window otherwise. The median of at most
// s_MedianValues values, evenly spread.
Index EstimateWidthPoints(std::span<const double> y, double dNoise, bool bNegative) {
    const std::size_t nStep = SampleStep(y.size(), s_MedianValues);
    std::vector<double> arrSample;
    arrSample.reserve((y.size() + nStep - 1) / nStep);
    for (std::size_t i = 0; i < y.size(); i += nStep) arrSample.push_back(y[i]);
    const double dLevel = MedianOf(arrSample);
    // The first point of the largest excursion (above 0): the largest of a block first, four
    // values at a time, and where it lies only in a block that exceeds the largest before.
    const auto excursion = [&](double d) { return bNegative ? std::abs(d - dLevel) : d - dLevel; };
    Index iTop = 0;
    double dTop = 0.0;
    constexpr std::size_t nBlock = 1024;
    for (std::size_t iFrom = 0; iFrom < y.size(); iFrom += nBlock) {
        const std::size_t iTo = std::min(y.size(), iFrom + nBlock);
        Lanes top{}, top2{};
        std::size_t i = iFrom;
        for (; i + 4 <= iTo; i += 4) {
            Lanes v, v2;
            std::memcpy(&v, &y[i], sizeof v);
            std::memcpy(&v2, &y[i + 2], sizeof v2);
            v -= dLevel;
            v2 -= dLevel;
            if (bNegative) {
                v = v < 0.0 ? -v : v;
                v2 = v2 < 0.0 ? -v2 : v2;
            }
            top = v > top ? v : top;
            top2 = v2 > top2 ? v2 : top2;
        }
        double dBlock = std::max(std::max(top[0], top[1]), std::max(top2[0], top2[1]));
        for (; i < iTo; ++i) dBlock = std::max(dBlock, excursion(y[i]));
        if (!(dBlock > dTop)) continue;
        dTop = dBlock;
        for (i = iFrom; excursion(y[i]) != dBlock; ++i) {
        }
        iTop = static_cast<Index>(i);
    }
    if (dTop < s_DefaultHeightNoise * dNoise) return s_MinimumWindow;
    const double dSign = y[iTop] >= dLevel ? 1.0 : -1.0;
    const auto above = [&](Index i) { return dSign * (y[i] - dLevel) >= dTop / 2.0; };
    Index a = iTop, b = iTop;
    while (a > 0 && above(a - 1)) --a;
    while (b + 1 < static_cast<Index>(y.size()) && above(b + 1)) ++b;
    return b - a + 1;
}

Index OddWindow(Index nPoints, Index n) {
    Index w = std::clamp(nPoints, s_MinimumWindow, s_MaximumWindow);
    if (w % 2 == 0) ++w;
    const Index nLargest = n % 2 == 1 ? n : n - 1;
    return std::max<Index>(std::min(w, nLargest), 3);
}

// The slope of the baseline itself (drift, gradient curvature), taken off the slope: the median
// slope of blocks of s_DriftBlockWindows windows (of a value every 1/s_DriftValuesPerWindow
// window), linear between the blocks' middles (constant beyond the outer ones). Peaks fill only
// part of a block and barely move its median. A point is known once the blocks either side of it
// are filtered.
constexpr SavitzkyGolay::FilterShape s_Filters[] = {{2, 0}, {2, 1}};
constexpr SavitzkyGolay::FilterShape s_ShapeFilters[] = {{4, 0}, {4, 1}};

FilteredTrace::FilteredTrace(std::span<const double> y, double dSign, Index nWindow,
                             double dInterval)
    : m_n(static_cast<Index>(y.size())),
      m_dSign(dSign),
      m_nBlock(std::max<Index>(s_DriftBlockWindows * nWindow, 2)),
      m_nStep(std::max<Index>(1, nWindow / s_DriftValuesPerWindow)),
      m_stream(y, static_cast<int>(nWindow), s_Filters, dInterval) {
    for (Index a = 0; a < m_n; a += m_nBlock) {
        const Index b = std::min(m_n, a + m_nBlock);
        m_arrMid.push_back(0.5 * static_cast<double>(a + b - 1));
    }
}

void FilteredTrace::FilterUpTo(Index iTo) const {
    if (iTo <= m_iFiltered) return;
    iTo = static_cast<Index>(m_stream.Boundary(static_cast<std::size_t>(iTo)));
    const auto iAt = static_cast<std::size_t>(m_iFiltered - m_iBegin);
    m_arrSmooth.resize(static_cast<std::size_t>(iTo - m_iBegin));
    m_arrSlope.resize(m_arrSmooth.size());
    double* const arrOut[] = {m_arrSmooth.data() + iAt, m_arrSlope.data() + iAt};
    m_stream.Fill(static_cast<std::size_t>(m_iFiltered), static_cast<std::size_t>(iTo), arrOut);
    if (m_dSign < 0.0) {
        for (std::size_t i = iAt; i < m_arrSmooth.size(); ++i) {
            m_arrSmooth[i] = -m_arrSmooth[i];
            m_arrSlope[i] = -m_arrSlope[i];
        }
    }
    m_iFiltered = iTo;
}

// The points p[0..n) less d, and less the line d0 + (x - a) / dSpan * dRise at x = x0 + k.
DUZU2_VECTOR_CLONES void TakeOff(double* p, int n, double d) {
    for (int k = 0; k < n; ++k) p[k] -= d;
}

DUZU2_VECTOR_CLONES void TakeOffLine(double* p, int n, double x0, double a, double dSpan, double d0,
                                     double dRise) {
    for (int k = 0; k < n; ++k) p[k] -= d0 + (x0 + static_cast<double>(k) - a) / dSpan * dRise;
}

void FilteredTrace::Extend(Index i) const {
    if (i < m_iBegin || i >= m_n)
        throw std::logic_error(
            "the peak detection looked at a point of the trace it no longer holds");
    while (m_iEnd <= i) {
        // The next block's median, then every point up to its middle.
        const std::size_t k = m_arrMedian.size();
        const Index a = static_cast<Index>(k) * m_nBlock;
        const Index b = std::min(m_n, a + m_nBlock);
        FilterUpTo(b);
        m_arrBlock.clear();
        for (Index j = a; j < b; j += m_nStep)
            m_arrBlock.push_back(m_arrSlope[static_cast<std::size_t>(j - m_iBegin)]);
        m_arrMedian.push_back(MedianOf(m_arrBlock));
        const Index iKnown =
            k + 1 == m_arrMid.size() ? m_n : static_cast<Index>(std::floor(m_arrMid[k])) + 1;
        // Segment by segment between the blocks' middles.
        for (Index j = m_iEnd; j < iKnown;) {
            const double x0 = static_cast<double>(j);
            std::size_t& s = m_iSegment;
            while (s + 1 < m_arrMid.size() && m_arrMid[s + 1] < x0) ++s;
            const bool bLast = s + 1 >= m_arrMid.size();
            const bool bConstant = bLast || x0 <= m_arrMid[s];
            // Constant up to the middle of the block (beyond the last, to the end), linear
            // from there to the next middle.
            const Index iTo =
                bLast
                    ? iKnown
                    : std::min(iKnown,
                               static_cast<Index>(std::floor(m_arrMid[bConstant ? s : s + 1])) + 1);
            double* const pSlope = m_arrSlope.data() + (j - m_iBegin);
            const int nPoints = static_cast<int>(iTo - j);
            if (bConstant) {
                TakeOff(pSlope, nPoints, m_arrMedian[s]);
            } else {
                TakeOffLine(pSlope, nPoints, x0, m_arrMid[s], m_arrMid[s + 1] - m_arrMid[s],
                            m_arrMedian[s], m_arrMedian[s + 1] - m_arrMedian[s]);
            }
            j = iTo;
        }
        m_iEnd = std::max(m_iEnd, iKnown);
    }
}

void FilteredTrace::Forget(Index i) const {
    // Moved down only once the points forgotten are four times those kept: the points kept move
    // a quarter of the trace's length in all, and the stretch held stays a few blocks long.
    const Index nGone = std::min(i, m_iEnd) - m_iBegin;
    const Index nKept = m_iFiltered - m_iBegin - nGone;
    if (nGone <= 0 || nGone < 4 * nKept) return;
    m_arrSmooth.erase(m_arrSmooth.begin(), m_arrSmooth.begin() + nGone);
    m_arrSlope.erase(m_arrSlope.begin(), m_arrSlope.begin() + nGone);
    m_iBegin += nGone;
}

// Step 3: smoothing and slope by Savitzky-Golay filters of the window.
Signal Filtered(std::span<const double> t, std::span<const double> arrValues, double dSign,
                Index nWindow) {
    Signal s;
    s.t = t;
    s.n = static_cast<Index>(t.size());
    s.y = arrValues;
    s.dSign = dSign;
    const double dt = (t.back() - t.front()) / static_cast<double>(s.n - 1);
    s.nWindow = nWindow;
    s.dInterval = dt;
    s.filtered.emplace(s.y, dSign, nWindow, dt);
    s.shapeFilters.emplace(s.y, static_cast<int>(nWindow), s_ShapeFilters, dt);
    return s;
}

// The quartic Savitzky-Golay smoothing and its slope, for heights, widths and inflection points,
// over the points a..b of one peak and indexed by the trace's points: only the peaks need them.
// Filtered over the stretch and a window either side, they are the filters of the whole trace.
struct Shape {
    Index iFrom = 0;
    std::vector<double> arrValue, arrSlope;
    double Value(Index i) const { return arrValue[static_cast<std::size_t>(i - iFrom)]; }
    double Slope(Index i) const { return arrSlope[static_cast<std::size_t>(i - iFrom)]; }
    // The point of a..b where the values (bValues) or the slopes are highest (lowest), the first
    // of equals.
    template <bool bLargest>
    Index Extreme(bool bValues, Index a, Index b) const {
        if (b <= a) return a;
        const std::vector<double>& arr = bValues ? arrValue : arrSlope;
        return a + static_cast<Index>(FirstExtreme<bLargest>(std::span(arr).subspan(
                       static_cast<std::size_t>(a - iFrom), static_cast<std::size_t>(b - a + 1))));
    }
};

Shape ShapeOf(const Signal& s, Index a, Index b) {
    const Index m = s.nWindow / 2;
    Index iFrom = std::max<Index>(0, a - m);
    Index iTo = std::min(s.n - 1, b + m);
    if (iTo - iFrom < 2 * m) {
        // A stretch as long as the window at least, so that it is filtered with the same one.
        iTo = std::min(s.n - 1, iFrom + 2 * m);
        iFrom = std::max<Index>(0, iTo - 2 * m);
    } else {
        // On to where the filters end a stretch best (whole runs side by side): the points up
        // to b keep their values, and the filters do less for more points.
        const auto nStretch = static_cast<std::size_t>(iTo - iFrom + 1);
        iTo = std::min(s.n - 1, iFrom +
                                    static_cast<Index>(s.shapeFilters->Length(
                                        nStretch, static_cast<std::size_t>(s.n - iFrom))) -
                                    1);
    }
    const SavitzkyGolay::FilterStream stream = s.shapeFilters->Over(
        s.y.subspan(static_cast<std::size_t>(iFrom), static_cast<std::size_t>(iTo - iFrom + 1)));
    Shape shape{iFrom, std::vector<double>(static_cast<std::size_t>(iTo - iFrom + 1)),
                std::vector<double>(static_cast<std::size_t>(iTo - iFrom + 1))};
    // The points a..b lie a half window inside the stretch (but at the trace's ends): the
    // stretch's own ends, fitted off centre, are left out.
    const std::size_t iLo = iFrom == 0 ? 0 : static_cast<std::size_t>(m);
    const std::size_t iHi = iTo == s.n - 1 ? shape.arrValue.size()
                                           : shape.arrValue.size() - static_cast<std::size_t>(m);
    double* const arrOut[] = {shape.arrValue.data() + iLo, shape.arrSlope.data() + iLo};
    stream.Fill(iLo, iHi, arrOut);
    if (s.dSign < 0.0) {
        for (std::size_t i = iLo; i < iHi; ++i) {
            shape.arrValue[i] = -shape.arrValue[i];
            shape.arrSlope[i] = -shape.arrSlope[i];
        }
    }
    return shape;
}

// The same of the smoothed trace.
Index ArgMax(const Signal& s, Index a, Index b) {
    if (b <= a) return a;
    return a + static_cast<Index>(FirstExtreme<true>(s.filtered->Smoothed(a, b)));
}

Index ArgMin(const Signal& s, Index a, Index b) {
    if (b <= a) return a;
    return a + static_cast<Index>(FirstExtreme<false>(s.filtered->Smoothed(a, b)));
}

// Step 4: the peaks by the slope (less the baseline's own). A peak starts where the slope
// exceeds the threshold on two points running after at least a window of baseline (so the
// climb out of a dip is no peak), has its apex where the slope turns negative, and ends where,
// having fallen below minus the threshold, it comes back above it with no new rise within a
// window (or, never having fallen, after a window of flat slope). A new rise before that end makes
// a valley: the lowest smoothed point between, where the next peak of the same cluster starts. The
// cluster's start and end then move out by two windows onto the baseline (not into a rise nor the
// previous cluster), so that the baseline is drawn clear of the tails and the tails are integrated.
// Whether the slope exceeds the threshold T at point i and the point after it.
bool Rising(const Signal& s, Index i, double T) {
    return i + 1 < s.n && s.Slope(i) > T && s.Slope(i + 1) > T;
}

// Where the fall from apex j ends: at k, with iNextRise the new rise that makes k's side a
// valley, or -1 when the peak ends on the baseline.
struct PeakFall {
    Index k = 0;
    Index iNextRise = -1;
};

PeakFall FallFrom(const Signal& s, Index j, double T, Index nWindow) {
    PeakFall fall;
    bool bFell = false;
    Index k = j;
    Index nFlat = 0;  // points running with the slope within the threshold
    for (; k < s.n; ++k) {
        if (s.Slope(k) < -T) bFell = true;
        nFlat = std::abs(s.Slope(k)) <= T ? nFlat + 1 : 0;
        if (!bFell && nFlat > nWindow) break;  // a bump that never fell: it ends here
        if (Rising(s, k, T)) {
            fall.iNextRise = k;
            break;
        }
        if (bFell && s.Slope(k) >= -T) {
            // Flat again: a valley when a rise follows within a window, the end if not.
            Index p = k;
            while (p < s.n && p <= k + nWindow && !Rising(s, p, T) && s.Slope(p) >= -T) ++p;
            if (p < s.n && p <= k + nWindow && Rising(s, p, T)) fall.iNextRise = p;
            break;
        }
    }
    fall.k = k;
    return fall;
}

// Moves a cluster's start and end out by s_ExtensionWindows windows onto the baseline, not
// into the previous cluster nor into a rise.
void WidenCluster(const Signal& s, Candidate& first, Candidate& last, Index iPreviousEnd, double T,
                  Index nWindow) {
    const Index nOut = s_ExtensionWindows * nWindow;
    first.iStart = std::max({first.iStart - nOut, iPreviousEnd, Index{0}});
    for (Index p = 0; p < nOut && last.iEnd + 1 < s.n && !Rising(s, last.iEnd + 1, T); ++p)
        ++last.iEnd;
}

// The peaks of the cluster whose rise starts at point i, valley after valley, added to
// arrPeaks; false when the signal ends before the apex of one.
bool AddCluster(const Signal& s, Index i, Index iCluster, double T, Index nWindow,
                std::vector<Candidate>& arrPeaks) {
    Index iSegment = i;  // where the peak starts
    Index iScan = i;     // where its rise was seen
    char cStart = 'B';
    for (;;) {
        Index j = iScan;
        while (j < s.n && s.Slope(j) > 0.0) ++j;  // up to the apex
        if (j >= s.n) return false;
        Candidate peak;
        peak.iStart = iSegment;
        peak.cStart = cStart;
        peak.iCluster = iCluster;
        const auto [k, iNextRise] = FallFrom(s, j, T, nWindow);
        if (iNextRise >= 0) {
            const Index iValley = ArgMin(s, j, iNextRise);
            peak.iEnd = iValley;
            peak.cEnd = 'V';
            peak.iApex = ArgMax(s, peak.iStart, peak.iEnd);
            arrPeaks.push_back(peak);
            iSegment = iValley;
            iScan = iNextRise;
            cStart = 'V';
            continue;
        }
        peak.iEnd = std::min(k, s.n - 1);
        peak.cEnd = 'B';
        peak.iApex = ArgMax(s, peak.iStart, peak.iEnd);
        arrPeaks.push_back(peak);
        return true;
    }
}

Line ClusterLine(const Signal& s, Index a, Index b, bool bAnchorStart, bool bAnchorEnd,
                 Index nWindow);

// Whether every peak of a cluster stands lower than the minimum height above the cluster's
// baseline (as step 5 measures it): a cluster of noise.
bool AllBelow(const Signal& s, std::span<const Candidate> arr, double dMinHeight, Index nWindow) {
    const Line base = ClusterLine(s, arr.front().iStart, arr.back().iEnd, true, true, nWindow);
    return std::all_of(arr.begin(), arr.end(), [&](const Candidate& peak) {
        return s.Smooth(peak.iApex) - base.At(s.t[peak.iApex]) < dMinHeight;
    });
}

// How far the trace, less the baseline's own slope, fell within the two windows before point i:
// the largest drop from a point there down to i (the integral of the slope between).
double DropBefore(const Signal& s, Index i, Index nWindow) {
    double dFall = 0.0, dDeepest = 0.0;
    for (Index k = i - 1; k >= std::max<Index>(0, i - 2 * nWindow); --k) {
        dFall -= s.Slope(k) * (s.t[k + 1] - s.t[k]);
        dDeepest = std::max(dDeepest, dFall);
    }
    return dDeepest;
}

std::vector<Candidate> DropLowPeaks(const Signal& s, const std::vector<Candidate>& arrAll,
                                    double dMinHeight, Index nWindow);
void DrawBaselines(const Signal& s, std::vector<Candidate>& arr, double dSkimRatio, Index nWindow,
                   Index& iNextCluster);

// Steps 5 and 6 for the cluster of candidates from iFirst on, as soon as it is detected: they
// look at the smoothed trace of the cluster alone. So does the line the fit of a cluster split
// valley to valley is drawn above (step 9).
void Settle(const Signal& s, std::vector<Candidate>& arrPeaks, std::size_t iFirst,
            double dMinHeight, double dSkimRatio, Index nWindow, Index& iNextCluster) {
    std::vector<Candidate> arr = DropLowPeaks(
        s, {arrPeaks.begin() + static_cast<Index>(iFirst), arrPeaks.end()}, dMinHeight, nWindow);
    DrawBaselines(s, arr, dSkimRatio, nWindow, iNextCluster);
    if (!arr.empty()) {
        const Line line = ClusterLine(s, arr.front().iStart, arr.back().iEnd,
                                      arr.front().cStart == 'B', arr.back().cEnd == 'B', nWindow);
        for (Candidate& peak : arr) peak.detectedBaseline = line;
    }
    arrPeaks.resize(iFirst);
    arrPeaks.insert(arrPeaks.end(), arr.begin(), arr.end());
}

// Steps 4 to 6, cluster after cluster.
std::vector<Candidate> Detect(const Signal& s, double dSlopeThreshold, double dMinHeight,
                              double dSkimRatio, Index nWindow) {
    std::vector<Candidate> arrPeaks;
    // What the steps may still look at lies no further back than two windows before the point
    // the detection has reached.
    const auto forget = [&](Index i) { s.filtered->Forget(i - 2 * nWindow - 1); };
    Index iNextCluster = 0;
    const double T = dSlopeThreshold;
    const auto rising = [&](Index i) { return Rising(s, i, T); };
    Index iCluster = 0;
    Index iLastFall = -s.n - nWindow;  // the last point of baseline that fell steeply
    Index iPreviousEnd = 0;
    Index i = 0;
    while (i < s.n) {
        // Along the baseline, through the stretch held, up to a rise.
        const std::span<const double> arrSlope = s.filtered->SlopesFrom(i);
        const double dThreshold = T;
        std::size_t k = 0;
        for (; k + 1 < arrSlope.size(); ++k) {
            const double d = arrSlope[k];
            if (std::abs(d) <= dThreshold) continue;  // most of the baseline
            if (d < -dThreshold) {
                iLastFall = i + static_cast<Index>(k);
            } else if (d > dThreshold && arrSlope[k + 1] > dThreshold) {
                break;
            }
        }
        i += static_cast<Index>(k);
        forget(i);
        if (!rising(i)) {
            if (s.Slope(i) < -T) iLastFall = i;
            ++i;
            continue;
        }
        const double dDrop = i - iLastFall <= nWindow ? DropBefore(s, i, nWindow) : 0.0;
        if (dDrop >= s_DipHeights * dMinHeight) {
            // Climbing out of a dip (a fall of half a peak's height at least, not a wobble of
            // the noise): skip the climb, up to its top or to where it has risen twice as far
            // as the dip fell (a peak's rise, then).
            double dClimb = 0.0;
            for (; i + 1 < s.n && s.Slope(i) > 0.0 && dClimb < 2.0 * dDrop; ++i)
                dClimb += s.Slope(i) * (s.t[i + 1] - s.t[i]);
            iLastFall = i;
            continue;
        }
        const std::size_t iFirst = arrPeaks.size();
        if (!AddCluster(s, i, iCluster, T, nWindow, arrPeaks)) i = s.n;
        if (arrPeaks.size() > iFirst) {
            Candidate& last = arrPeaks.back();
            WidenCluster(s, arrPeaks[iFirst], last, iPreviousEnd, T, nWindow);
            // A cluster of noise, which step 5 drops, does not hold back the next one's start.
            if (!AllBelow(s, std::span(arrPeaks).subspan(iFirst), dMinHeight, nWindow))
                iPreviousEnd = last.iEnd;
            i = std::max(i, last.iEnd + 1);
            Settle(s, arrPeaks, iFirst, dMinHeight, dSkimRatio, nWindow, iNextCluster);
            forget(i);
        }
        ++iCluster;
    }
    return arrPeaks;
}

Line LineThrough(const Signal& s, Index a, Index b) {
    return {s.t[a], s.Smooth(a), s.t[b], s.Smooth(b)};
}

// The baseline of a cluster from a to b. An end on the baseline is anchored on the mean of the
// window of points inside it, at their mean time (the ends lie two windows out on the baseline,
// and a mean has less noise than one smoothed point); a valley end on its smoothed point.
Line ClusterLine(const Signal& s, Index a, Index b, bool bAnchorStart, bool bAnchorEnd,
                 Index nWindow) {
    Line line = LineThrough(s, a, b);
    const Index m = std::min(nWindow, (b - a + 1) / 4);
    if (m < 2) return line;
    const auto mean = [&](Index from, double& t, double& y) {
        t = 0.0;
        y = 0.0;
        for (Index i = from; i < from + m; ++i) {
            t += s.t[i];
            y += s.Y(i);
        }
        t /= static_cast<double>(m);
        y /= static_cast<double>(m);
    };
    if (bAnchorStart) mean(a, line.t0, line.y0);
    if (bAnchorEnd) mean(b - m + 1, line.t1, line.y1);
    return line;
}

// The clusters as [first, last] index ranges into the peaks.
std::vector<std::pair<std::size_t, std::size_t>> Clusters(const std::vector<Candidate>& arr) {
    std::vector<std::pair<std::size_t, std::size_t>> arrRanges;
    for (std::size_t k = 0; k < arr.size(); ++k) {
        if (k == 0 || arr[k].iCluster != arr[k - 1].iCluster) {
            arrRanges.emplace_back(k, k);
        } else {
            arrRanges.back().second = k;
        }
    }
    return arrRanges;
}

// Step 5: peaks lower than the minimum height above their cluster's baseline are noise: a
// lone one is dropped, one in a cluster is merged into its taller neighbour.
std::vector<Candidate> DropLowPeaks(const Signal& s, const std::vector<Candidate>& arrAll,
                                    double dMinHeight, Index nWindow) {
    std::vector<Candidate> arrKept;
    for (const auto& [f0, l0] : Clusters(arrAll)) {
        std::vector<Candidate> arr(arrAll.begin() + static_cast<Index>(f0),
                                   arrAll.begin() + static_cast<Index>(l0) + 1);
        while (!arr.empty()) {
            const Line base =
                ClusterLine(s, arr.front().iStart, arr.back().iEnd, true, true, nWindow);
            std::size_t iLowest = 0;
            double dLowest = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < arr.size(); ++k) {
                const double h = s.Smooth(arr[k].iApex) - base.At(s.t[arr[k].iApex]);
                if (h < dLowest) {
                    dLowest = h;
                    iLowest = k;
                }
            }
            if (dLowest >= dMinHeight) break;
            if (arr.size() > 1) {
                const std::size_t l = arr.size() - 1;
                const auto top = [&](std::size_t k) { return s.Smooth(arr[k].iApex); };
                std::size_t iInto = iLowest == 0 ? 1 : iLowest - 1;
                if (iLowest != 0 && iLowest != l && top(iLowest + 1) > top(iLowest - 1))
                    iInto = iLowest + 1;
                Candidate& into = arr[iInto];
                const Candidate& gone = arr[iLowest];
                if (iInto < iLowest) {
                    into.iEnd = gone.iEnd;
                    into.cEnd = gone.cEnd;
                } else {
                    into.iStart = gone.iStart;
                    into.cStart = gone.cStart;
                }
                into.iApex = ArgMax(s, into.iStart, into.iEnd);
            }
            arr.erase(arr.begin() + static_cast<Index>(iLowest));
        }
        arrKept.insert(arrKept.end(), arr.begin(), arr.end());
    }
    return arrKept;
}

// Step 6: the baselines. A cluster's common baseline joins its start and end; where it would
// pass above the trace at a valley, the cluster is split there and the baseline drawn to the
// valley (valley to valley, code P), and each part is looked at again. Peaks inside a part are
// cut by drop lines (code V). A peak lower than the skim ratio times its neighbour on whose
// tail it sits (after the neighbour's apex, or before it on its front) is a rider, integrated
// above the straight line from the valley to its own far end, and its neighbour keeps what
// lies under that line (code T).
void DrawBaselines(const Signal& s, std::vector<Candidate>& arr, double dSkimRatio, Index nWindow,
                   Index& iNextCluster) {
    for (Candidate& peak : arr) peak.iDetected = peak.iCluster;
    std::vector<std::pair<std::size_t, std::size_t>> arrParts;
    for (const auto& range : Clusters(arr)) {
        std::vector<std::pair<std::size_t, std::size_t>> arrTodo{range};
        while (!arrTodo.empty()) {
            const auto [f, l] = arrTodo.back();
            arrTodo.pop_back();
            const Line base = ClusterLine(s, arr[f].iStart, arr[l].iEnd, arr[f].cStart == 'B',
                                          arr[l].cEnd == 'B', nWindow);
            std::size_t iSplit = 0;
            double dDeepest = 0.0;
            for (std::size_t k = f; k < l; ++k) {
                const Index v = arr[k].iEnd;
                const double d = s.Smooth(v) - base.At(s.t[v]);
                if (d < dDeepest) {
                    dDeepest = d;
                    iSplit = k;
                }
            }
            if (dDeepest < 0.0) {
                arr[iSplit].cEnd = 'P';
                arr[iSplit + 1].cStart = 'P';
                arrTodo.emplace_back(f, iSplit);
                arrTodo.emplace_back(iSplit + 1, l);
            } else {
                arrParts.emplace_back(f, l);
            }
        }
    }
    std::sort(arrParts.begin(), arrParts.end());
    for (const auto& [f, l] : arrParts) {
        const Line base = ClusterLine(s, arr[f].iStart, arr[l].iEnd, arr[f].cStart == 'B',
                                      arr[l].cEnd == 'B', nWindow);
        for (std::size_t k = f; k <= l; ++k) {
            arr[k].iCluster = iNextCluster;
            arr[k].baseline = base;
            arr[k].clusterBaseline = base;
            arr[k].iClusterStart = arr[f].iStart;
            arr[k].iClusterEnd = arr[l].iEnd;
            arr[k].dHeight = s.Smooth(arr[k].iApex) - base.At(s.t[arr[k].iApex]);
        }
        ++iNextCluster;
        for (std::size_t k = f; k <= l; ++k) {
            Candidate& peak = arr[k];
            if (f == l) continue;
            const Line skim = LineThrough(s, peak.iStart, peak.iEnd);
            const double dOnSkim = s.Smooth(peak.iApex) - skim.At(s.t[peak.iApex]);
            const bool bAfterParent = k > f && !arr[k - 1].bRider && peak.cStart == 'V' &&
                                      dOnSkim < dSkimRatio * arr[k - 1].dHeight;
            const bool bBeforeParent =
                k < l && peak.cEnd == 'V' && dOnSkim < dSkimRatio * arr[k + 1].dHeight;
            if (!bAfterParent && !bBeforeParent) continue;
            peak.bRider = true;
            peak.baseline = skim;
            peak.dHeight = dOnSkim;
        }
    }
}

double Trapezoid(const Signal& s, Index a, Index b, const Line& upper, const Line* pLower) {
    // The area between the trace (or the line `upper` when pLower is set) and a baseline.
    double dArea = 0.0;
    const auto f = [&](Index i) {
        return pLower ? upper.At(s.t[i]) - pLower->At(s.t[i]) : s.Y(i) - upper.At(s.t[i]);
    };
    double dLeft = f(a);
    for (Index i = a; i < b; ++i) {
        const double dRight = f(i + 1);
        dArea += 0.5 * (dLeft + dRight) * (s.t[i + 1] - s.t[i]);
        dLeft = dRight;
    }
    return dArea;
}

// Step 7: the areas, by the trapezoid rule above each peak's baseline; a rider's neighbour
// also gets the area between the skim line and the common baseline.
void Integrate(const Signal& s, std::vector<Candidate>& arr) {
    for (Candidate& peak : arr)
        peak.dArea = Trapezoid(s, peak.iStart, peak.iEnd, peak.baseline, nullptr);
    for (std::size_t k = 0; k < arr.size(); ++k) {
        if (!arr[k].bRider) continue;
        const Index iParent = k > 0 && arr[k - 1].iCluster == arr[k].iCluster && !arr[k - 1].bRider
                                  ? static_cast<Index>(k) - 1
                                  : static_cast<Index>(k) + 1;
        if (iParent >= static_cast<Index>(arr.size())) continue;
        arr[iParent].dArea +=
            Trapezoid(s, arr[k].iStart, arr[k].iEnd, arr[k].baseline, &arr[k].clusterBaseline);
    }
}

// Where the shape trace, above the peak's baseline, first falls below each of the levels walking
// out from the apex; linear between the two points around the crossing, the peak's own end when
// it never does. One walk for all the levels.
template <std::size_t N>
std::array<double, N> Crossings(const Signal& s, const Shape& shape, const Candidate& peak,
                                const std::array<double, N>& arrLevels, int iDirection) {
    const auto r = [&](Index i) { return shape.Value(i) - peak.baseline.At(s.t[i]); };
    std::array<double, N> arrAt{};
    std::array<bool, N> arrFound{};
    std::size_t nLeft = N;
    Index i = peak.iApex;
    double ri = r(i);
    while (nLeft > 0) {
        const Index j = i + iDirection;
        if (j < peak.iStart || j > peak.iEnd) {
            for (std::size_t k = 0; k < N; ++k)
                if (!arrFound[k]) arrAt[k] = s.t[i];
            break;
        }
        const double rj = r(j);
        for (std::size_t k = 0; k < N; ++k) {
            if (arrFound[k] || !(rj < arrLevels[k])) continue;
            const double f = (ri - arrLevels[k]) / (ri - rj);
            arrAt[k] = s.t[i] + f * (s.t[j] - s.t[i]);
            arrFound[k] = true;
            --nLeft;
        }
        i = j;
        ri = rj;
    }
    return arrAt;
}

// The apex time and height: the parabola through the shape trace's highest point of the peak
// and its neighbours.
std::pair<double, double> Apex(const Signal& s, const Shape& shape, const Candidate& peak) {
    const Index k = shape.Extreme<true>(true, peak.iStart, peak.iEnd);
    const auto r = [&](Index i) { return shape.Value(i) - peak.baseline.At(s.t[i]); };
    if (k <= 0 || k >= s.n - 1) return {s.t[k], r(k)};
    const double ym = r(k - 1), y0 = r(k), yp = r(k + 1);
    const double dDen = ym - 2.0 * y0 + yp;
    if (!(dDen < 0.0)) return {s.t[k], y0};
    const double u = std::clamp(0.5 * (ym - yp) / dDen, -0.5, 0.5);
    const double h = u >= 0.0 ? s.t[k + 1] - s.t[k] : s.t[k] - s.t[k - 1];
    return {s.t[k] + u * h, y0 - 0.25 * (ym - yp) * u};
}

// The time where the tangent through point i of the shape trace meets the peak's baseline.
double TangentFoot(const Signal& s, const Shape& shape, const Candidate& peak, Index i) {
    const double r = shape.Value(i) - peak.baseline.At(s.t[i]);
    const double dSlope = shape.Slope(i) - peak.baseline.Slope();
    return s.t[i] - r / dSlope;
}

// Step 8: the peak's figures.
Peak Figures(const Signal& s, const Candidate& c, double dSign) {
    Peak peak;
    const Shape shape = ShapeOf(s, c.iStart - 1, c.iEnd + 1);
    const auto [tR, H] = Apex(s, shape, c);
    peak.dRetention = tR;
    peak.dHeight = dSign * H;
    peak.dStart = s.t[c.iStart];
    peak.dEnd = s.t[c.iEnd];
    peak.dBaselineStart = dSign * c.baseline.At(peak.dStart);
    peak.dBaselineEnd = dSign * c.baseline.At(peak.dEnd);
    peak.dArea = dSign * c.dArea;
    peak.sBaseline = c.bRider ? std::string("T") : std::string{c.cStart, c.cEnd};
    const std::array<double, 3> arrLevels = {0.5 * H, 0.1 * H, 0.05 * H};
    const auto [a50, a10, a5] = Crossings(s, shape, c, arrLevels, -1);
    const auto [b50, b10, b5] = Crossings(s, shape, c, arrLevels, 1);
    peak.dWidthHalf = b50 - a50;
    peak.dWidth5 = b5 - a5;
    peak.dTailing = Figures::TailingFactor(peak.dWidth5, tR - a5);
    peak.dAsymmetry = Figures::Asymmetry(tR - a10, b10 - tR);
    // The inflection points: the steepest points of the shape trace between 5 % and the apex.
    const auto index = [&](double t) {
        return static_cast<Index>(std::lower_bound(s.t.begin(), s.t.end(), t) - s.t.begin());
    };
    const Index iApex = std::clamp<Index>(index(tR), 0, s.n - 1);
    const Index iFront = shape.Extreme<true>(false, std::clamp<Index>(index(a5), 0, iApex), iApex);
    const Index iBack =
        shape.Extreme<false>(false, iApex, std::clamp<Index>(index(b5), iApex, s.n - 1));
    peak.dWidthBase = TangentFoot(s, shape, c, iBack) - TangentFoot(s, shape, c, iFront);
    peak.dPlatesHalf = Figures::PlateCountHalfHeight(tR, peak.dWidthHalf);
    peak.dPlatesTangent = Figures::PlateCountTangent(tR, peak.dWidthBase);
    return peak;
}

// One cluster's peaks f..l fitted over the points a..b above the line (and a polynomial of the
// order with it, from 0 up), when within the limits above.
void FitCluster(const Signal& s, std::vector<Peak>& arrPeaks, std::size_t f, std::size_t l, Index a,
                Index b, const Line& base, int nBaselineOrder, double dSign) {
    const auto nPeaks = static_cast<Index>(l - f + 1);
    if (f == l || l - f + 1 > s_MaxFitPeaks || (b - a + 1) * nPeaks * nPeaks > s_MaxFitWork) return;
    std::vector<double> arrT(s.t.begin() + a, s.t.begin() + b + 1);
    std::vector<double> arrY;
    for (Index i = a; i <= b; ++i) arrY.push_back(s.Y(i) - base.At(s.t[i]));
    std::vector<EmgPeak> arrStart;
    for (std::size_t k = f; k <= l; ++k) {
        const Peak& peak = arrPeaks[k];
        const double dSigma = std::max(peak.dWidthHalf / (2.0 * s_HalfToSigma), 1e-6);
        const double dTau = std::max(0.2 * dSigma, (peak.dTailing - 1.0) * 2.0 * dSigma);
        arrStart.push_back({std::abs(peak.dArea), peak.dRetention - 0.5 * dTau, dSigma, dTau});
    }
    const EmgFitResult fit = FitEmgs(arrT, arrY, arrStart, 200, nBaselineOrder);
    if (fit.dResidual == 0.0 && !fit.bConverged) return;
    for (std::size_t k = f; k <= l; ++k) {
        const EmgPeak& emg = fit.arrPeaks[k - f];
        PeakFit out;
        out.dRetention = EmgApex(emg);
        out.dArea = dSign * emg.dArea;
        out.dCentre = emg.dCentre;
        out.dSigma = emg.dSigma;
        out.dTau = emg.dTau;
        out.dResidual = fit.dResidual;
        out.nClusterPeaks = static_cast<int>(l - f + 1);
        out.bConverged = fit.bConverged;
        arrPeaks[k].fit = out;
    }
}

// Step 9: the clusters of more than one peak (within the limits above) fitted with a sum of EMGs
// above their common baseline, started from what the steps before measured. A cluster that the
// baselines split valley to valley (where its common baseline would cross the trace: a baseline
// that bends) is fitted whole, above the line joining its ends and a quadratic fitted with the
// curves.
void Deconvolve(const Signal& s, const std::vector<Candidate>& arrCandidates,
                std::vector<Peak>& arrPeaks, double dSign) {
    std::size_t f = 0;
    while (f < arrCandidates.size()) {
        std::size_t l = f;
        while (l + 1 < arrCandidates.size() &&
               arrCandidates[l + 1].iDetected == arrCandidates[f].iDetected)
            ++l;
        const Candidate& first = arrCandidates[f];
        const Candidate& last = arrCandidates[l];
        if (first.iCluster == last.iCluster) {
            for (const auto& [pf, pl] :
                 Clusters({arrCandidates.begin() + static_cast<Index>(f),
                           arrCandidates.begin() + static_cast<Index>(l) + 1})) {
                const Candidate& part = arrCandidates[f + pf];
                FitCluster(s, arrPeaks, f + pf, f + pl, part.iClusterStart, part.iClusterEnd,
                           part.clusterBaseline, -1, dSign);
            }
        } else {
            FitCluster(s, arrPeaks, f, l, first.iStart, last.iEnd, first.detectedBaseline,
                       s_BentBaselineOrder, dSign);
        }
        f = l + 1;
    }
}

// Detection to figures for one sign of peak.
std::vector<Peak> FindSigned(std::span<const double> t, std::span<const double> v, double dSign,
                             Index nWindow, double dNoise, double dMinHeight,
                             const PeakOptions& options) {
    Signal s = Filtered(t, v, dSign, nWindow);
    const double dt = (t.back() - t.front()) / static_cast<double>(s.n - 1);
    const double dSlopeNoise =
        dNoise * SavitzkyGolay::NoiseGain(static_cast<int>(nWindow), 2, 1) / dt;
    std::vector<Candidate> arr =
        Detect(s, options.dThreshold * dSlopeNoise, dMinHeight, options.dSkimRatio, nWindow);
    s.filtered.reset();  // the steps after look at the values alone
    Integrate(s, arr);
    std::vector<Peak> arrPeaks;
    for (const Candidate& c : arr) arrPeaks.push_back(Figures(s, c, dSign));
    if (options.bDeconvolve) Deconvolve(s, arr, arrPeaks, dSign);
    return arrPeaks;
}

// Step 10: the peak-to-peak noise h over the noise window (the values minus their straight
// least-squares line); the window set, or the longest stretch free of peaks cut to its middle
// dNoiseWindowWidths widths at half height of the median peak.
void MeasureNoise(std::span<const double> t, std::span<const double> v,
                  const std::vector<Peak>& arrPeaks, const PeakOptions& options, double dWidthHalf,
                  PeakTable& table) {
    TimeWindow window{t.front(), t.back()};
    if (options.noiseWindow) {
        window = *options.noiseWindow;
    } else {
        double dFrom = t.front(), dBest = -1.0;
        std::vector<std::pair<double, double>> arrGaps;
        for (const Peak& peak : arrPeaks) {
            arrGaps.emplace_back(dFrom, peak.dStart);
            dFrom = std::max(dFrom, peak.dEnd);
        }
        arrGaps.emplace_back(dFrom, t.back());
        for (const auto& [a, b] : arrGaps) {
            if (b - a > dBest) {
                dBest = b - a;
                window = {a, b};
            }
        }
        const double dLength = options.dNoiseWindowWidths * dWidthHalf;
        if (window.dTo - window.dFrom > dLength) {
            const double dMid = (window.dFrom + window.dTo) / 2.0;
            window = {dMid - dLength / 2.0, dMid + dLength / 2.0};
        }
    }
    table.noiseWindow = window;
    const auto a = std::lower_bound(t.begin(), t.end(), window.dFrom) - t.begin();
    const auto b = std::upper_bound(t.begin(), t.end(), window.dTo) - t.begin();
    if (b - a < 2) return;
    double st = 0, sy = 0, stt = 0, sty = 0;
    for (auto i = a; i < b; ++i) {
        st += t[i];
        sy += v[i];
        stt += t[i] * t[i];
        sty += t[i] * v[i];
    }
    const double m = static_cast<double>(b - a);
    const double dDen = m * stt - st * st;
    const double dSlope = dDen > 0.0 ? (m * sty - st * sy) / dDen : 0.0;
    const double dOffset = (sy - dSlope * st) / m;
    double dLow = std::numeric_limits<double>::infinity(), dHigh = -dLow;
    for (auto i = a; i < b; ++i) {
        const double r = v[i] - (dOffset + dSlope * t[i]);
        dLow = std::min(dLow, r);
        dHigh = std::max(dHigh, r);
    }
    table.dPeakToPeakNoise = dHigh - dLow;
}

bool InWindows(double t, const std::vector<TimeWindow>& arrWindows) {
    if (arrWindows.empty()) return true;
    return std::any_of(arrWindows.begin(), arrWindows.end(),
                       [&](const TimeWindow& w) { return t >= w.dFrom && t <= w.dTo; });
}

// The peaks kept, in retention order: their numbers, area shares, and the figures that
// compare a peak with its neighbour, the noise and the dead time.
void NumberAndCompare(std::vector<Peak>& arrPeaks, double dPeakToPeakNoise,
                      const PeakOptions& options) {
    double dTotal = 0.0;
    for (const Peak& peak : arrPeaks) dTotal += std::abs(peak.dArea);
    for (std::size_t k = 0; k < arrPeaks.size(); ++k) {
        Peak& peak = arrPeaks[k];
        peak.iNumber = static_cast<int>(k) + 1;
        peak.dAreaPercent = dTotal > 0.0 ? 100.0 * std::abs(peak.dArea) / dTotal : 0.0;
        if (k > 0) {
            const Peak& prev = arrPeaks[k - 1];
            peak.dResolution = Figures::Resolution(prev.dRetention, peak.dRetention,
                                                   prev.dWidthHalf, peak.dWidthHalf);
        }
        if (dPeakToPeakNoise > 0.0)
            peak.dSignalToNoise = Figures::SignalToNoise(std::abs(peak.dHeight), dPeakToPeakNoise);
        if (options.dDeadTime)
            peak.dCapacityFactor = Figures::CapacityFactor(peak.dRetention, *options.dDeadTime);
    }
}

}  // namespace

PeakTable FindPeaks(std::span<const double> arrTimes, std::span<const double> arrValues,
                    const PeakOptions& options) {
    CheckInput(arrTimes, arrValues, options);
    PeakTable table;
    const Index n = static_cast<Index>(arrTimes.size());
    if (n < s_MinimumPoints) return table;
    table.dNoise = options.dNoise ? *options.dNoise : EstimateNoise(arrValues);
    if (!(table.dNoise > 0.0)) return table;  // a constant trace
    const double dt = (arrTimes.back() - arrTimes.front()) / static_cast<double>(n - 1);
    const Index nWidth = options.dPeakWidth
                             ? static_cast<Index>(std::lround(*options.dPeakWidth / dt))
                             : EstimateWidthPoints(arrValues, table.dNoise, options.bNegativePeaks);
    const Index nWindow = OddWindow(nWidth / 2, n);  // half the width keeps valleys and riders
    table.nWindowPoints = static_cast<int>(nWindow);
    table.dPeakWidth = options.dPeakWidth ? *options.dPeakWidth : static_cast<double>(nWidth) * dt;
    const double dMinHeight =
        options.dMinHeight ? *options.dMinHeight : s_DefaultHeightNoise * table.dNoise;

    std::vector<Peak> arrPeaks =
        FindSigned(arrTimes, arrValues, 1.0, nWindow, table.dNoise, dMinHeight, options);
    if (options.bNegativePeaks) {
        // Dips that overlap no positive peak.
        for (Peak& dip :
             FindSigned(arrTimes, arrValues, -1.0, nWindow, table.dNoise, dMinHeight, options)) {
            const bool bOverlaps =
                std::any_of(arrPeaks.begin(), arrPeaks.end(), [&](const Peak& p) {
                    return p.dHeight > 0.0 && dip.dStart < p.dEnd && p.dStart < dip.dEnd;
                });
            if (!bOverlaps) arrPeaks.push_back(std::move(dip));
        }
    }
    std::sort(arrPeaks.begin(), arrPeaks.end(),
              [](const Peak& a, const Peak& b) { return a.dRetention < b.dRetention; });
    // The noise window keeps clear of every peak found, kept or not.
    std::vector<double> arrWidths;
    for (const Peak& peak : arrPeaks) arrWidths.push_back(peak.dWidthHalf);
    MeasureNoise(arrTimes, arrValues, arrPeaks, options,
                 arrWidths.empty() ? table.dPeakWidth : Median(arrWidths), table);
    std::erase_if(arrPeaks, [&](const Peak& peak) {
        return !InWindows(peak.dRetention, options.arrWindows) ||
               std::abs(peak.dArea) < options.dMinArea;
    });

    NumberAndCompare(arrPeaks, table.dPeakToPeakNoise, options);
    table.arrPeaks = std::move(arrPeaks);
    return table;
}

}  // namespace Norv::Pevo::Peaks
