// The DAD band signal: band means of the broken line through the spectrum, the reference band
// taken off, and bands outside the axis refused with the axis range.
#include "peaks/BandSignal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Norv::Pevo::Peaks::BandOptions;
using Norv::Pevo::Peaks::BandSignal;

struct BandCase {
    const char* pszName;
    BandOptions options;
    double dExpected;
};

TEST(BandSignal, IsTheMeanOverTheBandLessTheReference) {
    // Axis 200..300 nm in 2 nm steps, intensity 3 + 0.5 (lambda - 200) on it: the mean of a line
    // over a band is its value at the centre, whether the band ends on axis points or not.
    std::vector<double> arrAxis, arrIntensity;
    for (int k = 0; k <= 50; ++k) {
        arrAxis.push_back(200.0 + 2.0 * k);
        arrIntensity.push_back(3.0 + 0.5 * (2.0 * k));
    }
    const BandCase arrCases[] = {
        {"on points", {254, 4, {}, 100}, 3 + 0.5 * 54},
        {"between points", {253.3, 3.1, {}, 100}, 3 + 0.5 * 53.3},
        {"zero bandwidth", {251, 0, {}, 100}, 3 + 0.5 * 51},
        {"whole axis", {250, 100, {}, 100}, 3 + 0.5 * 50},
        {"with reference", {254, 4, 290.0, 20}, 0.5 * (54 - 90)},
    };
    for (const BandCase& c : arrCases) {
        EXPECT_NEAR(BandSignal(arrAxis, c.options).Value(arrIntensity), c.dExpected, 1e-9)
            << c.pszName;
    }
    // A peak-shaped spectrum: a triangle 0 at 250, 10 at 252, 0 at 254; the band 250..254 holds
    // its whole area (20 nm) over 4 nm.
    std::vector<double> arrTriangle(arrAxis.size(), 0.0);
    arrTriangle[26] = 10.0;
    EXPECT_NEAR(BandSignal(arrAxis, {252, 4, {}, 100}).Value(arrTriangle), 5.0, 1e-12);
    EXPECT_NEAR(BandSignal(arrAxis, {252, 2, {}, 100}).Value(arrTriangle), 7.5, 1e-12);
}

TEST(BandSignal, RefusesBandsOutsideTheAxisNamingIt) {
    const std::vector<double> arrAxis = {190, 192, 194, 196, 198, 200};
    const struct {
        BandOptions options;
        std::string sMessage;
    } arrCases[] = {
        {{254, 4, {}, 100},
         "the band from 252 to 256 nm reaches outside the wavelength axis, "
         "190 to 200 nm"},
        {{191, 4, {}, 100}, "the band from 189 to 193 nm"},
        {{195, 2, 195.0, 100}, "the reference band from 145 to 245 nm"},
        {{195, -1, {}, 100}, "bandwidth from 0 up"},
    };
    for (const auto& c : arrCases) {
        try {
            BandSignal signal(arrAxis, c.options);
            ADD_FAILURE() << "no error for " << c.sMessage;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.sMessage), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(BandSignal(std::vector<double>{200, 199, 198}, {199, 0, {}, 0}),
                 std::invalid_argument);
    const BandSignal signal(arrAxis, {195, 2, {}, 100});
    EXPECT_THROW(signal.Value(std::vector<double>(5, 0.0)), std::invalid_argument);
}

}  // namespace
