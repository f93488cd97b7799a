#include "demo/DemoAcquisition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tests/tools/CliRunner.h"

namespace {

namespace fs = std::filesystem;
using DuzU2Test::ReadFileBytes;
using DuzU2Test::ScratchDir;
using Norv::Pevo::Tools::BuildDemoContent;
using Norv::Pevo::Tools::DemoSize;
using Norv::Pevo::Tools::WriteDemoAcquisition;

TEST(DemoAcquisition, WritesTheSameBytesEveryTime) {
    const ScratchDir dir;
    const DemoSize size{.iPointsPerTrace = 100, .iSpectra = 20, .iPointsPerSpectrum = 30};
    WriteDemoAcquisition(dir / "a", size);
    WriteDemoAcquisition(dir / "b", size);
    for (const char* pszName : {"demo.unt", "demo.u2", "demo.kws", "sampleinfo.xml"}) {
        EXPECT_EQ(ReadFileBytes(dir / "a" / pszName), ReadFileBytes(dir / "b" / pszName))
            << pszName;
        EXPECT_GT(fs::file_size(dir / "a" / pszName), 0u) << pszName;
    }
}

TEST(DemoAcquisition, FollowsTheSizeAsked) {
    const auto content =
        BuildDemoContent(DemoSize{.iPointsPerTrace = 40, .iSpectra = 7, .iPointsPerSpectrum = 11});
    EXPECT_EQ(content.u2.spectra.size(), 7u);
    EXPECT_EQ(content.u2.iPointsPerSpectrum, 11);
    for (const auto& spectrum : content.u2.spectra) EXPECT_EQ(spectrum.arrIntensities.size(), 11u);
    EXPECT_EQ(content.unt.traces.at(1).arrValues.size(), 40u);   // a detector trace
    EXPECT_EQ(content.unt.traces.at(6).arrValues.size(), 20u);   // the MS trace, half as many
    EXPECT_EQ(content.unt.traces.back().arrValues.size(), 10u);  // a pump trace, a quarter
}

TEST(DemoAcquisition, TimeTracesPrecedeTheTracesTheyTime) {
    const auto content = BuildDemoContent(DemoSize{});
    ASSERT_EQ(content.arrTraces.size(), 13u);
    for (const auto& trace : content.arrTraces) {
        EXPECT_LT(trace.iTimeTraceIndex, trace.iDataTraceIndex) << trace.sDescription;
        const auto& times =
            content.unt.traces.at(static_cast<std::size_t>(trace.iTimeTraceIndex)).arrValues;
        const auto& values =
            content.unt.traces.at(static_cast<std::size_t>(trace.iDataTraceIndex)).arrValues;
        EXPECT_EQ(times.size(), values.size()) << trace.sDescription;
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << trace.sDescription;
    }
}

TEST(DemoAcquisition, SolventsFollowAGradientThatAddsUpToAHundredPercent) {
    const auto content = BuildDemoContent(DemoSize{});
    const auto& a = content.unt.traces.at(13).arrValues;
    const auto& b = content.unt.traces.at(14).arrValues;
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i] + b[i], 100.0f, 1e-3f);
    EXPECT_NEAR(*std::min_element(b.begin(), b.end()), 5.0f, 1e-3f);
    EXPECT_NEAR(*std::max_element(b.begin(), b.end()), 95.0f, 1e-3f);
}

// The time of the highest value of a trace of a "traces" document, between two times (min).
double ApexMinutes(const nlohmann::json& trace, double dFrom, double dTo) {
    const auto arrTimes = trace["times_min"].get<std::vector<double>>();
    const auto arrValues = trace["values"].get<std::vector<double>>();
    double dApex = 0.0;
    double dHighest = -1e300;
    for (std::size_t i = 0; i < arrTimes.size(); ++i) {
        if (arrTimes[i] < dFrom || arrTimes[i] > dTo || arrValues[i] <= dHighest) continue;
        dHighest = arrValues[i];
        dApex = arrTimes[i];
    }
    return dApex;
}

// The MS sees caffeine (2.40 min at the UV cells) its delay later; applying the offsets lines
// the two traces up, and without them the MS apex is the delay later.
TEST(DemoAcquisition, AppliedOffsetsLineTheMsApexUpWithTheUvApex) {
    const ScratchDir dir;
    ASSERT_EQ(DuzU2Test::RunDuzu2({"demo", (dir / "demo").string()}).iExitStatus, 0);
    const double dMsSampling = 10.0 / 599.0;  // min: the MS trace has 600 points in 10 min
    const struct {
        const char* pszOption;
        double dMsLater;  // min
    } cases[] = {{"--apply-offsets", 0.0}, {"--minutes", Norv::Pevo::Tools::s_DemoMsDelayMinutes}};
    for (const auto& c : cases) {
        const auto result = DuzU2Test::RunDuzu2({"trace", (dir / "demo").string(), "0", "3",
                                                 "--format", "json", "--minutes", c.pszOption});
        ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
        const auto doc = nlohmann::json::parse(result.sOut);
        const double dUv = ApexMinutes(doc["traces"][0], 2.0, 2.8);
        const double dMs = ApexMinutes(doc["traces"][1], 2.0, 2.8);
        EXPECT_NEAR(dUv, 2.40, 0.01) << c.pszOption;
        EXPECT_NEAR(dMs - dUv, c.dMsLater, dMsSampling) << c.pszOption;
    }
    EXPECT_NEAR(Norv::Pevo::Tools::s_DemoMsDelayMinutes, 0.1, 1e-12);
}

TEST(DemoAcquisition, RefusesSizesBelowTwo) {
    EXPECT_THROW(BuildDemoContent(DemoSize{.iPointsPerTrace = 1}), std::invalid_argument);
    EXPECT_THROW(BuildDemoContent(DemoSize{.iSpectra = 0}), std::invalid_argument);
    EXPECT_THROW(BuildDemoContent(DemoSize{.iPointsPerSpectrum = -5}), std::invalid_argument);
}

TEST(DemoAcquisition, RefusesADirectoryOfAnotherAcquisition) {
    const ScratchDir dir;
    std::ofstream(dir / "other.KWS") << "x";
    EXPECT_THROW(
        WriteDemoAcquisition(
            dir.Path(), DemoSize{.iPointsPerTrace = 10, .iSpectra = 2, .iPointsPerSpectrum = 2}),
        std::invalid_argument);
    EXPECT_FALSE(fs::exists(dir / "demo.unt"));
}

}  // namespace
