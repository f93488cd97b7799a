// The trace reader wrapper against the real reader component, on files made by our writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/ReaderComponent.h"
#include "contracts/Errors.h"
#include "platform/DebugOutput.h"
#include "tests/support/LeakCheck.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "trace/TraceDataWrapper.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

class TraceDataWrapperOnComponent : public ::testing::Test {
protected:
    void SetUp() override {
        Component::RegisterReaderComponent();
        DuzU2Test::AddLiveCounter("reader component objects",
                                  [] { return Component::LiveObjectCount(); });
        m_acq.Detector(0, 1, 254, "UV1").Instrument(1, "LC UV").FlowRate(0.5);
        m_acq.InstrumentOffsets(1.5, 2.5);
        m_acq.TimeTrace(257, {0.0f, 0.5f, 1.5f});
        m_acq.Trace(4, {1.0f, 2.0f, 3.0f, 4.0f}, 0.5);
        m_acq.Trace(261, {0.25f, 0.001f});
        m_sPath = m_acq.Write();
    }

    DuzU2Test::AcquisitionBuilder m_acq;
    std::string m_sPath;
};

TEST_F(TraceDataWrapperOnComponent, ReadsBackEveryTraceConverted) {
    TraceDataWrapper wrapper(m_sPath);
    ASSERT_EQ(wrapper.GetNumOfTraces(), 3);
    EXPECT_EQ(wrapper.GetTraceType(0), 257);
    EXPECT_EQ(wrapper.GetTraceType(1), 4);
    EXPECT_EQ(wrapper.GetTraceType(2), 261);
    EXPECT_THAT(wrapper.GetTraceData(0), ElementsAre(0.0, 30.0, 90.0));
    EXPECT_THAT(wrapper.GetTraceData(1), ElementsAre(1.0, 2.0, 3.0, 4.0));
    EXPECT_THAT(wrapper.GetTraceData(2), ElementsAre(250.0, 1.0000000474974513));
    EXPECT_EQ(wrapper.GetTimeTraceFor(1), (DoubleArray{0.0, 2.0, 4.0, 6.0}));
    wrapper.Dispose();
}

TEST_F(TraceDataWrapperOnComponent, ReadsBothRecordsAsWritten) {
    TraceDataWrapper wrapper(m_sPath);
    PROCEDURESTRUCT method;
    wrapper.GetMethodInfo(method);
    EXPECT_EQ(method.m_arrBytes, m_acq.Unt().method.m_arrBytes);
    EXPECT_EQ(method.FlowRate(), 0.5);
    EXPECT_EQ(method.DetectorWavelength(0), 254);
    SHORTHWDSETUP_2 instrument;
    wrapper.GetInstrumentInfo(instrument);
    EXPECT_EQ(instrument.OffsetLc2(), 1.5);
    EXPECT_EQ(instrument.OffsetMs(), 2.5);
    wrapper.Dispose();
}

TEST_F(TraceDataWrapperOnComponent, ClosesAndReleasesTheRealReader) {
    Platform::ScopedDebugCapture debug;
    {
        TraceDataWrapper wrapper(m_sPath);
        wrapper.Dispose();
        EXPECT_EQ(Component::LiveObjectCount(), 0);
    }
    EXPECT_EQ(debug.Lines(), (Lines{"TraceDataWrapper::~TraceDataWrapper()", "closing unt file"}));
}

TEST_F(TraceDataWrapperOnComponent, AMissingFileFailsInTheCallLayerAndReleasesTheReader) {
    Platform::ScopedDebugCapture debug;
    try {
        TraceDataWrapper wrapper(m_acq.PathOf("absent.unt"));
        ADD_FAILURE() << "opened a missing file";
    } catch (const ComponentError& e) {
        EXPECT_LT(e.Status(), 0);
        EXPECT_EQ(e.what(), Platform::SystemMessage(e.Status()));
    }
    EXPECT_EQ(debug.Lines(), (Lines{"TraceDataWrapper::!TraceDataWrapper()"}));
}

}  // namespace
}  // namespace Norv::Pevo::Lc::DuzU2
