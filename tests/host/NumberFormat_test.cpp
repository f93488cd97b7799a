#include "host/NumberFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Norv::Pevo::Export::FormatNumber;

struct NumberCase {
    double dValue;
    const char* pszText;
};

class NumberFormatTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormatTest, WritesTheShortestFormThatReadsBack) {
    const auto& c = GetParam();
    const std::string sText = FormatNumber(c.dValue);
    EXPECT_EQ(sText, c.pszText);
    if (std::isfinite(c.dValue)) {
        EXPECT_EQ(std::stod(sText), c.dValue);
        EXPECT_EQ(std::signbit(std::stod(sText)), std::signbit(c.dValue));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberFormatTest,
    ::testing::Values(NumberCase{0.0, "0"}, NumberCase{-0.0, "-0"}, NumberCase{0.1, "0.1"},
                      NumberCase{600.0, "600"}, NumberCase{6.000000089406967, "6.000000089406967"},
                      NumberCase{1e300, "1e+300"}, NumberCase{-2.5e-7, "-2.5e-07"},
                      NumberCase{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                      NumberCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                      NumberCase{std::numeric_limits<double>::infinity(), "Infinity"},
                      NumberCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

TEST(NumberFormat, EveryFloatWidenedToDoubleRoundTrips) {
    // The module hands out floats widened to double, times 60 or 1000: all must come back exactly.
    for (float f = -1000.0f; f < 1000.0f; f += 0.37f) {
        for (const double dFactor : {1.0, 60.0, 1000.0}) {
            const double d = static_cast<double>(f) * dFactor;
            ASSERT_EQ(std::stod(FormatNumber(d)), d) << FormatNumber(d);
        }
    }
}

// What std::to_chars writes for `d`: the form every export has always written.
std::string ToChars(double d) {
    char arrBuffer[64];
    const auto result = std::to_chars(arrBuffer, arrBuffer + sizeof arrBuffer, d);
    return std::string(arrBuffer, result.ptr);
}

TEST(NumberFormat, WritesWhatToCharsWritesForHardDoubles) {
    std::vector<double> arrValues = {5e-324,
                                     -5e-324,
                                     2.2250738585072009e-308,
                                     2.2250738585072014e-308,  // subnormal edge
                                     std::numeric_limits<double>::min(),
                                     std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::denorm_min() * 3,
                                     9007199254740992.0,
                                     9007199254740993.0,
                                     1.2345678901234568e+17,
                                     123456789012345680.0,
                                     0.1 + 0.2,
                                     1.0 / 3.0,
                                     2.0 / 3.0,
                                     1.7976931348623157e308,
                                     4.9406564584124654e-324,
                                     1e23,
                                     8.41e21,
                                     5.0e-310,
                                     0.30000000000000004,
                                     123456.789,
                                     1e-7,
                                     1.5e-5,
                                     0.000123,
                                     0.001,
                                     0.0001};
    for (int e = -324; e <= 308; ++e) {  // every power of ten and its neighbours
        const double d = std::pow(10.0, e);
        arrValues.insert(
            arrValues.end(),
            {d, std::nextafter(d, 0.0), std::nextafter(d, std::numeric_limits<double>::infinity()),
             d * 1.5, d * 9.999999999999999, d * 1.2345678901234567});
    }
    for (const double d : arrValues) {
        if (!std::isfinite(d)) continue;
        ASSERT_EQ(FormatNumber(d), ToChars(d)) << ToChars(d);
        ASSERT_EQ(FormatNumber(-d), ToChars(-d)) << ToChars(-d);
    }
}

TEST(NumberFormat, WritesWhatToCharsWritesForRandomBitPatterns) {
    std::mt19937_64 random(20270102);
    for (int i = 0; i < 2'000'000; ++i) {
        const double d = std::bit_cast<double>(random());
        if (!std::isfinite(d)) continue;
        ASSERT_EQ(FormatNumber(d), ToChars(d)) << ToChars(d);
    }
}

// Every float of a stride through the 2^32 bit patterns from `nFirst`, widened as the module
// widens them, and times 60 and 1000 as the conversions scale them.
void ExpectFloatsAsToChars(std::uint64_t nFirst, std::uint64_t nStride) {
    for (std::uint64_t nBits = nFirst; nBits <= 0xFFFFFFFFu; nBits += nStride) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(nBits));
        if (!std::isfinite(f)) continue;
        for (const double dFactor : {1.0, 60.0, 1000.0}) {
            const double d = static_cast<double>(f) * dFactor;
            ASSERT_EQ(FormatNumber(d), ToChars(d)) << ToChars(d);
        }
    }
}

TEST(NumberFormat, WritesWhatToCharsWritesForFloatsWidened) {
    ExpectFloatsAsToChars(0, 4099);
}

// All 2^32 patterns take about 15 CPU minutes, so this one runs by hand, on every core:
//   duzu2_export_test --gtest_also_run_disabled_tests --gtest_filter='*EveryFloatWidened'
TEST(NumberFormat, DISABLED_WritesWhatToCharsWritesForEveryFloatWidened) {
    const std::uint64_t nThreads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> arrThreads;
    for (std::uint64_t i = 0; i < nThreads; ++i)
        arrThreads.emplace_back([i, nThreads] { ExpectFloatsAsToChars(i, nThreads); });
    for (auto& thread : arrThreads) thread.join();
}

}  // namespace
