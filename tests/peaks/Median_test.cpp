// The k-th smallest value against a sort, for every rank of small sets and many of large ones
// (which are narrowed down by histograms of their leading bits first), on values that make
// selections go wrong: duplicates, all equal, sorted either way, both signs of zero, huge
// outliers, all negative, a narrow spread far from 0.
#include "peaks/Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "SyntheticChromatogram.h"

namespace {

using DuzU2Test::Scatter;

using Norv::Pevo::Peaks::KthSmallest;
using Norv::Pevo::Peaks::MedianOf;

std::vector<double> Values(const std::string& sKind, std::size_t n) {
    std::vector<double> arr;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = Scatter(i + 7 * n);
        if (sKind == "scattered") arr.push_back(d);
        if (sKind == "few_values") arr.push_back(static_cast<double>(static_cast<int>(4.0 * d)));
        if (sKind == "all_equal") arr.push_back(2.5);
        if (sKind == "ascending") arr.push_back(static_cast<double>(i));
        if (sKind == "descending") arr.push_back(-static_cast<double>(i));
        if (sKind == "signed_zeros") arr.push_back(d < -0.3 ? -0.0 : d < 0.3 ? 0.0 : d);
        if (sKind == "outliers") arr.push_back(i % 101 == 0 ? (d < 0 ? -1e300 : 1e300) : d);
        if (sKind == "negative") arr.push_back(-1.0 - d * d);
        if (sKind == "far_from_zero") arr.push_back(1e6 + 1e-6 * d);
        if (sKind == "tiny") arr.push_back(1e-310 * d);
    }
    return arr;
}

TEST(Median, IsTheValueASortPutsThere) {
    for (const std::string sKind :
         {"scattered", "few_values", "all_equal", "ascending", "descending", "signed_zeros",
          "outliers", "negative", "far_from_zero", "tiny"}) {
        for (const std::size_t n : {1, 2, 3, 24, 25, 26, 168, 1000, 4095, 4096, 4097, 70001}) {
            const std::vector<double> arr = Values(sKind, n);
            std::vector<double> arrSorted = arr;
            std::sort(arrSorted.begin(), arrSorted.end());
            const std::size_t nStep = n <= 200 ? 1 : n / 41;
            for (std::size_t k = 0; k < n; k += nStep) {
                std::vector<double> arrWork = arr;
                ASSERT_EQ(KthSmallest(arrWork, k), arrSorted[k])
                    << sKind << ", " << n << " values, rank " << k;
            }
            for (const std::size_t k : {n - 1, n / 2}) {
                std::vector<double> arrWork = arr;
                ASSERT_EQ(KthSmallest(arrWork, k), arrSorted[k]) << sKind << ", " << n;
                // Every value still there: only the order may change.
                std::sort(arrWork.begin(), arrWork.end());
                ASSERT_EQ(arrWork, arrSorted) << sKind << ", " << n << " values, rank " << k;
            }
            std::vector<double> arrWork = arr;
            EXPECT_EQ(MedianOf(arrWork), arrSorted[n / 2]) << sKind << ", " << n;
        }
    }
}

TEST(Median, NoSuchRankIsAnError) {
    std::vector<double> arr = {1.0, 2.0};
    EXPECT_THROW(KthSmallest(arr, 2), std::out_of_range);
    EXPECT_THROW(MedianOf(std::span<double>{}), std::out_of_range);
}

}  // namespace
