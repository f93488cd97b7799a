// The hostile table: traces no detector should give. Each gives a clear error naming what and
// where, or an empty (or sane) table; none crashes or hangs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "SyntheticChromatogram.h"
#include "peaks/PeakFinder.h"

namespace {

using Norv::Pevo::Peaks::FindPeaks;
using Norv::Pevo::Peaks::PeakOptions;

struct HostileCase {
    std::string sName;
    std::vector<double> arrTimes;
    std::vector<double> arrValues;
    std::string sError;  // a part of the error's message; empty: a table, not an error
    PeakOptions options{};
};

std::vector<double> Ramp(std::size_t n) {
    std::vector<double> arr(n);
    for (std::size_t i = 0; i < n; ++i) arr[i] = static_cast<double>(i) * 0.5;
    return arr;
}

std::vector<HostileCase> HostileTable() {
    const double dNan = std::numeric_limits<double>::quiet_NaN();
    const double dInf = std::numeric_limits<double>::infinity();
    std::vector<HostileCase> arr;
    const auto t = Ramp(200);
    std::vector<double> v(200, 1.0);
    arr.push_back({"zero_points", {}, {}, ""});
    arr.push_back({"one_point", {0.0}, {1.0}, ""});
    arr.push_back({"four_points", Ramp(4), {0, 5, 5, 0}, ""});
    arr.push_back({"constant", t, v, ""});
    std::vector<double> nan = v;
    nan[17] = dNan;
    arr.push_back({"nan_value", t, nan, "point 17 of the trace is not a finite number"});
    std::vector<double> inf = v;
    inf[3] = -dInf;
    arr.push_back({"infinite_value", t, inf, "point 3 of the trace is not a finite number"});
    std::vector<double> tInf = t;
    tInf[199] = dInf;
    arr.push_back({"infinite_time", tInf, v, "point 199"});
    std::vector<double> back = t;
    back[50] = back[48];
    arr.push_back({"times_go_back", back, v, "do not increase at point 50"});
    std::vector<double> same = t;
    same[10] = same[9];
    arr.push_back({"times_repeat", same, v, "do not increase at point 10"});
    arr.push_back({"lengths_differ", t, std::vector<double>(199, 0.0), "200 times but 199 values"});
    std::vector<double> spike(200, 0.0);
    spike[100] = 1e6;
    arr.push_back({"one_point_spike", t, spike, ""});
    std::vector<double> step(200, 0.0);
    for (std::size_t i = 100; i < 200; ++i) step[i] = 50.0;
    arr.push_back({"step", t, step, ""});
    std::vector<double> zigzag(200);
    for (std::size_t i = 0; i < 200; ++i) zigzag[i] = i % 2 ? 1e300 : -1e300;
    arr.push_back({"huge_zigzag", t, zigzag, ""});
    std::vector<double> tiny(200);
    for (std::size_t i = 0; i < 200; ++i) tiny[i] = 1e-310 * std::sin(0.3 * static_cast<double>(i));
    arr.push_back({"subnormal_values", t, tiny, ""});
    // The input is checked a block of points at a time: faults far into a long trace, at the
    // first point of a block (against the last of the one before), at an odd and an even point,
    // and two faults in one block (the first named).
    const auto tLong = Ramp(10000);
    const std::vector<double> vLong(10000, 1.0);
    std::vector<double> tBlockEdge = tLong;
    tBlockEdge[4096] = tBlockEdge[4095];
    arr.push_back({"times_repeat_far_on", tBlockEdge, vLong, "do not increase at point 4096"});
    std::vector<double> vFar = vLong;
    vFar[6143] = dNan;
    arr.push_back({"nan_value_far_on", tLong, vFar, "point 6143 of the trace is not a finite"});
    std::vector<double> tFar = tLong;
    tFar[9998] = dInf;
    tFar[9999] = -1.0;
    arr.push_back({"infinite_time_far_on", tFar, vLong, "point 9998 of the trace is not a finite"});
    std::vector<double> tTwo = tLong;
    tTwo[5001] = tTwo[5000] - 1.0;
    std::vector<double> vTwo = vLong;
    vTwo[5003] = dInf;
    arr.push_back({"two_faults_far_on", tTwo, vTwo, "do not increase at point 5001"});
    HostileCase badWidth{"zero_peak_width", t, v, "the peak width must be a number above 0"};
    badWidth.options.dPeakWidth = 0.0;
    arr.push_back(badWidth);
    HostileCase hugeWidth{"peak_width_beyond_the_trace", t, spike, ""};
    hugeWidth.options.dPeakWidth = 1e12;
    arr.push_back(hugeWidth);
    HostileCase badWindow{"window_backwards", t, v, "a time window must run from"};
    badWindow.options.arrWindows = {{50.0, 10.0}};
    arr.push_back(badWindow);
    return arr;
}

void PrintTo(const HostileCase& c, std::ostream* pOut) {
    *pOut << c.sName;
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, GivesAClearErrorOrATable) {
    const HostileCase& c = GetParam();
    if (c.sError.empty()) {
        const auto table = FindPeaks(c.arrTimes, c.arrValues, c.options);
        for (const auto& peak : table.arrPeaks) {
            EXPECT_TRUE(std::isfinite(peak.dRetention) && std::isfinite(peak.dArea));
            EXPECT_GE(peak.dRetention, c.arrTimes.front());
            EXPECT_LE(peak.dRetention, c.arrTimes.back());
        }
        if (c.sName == "zero_points" || c.sName == "one_point" || c.sName == "constant" ||
            c.sName == "four_points") {
            EXPECT_TRUE(table.arrPeaks.empty());
        }
        return;
    }
    try {
        FindPeaks(c.arrTimes, c.arrValues, c.options);
        ADD_FAILURE() << "no error; expected one with \"" << c.sError << "\"";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(c.sError), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Peaks, Hostile, testing::ValuesIn(HostileTable()),
                         [](const auto& info) { return info.param.sName; });

// A long trace: 5 million points (a stand-in for 10^8, which would take gigabytes beside the
// other tests) of noise with a handful of peaks, found in one linear pass.
TEST(PeakHostileLong, FiveMillionPointsGiveTheirPeaks) {
    DuzU2Test::Chromatogram c;
    c.dRate = 80.0;
    c.dDuration = 5e6 / 80.0;
    c.dNoise = 0.1;
    for (int k = 1; k <= 5; ++k) c.arrPeaks.push_back({40.0, 10000.0 * k, 0.3, 0.2});
    const DuzU2Test::Trace trace = DuzU2Test::Build(c);
    const auto table = FindPeaks(trace.arrTimes, trace.arrValues);
    ASSERT_EQ(table.arrPeaks.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(table.arrPeaks[k].dArea / 40.0, 1.0, 0.01) << "peak " << k + 1;
}

}  // namespace
