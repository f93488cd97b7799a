// Median: the k-th smallest of many values, exactly the one a sort would put there, in a few
// passes over them (the noise, level and drift estimates of peak detection take medians of up to
// 65,536 values, and of many small blocks).
//
//   std::vector<double> arr = Sample();
//   const double dMedian = MedianOf(arr);  // reorders arr
#pragma once

#include <cstddef>
#include <span>

namespace Norv::Pevo::Peaks {

// The k-th smallest (from 0) of the values, which may be reordered; std::out_of_range when k is
// not below their number. Of many, found from a histogram of their leading bits (as ordered
// integers, below those they all share) first, then again among those in the bucket that holds
// the k-th, until they are few; then by selection. NaN is not a value here.
double KthSmallest(std::span<double> arr, std::size_t k);

// The one at arr.size() / 2 (the upper of the two middle ones of an even number).
double MedianOf(std::span<double> arr);

}  // namespace Norv::Pevo::Peaks
