// The warm block pool: page-aligned blocks, reuse of freed ones, and the limits on what it keeps.
#include "platform/WarmBlocks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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
        std::size_t nBlocks;   // freed blocks of 2 MiB of data each (4 MiB mapped)
        std::size_t nLowerTo;  // the byte limit set once they are kept; SIZE_MAX: none set
        std::size_t nExpectKept;
    };
    constexpr std::size_t s_Unchanged = SIZE_MAX;
    const Case arrCases[] = {
        {"block limit", 2, 1024 * s_MiB, 5, s_Unchanged, 2},
        {"byte limit", 8, 10 * s_MiB, 5, s_Unchanged, 2},
        {"no blocks", 0, 1024 * s_MiB, 3, s_Unchanged, 0},
        {"a block larger than the pool", 8, 3 * s_MiB, 2, s_Unchanged, 0},
        {"limit lowered", 8, 1024 * s_MiB, 5, 9 * s_MiB, 2},
        {"limit lowered to nothing", 8, 1024 * s_MiB, 3, 0, 0},
        {"limit raised", 8, 8 * s_MiB, 4, 16 * s_MiB, 2},  // what was unmapped stays unmapped
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.name);
        WarmBlockPool pool(c.nMaxBlocks, c.nMaxBytes);
        std::vector<void*> arrBlocks;
        for (std::size_t i = 0; i < c.nBlocks; ++i) arrBlocks.push_back(pool.Allocate(2 * s_MiB));
        for (void* pv : arrBlocks) pool.Free(pv);
        const std::size_t nLimit = c.nLowerTo == s_Unchanged ? c.nMaxBytes : c.nLowerTo;
        if (c.nLowerTo != s_Unchanged) pool.SetMaxBytes(c.nLowerTo);
        EXPECT_EQ(pool.MaxBytes(), nLimit);
        EXPECT_EQ(pool.KeptBlocks(), c.nExpectKept);
        EXPECT_LE(pool.KeptBytes(), nLimit);
        pool.ReleaseKept();
        EXPECT_EQ(pool.KeptBlocks(), 0u);
        EXPECT_EQ(pool.KeptBytes(), 0u);
    }
}

TEST(WarmMemoryLimit, FollowsTheMachine) {
    constexpr std::size_t s_GiB = std::size_t{1} << 30;
    struct Case {
        const char* name;
        std::size_t nPhysical;
        std::optional<std::size_t> nGroup;
        std::size_t nExpectLimit;
        std::size_t nExpectTask;
        std::size_t nExpectHost;
    };
    const Case arrCases[] = {
        {"no group limit", 16 * s_GiB, std::nullopt, 6 * s_GiB, 2 * s_GiB, 4 * s_GiB},
        {"a group limit below the machine", 64 * s_GiB, 8 * s_GiB, 3 * s_GiB, s_GiB, 2 * s_GiB},
        {"a group limit beyond the machine", 8 * s_GiB, SIZE_MAX, 3 * s_GiB, s_GiB, 2 * s_GiB},
        {"a group limit of nothing", 8 * s_GiB, 0, 0, 0, 0},
        {"a limit that is no multiple", 1000, std::nullopt, 375, 125, 250},
        {"the largest figure", SIZE_MAX, std::nullopt, SIZE_MAX / 8 * 3, SIZE_MAX / 8,
         SIZE_MAX / 8 * 2},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.name);
        const std::size_t nLimit = WarmMemoryLimitFor(MachineMemory(c.nPhysical, c.nGroup));
        EXPECT_EQ(nLimit, c.nExpectLimit);
        const WarmPoolLimits limits = SplitWarmMemoryLimit(nLimit);
        EXPECT_EQ(limits.nTaskMemory, c.nExpectTask);
        EXPECT_EQ(limits.nHostArrays, c.nExpectHost);
        EXPECT_EQ(limits.nTaskMemory + limits.nHostArrays, nLimit);  // nothing lost to rounding
    }
}

TEST(WarmMemoryLimit, ReadsAGroupsLimitFile) {
    struct Case {
        std::string_view sText;
        std::optional<std::size_t> nExpect;
    };
    const Case arrCases[] = {
        {"max\n", std::nullopt},
        {"1073741824\n", std::size_t{1} << 30},
        {"9223372036854771712\n", std::size_t{9223372036854771712u}},  // v1 without a limit
        {"0\n", 0},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"12ab\n", std::nullopt},
        {"-5\n", std::nullopt},
        {"99999999999999999999999\n", std::nullopt},  // no figure a machine has
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(std::string(c.sText));
        EXPECT_EQ(ParseGroupMemoryLimit(c.sText), c.nExpect);
    }
}

TEST(WarmMemoryLimit, AHostSetsItForBothPools) {
    const std::size_t nPhysical = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) *
                                  static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_GT(DefaultWarmMemoryLimit(), 0u);
    EXPECT_LE(DefaultWarmMemoryLimit(), nPhysical / 8 * 3);
    EXPECT_EQ(WarmMemoryLimit(), DefaultWarmMemoryLimit());
    const WarmPoolLimits defaults = SplitWarmMemoryLimit(DefaultWarmMemoryLimit());
    EXPECT_EQ(HostArrayBlocks().MaxBytes(), defaults.nHostArrays);
    EXPECT_EQ(TaskMemoryBlocks().MaxBytes(), defaults.nTaskMemory);

    // Three kept host-array blocks of 4 MiB mapped each; a limit of 12 MiB leaves 8 MiB to host
    // arrays, so the oldest goes at once.
    ReleaseWarmBlocks();
    std::vector<void*> arrBlocks;
    for (int i = 0; i < 3; ++i) arrBlocks.push_back(HostArrayBlocks().Allocate(2 * s_MiB));
    for (void* pv : arrBlocks) HostArrayBlocks().Free(pv);
    ASSERT_EQ(HostArrayBlocks().KeptBlocks(), 3u);
    SetWarmMemoryLimit(12 * s_MiB);
    EXPECT_EQ(WarmMemoryLimit(), 12 * s_MiB);
    EXPECT_EQ(HostArrayBlocks().MaxBytes(), 8 * s_MiB);
    EXPECT_EQ(TaskMemoryBlocks().MaxBytes(), 4 * s_MiB);
    EXPECT_EQ(HostArrayBlocks().KeptBlocks(), 2u);

    SetWarmMemoryLimit(0);
    EXPECT_EQ(HostArrayBlocks().KeptBlocks(), 0u);
    void* pv = HostArrayBlocks().Allocate(2 * s_MiB);
    HostArrayBlocks().Free(pv);
    EXPECT_EQ(HostArrayBlocks().KeptBlocks(), 0u);

    SetWarmMemoryLimit(DefaultWarmMemoryLimit());
    EXPECT_EQ(HostArrayBlocks().MaxBytes(), defaults.nHostArrays);
    EXPECT_EQ(TaskMemoryBlocks().MaxBytes(), defaults.nTaskMemory);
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
    // A host lowering and raising the limit meanwhile: a block given back while the limit
    // falls below it is unmapped, never kept beyond the limit of that moment.
    std::atomic<bool> bDone{false};
    std::thread setter([&pool, &bDone] {
        for (std::size_t i = 0; !bDone.load(); ++i) pool.SetMaxBytes(i % 2 == 0 ? 0 : 256 * s_MiB);
    });
    for (std::thread& thread : arrThreads) thread.join();
    bDone.store(true);
    setter.join();
    EXPECT_LE(pool.KeptBlocks(), 4u);
    EXPECT_LE(pool.KeptBytes(), pool.MaxBytes());
    pool.ReleaseKept();
}

}  // namespace
}  // namespace Norv::Pevo::Platform
