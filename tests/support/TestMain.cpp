// The main of every test program: runs the tests and fails each one that leaves live
// platform resources or registered objects behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "platform/Bstr.h"
#include "platform/ErrorInfo.h"
#include "platform/TaskMemory.h"
#include "platform/Variant.h"
#include "tests/support/LeakCheck.h"

namespace DuzU2Test {
namespace {

using Counter = std::function<std::int64_t()>;

std::map<std::string, Counter>& Counters() {
    static std::map<std::string, Counter> counters;
    return counters;
}

std::map<std::string, Counter> AllCounters() {
    namespace P = Norv::Pevo::Platform;
    std::map<std::string, Counter> all = Counters();
    all.emplace("task memory blocks", [] { return P::TaskMemLiveCount(); });
    all.emplace("BSTRs", [] { return P::BstrLiveCount(); });
    all.emplace("SAFEARRAYs", [] { return P::SafeArrayLiveCount(); });
    all.emplace("error objects", [] {
        // An error object nobody asked for may stay in the thread's slot; it is no leak.
        P::SetErrorInfo(0, nullptr);
        return P::ErrorInfoLiveCount();
    });
    return all;
}

class LeakListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        m_baseline.clear();
        for (auto& [name, counter] : AllCounters()) m_baseline[name] = counter();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        Norv::Pevo::Platform::TaskMemFailAt(0);
        for (auto& [name, counter] : AllCounters()) {
            std::int64_t nNow = counter();
            std::int64_t nBefore = m_baseline.count(name) ? m_baseline[name] : 0;
            EXPECT_EQ(nNow, nBefore) << "live " << name << " left behind by this test";
        }
    }
    std::map<std::string, std::int64_t> m_baseline;
};

}  // namespace

void AddLiveCounter(std::string name, std::function<std::int64_t()> counter) {
    Counters().insert_or_assign(std::move(name), std::move(counter));
}

}  // namespace DuzU2Test

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DuzU2Test::LeakListener);
    return RUN_ALL_TESTS();
}
