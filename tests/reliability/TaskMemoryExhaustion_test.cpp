// Task memory running out inside the real component, on real files: each allocation of a whole
// host session failing once gives a component error with the out-of-memory status and a
// description naming the place, leaks nothing, and the failed step succeeds when run again.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "component/ReaderComponent.h"
#include "fuzz/acquisition/HostSession.h"
#include "platform/HResult.h"
#include "platform/TaskMemory.h"
#include "tests/reliability/RealAcquisition.h"
#include "tests/support/LeakCheck.h"

namespace {

namespace P = Norv::Pevo::Platform;
using DuzU2Test::Outcome;

const bool g_bCounterRegistered = [] {
    DuzU2Test::AddLiveCounter("reader objects",
                              [] { return Norv::Pevo::Component::LiveObjectCount(); });
    return true;
}();

class TaskMemoryExhaustion : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(TaskMemoryExhaustion, EachAllocationFailingOnceIsAClearComponentError) {
    DuzU2Test::AcquisitionBuilder acq;
    DuzU2Test::WriteDadRun(acq, GetParam());
    const std::string sUntPath = acq.PathOf("run.unt");
    std::vector<std::string> arrBaseline;
    DuzU2Reliability::RunHostSession(sUntPath, DuzU2Reliability::RunStepOnce, &arrBaseline);

    std::int64_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        std::vector<std::pair<std::string, Outcome>> arrFailures;
        std::vector<std::string> arrTranscript;
        auto runStep = [&](const std::string& sStep, const std::function<void()>& fnStep) {
            Outcome outcome = DuzU2Test::OutcomeOf(fnStep);
            if (!outcome.bRaised) return;
            arrFailures.emplace_back(sStep, std::move(outcome));
            fnStep();  // the allocation failed once only
        };
        P::TaskMemFailAt(n);
        DuzU2Reliability::RunHostSession(sUntPath, runStep, &arrTranscript);
        const std::int64_t nFired = P::TaskMemFailuresFired();
        P::TaskMemFailAt(0);
        if (nFired == 0) break;  // the session makes fewer than n allocations
        ASSERT_EQ(arrFailures.size(), 1u);
        const Outcome& outcome = arrFailures.front().second;
        EXPECT_EQ(outcome.hr, P::E_OUTOFMEMORY) << DuzU2Test::ToString(outcome);
        EXPECT_EQ(outcome.sMessage, P::SystemMessage(P::E_OUTOFMEMORY));
        ASSERT_TRUE(outcome.sDescription.has_value());
        EXPECT_EQ(outcome.sDescription->rfind(acq.Directory().string(), 0), 0u)
            << "the description names no file: " << *outcome.sDescription;
        EXPECT_EQ(arrTranscript, arrBaseline);
    }
    EXPECT_GT(n, 1) << "the session allocated no task memory";
    std::cout << "[ figures  ] .u2 version 0x" << std::hex << GetParam() << std::dec << ": "
              << n - 1 << " task-memory allocations failed one by one\n";
}

INSTANTIATE_TEST_SUITE_P(SpectraVersions, TaskMemoryExhaustion, ::testing::Values(0x100u, 0x101u),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

}  // namespace
