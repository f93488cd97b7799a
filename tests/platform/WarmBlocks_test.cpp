// The warm block pool: page-aligned blocks, reuse of freed ones, and the limits on what it keeps.
#include "platform/WarmBlocks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace Norv::Pevo::Platform {
namespace {

constexpr std::size_t s_MiB = std::size_t{1} << 20;

std::uintptr_t Address(const void* pv) {
    return reinterpret_cast<std::uintptr_t>(pv);
}

TEST(WarmBlockPool, BlocksArePageAlignedAndWritable) {
    WarmBlockPool pool(2, 64 * s_MiB);
    const auto nPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t cb : {std::size_t{1}, s_MiB, 3 * s_MiB + 5}) {
        void* pv = pool.Allocate(cb);
        ASSERT_NE(pv, nullptr) << cb;
        EXPECT_EQ(Address(pv) % nPage, 0u) << cb;
        std::memset(pv, 0x5A, cb);
        pool.Free(pv);
    }
    pool.Free(nullptr);
}

TEST(WarmBlockPool, AFreedBlockServesTheNextRequestOfASimilarSize) {
    WarmBlockPool pool(2, 64 * s_MiB);
    void* pv = pool.Allocate(8 * s_MiB);
    pool.Free(pv);
    EXPECT_EQ(pool.KeptBlocks(), 1u);
    EXPECT_EQ(pool.Allocate(8 * s_MiB - 100), pv);  // the same pages, nothing kept now
    EXPECT_EQ(pool.KeptBlocks(), 0u);
    pool.Free(pv);

    // A request that the kept block cannot hold, or that would waste more than half of it,
    // gets a new mapping and leaves the kept one alone.
    void* pLarger = pool.Allocate(11 * s_MiB);
    void* pSmaller = pool.Allocate(2 * s_MiB);
    EXPECT_NE(pLarger, pv);
    EXPECT_NE(pSmaller, pv);
    EXPECT_EQ(pool.KeptBlocks(), 1u);
    pool.Free(pLarger);
    pool.Free(pSmaller);
    pool.ReleaseKept();
}

TEST(WarmBlockPool, KeepsNoMoreThanItsLimits) {
    struct Case {
        const char* name;
        std::size_t nMaxBlocks;
        std::size_t nMaxBytes;
        std::size_t nBlocks;  // freed blocks of 2 MiB of data each (4 MiB mapped)
        std::size_t nExpectKept;
    };
    const Case arrCases[] = {
        {"block limit", 2, 1024 * s_MiB, 5, 2},
        {"byte limit", 8, 10 * s_MiB, 5, 2},
        {"no blocks", 0, 1024 * s_MiB, 3, 0},
        {"a block larger than the pool", 8, 3 * s_MiB, 2, 0},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.name);
        WarmBlockPool pool(c.nMaxBlocks, c.nMaxBytes);
        std::vector<void*> arrBlocks;
        for (std::size_t i = 0; i < c.nBlocks; ++i) arrBlocks.push_back(pool.Allocate(2 * s_MiB));
        for (void* pv : arrBlocks) pool.Free(pv);
        EXPECT_EQ(pool.KeptBlocks(), c.nExpectKept);
        EXPECT_LE(pool.KeptBytes(), c.nMaxBytes);
        pool.ReleaseKept();
        EXPECT_EQ(pool.KeptBlocks(), 0u);
        EXPECT_EQ(pool.KeptBytes(), 0u);
    }
}

TEST(WarmBlockPool, ImpossibleSizeGivesNull) {
    WarmBlockPool pool(2, 64 * s_MiB);
    EXPECT_EQ(pool.Allocate(std::numeric_limits<std::size_t>::max()), nullptr);
    EXPECT_EQ(pool.Allocate(std::numeric_limits<std::size_t>::max() / 2 + 1), nullptr);
}

TEST(WarmBlockPool, ThreadsShareOnePool) {
    WarmBlockPool pool(4, 256 * s_MiB);
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < 4; ++t) {
        arrThreads.emplace_back([&pool, t] {
            for (int i = 0; i < 50; ++i) {
                auto* p =
                    static_cast<unsigned char*>(pool.Allocate(s_MiB + static_cast<std::size_t>(t)));
                ASSERT_NE(p, nullptr);
                p[0] = static_cast<unsigned char>(t);
                p[s_MiB - 1] = static_cast<unsigned char>(i);
                EXPECT_EQ(p[0], static_cast<unsigned char>(t));  // nobody else writes this block
                pool.Free(p);
            }
        });
    }
    for (std::thread& thread : arrThreads) thread.join();
    EXPECT_LE(pool.KeptBlocks(), 4u);
    pool.ReleaseKept();
}

}  // namespace
}  // namespace Norv::Pevo::Platform
