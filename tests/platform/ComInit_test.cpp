// CoInitialize: counted, S_OK only on the first call of the process, free of data races.
#include "platform/ComInit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Norv::Pevo::Platform {
namespace {

constexpr int s_Threads = 8;
constexpr int s_CallsPerThread = 1000;

TEST(ComInit, OnlyTheFirstCallOfTheProcessStartsTheRuntime) {
    const std::int64_t nBefore = CoInitializeCallCount();
    EXPECT_EQ(CoInitialize(nullptr), nBefore == 0 ? S_OK : S_FALSE);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeCallCount(), nBefore + 2);
}

TEST(ComInit, CountsEveryCallFromManyThreads) {
    const std::int64_t nBefore = CoInitializeCallCount();
    std::atomic<int> nFirst{0};
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < s_Threads; ++t) {
        arrThreads.emplace_back([&nFirst] {
            for (int i = 0; i < s_CallsPerThread; ++i) {
                if (CoInitialize(nullptr) == S_OK) ++nFirst;
            }
        });
    }
    for (std::thread& thread : arrThreads) thread.join();
    EXPECT_EQ(CoInitializeCallCount(), nBefore + s_Threads * s_CallsPerThread);
    EXPECT_EQ(nFirst.load(), nBefore == 0 ? 1 : 0);
}

}  // namespace
}  // namespace Norv::Pevo::Platform
