#include "spectra/SpectrumCollection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/DebugOutput.h"
#include "platform/HResult.h"
#include "spectra/UvDataWrapper.h"
#include "tests/spectra/SpectraTestSupport.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

namespace P = Platform;
using namespace SpectraTest;
using DuzU2Test::FakeAnswer;
using DuzU2Test::FakeCall;
using DuzU2Test::FakeComponent;
using ::testing::ElementsAre;

class SpectrumCollectionTest : public WrapperOverThreeSpectra {
protected:
    P::ScopedDebugCapture m_debug;
};

TEST_F(SpectrumCollectionTest, CountsOnceAndTakesOneReference) {
    SpectrumCollection collection(m_pWrapper);
    EXPECT_EQ(m_pWrapper->RefCount(), 2u);
    m_fake.ClearCalls();
    EXPECT_EQ(collection.NumberOfSpectra(), 3);
    EXPECT_TRUE(m_fake.Calls(s_U2).empty()) << "the count is not asked again";
    collection.Dispose();
    EXPECT_EQ(m_pWrapper->RefCount(), 1u);
}

TEST_F(SpectrumCollectionTest, ItemMakesANewSpectrumWithItsOwnReferenceAndNoCall) {
    SpectrumCollection collection(m_pWrapper);
    m_fake.ClearCalls();
    std::shared_ptr<ISpectrum> pFirst = collection.Item(0);
    std::shared_ptr<ISpectrum> pAgain = collection.Item(0);
    std::shared_ptr<ISpectrum> pAfterEnd = collection.Item(collection.NumberOfSpectra());
    std::shared_ptr<ISpectrum> pNegative = collection.Item(-1);
    EXPECT_NE(pFirst, pAgain);
    EXPECT_EQ(m_pWrapper->RefCount(), 6u);
    EXPECT_TRUE(m_fake.Calls(s_U2).empty());
    EXPECT_DOUBLE_EQ(pFirst->Time(), 0.1);
    // Indices outside the count reach the component, which refuses them.
    EXPECT_EQ(ExpectComponentError([&] { pAfterEnd->Time(); }).Status(), P::E_INVALIDARG);
    EXPECT_EQ(ExpectComponentError([&] { pNegative->Intensity(); }).Status(), P::E_INVALIDARG);
    for (auto& pSpectrum : {pFirst, pAgain, pAfterEnd, pNegative}) pSpectrum->Dispose();
    collection.Dispose();
    EXPECT_EQ(m_pWrapper->RefCount(), 1u);
}

TEST_F(SpectrumCollectionTest, HiddenFirstSpectrumShiftsCountTimeAndIntensities) {
    FakeComponent fake(Spectra({900.0, 250.0, 400.0}));
    auto pWrapper = std::make_shared<UvDataWrapper>(s_Path, s_VersionOwnTimes);
    SpectrumCollection collection(pWrapper);
    EXPECT_EQ(collection.NumberOfSpectra(), 2);
    std::shared_ptr<ISpectrum> pSpectrum = collection.Item(0);
    EXPECT_DOUBLE_EQ(pSpectrum->Time(), 0.25);
    EXPECT_THAT(pSpectrum->Intensity(), ElementsAre(1.5, 2.5, -1.0));
    pSpectrum->Dispose();
    collection.Dispose();
    pWrapper->Dispose();
}

TEST_F(SpectrumCollectionTest, FailedCountTakesNoReference) {
    m_fake.Answer(s_U2, FakeCall::GetNumOfSpectra, FakeAnswer::Status(P::S_FALSE));
    ComponentError e = ExpectComponentError([&] { SpectrumCollection collection(m_pWrapper); });
    EXPECT_STREQ(e.what(), "Could not get number of spectra from collection");
    EXPECT_EQ(m_pWrapper->RefCount(), 1u);

    m_pWrapper->Close();
    ExpectClosedError([&] { SpectrumCollection collection(m_pWrapper); });
    EXPECT_EQ(m_pWrapper->RefCount(), 0u);
}

TEST_F(SpectrumCollectionTest, HoldersKeepTheFileOpenAfterTheAnalysisLetGo) {
    auto pCollection = std::make_shared<SpectrumCollection>(m_pWrapper);
    std::shared_ptr<ISpectrum> pOne = pCollection->Item(0);
    std::shared_ptr<ISpectrum> pTwo = pCollection->Item(1);
    m_pWrapper->ReleaseRef();  // the analysis is disposed
    EXPECT_DOUBLE_EQ(pTwo->Time(), 0.25);
    pCollection->Dispose();
    pOne->Dispose();
    EXPECT_TRUE(m_debug.Lines().empty());
    EXPECT_THAT(pTwo->Intensity(), ElementsAre(1.5, 2.5, -1.0));
    pTwo->Dispose();
    EXPECT_EQ(m_debug.Lines(), (Lines{"closing u2 file"}));
    ExpectClosedError([&] { pTwo->Time(); });
}

TEST_F(SpectrumCollectionTest, SecondDisposeGivesBackNoOtherHoldersReference) {
    SpectrumCollection collection(m_pWrapper);
    std::shared_ptr<ISpectrum> pSpectrum = collection.Item(0);
    collection.Dispose();
    collection.Dispose();
    EXPECT_EQ(m_pWrapper->RefCount(), 2u);
    pSpectrum->Dispose();
    pSpectrum->Dispose();
    EXPECT_EQ(m_pWrapper->RefCount(), 1u);
    EXPECT_TRUE(m_debug.Lines().empty());
}

TEST_F(SpectrumCollectionTest, AfterTheAnalysisClosedCountAndItemsStillWorkButReadsFail) {
    SpectrumCollection collection(m_pWrapper);
    std::shared_ptr<ISpectrum> pHeld = collection.Item(2);
    m_pWrapper->Close();  // the analysis is closed
    m_pWrapper->Dispose();
    EXPECT_EQ(collection.NumberOfSpectra(), 3);
    std::shared_ptr<ISpectrum> pLater = collection.Item(1);
    ExpectClosedError([&] { pHeld->Time(); });
    ExpectClosedError([&] { pLater->Intensity(); });
    pHeld->Dispose();
    pLater->Dispose();
    collection.Dispose();
    EXPECT_EQ(m_pWrapper->RefCount(), 0u);
    EXPECT_EQ(m_debug.Lines(), (Lines{"closing u2 file", "UvDataWrapper::~UvDataWrapper()"}));
    EXPECT_EQ(m_fake.Calls(s_U2).back(), "Release");
}

TEST_F(SpectrumCollectionTest, WrapperStorageOutlivesTheAnalysisWhileHoldersRemain) {
    std::shared_ptr<ISpectrum> pSpectrum;
    {
        auto pWrapper = std::make_shared<UvDataWrapper>(s_Path, s_VersionOwnTimes);
        SpectrumCollection collection(pWrapper);
        pSpectrum = collection.Item(1);
        pWrapper->ReleaseRef();
        collection.Dispose();
    }
    EXPECT_DOUBLE_EQ(pSpectrum->Time(), 0.25);
    pSpectrum->Dispose();
    EXPECT_EQ(m_debug.Lines(), (Lines{"closing u2 file"}));
    pSpectrum.reset();  // the last owner: the wrapper's last-resort clean-up only writes its line
    EXPECT_EQ(m_debug.Lines(), (Lines{"closing u2 file", "UvDataWrapper::!UvDataWrapper()"}));
}

}  // namespace
}  // namespace Norv::Pevo::Lc::DuzU2
