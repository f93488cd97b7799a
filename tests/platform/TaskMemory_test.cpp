// The task allocator: alignment, the live count and allocations failed on cue.
#include "platform/TaskMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace Norv::Pevo::Platform {
namespace {

constexpr std::uintptr_t s_Alignment = 64;

TEST(TaskMemory, BlocksAreAlignedAndUsable) {
    for (std::size_t cb : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                           std::size_t{65}, std::size_t{4096 + 3}}) {
        void* pv = CoTaskMemAlloc(cb);
        ASSERT_NE(pv, nullptr) << cb;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pv) % s_Alignment, 0u) << cb;
        std::memset(pv, 0x5A, cb);
        CoTaskMemFree(pv);
    }
}

TEST(TaskMemory, LiveCountFollowsAllocationAndRelease) {
    const std::int64_t nBefore = TaskMemLiveCount();
    void* a = CoTaskMemAlloc(8);
    void* b = CoTaskMemAlloc(8);
    EXPECT_EQ(TaskMemLiveCount(), nBefore + 2);
    CoTaskMemFree(a);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(TaskMemLiveCount(), nBefore + 1);
    {
        TaskMemPtr<float> pOwned(static_cast<float*>(b));
    }
    EXPECT_EQ(TaskMemLiveCount(), nBefore);
}

TEST(TaskMemory, ImpossibleSizeFailsWithoutCounting) {
    const std::int64_t nBefore = TaskMemLiveCount();
    EXPECT_EQ(CoTaskMemAlloc(std::numeric_limits<std::size_t>::max()), nullptr);
    EXPECT_EQ(TaskMemLiveCount(), nBefore);
}

struct FailCase {
    const char* name;
    std::int64_t nFailAt;
    bool bFromThenOn;
    bool arrExpectNull[5];
    std::int64_t nFired;
};

TEST(TaskMemory, FailsTheChosenAllocations) {
    const FailCase arrCases[] = {
        {"next only", 1, false, {true, false, false, false, false}, 1},
        {"third only", 3, false, {false, false, true, false, false}, 1},
        {"third on", 3, true, {false, false, true, true, true}, 3},
        {"disarmed", 0, true, {false, false, false, false, false}, 0},
    };
    for (const FailCase& c : arrCases) {
        SCOPED_TRACE(c.name);
        TaskMemFailAt(c.nFailAt, c.bFromThenOn);
        for (bool bNull : c.arrExpectNull) {
            void* pv = CoTaskMemAlloc(16);
            EXPECT_EQ(pv == nullptr, bNull);
            CoTaskMemFree(pv);
        }
        EXPECT_EQ(TaskMemFailuresFired(), c.nFired);
        TaskMemFailAt(0);
        void* pv = CoTaskMemAlloc(16);
        EXPECT_NE(pv, nullptr);  // disarming ends the failures
        CoTaskMemFree(pv);
    }
}

}  // namespace
}  // namespace Norv::Pevo::Platform
