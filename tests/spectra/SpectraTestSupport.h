// Shared pieces of the spectra tests: a small acquisition for the fake component and a helper
// that returns the component error an action raises.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contracts/Errors.h"
#include "spectra/UvDataWrapper.h"
#include "tests/fakes/FakeComponent.h"
#include "tests/fakes/FakeExpectations.h"

namespace Norv::Pevo::Lc::DuzU2::SpectraTest {

inline constexpr const char* s_Path = "run/sample.u2";
inline constexpr std::uint32_t s_Version256 = 256;
inline constexpr std::uint32_t s_VersionOwnTimes = 257;
inline constexpr DuzU2Test::FakeClass s_U2 = DuzU2Test::FakeClass::Read2D;
using DuzU2Test::Concat;
using DuzU2Test::ExpectComponentError;
using DuzU2Test::Lines;

inline const Lines s_Creation = {"Create", "Run", "QueryInterface(IRead2D2)",
                                 "OpenFile(run/sample.u2)"};

// Three spectra with rising times (ms); time range 1 to 3 minutes.
inline DuzU2Test::FakeAcquisition Spectra(DoubleArray arrTimesMs = {100.0, 200.0, 300.0}) {
    DuzU2Test::FakeAcquisition acq;
    for (std::size_t i = 0; i < arrTimesMs.size(); ++i) {
        const auto f = static_cast<float>(i);
        acq.arrSpectra.push_back({arrTimesMs[i], {f + 0.5f, f + 1.5f, -f}});
    }
    acq.nPointsPerSpectrum = 3;
    acq.dUvMin = 190.0;
    acq.dUvMax = 410.0;
    acq.dTimeMinMinutes = 1.0;
    acq.dTimeMaxMinutes = 3.0;
    return acq;
}

template <class F>
void ExpectClosedError(F&& action) {
    try {
        action();
        ADD_FAILURE() << "no error raised";
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "check open failed: u2 file is already closed");
    }
}

// A spectra wrapper over the fake component holding three spectra at 100, 250 and 400 ms;
// disposed after each test.
class WrapperOverThreeSpectra : public ::testing::Test {
protected:
    DuzU2Test::FakeComponent m_fake{Spectra({100.0, 250.0, 400.0})};
    std::shared_ptr<UvDataWrapper> m_pWrapper =
        std::make_shared<UvDataWrapper>(s_Path, s_VersionOwnTimes);

    void TearDown() override { m_pWrapper->Dispose(); }
};

}  // namespace Norv::Pevo::Lc::DuzU2::SpectraTest
