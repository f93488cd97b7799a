// Which detector entry describes which declaration: the hosts label and export each
// chromatogram with the detector the analysis described it from.
#include "host/AcquisitionMethod.h"

#include <gtest/gtest.h>

#include "analysis/Analysis.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"

namespace DuzU2Test {
namespace {

namespace Ex = Norv::Pevo::Export;
using Norv::Pevo::Lc::DuzU2::Analysis;

TEST(AcquisitionMethod, EachChromatogramTakesTheNextNonEmptyEntryAndOthersNone) {
    AcquisitionBuilder acq;
    acq.FlowRate(0.25)
        .Detector(0, 1, 254, "VWD1")
        .Detector(2, 1, 230, "DAD1")  // entry 1 is empty and skipped
        .Detector(5, 3, 0, "TIC")
        .Instrument(1, "LC")
        .Instrument(3, "MS");
    acq.TimeTrace(16, {0.0f, 0.5f, 1.0f})
        .Trace(4, {1.0f, 2.0f, 3.0f})
        .Trace(2, {1.0f, 2.0f, 3.0f})
        .Trace(258, {1.0f, 2.0f, 3.0f})  // a pressure: no detector
        .Trace(4, {1.0f, 2.0f, 3.0f})
        .Trace(4, {1.0f, 2.0f, 3.0f});  // beyond the non-empty entries
    const std::string sUnt = acq.Write();
    Analysis analysis(sUnt);
    const auto arrDecls = analysis.GetTraceDeclarations();
    ASSERT_EQ(arrDecls.size(), 5u);

    const Ex::AcquisitionMethod method = Ex::ReadAcquisitionMethod(sUnt);
    EXPECT_DOUBLE_EQ(method.dFlowRate, 0.25);
    ASSERT_EQ(method.arrDetectors.size(), 3u);
    EXPECT_EQ(method.arrDetectors[2].KindName(), "MS");
    EXPECT_EQ(method.arrDetectors[2].sInstrument, "MS");
    EXPECT_FALSE(method.arrDetectors[2].HasWavelength());

    const struct {
        std::size_t iDecl;
        int iEntry;  // -1: none
    } cases[] = {{0, 0}, {1, 2}, {2, -1}, {3, 5}, {4, -1}, {5, -1}};
    for (const auto& c : cases) {
        const Ex::MethodDetector* pDetector = Ex::DetectorOfDeclaration(method, arrDecls, c.iDecl);
        if (c.iEntry < 0) {
            EXPECT_EQ(pDetector, nullptr) << "declaration " << c.iDecl;
        } else {
            ASSERT_NE(pDetector, nullptr) << "declaration " << c.iDecl;
            EXPECT_EQ(pDetector->iEntry, c.iEntry) << "declaration " << c.iDecl;
        }
    }
    EXPECT_EQ(Ex::DetectorOfDeclaration(method, arrDecls, 1)->sName, "DAD1");
    EXPECT_EQ(Ex::DetectorOfDeclaration(method, arrDecls, 1)->iWavelength, 230);
    analysis.Close();
}

}  // namespace
}  // namespace DuzU2Test
