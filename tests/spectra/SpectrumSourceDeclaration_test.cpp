#include "spectra/SpectrumSourceDeclaration.h"

#include <gtest/gtest.h>

#include <vector>

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

TEST(SpectrumSourceDeclarationTest, AccessorsReturnTheConstructorsValuesAndTheSameAxis) {
    const DoubleArray arrAxis = {190.0, 191.5, 193.0};
    SpectrumSourceDeclaration declaration(arrAxis, Unit::Wavelength, "DAD spectra", "Pump A",
                                          "instrument-7", 0, -1.25);
    const Lc::ISpectrumSourceDeclaration& host = declaration;
    EXPECT_EQ(host.XAxis(), arrAxis);
    EXPECT_EQ(&host.XAxis(), &host.XAxis()) << "the stored array, not a copy";
    EXPECT_EQ(host.XAxisUnit(), Unit::Wavelength);
    EXPECT_EQ(host.Description(), "DAD spectra");
    EXPECT_EQ(host.Instrument(), "Pump A");
    EXPECT_EQ(host.InstrumentId(), "instrument-7");
    EXPECT_EQ(host.SpectrumCollectionId(), 0);
    EXPECT_EQ(host.TimeOffset(), -1.25);
    declaration.Dispose();
    EXPECT_EQ(host.XAxis(), arrAxis) << "Dispose releases nothing";
}

}  // namespace
}  // namespace Norv::Pevo::Lc::DuzU2
