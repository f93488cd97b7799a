// The arrays handed to hosts: ordinary vectors to their users, with large blocks in warm memory.
#include "contracts/HostArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <thread>
#include <utility>

namespace Norv::Pevo::Lc {
namespace {

constexpr std::size_t s_LargeCount = s_LargeHostArray / sizeof(double) * 3;  // 3 MiB of doubles

// A large array whose block, once freed, holds values nobody asked for.
void LeaveADirtyBlockBehind() {
    DoubleArray arrDirty(s_LargeCount, 7.0);
    ASSERT_GE(arrDirty.capacity() * sizeof(double), s_LargeHostArray);
}

TEST(HostArray, ValueInitialisedElementsAreZeroEvenInAReusedBlock) {
    LeaveADirtyBlockBehind();
    DoubleArray arrNew(s_LargeCount);
    EXPECT_TRUE(std::all_of(arrNew.begin(), arrNew.end(), [](double d) { return d == 0.0; }));

    LeaveADirtyBlockBehind();
    DoubleArray arrResized;
    arrResized.resize(s_LargeCount);
    EXPECT_TRUE(
        std::all_of(arrResized.begin(), arrResized.end(), [](double d) { return d == 0.0; }));
}

TEST(HostArray, AFreedLargeBlockIsKeptForTheNextLargeArray) {
    Platform::HostArrayBlocks().ReleaseKept();
    const double* pFirst = nullptr;
    {
        DoubleArray arr(s_LargeCount, 1.0);
        pFirst = arr.data();
    }
    EXPECT_EQ(Platform::HostArrayBlocks().KeptBlocks(), 1u);
    DoubleArray arrNext;
    ResizeUnwritten(arrNext, s_LargeCount);
    EXPECT_EQ(arrNext.data(), pFirst);
    EXPECT_EQ(arrNext.size(), s_LargeCount);
    EXPECT_EQ(Platform::HostArrayBlocks().KeptBlocks(), 0u);

    {
        DoubleArray arrSmall(16, 2.0);  // small arrays are not the pool's
    }
    EXPECT_EQ(Platform::HostArrayBlocks().KeptBlocks(), 0u);
}

TEST(HostArray, CopiesOwnTheirElementsAndMovesHandThemOver) {
    for (std::size_t n : {std::size_t{5}, s_LargeCount}) {
        SCOPED_TRACE(n);
        DoubleArray arrOriginal(n, 3.5);
        DoubleArray arrCopy = arrOriginal;
        arrCopy[0] = -1.0;
        EXPECT_EQ(arrOriginal[0], 3.5);
        EXPECT_NE(arrCopy.data(), arrOriginal.data());

        const double* pData = arrOriginal.data();
        DoubleArray arrMoved = std::move(arrOriginal);
        EXPECT_EQ(arrMoved.data(), pData);
        EXPECT_EQ(arrMoved.size(), n);
        EXPECT_EQ(arrMoved.back(), 3.5);
    }
}

TEST(HostArray, ArraysOfEverySizeClassLiveAndDieOnAnyThread) {
    // Small (kept per thread), middle-sized (the heap's) and large (the pool's) arrays, each
    // made on one thread, grown there past its first block, and destroyed on another.
    for (std::size_t n : {std::size_t{1}, std::size_t{300}, std::size_t{8192}, std::size_t{8193},
                          std::size_t{100000}, s_LargeCount}) {
        SCOPED_TRACE(n);
        DoubleArray arr;
        std::thread([&arr, n] {
            arr.assign(n, 6.0);
            arr.push_back(7.0);
        }).join();
        std::thread([&arr, n] {
            EXPECT_EQ(arr.size(), n + 1);
            EXPECT_EQ(arr[n - 1], 6.0);
            DoubleArray().swap(arr);  // frees the block here
        }).join();
        DoubleArray arrNext(n, 1.0);
        EXPECT_EQ(arrNext.back(), 1.0);
    }
}

TEST(HostArray, ResizeUnwrittenOnAnEmptyArrayOfAnySize) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, s_LargeCount}) {
        SCOPED_TRACE(n);
        DoubleArray arr;
        ResizeUnwritten(arr, n);
        ASSERT_EQ(arr.size(), n);
        std::fill(arr.begin(), arr.end(), 4.0);  // every element is there to be written
        EXPECT_EQ(std::count(arr.begin(), arr.end(), 4.0), static_cast<std::ptrdiff_t>(n));
    }
}

TEST(HostArray, ResizeUnwrittenAppendsToAnArrayWithElements) {
    DoubleArray arr{1.0, 2.0, 3.0};
    ResizeUnwritten(arr, 5);
    ASSERT_EQ(arr.size(), 8u);
    EXPECT_EQ(arr[0], 1.0);
    EXPECT_EQ(arr[1], 2.0);
    EXPECT_EQ(arr[2], 3.0);
}

TEST(HostArray, ImpossibleSizesRaiseAllocationFailures) {
    HostArrayAllocator<double> allocator;
    EXPECT_THROW((void)allocator.allocate(std::numeric_limits<std::size_t>::max() / 4),
                 std::bad_array_new_length);
    EXPECT_THROW((void)allocator.allocate(std::numeric_limits<std::size_t>::max() / 16),
                 std::bad_alloc);
}

}  // namespace
}  // namespace Norv::Pevo::Lc
