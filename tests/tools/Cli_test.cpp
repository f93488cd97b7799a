// The duzu2 command run as a user runs it, on the demo acquisition it writes itself: every
// output format read back and compared with the values the demo generator wrote, and the
// error paths with their exit status and message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "demo/DemoAcquisition.h"
#include "tests/tools/CliRunner.h"
#include "tests/tools/DemoExpectation.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
using Norv::Pevo::Tools::BuildDemoContent;
using Norv::Pevo::Tools::DemoContent;
using Norv::Pevo::Tools::DemoSize;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::size_t s_DemoTraceCount = 13;

class DuzU2Command : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pContent = new DemoContent(BuildDemoContent(DemoSize{})); }
    static void TearDownTestSuite() {
        delete s_pContent;
        s_pContent = nullptr;
    }

    void SetUp() override {
        const RunResult result = RunDuzu2({"demo", Demo().string()});
        ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
    }

    fs::path Demo() const { return m_scratch / "demo"; }
    static const DemoContent& Content() { return *s_pContent; }

    // Runs and expects success; returns standard output.
    static std::string Succeed(const std::vector<std::string>& arrArgs) {
        const RunResult result = RunDuzu2(arrArgs);
        EXPECT_EQ(result.iExitStatus, 0) << result.sErr;
        EXPECT_EQ(result.sErr, "");
        return result.sOut;
    }

    static void ExpectTraceCsv(const std::string& sCsv, std::size_t id,
                               const std::string& sValueColumn) {
        const auto arrRows = ParseCsv(sCsv);
        const ExpectedTrace expected = ExpectedTraceData(Content(), id);
        ASSERT_EQ(arrRows.size(), expected.arrValues.size() + 1);
        EXPECT_EQ(arrRows[0], (std::vector<std::string>{"time_s", sValueColumn}));
        for (std::size_t i = 0; i < expected.arrValues.size(); ++i) {
            ASSERT_EQ(arrRows[i + 1].size(), 2u);
            EXPECT_EQ(ParseNumber(arrRows[i + 1][0]), expected.arrTimes[i])
                << "trace " << id << " row " << i;
            EXPECT_EQ(ParseNumber(arrRows[i + 1][1]), expected.arrValues[i])
                << "trace " << id << " row " << i;
        }
    }

    static void ExpectTraceJson(const nlohmann::json& trace, std::size_t id) {
        const ExpectedTrace expected = ExpectedTraceData(Content(), id);
        EXPECT_EQ(trace["trace_id"], id);
        EXPECT_EQ(trace["description"], Content().arrTraces[id].sDescription);
        EXPECT_EQ(trace["times_s"].get<std::vector<double>>(), expected.arrTimes);
        EXPECT_EQ(trace["values"].get<std::vector<double>>(), expected.arrValues);
    }

    static void ExpectWideSpectraCsv(const std::string& sCsv) {
        const auto arrRows = ParseCsv(sCsv);
        const auto arrAxis = ExpectedWavelengths(Content());
        ASSERT_EQ(arrRows.size(), Content().u2.spectra.size() + 1);
        ASSERT_EQ(arrRows[0].size(), arrAxis.size() + 1);
        EXPECT_EQ(arrRows[0][0], "time_s");
        EXPECT_EQ(arrRows[0][1], "190nm");
        EXPECT_EQ(arrRows[0].back(), "600nm");
        for (std::size_t i = 0; i < Content().u2.spectra.size(); ++i) {
            const auto& row = arrRows[i + 1];
            ASSERT_EQ(row.size(), arrAxis.size() + 1);
            EXPECT_NEAR(ParseNumber(row[0]), ExpectedSpectrumTime(Content(), i), 1e-9);
            const auto arrIntensity = ExpectedIntensities(Content(), i);
            for (std::size_t k = 0; k < arrAxis.size(); ++k) {
                ASSERT_EQ(ParseNumber(row[k + 1]), arrIntensity[k])
                    << "spectrum " << i << " point " << k;
            }
        }
    }

    ScratchDir m_scratch;  // the demo and every output of the test

private:
    static inline DemoContent* s_pContent = nullptr;  // what the demo writes
};

TEST_F(DuzU2Command, InfoShowsFilesTracesSpectraAndSampleInformation) {
    const std::string sOut = Succeed({"info", Demo().string()});
    EXPECT_THAT(sOut, HasSubstr("demo.unt ("));
    EXPECT_THAT(sOut, HasSubstr("demo.u2 ("));
    EXPECT_THAT(sOut, HasSubstr("demo.kws"));
    EXPECT_THAT(sOut, HasSubstr("Traces (13)"));
    for (const auto& trace : Content().arrTraces) EXPECT_THAT(sOut, HasSubstr(trace.sDescription));
    EXPECT_THAT(sOut, HasSubstr("190 to 600 nm, 206 points"));
    EXPECT_THAT(sOut, HasSubstr("600, 0 to 600 s"));
    EXPECT_THAT(sOut, HasSubstr("sampleinfo.xml (" + std::to_string(Content().sSampleInfo.size()) +
                                " bytes)"));
    EXPECT_THAT(sOut, HasSubstr("SampleName       DuzU2 demo mix"));
}

TEST_F(DuzU2Command, InfoAcceptsTheUntPathAsWellAsTheDirectory) {
    EXPECT_EQ(Succeed({"info", (Demo() / "demo.unt").string()}),
              Succeed({"info", Demo().string()}));
}

TEST_F(DuzU2Command, TracesListsTheDeclarationsAsTableAndJson) {
    const std::string sTable = Succeed({"traces", Demo().string()});
    EXPECT_THAT(sTable, StartsWith("  id  description"));
    EXPECT_THAT(sTable, HasSubstr("MS (TIC)            DuzU2 Demo MS"));

    const auto json = nlohmann::json::parse(Succeed({"traces", Demo().string(), "--json"}));
    EXPECT_EQ(json["schema_version"], 1);
    EXPECT_EQ(json["kind"], "trace_declarations");
    ASSERT_EQ(json["declarations"].size(), s_DemoTraceCount);
    for (std::size_t id = 0; id < s_DemoTraceCount; ++id) {
        const auto& decl = json["declarations"][id];
        EXPECT_EQ(decl["trace_id"], id);
        EXPECT_EQ(decl["description"], Content().arrTraces[id].sDescription);
        EXPECT_EQ(decl["points"], ExpectedTraceData(Content(), id).arrValues.size());
    }
    // The .kws offsets divided by the method's flow rate: MS for the MS trace, LC2 for the analog
    // input.
    EXPECT_EQ(json["declarations"][3]["time_offset"],
              Norv::Pevo::Tools::s_DemoKwsOffsetMs / Norv::Pevo::Tools::s_DemoFlowRate);
    EXPECT_EQ(json["declarations"][4]["time_offset"],
              Norv::Pevo::Tools::s_DemoKwsOffsetLc2 / Norv::Pevo::Tools::s_DemoFlowRate);
    EXPECT_EQ(json["declarations"][0]["time_offset"], 0.0);
    EXPECT_EQ(json["declarations"][4]["instrument"], "Analog Input");
    EXPECT_EQ(json["declarations"][5]["pump"], 1);
    EXPECT_EQ(json["declarations"][7]["column"], 1);
    EXPECT_EQ(json["declarations"][10]["solvent"], 2);
}

TEST_F(DuzU2Command, TraceCsvOfEachTraceHoldsTheWrittenValues) {
    // The MS trace's signal is in counts, the UV and DAD traces' in mAU.
    const std::vector<std::string> arrColumns = {"signal_mAU",
                                                 "signal_mAU",
                                                 "signal_mAU",
                                                 "signal_counts",
                                                 "value",
                                                 "pressure_bar",
                                                 "pressure_bar",
                                                 "pressure_bar",
                                                 "flow_\xC2\xB5L/min",
                                                 "solvent_composition_%",
                                                 "solvent_composition_%",
                                                 "solvent_composition_%",
                                                 "solvent_composition_%"};
    for (std::size_t id = 0; id < s_DemoTraceCount; ++id) {
        ExpectTraceCsv(Succeed({"trace", Demo().string(), std::to_string(id)}), id, arrColumns[id]);
    }
}

TEST_F(DuzU2Command, TraceCsvOfSeveralTracesHasLongRows) {
    const auto arrRows = ParseCsv(Succeed({"trace", Demo().string(), "3", "8"}));
    const ExpectedTrace ms = ExpectedTraceData(Content(), 3);
    const ExpectedTrace flow = ExpectedTraceData(Content(), 8);
    ASSERT_EQ(arrRows.size(), 1 + ms.arrValues.size() + flow.arrValues.size());
    EXPECT_EQ(arrRows[0], (std::vector<std::string>{"trace_id", "time_s", "value", "unit"}));
    EXPECT_EQ(arrRows[1][0], "3");
    EXPECT_EQ(arrRows[1][3], "counts");
    EXPECT_EQ(arrRows.back()[3], "\xC2\xB5L/min");
    EXPECT_EQ(ParseNumber(arrRows.back()[1]), flow.arrTimes.back());
    EXPECT_EQ(ParseNumber(arrRows.back()[2]), flow.arrValues.back());
    EXPECT_EQ(arrRows[1 + ms.arrValues.size()][0], "8");
}

TEST_F(DuzU2Command, TraceJsonToAFileHoldsTheWrittenValues) {
    const fs::path out = m_scratch / "traces.json";
    EXPECT_EQ(
        Succeed({"trace", Demo().string(), "0", "8", "12", "--format", "json", "-o", out.string()}),
        "");
    const auto json = nlohmann::json::parse(ReadFileBytes(out));
    EXPECT_EQ(json["schema_version"], 1);
    EXPECT_EQ(json["kind"], "traces");
    ASSERT_EQ(json["traces"].size(), 3u);
    ExpectTraceJson(json["traces"][0], 0);
    ExpectTraceJson(json["traces"][1], 8);
    ExpectTraceJson(json["traces"][2], 12);
}

TEST_F(DuzU2Command, SpectraWideCsvHoldsEverySpectrum) {
    ExpectWideSpectraCsv(Succeed({"spectra", Demo().string()}));
}

TEST_F(DuzU2Command, SpectraLongCsvInAWindowHoldsTheSpectraOfTheWindow) {
    const auto arrRows = ParseCsv(
        Succeed({"spectra", Demo().string(), "--layout", "long", "--from", "60", "--to", "120"}));
    EXPECT_EQ(arrRows[0], (std::vector<std::string>{"time_s", "wavelength_nm", "intensity_mAU"}));
    const auto arrAxis = ExpectedWavelengths(Content());
    std::size_t iRow = 1;
    for (std::size_t i = 0; i < Content().u2.spectra.size(); ++i) {
        const double t = ExpectedSpectrumTime(Content(), i);
        if (t < 60.0 || t > 120.0) continue;
        const auto arrIntensity = ExpectedIntensities(Content(), i);
        for (std::size_t k = 0; k < arrAxis.size(); ++k, ++iRow) {
            ASSERT_LT(iRow, arrRows.size());
            EXPECT_NEAR(ParseNumber(arrRows[iRow][0]), t, 1e-9);
            EXPECT_EQ(ParseNumber(arrRows[iRow][1]), arrAxis[k]);
            EXPECT_EQ(ParseNumber(arrRows[iRow][2]), arrIntensity[k]);
        }
    }
    EXPECT_EQ(iRow, arrRows.size());
    EXPECT_GT(iRow, 1u);
}

TEST_F(DuzU2Command, SpectraJsonInBothLayoutsHoldsTheWrittenValues) {
    const auto wide = nlohmann::json::parse(
        Succeed({"spectra", Demo().string(), "--format", "json", "--to", "30"}));
    EXPECT_EQ(wide["schema_version"], 1);
    EXPECT_EQ(wide["kind"], "spectra");
    EXPECT_EQ(wide["layout"], "wide");
    EXPECT_TRUE(wide["window"]["from_s"].is_null());
    EXPECT_EQ(wide["wavelengths_nm"].get<std::vector<double>>(), ExpectedWavelengths(Content()));
    ASSERT_FALSE(wide["spectra"].empty());
    for (const auto& spectrum : wide["spectra"]) {
        const auto i = spectrum["index"].get<std::size_t>();
        EXPECT_LE(spectrum["time_s"].get<double>(), 30.0);
        EXPECT_EQ(spectrum["intensities"].get<std::vector<double>>(),
                  ExpectedIntensities(Content(), i));
    }
    const auto last = wide["spectra"].back()["index"].get<std::size_t>();
    EXPECT_GT(ExpectedSpectrumTime(Content(), last + 1), 30.0);

    const auto longJson = nlohmann::json::parse(Succeed(
        {"spectra", Demo().string(), "--format", "json", "--layout", "long", "--from", "599"}));
    EXPECT_EQ(longJson["columns"], nlohmann::json({"time_s", "wavelength_nm", "intensity_mAU"}));
    const auto arrLast = ExpectedIntensities(Content(), Content().u2.spectra.size() - 1);
    ASSERT_EQ(longJson["rows"].size() % arrLast.size(), 0u);
    EXPECT_EQ(longJson["rows"].back()[1], 600.0);
    EXPECT_EQ(longJson["rows"].back()[2], arrLast.back());
}

TEST_F(DuzU2Command, SampleInfoIsByteExactOnStdoutAndInAFile) {
    EXPECT_EQ(Succeed({"sampleinfo", Demo().string()}), Content().sSampleInfo);
    const fs::path out = m_scratch / "copy.xml";
    Succeed({"sampleinfo", Demo().string(), "-o", out.string()});
    EXPECT_EQ(ReadFileBytes(out), Content().sSampleInfo);
}

TEST_F(DuzU2Command, ExportCsvWritesEveryFileAndAManifest) {
    const fs::path out = m_scratch / "export";
    EXPECT_THAT(Succeed({"export", Demo().string(), "-o", out.string()}),
                HasSubstr("exported 13 traces, 600 spectra and sampleinfo.xml"));
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
    EXPECT_EQ(manifest["schema_version"], 1);
    EXPECT_EQ(manifest["kind"], "manifest");
    EXPECT_EQ(manifest["format"], "csv");
    ASSERT_EQ(manifest["declarations"].size(), s_DemoTraceCount);
    for (std::size_t id = 0; id < s_DemoTraceCount; ++id) {
        const auto& decl = manifest["declarations"][id];
        const std::string sFile = decl["file"];
        const auto arrRows = ParseCsv(ReadFileBytes(out / sFile));
        ASSERT_FALSE(arrRows.empty());
        ExpectTraceCsv(ReadFileBytes(out / sFile), id, arrRows[0][1]);
    }
    EXPECT_EQ(manifest["declarations"][0]["file"], "trace-00-uv-254nm.csv");
    EXPECT_EQ(manifest["spectrum_sources"][0]["file"], "spectra.csv");
    EXPECT_EQ(manifest["spectrum_sources"][0]["spectra"], 600);
    ExpectWideSpectraCsv(ReadFileBytes(out / "spectra.csv"));
    EXPECT_EQ(ReadFileBytes(out / "sampleinfo.xml"), Content().sSampleInfo);
    for (const auto& file : manifest["files"]) {
        EXPECT_EQ(file["bytes"], fs::file_size(out / file["path"].get<std::string>()));
    }
    std::size_t nFiles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++nFiles;
    EXPECT_EQ(nFiles, manifest["files"].size() + 1);  // no temporary left, the manifest besides
}

TEST_F(DuzU2Command, ExportJsonWritesJsonTraceAndSpectraFiles) {
    const fs::path out = m_scratch / "export";
    Succeed({"export", Demo().string(), "-o", out.string(), "--format", "json"});
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
    EXPECT_EQ(manifest["format"], "json");
    const auto trace = nlohmann::json::parse(ReadFileBytes(out / "trace-08-flow.json"));
    ExpectTraceJson(trace["traces"][0], 8);
    const auto spectra = nlohmann::json::parse(ReadFileBytes(out / "spectra.json"));
    ASSERT_EQ(spectra["spectra"].size(), Content().u2.spectra.size());
    EXPECT_EQ(spectra["spectra"][17]["intensities"].get<std::vector<double>>(),
              ExpectedIntensities(Content(), 17));
}

// The method record travels with the export: the manifest holds it as info shows it, each JSON
// trace file names its trace's detector, and the spectra say their intensity unit.
TEST_F(DuzU2Command, ExportCarriesTheMethodAndTheSpectraUnit) {
    const fs::path out = m_scratch / "export";
    Succeed({"export", Demo().string(), "-o", out.string(), "--format", "csv,json"});
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
    const auto info = nlohmann::json::parse(Succeed({"info", Demo().string(), "--json"}));
    auto method = info["method"];
    method.erase("source");
    EXPECT_EQ(manifest["method"], method);
    EXPECT_EQ(manifest["method"]["flow_rate_unit"], "mL/min");
    EXPECT_EQ(manifest["method"]["detectors"][2]["trace_ids"], nlohmann::json({2}));
    EXPECT_EQ(manifest["method"]["detectors"][3]["trace_ids"], nlohmann::json({3}));
    EXPECT_EQ(manifest["method"]["detectors"][4]["trace_ids"], nlohmann::json({4}));
    EXPECT_EQ(manifest["spectrum_sources"][0]["intensity_unit"], "mAU");
    EXPECT_EQ(info["spectrum_sources"][0]["intensity_unit"], "mAU");

    const struct {
        const char* pszFile;
        const char* pszName;  // null: no detector
        int iWavelength;      // 0: none
    } cases[] = {{"trace-02-dad-dad1.json", "DAD1", 230},
                 {"trace-03-ms-tic.json", "TIC", 0},
                 {"trace-00-uv-254nm.json", "VWD1", 254},
                 {"trace-08-flow.json", nullptr, 0}};
    for (const auto& c : cases) {
        const auto trace = nlohmann::json::parse(ReadFileBytes(out / c.pszFile))["traces"][0];
        if (!c.pszName) {
            EXPECT_FALSE(trace.contains("detector")) << c.pszFile;
            continue;
        }
        EXPECT_EQ(trace["detector"]["name"], c.pszName) << c.pszFile;
        if (c.iWavelength != 0)
            EXPECT_EQ(trace["detector"]["wavelength_nm"], c.iWavelength) << c.pszFile;
        else
            EXPECT_FALSE(trace["detector"].contains("wavelength_nm")) << c.pszFile;
    }
    const auto spectra = nlohmann::json::parse(ReadFileBytes(out / "spectra.json"));
    EXPECT_EQ(spectra["intensity_unit"], "mAU");
}

TEST_F(DuzU2Command, ExportRefusesANonEmptyDirectoryUnlessForced) {
    const fs::path out = m_scratch / "export";
    fs::create_directories(out);
    std::ofstream(out / "notes.txt") << "keep me";
    const RunResult refused = RunDuzu2({"export", Demo().string(), "-o", out.string()});
    EXPECT_EQ(refused.iExitStatus, 2);
    EXPECT_THAT(refused.sErr, StartsWith("duzu2: error: usage error: the directory"));
    EXPECT_THAT(refused.sErr, HasSubstr("is not empty (it holds notes.txt); pass --force"));
    EXPECT_FALSE(fs::exists(out / "manifest.json"));

    Succeed({"export", Demo().string(), "-o", out.string(), "--force"});
    EXPECT_TRUE(fs::exists(out / "manifest.json"));
    EXPECT_EQ(ReadFileBytes(out / "notes.txt"), "keep me");
}

TEST_F(DuzU2Command, NeverWritesOverTheAcquisition) {
    const std::string sUnt = (Demo() / "demo.unt").string();
    const std::string sBefore = ReadFileBytes(sUnt);
    const std::vector<std::vector<std::string>> arrCases = {
        {"trace", Demo().string(), "0", "-o", sUnt},
        {"sampleinfo", Demo().string(), "-o", (Demo() / "sampleinfo.xml").string()},
        {"spectra", Demo().string(), "-o", (Demo() / "demo.u2").string()},
        {"export", Demo().string(), "-o", Demo().string(), "--force"},
    };
    for (const auto& arrArgs : arrCases) {
        const RunResult result = RunDuzu2(arrArgs);
        EXPECT_EQ(result.iExitStatus, 2) << arrArgs[0];
        EXPECT_THAT(result.sErr, StartsWith("duzu2: error: usage error: refusing to"))
            << arrArgs[0];
    }
    EXPECT_EQ(ReadFileBytes(sUnt), sBefore);
    EXPECT_EQ(Succeed({"sampleinfo", Demo().string()}), Content().sSampleInfo);
}

TEST_F(DuzU2Command, AFailedRunLeavesAnEarlierOutputFileAsItWas) {
    const fs::path out = m_scratch / "trace.csv";
    std::ofstream(out) << "earlier";
    const RunResult result = RunDuzu2({"trace", Demo().string(), "0", "99", "-o", out.string()});
    EXPECT_EQ(result.iExitStatus, 1);
    EXPECT_EQ(ReadFileBytes(out), "earlier");
    std::size_t nFiles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_scratch.Path())) ++nFiles;
    EXPECT_EQ(nFiles, 2u);  // the demo and the file: no temporary left
}

TEST_F(DuzU2Command, VerifyReportsAnIntactAcquisition) {
    const std::string sOut = Succeed({"verify", Demo().string()});
    EXPECT_THAT(sOut, HasSubstr("demo.unt: 13 traces, 7800 points, times 0 to 600 s: ok"));
    EXPECT_THAT(sOut, HasSubstr("demo.u2: 600 spectra of 206 wavelengths, times 0 to 600 s: ok"));
    EXPECT_THAT(sOut, HasSubstr("verify: no problems"));
}

TEST_F(DuzU2Command, VerifyReportsADamagedSpectrumAndFails) {
    const fs::path u2 = Demo() / "demo.u2";
    std::string sBytes = ReadFileBytes(u2);
    sBytes[sBytes.size() / 2] = static_cast<char>(sBytes[sBytes.size() / 2] ^ 0x5A);
    std::ofstream(u2, std::ios::binary | std::ios::trunc) << sBytes;
    const RunResult result = RunDuzu2({"verify", Demo().string()});
    EXPECT_EQ(result.iExitStatus, 1);
    EXPECT_THAT(result.sOut, HasSubstr("demo.u2: 600 spectra of 206 wavelengths"));
    EXPECT_THAT(result.sOut, HasSubstr(": 1 problem\n  spectrum "));
    EXPECT_THAT(result.sOut, HasSubstr("component error:"));
    EXPECT_THAT(result.sOut, HasSubstr("verify: 1 problem"));
}

struct ErrorCase {
    const char* pszName;
    std::vector<std::string> arrArgs;  // "{demo}" and "{scratch}" stand for the directories
    int iExitStatus;
    const char* pszMessage;  // what standard error starts with (the whole line, where it is known)
};

void PrintTo(const ErrorCase& c, std::ostream* pOut) {
    *pOut << c.pszName;
}

class DuzU2CommandErrors : public DuzU2Command, public ::testing::WithParamInterface<ErrorCase> {
protected:
    void SetUp() override {
        DuzU2Command::SetUp();
        fs::create_directories(m_scratch / "two");
        fs::copy_file(Demo() / "demo.unt", m_scratch / "two" / "a.unt");
        fs::copy_file(Demo() / "demo.unt", m_scratch / "two" / "b.unt");
        fs::create_directories(m_scratch / "corrupt");
        std::string sBytes = ReadFileBytes(Demo() / "demo.unt");
        sBytes[700] = static_cast<char>(sBytes[700] ^ 0x01);  // inside the method information block
        std::ofstream(m_scratch / "corrupt" / "demo.unt", std::ios::binary) << sBytes;
        std::ofstream(m_scratch / "notunt.unt") << "not an acquisition";
        fs::create_directories(m_scratch / "empty");
    }

    std::vector<std::string> Args(const std::vector<std::string>& arrPattern) const {
        std::vector<std::string> arrArgs;
        for (std::string sArg : arrPattern) {
            for (const auto& [sKey, path] :
                 {std::pair{std::string("{demo}"), Demo()},
                  std::pair{std::string("{scratch}"), m_scratch.Path()}}) {
                for (auto i = sArg.find(sKey); i != std::string::npos; i = sArg.find(sKey))
                    sArg.replace(i, sKey.size(), path.string());
            }
            arrArgs.push_back(sArg);
        }
        return arrArgs;
    }
};

TEST_P(DuzU2CommandErrors, OneErrorLineAndTheExitStatus) {
    const ErrorCase& c = GetParam();
    const RunResult result = RunDuzu2(Args(c.arrArgs));
    EXPECT_EQ(result.iExitStatus, c.iExitStatus);
    EXPECT_THAT(result.sErr, StartsWith(Args({c.pszMessage})[0]));
    EXPECT_EQ(std::count(result.sErr.begin(), result.sErr.end(), '\n'), 1) << result.sErr;
    EXPECT_EQ(result.sOut, "");
    // Every usage error ends with one pointer to what to read: the help of the subcommand it was
    // given to (the command's own help for a word that is no subcommand), unless the message
    // points to something closer itself.
    if (c.iExitStatus != 2) return;
    std::size_t nPointers = 0;
    for (auto i = result.sErr.find("(see '"); i != std::string::npos;
         i = result.sErr.find("(see '", i + 1))
        ++nPointers;
    EXPECT_EQ(nPointers, 1u) << result.sErr;
    if (std::string(c.pszMessage).find("(see '") != std::string::npos) return;
    if (c.arrArgs.empty() || c.arrArgs[0] == "paint" || c.arrArgs[0].front() == '-') {
        EXPECT_THAT(result.sErr, HasSubstr("(see 'duzu2 --help')\n"));
    } else {
        EXPECT_THAT(result.sErr, HasSubstr("(see 'duzu2 " + c.arrArgs[0] + " --help')\n"));
    }
}

const ErrorCase s_ErrorCases[] = {
    {"MissingFile",
     {"info", "{scratch}/nothing.unt"},
     1,
     "duzu2: error: invalid argument: The file {scratch}/nothing.unt does not exist."},
    {"TwoUntFiles",
     {"info", "{scratch}/two"},
     1,
     "duzu2: error: invalid argument: the directory {scratch}/two holds several .unt files (a.unt, "
     "b.unt)"},
    {"NoUntFile",
     {"traces", "{scratch}/empty"},
     1,
     "duzu2: error: invalid argument: {scratch}/empty is a directory that holds no .unt file; pass "
     "the .unt file or the directory"},
    {"SpectraFileGiven",
     {"info", "{demo}/demo.u2"},
     1,
     "duzu2: error: invalid argument: {demo}/demo.u2 is the spectra file of an acquisition; pass "
     "its .unt file or its directory"},
    {"SampleFileGiven",
     {"traces", "{demo}/demo.kws"},
     1,
     "duzu2: error: invalid argument: {demo}/demo.kws is the sample file"},
    {"CorruptFile", {"info", "{scratch}/corrupt"}, 1, "duzu2: error: component error: "},
    {"NotAnAcquisition",
     {"info", "{scratch}/notunt.unt"},
     1,
     "duzu2: error: not supported: Unknown file type: Not a Unt/U2 file"},
    {"IdOutOfRange",
     {"trace", "{demo}", "13"},
     1,
     "duzu2: error: index out of range: Index for trace collection is out of range: index is 13, "
     "number of traces is 13"},
    {"NegativeId",
     {"trace", "{demo}", "-1"},
     2,
     "duzu2: error: usage error: the trace id '-1' is not a whole number from 0 up"},
    {"HexadecimalId",
     {"trace", "{demo}", "0x1"},
     2,
     "duzu2: error: usage error: the trace id '0x1' is not a whole number from 0 up"},
    {"IdNotANumber",
     {"trace", "{demo}", "uv"},
     2,
     "duzu2: error: usage error: the trace id 'uv' is not a whole number from 0 up"},
    {"MissingId",
     {"trace", "{demo}"},
     2,
     "duzu2: error: usage error: ID is missing; usage: duzu2 trace ACQ ID... [--format csv|json] "
     "[--minutes] [--apply-offsets] [-o FILE] (see 'duzu2 trace --help')\n"},
    {"EmptyOutput",
     {"trace", "{demo}", "0", "-o", ""},
     2,
     "duzu2: error: usage error: -o needs a file name"},
    {"OutputWouldJoinTheAcquisition",
     {"trace", "{demo}", "0", "-o", "{demo}/x.unt"},
     2,
     "duzu2: error: usage error: refusing to write {demo}/x.unt: in the acquisition's directory it "
     "would become a file of the acquisition"},
    {"SampleFileWouldJoinTheAcquisition",
     {"spectra", "{demo}", "-o", "{demo}/b.KWS"},
     2,
     "duzu2: error: usage error: refusing to write {demo}/b.KWS"},
    {"ExportEmptyOutput",
     {"export", "{demo}", "-o", ""},
     2,
     "duzu2: error: usage error: -o needs a directory name"},
    {"ExportJsonAndFormat",
     {"export", "{demo}", "-o", "{scratch}/json-csv", "--json", "--format", "csv"},
     2,
     "duzu2: error: usage error: --format and --json cannot be given together"},
    {"ExportMzmlCompressionWithoutMzml",
     {"export", "{demo}", "-o", "{scratch}/no-mzml", "--mzml-compression", "zlib"},
     2,
     "duzu2: error: usage error: --mzml-compression applies to the mzml format only"},
    {"ExportMzmlPrecisionWithoutMzml",
     {"export", "{demo}", "-o", "{scratch}/no-mzml", "--format", "csv,andi", "--mzml-precision",
      "32"},
     2,
     "duzu2: error: usage error: --mzml-precision applies to the mzml format only"},
    {"ConvertMzmlCompressionWithoutMzml",
     {"convert", "{demo}", "-o", "{scratch}/no-mzml", "--mzml-compression", "zlib"},
     2,
     "duzu2: error: usage error: --mzml-compression applies to the mzml format only"},
    {"ConvertMzmlPrecisionWithoutMzml",
     {"convert", "{demo}", "-o", "{scratch}/no-mzml", "--format", "csv,andi", "--mzml-precision",
      "32"},
     2,
     "duzu2: error: usage error: --mzml-precision applies to the mzml format only"},
    {"JsonTwice",
     {"traces", "{demo}", "--json", "--format", "table"},
     2,
     "duzu2: error: usage error: --format and --json cannot be given together; usage: duzu2 "
     "traces"},
    {"UnknownOption",
     {"info", "{demo}", "--colour"},
     2,
     "duzu2: error: usage error: unknown option --colour; usage: duzu2 info ACQ [--format "
     "text|json] [--minutes] [--apply-offsets] (see 'duzu2 info --help')\n"},
    {"UnexpectedArgument",
     {"info", "{demo}", "extra"},
     2,
     "duzu2: error: usage error: unexpected argument 'extra'; usage: duzu2 info ACQ"},
    {"UnknownFormat",
     {"trace", "{demo}", "0", "--format", "xml"},
     2,
     "duzu2: error: usage error: --format: 'xml' is not one of csv, json; usage: duzu2 trace ACQ "
     "ID..."},
    {"UnknownLayout",
     {"spectra", "{demo}", "--layout", "tall"},
     2,
     "duzu2: error: usage error: --layout: 'tall' is not one of wide, long; usage: duzu2 spectra "
     "ACQ"},
    {"TimeNotANumber",
     {"spectra", "{demo}", "--from", "abc"},
     2,
     "duzu2: error: usage error: --from: 'abc' is not a number; usage: duzu2 spectra ACQ "
     "[--layout wide|long] [--from TIME] [--to TIME] [--format csv|json] (see 'duzu2 spectra "
     "--help')\n"},
    {"OptionWithoutItsValue",
     {"export", "{demo}", "-o"},
     2,
     "duzu2: error: usage error: --output needs a value; usage: duzu2 export ACQ -o DIR [--format "
     "csv,json,mzml,andi] [--json] [--minutes] [--apply-offsets] [--force] [--salvage] (see 'duzu2 "
     "export "
     "--help')\n"},
    {"NumberWithoutItsValue",
     {"convert", "{demo}", "-o", "{scratch}/converted", "-j"},
     2,
     "duzu2: error: usage error: --jobs needs a value; usage: duzu2 convert SOURCE... -o OUTDIR"},
    {"NumberOutOfRange",
     {"demo", "{scratch}/small", "--points", "1"},
     2,
     "duzu2: error: usage error: --points must be from 2 to 10000000, not '1'; usage: duzu2 demo "
     "DIR"},
    {"FormatOfAnotherSubcommand",
     {"info", "{demo}", "--format", "table"},
     2,
     "duzu2: error: usage error: --format: 'table' is not one of text, json; usage: duzu2 info"},
    {"UnknownHumanFormat",
     {"traces", "{demo}", "--format", "tabel"},
     2,
     "duzu2: error: usage error: --format: 'tabel' is not one of text, json; usage: duzu2 traces"},
    {"DemoOverAnEarlierDemo",
     {"demo", "{demo}"},
     2,
     "duzu2: error: usage error: the directory {demo} already holds demo.unt, demo.u2, demo.kws "
     "and sampleinfo.xml; pass --force to replace them (see 'duzu2 demo --help')\n"},
    {"PictureOfATraceThatIsNot",
     {"plot", "{demo}", "-o", "{scratch}/x.png", "--traces", "99"},
     2,
     "duzu2: error: usage error: no trace with id 99: the acquisition's traces are 0 to 12 (see "
     "'duzu2 traces')\n"},
    {"DirectoryBelowAFile",
     {"export", "{demo}", "-o", "{scratch}/notunt.unt/out"},
     1,
     "duzu2: error: file system error: {scratch}/notunt.unt/out: cannot create directories: Not "
     "a directory\n"},
    {"WindowReversed",
     {"spectra", "{demo}", "--from", "10", "--to", "5"},
     2,
     "duzu2: error: usage error: --from must not be later than --to"},
    {"NoSubcommand",
     {},
     2,
     "duzu2: error: usage error: no subcommand given; usage: duzu2 [--debug] SUBCOMMAND [OPTIONS] "
     "ARGS... (see 'duzu2 --help')\n"},
    {"UnknownSubcommand",
     {"paint", "{demo}"},
     2,
     "duzu2: error: usage error: unknown subcommand 'paint'; usage: duzu2 [--debug] SUBCOMMAND "
     "[OPTIONS] ARGS... (see 'duzu2 --help')\n"},
    {"UnknownOptionOfTheCommand",
     {"--colour", "info", "{demo}"},
     2,
     "duzu2: error: usage error: unknown option --colour; usage: duzu2 [--debug] SUBCOMMAND "
     "[OPTIONS] ARGS... (see 'duzu2 --help')\n"},
    {"MissingAcquisition",
     {"info"},
     2,
     "duzu2: error: usage error: ACQ is missing; usage: duzu2 info ACQ"},
    {"ExportWithoutDirectory",
     {"export", "{demo}"},
     2,
     "duzu2: error: usage error: --output is missing; usage: duzu2 export ACQ -o DIR"},
    {"OutputIsADirectory",
     {"trace", "{demo}", "0", "-o", "{scratch}"},
     2,
     "duzu2: error: usage error: the output {scratch} is a directory"},
    {"OutputDirectoryMissing",
     {"trace", "{demo}", "0", "-o", "{scratch}/no/such/dir.csv"},
     1,
     "duzu2: error: file system error: cannot write {scratch}/no/such/dir.csv: the directory "
     "{scratch}/no/such does not exist"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DuzU2CommandErrors, ::testing::ValuesIn(s_ErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.pszName);
                         });

TEST(DuzU2CommandHelp, EverySubcommandHasHelpWithAnExample) {
    for (const char* pszSub :
         {"info", "traces", "trace", "spectra", "sampleinfo", "export", "verify", "demo"}) {
        const RunResult result = RunDuzu2({pszSub, "--help"});
        EXPECT_EQ(result.iExitStatus, 0) << pszSub;
        EXPECT_THAT(result.sOut, HasSubstr("Usage: duzu2 " + std::string(pszSub))) << pszSub;
        EXPECT_THAT(result.sOut, HasSubstr("Example")) << pszSub;
        EXPECT_THAT(result.sOut, HasSubstr("duzu2 " + std::string(pszSub) + " ")) << pszSub;
    }
    const RunResult top = RunDuzu2({"--help"});
    EXPECT_EQ(top.iExitStatus, 0);
    for (const char* pszSub :
         {"info", "traces", "trace", "spectra", "sampleinfo", "export", "verify", "demo"}) {
        EXPECT_THAT(top.sOut, HasSubstr(pszSub));
    }
}

TEST(DuzU2CommandHelp, VersionNamesTheTool) {
    const RunResult result = RunDuzu2({"--version"});
    EXPECT_EQ(result.iExitStatus, 0);
    EXPECT_THAT(result.sOut, StartsWith("duzu2 "));
}

TEST_F(DuzU2Command, DebugShowsTheReadersLinesOnStandardError) {
    const RunResult result = RunDuzu2({"info", Demo().string(), "--debug"});
    EXPECT_EQ(result.iExitStatus, 0);
    EXPECT_THAT(result.sErr, HasSubstr("duzu2: debug: closing unt file\n"));
    EXPECT_EQ(RunDuzu2({"info", Demo().string()}).sErr, "");
}

TEST_F(DuzU2Command, DemoRefusesADirectoryHoldingAnotherAcquisition) {
    const fs::path other = m_scratch / "other";
    fs::create_directories(other);
    std::ofstream(other / "other.unt") << "x";
    for (const bool bForce : {false, true}) {
        std::vector<std::string> arrArgs = {"demo", other.string()};
        if (bForce) arrArgs.push_back("--force");
        const RunResult result = RunDuzu2(arrArgs);
        EXPECT_EQ(result.iExitStatus, 1) << bForce;
        EXPECT_THAT(result.sErr, HasSubstr("already holds other.unt")) << bForce;
        EXPECT_FALSE(fs::exists(other / "demo.unt")) << bForce;
    }
}

}  // namespace
}  // namespace DuzU2Test
