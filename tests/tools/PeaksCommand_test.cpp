// `duzu2 signal` and `duzu2 peaks` run as a user runs them, on the demo acquisition: the demo's
// five compounds found in every UV trace at their retention times, the same table in every
// format, the band signal against the demo's spectra, and the errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "DemoExpectation.h"
#include "demo/DemoAcquisition.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"

namespace {

using namespace DuzU2Test;
using testing::HasSubstr;
using Json = nlohmann::json;

// The demo's compounds elute at 1.05, 2.40, 4.30, 5.60 and 7.20 min (uracil, caffeine,
// acetophenone, the azo dye, naphthalene: demo/DemoAcquisition.cpp); its detector traces have
// 2 points per second, its spectra one per second.
constexpr double s_DemoRetentionsMin[] = {1.05, 2.40, 4.30, 5.60, 7.20};
constexpr double s_TraceIntervalS = 0.5;
constexpr double s_SpectrumIntervalS = 600.0 / 599.0;

class PeaksCommandTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pScratch = new ScratchDir();
        const RunResult result = RunDuzu2({"demo", Demo()});
        ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
    }
    static void TearDownTestSuite() {
        delete s_pScratch;
        s_pScratch = nullptr;
    }
    static std::string Demo() { return (*s_pScratch / "demo").string(); }

    static Json RunJson(std::vector<std::string> arrArgs) {
        const RunResult result = RunDuzu2(arrArgs);
        EXPECT_EQ(result.iExitStatus, 0) << result.sErr;
        return Json::parse(result.sOut);
    }

    static ScratchDir* s_pScratch;
};

ScratchDir* PeaksCommandTest::s_pScratch = nullptr;

// Every UV trace (254 nm, 280 nm, the DAD's 230 nm) and the DAD signal at 254 nm: five peaks at
// the demo's retention times, within one sample interval.
TEST_F(PeaksCommandTest, FindsTheDemosFivePeaksInEveryUvTrace) {
    const Json doc = RunJson({"peaks", Demo(), "0", "1", "2", "--wavelength", "254", "--json"});
    EXPECT_EQ(doc["kind"], "peaks");
    ASSERT_EQ(doc["traces"].size(), 4u);
    for (const Json& trace : doc["traces"]) {
        SCOPED_TRACE("trace " + trace["trace_id"].get<std::string>());
        const double dInterval =
            trace["trace_id"] == "signal" ? s_SpectrumIntervalS : s_TraceIntervalS;
        ASSERT_EQ(trace["peaks"].size(), 5u);
        double dPercent = 0.0;
        for (std::size_t k = 0; k < 5; ++k) {
            const Json& peak = trace["peaks"][k];
            EXPECT_EQ(peak["peak"], k + 1);
            EXPECT_NEAR(peak["retention_s"].get<double>(), 60.0 * s_DemoRetentionsMin[k],
                        dInterval);
            EXPECT_EQ(peak["baseline"], "BB");
            EXPECT_GT(peak["area"].get<double>(), 0.0);
            dPercent += peak["area_percent"].get<double>();
        }
        EXPECT_NEAR(dPercent, 100.0, 1e-9);
    }
}

// One table, three formats: the CSV rows and the text table give the JSON's numbers, and
// --minutes shows the same times in minutes.
TEST_F(PeaksCommandTest, EveryFormatGivesTheSameTable) {
    const Json doc = RunJson({"peaks", Demo(), "1", "--json", "--dead-time", "30"});
    const Json& arrPeaks = doc["traces"][0]["peaks"];
    const RunResult csv = RunDuzu2({"peaks", Demo(), "1", "--format", "csv", "--dead-time", "30"});
    ASSERT_EQ(csv.iExitStatus, 0) << csv.sErr;
    const auto arrRows = ParseCsv(csv.sOut);
    ASSERT_EQ(arrRows.size(), arrPeaks.size() + 1);
    const auto& header = arrRows[0];
    ASSERT_EQ(header.back(), "unit");
    for (std::size_t k = 0; k < arrPeaks.size(); ++k) {
        const auto& row = arrRows[k + 1];
        ASSERT_EQ(row.size(), header.size());
        EXPECT_EQ(row[0], "1");
        EXPECT_EQ(row.back(), doc["traces"][0]["unit"]);
        for (std::size_t c = 1; c + 1 < header.size(); ++c) {
            ASSERT_TRUE(arrPeaks[k].contains(header[c])) << header[c];
            const Json& value = arrPeaks[k].at(header[c]);
            if (value.is_number()) {
                EXPECT_EQ(ParseNumber(row[c]), value.get<double>()) << header[c];
            } else if (value.is_null()) {
                EXPECT_EQ(row[c], "") << header[c];
            } else {
                EXPECT_EQ(row[c], value.get<std::string>()) << header[c];
            }
        }
    }
    const Json minutes =
        RunJson({"peaks", Demo(), "1", "--json", "--minutes", "--dead-time", "0.5"});
    const Json& arrMinutes = minutes["traces"][0]["peaks"];
    ASSERT_EQ(arrMinutes.size(), arrPeaks.size());
    for (std::size_t k = 0; k < arrPeaks.size(); ++k) {
        EXPECT_DOUBLE_EQ(arrMinutes[k]["retention_min"].get<double>() * 60.0,
                         arrPeaks[k]["retention_s"].get<double>());
        EXPECT_DOUBLE_EQ(arrMinutes[k]["capacity_factor"].get<double>(),
                         arrPeaks[k]["capacity_factor"].get<double>());
        EXPECT_DOUBLE_EQ(arrMinutes[k]["plates_half"].get<double>(),
                         arrPeaks[k]["plates_half"].get<double>());
    }
    const RunResult table = RunDuzu2({"peaks", Demo(), "1"});
    ASSERT_EQ(table.iExitStatus, 0) << table.sErr;
    EXPECT_THAT(table.sOut, HasSubstr("trace 1: UV (280nm) - 5 peaks"));
    EXPECT_THAT(table.sOut, HasSubstr("tR (s)"));
}

// The time windows keep only the peaks whose apex they hold; the noise window is as given.
TEST_F(PeaksCommandTest, WindowsChooseThePeaks) {
    const Json doc = RunJson({"peaks", Demo(), "0", "--json", "--minutes", "--window", "2,5",
                              "--window", "7,8", "--noise-window", "8,8.9"});
    const Json& trace = doc["traces"][0];
    ASSERT_EQ(trace["peaks"].size(), 3u);
    EXPECT_NEAR(trace["peaks"][0]["retention_min"].get<double>(), 2.40, 0.01);
    EXPECT_NEAR(trace["peaks"][2]["retention_min"].get<double>(), 7.20, 0.01);
    EXPECT_EQ(trace["noise_window_from_min"], 8.0);
    EXPECT_EQ(trace["noise_window_to_min"], 8.9);
    // Area % is of the peaks kept.
    double dPercent = 0.0;
    for (const Json& peak : trace["peaks"]) dPercent += peak["area_percent"].get<double>();
    EXPECT_NEAR(dPercent, 100.0, 1e-9);
}

// The band signal of spectrum i is the mean of the broken line through its points over the
// band (bands here end on axis points: the trapezoid rule over them), less the reference's.
TEST_F(PeaksCommandTest, SignalIsTheBandMeanOfTheSpectra) {
    const Norv::Pevo::Tools::DemoContent content =
        Norv::Pevo::Tools::BuildDemoContent(Norv::Pevo::Tools::DemoSize{});
    const std::vector<double> arrAxis = ExpectedWavelengths(content);
    const auto bandMean = [&](const std::vector<double>& y, double a, double b) {
        double dSum = 0.0;
        for (std::size_t k = 0; k + 1 < arrAxis.size(); ++k) {
            if (arrAxis[k] >= a && arrAxis[k + 1] <= b)
                dSum += 0.5 * (y[k] + y[k + 1]) * (arrAxis[k + 1] - arrAxis[k]);
        }
        return dSum / (b - a);
    };
    const RunResult result = RunDuzu2({"signal", Demo(), "--wavelength", "254", "--bandwidth", "4",
                                       "--reference", "360", "--reference-bandwidth", "100"});
    ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
    const auto arrRows = ParseCsv(result.sOut);
    ASSERT_EQ(arrRows.size(), 601u);
    EXPECT_EQ(arrRows[0], (std::vector<std::string>{"time_s", "signal_mAU"}));
    for (const std::size_t i : {0u, 63u, 144u, 258u, 599u}) {
        const std::vector<double> y = ExpectedIntensities(content, i);
        const double dExpected = bandMean(y, 252, 256) - bandMean(y, 310, 410);
        EXPECT_EQ(ParseNumber(arrRows[i + 1][0]), ExpectedSpectrumTime(content, i));
        EXPECT_NEAR(ParseNumber(arrRows[i + 1][1]), dExpected, 1e-9 * (1 + std::abs(dExpected)))
            << "spectrum " << i;
    }
    const Json doc = RunJson({"signal", Demo(), "--wavelength", "254", "--json", "--minutes"});
    EXPECT_EQ(doc["kind"], "signal");
    EXPECT_EQ(doc["bandwidth_nm"], 4.0);
    EXPECT_TRUE(doc["reference_nm"].is_null());
    ASSERT_EQ(doc["times_min"].size(), 600u);
    EXPECT_DOUBLE_EQ(doc["times_min"][144].get<double>() * 60.0,
                     ExpectedSpectrumTime(content, 144));
}

struct ErrorCase {
    std::vector<std::string> arrArgs;  // after the demo's path
    int iExitStatus;
    std::string sMessage;
};

TEST_F(PeaksCommandTest, RefusesWhatMakesNoSenseWithAClearError) {
    const ErrorCase arrCases[] = {
        {{"signal", "--wavelength", "599"},
         1,
         "the band from 597 to 601 nm reaches outside the wavelength axis, 190 to 600 nm"},
        {{"signal", "--wavelength", "254", "--reference", "560"},
         1,
         "the reference band from 510 to 610 nm"},
        {{"signal"}, 2, "--wavelength is missing"},
        {{"peaks"}, 2, "name a trace id or a --wavelength"},
        {{"peaks", "x"}, 2, "the trace id 'x' is not a whole number"},
        {{"peaks", "99"}, 1, "99"},
        {{"peaks", "1", "--window", "5"}, 2, "--window takes FROM,TO; got '5'"},
        {{"peaks", "1", "--window", "5,2"}, 2, "--window: FROM is later than TO"},
        {{"peaks", "1", "--noise-window", "a,2"}, 2, "--noise-window: 'a' is not a finite number"},
        {{"peaks", "1", "--peak-width", "0"}, 2, "the peak width must be a number above 0"},
        {{"peaks", "1", "--skim-ratio", "2"}, 2, "the skim ratio must be from 0 to 1"},
        {{"peaks", "1", "--wavelength", "100"}, 1, "190 to 600 nm"},
    };
    for (const ErrorCase& c : arrCases) {
        std::vector<std::string> arrArgs = {c.arrArgs[0], Demo()};
        arrArgs.insert(arrArgs.end(), c.arrArgs.begin() + 1, c.arrArgs.end());
        const RunResult result = RunDuzu2(arrArgs);
        SCOPED_TRACE(testing::PrintToString(arrArgs));
        EXPECT_EQ(result.iExitStatus, c.iExitStatus) << result.sErr;
        EXPECT_THAT(result.sErr, HasSubstr(c.sMessage));
        EXPECT_EQ(result.sOut, "");
    }
}

// A trace the peak search cannot take (a NaN): `peaks` names it as a data error, and an export
// asked for peak tables fails with the same reason and keeps no manifest, where the export
// without them still writes everything.
TEST_F(PeaksCommandTest, ATraceWithANanFailsThePeakTablesOnlyNamingIt) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "VWD1").Instrument(1, "LC");
    std::vector<float> arrMinutes, arrValues;
    for (int i = 0; i < 40; ++i) {
        arrMinutes.push_back(static_cast<float>(i) * 0.01f);
        arrValues.push_back(i == 20 ? NAN
                                    : std::exp(-0.05f * static_cast<float>((i - 15) * (i - 15))));
    }
    acq.TimeTrace(16, arrMinutes).Trace(4, arrValues);
    const std::string sAcq = acq.Write();
    const RunResult peaks = RunDuzu2({"peaks", sAcq, "0"});
    EXPECT_EQ(peaks.iExitStatus, 1);
    EXPECT_THAT(peaks.sErr, HasSubstr("duzu2: error: data error: trace 0: "));
    const std::string sOut = (*s_pScratch / "nan-export").string();
    const RunResult exported = RunDuzu2({"export", sAcq, "-o", sOut, "--peaks"});
    EXPECT_EQ(exported.iExitStatus, 1);
    EXPECT_THAT(exported.sErr, HasSubstr("data error: trace 0 ("));
    EXPECT_THAT(exported.sErr, HasSubstr("): no peak table: "));
    EXPECT_FALSE(std::filesystem::exists(sOut + "/manifest.json"));
    const RunResult plain = RunDuzu2({"export", sAcq, "-o", sOut + "-plain"});
    EXPECT_EQ(plain.iExitStatus, 0) << plain.sErr;
}

}  // namespace
