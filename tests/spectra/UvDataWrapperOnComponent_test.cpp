// The spectra reader wrapper and the spectrum objects against the real reader component, on
// files made by our writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/ReaderComponent.h"
#include "spectra/SpectrumCollection.h"
#include "spectra/UvDataWrapper.h"
#include "tests/support/LeakCheck.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

using ::testing::ElementsAre;

class UvDataWrapperOnComponent : public ::testing::Test {
protected:
    void SetUp() override {
        Component::RegisterReaderComponent();
        DuzU2Test::AddLiveCounter("reader component objects",
                                  [] { return Component::LiveObjectCount(); });
        m_acq.TimeTrace(257, {0.0f, 1.0f}).Trace(2, {5.0f, 6.0f});
    }
    std::string U2Path() {
        m_acq.Write();
        return m_acq.PathOf("run.u2");
    }

    DuzU2Test::AcquisitionBuilder m_acq;
};

TEST_F(UvDataWrapperOnComponent, Version256ComputesTimesFromTheRange) {
    m_acq.Spectra(256, 190.0, 410.0, 2, 1.0, 3.0);
    m_acq.Spectrum({1.0f, 2.0f}).Spectrum({3.0f, 4.0f}).Spectrum({5.0f, 6.5f});
    auto pWrapper = std::make_shared<UvDataWrapper>(U2Path(), 256);
    double dMin = 0.0;
    double dMax = 0.0;
    pWrapper->GetUVMinMax(dMin, dMax);
    EXPECT_EQ(dMin, 190.0);
    EXPECT_EQ(dMax, 410.0);
    EXPECT_EQ(pWrapper->GetPointsPerSpectra(), 2);

    SpectrumCollection collection(pWrapper);
    ASSERT_EQ(collection.NumberOfSpectra(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        std::shared_ptr<ISpectrum> pSpectrum = collection.Item(i);
        EXPECT_DOUBLE_EQ(pSpectrum->Time(), 60.0 + 60.0 * i) << i;
        pSpectrum->Dispose();
    }
    std::shared_ptr<ISpectrum> pLast = collection.Item(2);
    EXPECT_THAT(pLast->Intensity(), ElementsAre(5.0, 6.5));
    pLast->Dispose();
    collection.Dispose();
    pWrapper->Dispose();
}

TEST_F(UvDataWrapperOnComponent, StoredTimesWithALateFirstSpectrumHideIt) {
    m_acq.Spectra(257, 200.0, 300.0, 1, 0.0, 0.0);
    m_acq.Spectrum({9.0f}, 500.0).Spectrum({1.0f}, 250.0).Spectrum({2.0f}, 750.0);
    auto pWrapper = std::make_shared<UvDataWrapper>(U2Path(), 257);
    SpectrumCollection collection(pWrapper);
    ASSERT_EQ(collection.NumberOfSpectra(), 2);
    std::shared_ptr<ISpectrum> pFirst = collection.Item(0);
    EXPECT_DOUBLE_EQ(pFirst->Time(), 0.25);
    EXPECT_THAT(pFirst->Intensity(), ElementsAre(1.0));
    std::shared_ptr<ISpectrum> pSecond = collection.Item(1);
    EXPECT_DOUBLE_EQ(pSecond->Time(), 0.75);
    EXPECT_THAT(pSecond->Intensity(), ElementsAre(2.0));
    pFirst->Dispose();
    pSecond->Dispose();
    collection.Dispose();
    pWrapper->ReleaseRef();  // the last holder closes the file
    EXPECT_EQ(Component::LiveObjectCount(), 0);
}

}  // namespace
}  // namespace Norv::Pevo::Lc::DuzU2
