#include "peaks/Median.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Norv::Pevo::Peaks {
namespace {

using Index = std::ptrdiff_t;

constexpr std::size_t s_HistogramValues = 4096;  // from this many, a histogram first

// The k-th smallest of the values (the one a sort would put there), reordered: a quickselect on
// the median of three whose partitions move every value without a branch on it (those below the
// pivot to the front, then those equal to it), and std::nth_element for the last few or should
// the pivots split badly.
double SelectAmong(std::span<double> v, std::size_t k) {
    std::size_t lo = 0, hi = v.size();
    for (int nRounds = 2 * static_cast<int>(std::bit_width(v.size())) + 4;
         hi - lo > 24 && nRounds > 0; --nRounds) {
        double* const a = v.data();
        const double x = a[lo], y = a[lo + (hi - lo) / 2], z = a[hi - 1];
        const double dPivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
        const auto partition = [&](std::size_t iFrom, auto goesFirst) {
            std::size_t iEnd = iFrom;
            for (std::size_t i = iFrom; i < hi; ++i) {
                const double d = a[i];
                a[i] = a[iEnd];
                a[iEnd] = d;
                iEnd += goesFirst(d) ? 1 : 0;
            }
            return iEnd;
        };
        const std::size_t nBelow = partition(lo, [&](double d) { return d < dPivot; });
        const std::size_t nUpTo = partition(nBelow, [&](double d) { return d == dPivot; });
        if (k < nBelow) {
            hi = nBelow;
        } else if (k < nUpTo) {
            return dPivot;
        } else {
            lo = nUpTo;
        }
    }
    const auto it = v.begin() + static_cast<Index>(k);
    std::nth_element(v.begin() + static_cast<Index>(lo), it, v.begin() + static_cast<Index>(hi));
    return *it;
}

}  // namespace

double KthSmallest(std::span<double> arr, std::size_t k) {
    if (k >= arr.size()) throw std::out_of_range("no such rank among the values");
    const auto key = [](double d) {
        const auto u = std::bit_cast<std::uint64_t>(d);
        return u >> 63 != 0 ? ~u : u | (std::uint64_t{1} << 63);
    };
    constexpr int nBits = 11;
    std::span<double> v = arr;
    std::vector<double> arrBucket;
    while (v.size() >= s_HistogramValues) {
        std::uint64_t uLow = ~std::uint64_t{0}, uHigh = 0;
        for (const double d : v) {
            uLow = std::min(uLow, key(d));
            uHigh = std::max(uHigh, key(d));
        }
        if (uLow == uHigh) return v[k];
        const int nShift = std::max(0, static_cast<int>(std::bit_width(uLow ^ uHigh)) - nBits);
        const std::uint64_t uBase = uLow >> nShift;
        std::array<std::uint32_t, std::size_t{1} << nBits> arrCount{};
        for (const double d : v) ++arrCount[(key(d) >> nShift) - uBase];
        std::size_t b = 0;
        while (arrCount[b] <= k) k -= arrCount[b++];
        std::vector<double> arrIn;
        arrIn.reserve(arrCount[b]);
        for (const double d : v)
            if ((key(d) >> nShift) - uBase == b) arrIn.push_back(d);
        arrBucket = std::move(arrIn);
        v = arrBucket;
    }
    return SelectAmong(v, k);
}

double MedianOf(std::span<double> arr) {
    return KthSmallest(arr, arr.size() / 2);
}

}  // namespace Norv::Pevo::Peaks
