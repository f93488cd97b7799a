// The duzu2 command on damaged, hostile and odd input and output, run as a user runs it:
// damaged blocks, traces that cannot be read, unreadable sample information, outputs that are
// devices, FIFOs, links or full disks, signals during an export, text meant to attack the
// terminal, and the options every subcommand shares (JSON spelling, units, time options).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "contracts/Errors.h"
#include "demo/DemoAcquisition.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "tests/tools/CliRunner.h"
#include "tests/tools/DemoExpectation.h"
#include "tools/ErrorReport.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::size_t s_DemoTraceCount = 13;

void Demo(const fs::path& dir, const std::vector<std::string>& arrSize = {}) {
    std::vector<std::string> arrArgs = {"demo", dir.string()};
    arrArgs.insert(arrArgs.end(), arrSize.begin(), arrSize.end());
    const RunResult result = RunDuzu2(arrArgs);
    ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
}

void FlipByte(const fs::path& path, std::size_t iAt) {
    std::string sBytes = ReadFileBytes(path);
    ASSERT_LT(iAt, sBytes.size());
    sBytes[iAt] = static_cast<char>(sBytes[iAt] ^ 0x01);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << sBytes;
}

std::set<std::string> EntriesOf(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

bool HasHiddenFile(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().front() == '.') return true;
    }
    return false;
}

// The demo, made once per test.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override { Demo(DemoDir()); }
    fs::path DemoDir() const { return m_scratch / "demo"; }
    std::string D() const { return DemoDir().string(); }
    ScratchDir m_scratch;
};

// An acquisition whose second trace breaks the first-point rule: its times start higher than
// they go on, and it has fewer values than times, so its data cannot be read; the first
// trace is whole.
void BrokenSecondTrace(AcquisitionBuilder& acq) {
    acq.Detector(0, 1, 254, "UV1").Detector(1, 1, 280, "UV2").Instrument(1, "LC UV").FlowRate(0.5);
    acq.TimeTrace(16, {0.0f, 0.5f, 1.0f}).Trace(4, {1.0f, 2.0f, 3.0f});
    acq.TimeTrace(16, {1.0f, 0.5f, 0.75f}).Trace(4, {1.0f, 2.0f});
}

// ---- Damage and failures -------------------------------------------------------------------

TEST_F(DemoTest, VerifyChecksADamagedTraceFileBlockByBlockAndSampleInfoStillWorks) {
    // Block 2 of the demo's .unt (time trace, UV 254, UV 280, ...) is the trace with id 1.
    FlipByte(DemoDir() / "demo.unt", 30000);
    const RunResult verify = RunDuzu2({"verify", D()});
    EXPECT_EQ(verify.iExitStatus, 1) << verify.sErr;
    EXPECT_THAT(verify.sOut, HasSubstr("demo.unt: 17 trace blocks checked one by one, 1 damaged"));
    EXPECT_THAT(
        verify.sOut,
        HasSubstr("  block 2 of demo.unt (trace 1 unless it holds times): component error: "));
    EXPECT_THAT(verify.sOut, HasSubstr("trace block 2: checksum mismatch"));
    EXPECT_THAT(verify.sOut, HasSubstr("notice: the analysis cannot be opened"));
    EXPECT_THAT(verify.sOut, HasSubstr("demo.u2: its spectra are read through the analysis, which "
                                       "cannot be opened: not checked"));
    EXPECT_THAT(verify.sOut, HasSubstr("sampleinfo.xml: 297 bytes: ok"));
    EXPECT_THAT(verify.sOut, HasSubstr("verify: 1 problem\n"));
    // The JSON form keeps the component's status beside each problem.
    const RunResult json = RunDuzu2({"verify", D(), "--json"});
    EXPECT_EQ(json.iExitStatus, 1);
    const auto doc = nlohmann::json::parse(json.sOut);
    EXPECT_EQ(doc["kind"], "verification");
    EXPECT_EQ(doc["problems"], 1);
    EXPECT_EQ(doc["files"][0]["verdict"], "problems");
    EXPECT_EQ(doc["files"][0]["problems"][0]["status"], "0x80040204");
    EXPECT_THAT(doc["files"][0]["problems"][0]["message"].get<std::string>(),
                StartsWith("block 2 of demo.unt"));

    const RunResult sampleInfo = RunDuzu2({"sampleinfo", D()});
    EXPECT_EQ(sampleInfo.iExitStatus, 0) << sampleInfo.sErr;
    EXPECT_EQ(sampleInfo.sOut, Norv::Pevo::Tools::BuildDemoContent({}).sSampleInfo);

    // The other commands need the analysis; their error names the block, not a trace id.
    const RunResult info = RunDuzu2({"info", D()});
    EXPECT_EQ(info.iExitStatus, 1);
    EXPECT_THAT(info.sErr, HasSubstr("trace block 2: checksum mismatch"));
}

TEST_F(DemoTest, VerifyReportsAMethodRecordThatCannotBeReadWhenNoBlockIsDamaged) {
    FlipByte(DemoDir() / "demo.unt", 700);  // inside the method information block
    const RunResult verify = RunDuzu2({"verify", D()});
    EXPECT_EQ(verify.iExitStatus, 1);
    EXPECT_THAT(verify.sOut, HasSubstr("method information of demo.unt: component error: "));
}

// A well-formed DAD run, every checksum right, with one fault of its content at a time: each
// fault gives exit status 1 and exactly one problem, on its own line under its own file.
TEST(DuzU2CommandVerify, EachFaultOfAWellFormedAcquisitionIsOneProblemOfItsFile) {
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    struct Run {
        std::vector<float> arrMinutes{0.0f, 0.5f, 1.0f};
        std::vector<float> arrValues{1.0f, 2.0f, 3.0f};
        double dUvMin = 200.0;
        std::vector<std::pair<std::vector<float>, double>> arrSpectra{
            {{1, 2, 3}, 0.0}, {{4, 5, 6}, 30000.0}, {{7, 8, 9}, 60000.0}};
        std::optional<std::string> sKws;
        bool bTruncateUnt = false;
    };
    struct Case {
        const char* pszName;
        std::function<void(Run&)> damage;
        const char* pszFile;     // the file whose report carries the problem
        const char* pszProblem;  // the problem line, without its indent
    };
    const std::vector<Case> arrCases = {
        {"intact", [](Run&) {}, nullptr, nullptr},
        {"time trace going back",
         [](Run& r) {
             r.arrMinutes = {0.0f, 0.5f, 0.25f};
         },
         "run.unt", "trace 0 (DAD (DAD1)): the times go back at point 2"},
        {"NaN value", [&](Run& r) { r.arrValues[1] = fNaN; }, "run.unt",
         "trace 0 (DAD (DAD1)): 1 values are not finite"},
        {"spectrum time before the previous one", [](Run& r) { r.arrSpectra[2].second = 15000.0; },
         "run.u2", "spectrum 2: its time is before the previous spectrum's"},
        {"spectrum with one point too many", [](Run& r) { r.arrSpectra[1].first.push_back(7.0f); },
         "run.u2", "spectrum 1: 4 intensities but 3 wavelengths"},
        {"NaN lowest wavelength", [](Run& r) { r.dUvMin = std::nan(""); }, "run.u2",
         "the wavelength axis: 3 of 3 wavelengths are not finite (the information block's "
         "wavelength range)"},
        {"empty sample file", [](Run& r) { r.sKws = ""; }, "run.kws",
         "the analysis cannot be opened: XML error: {dir}/run.kws: the document is empty"},
        {"truncated trace file", [](Run& r) { r.bTruncateUnt = true; }, "run.unt",
         "the analysis cannot be opened: component error: {dir}/run.unt: trace block 1: the "
         "block of"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        Run run;
        c.damage(run);
        AcquisitionBuilder acq;
        acq.Detector(0, 2, 0, "DAD1").Instrument(2, "LC DAD").FlowRate(0.5);
        acq.TimeTrace(32, run.arrMinutes).Trace(2, run.arrValues);
        acq.Spectra(0x101, run.dUvMin, 400.0, 3, 0.0, 1.0);
        for (const auto& [arrIntensities, dTimeMs] : run.arrSpectra)
            acq.Spectrum(arrIntensities, dTimeMs);
        if (run.sKws) acq.File("run.kws", *run.sKws);
        const std::string sUnt = acq.Write();
        if (run.bTruncateUnt) fs::resize_file(sUnt, fs::file_size(sUnt) - 1);
        const std::string sDir = acq.Directory().string();
        const RunResult result = RunDuzu2({"verify", sDir});
        if (!c.pszProblem) {
            EXPECT_EQ(result.iExitStatus, 0) << result.sOut << result.sErr;
            EXPECT_THAT(result.sOut, HasSubstr("verify: no problems"));
            continue;
        }
        EXPECT_EQ(result.iExitStatus, 1) << result.sOut << result.sErr;
        std::string sProblem = c.pszProblem;
        if (const auto i = sProblem.find("{dir}"); i != std::string::npos)
            sProblem.replace(i, 5, sDir);
        EXPECT_THAT(result.sOut, HasSubstr(": 1 problem\n  " + sProblem)) << result.sOut;
        const std::string sFileLine =
            result.sOut.substr(0, result.sOut.find(": 1 problem\n  " + sProblem));
        EXPECT_THAT(sFileLine.substr(sFileLine.rfind('\n') + 1),
                    StartsWith(sDir + "/" + c.pszFile + ": "))
            << result.sOut;
        EXPECT_THAT(result.sOut, HasSubstr("\nverify: 1 problem\n")) << result.sOut;
    }
}

TEST(DuzU2CommandTraces, OneUnreadableTraceIsShownWithItsErrorAndTheOthersStay) {
    AcquisitionBuilder acq;
    BrokenSecondTrace(acq);
    const std::string sDir = fs::path(acq.Write()).parent_path().string();

    const RunResult table = RunDuzu2({"traces", sDir});
    EXPECT_EQ(table.iExitStatus, 1);
    EXPECT_THAT(table.sOut, HasSubstr("UV (254nm)"));
    EXPECT_THAT(table.sOut, HasSubstr("UV (280nm)"));
    EXPECT_THAT(
        table.sOut,
        HasSubstr(
            "  trace 1 (UV (280nm)): invalid argument: The trace has 3 times but only 2 values"));

    const RunResult json = RunDuzu2({"traces", sDir, "--json"});
    EXPECT_EQ(json.iExitStatus, 1);
    const auto doc = nlohmann::json::parse(json.sOut);
    ASSERT_EQ(doc["declarations"].size(), 2u);
    EXPECT_EQ(doc["declarations"][0]["points"], 3);
    EXPECT_FALSE(doc["declarations"][0].contains("error"));
    EXPECT_EQ(doc["declarations"][1]["error"]["kind"], "invalid argument");

    const RunResult info = RunDuzu2({"info", sDir});
    EXPECT_EQ(info.iExitStatus, 1);
    EXPECT_THAT(info.sOut, AllOf(HasSubstr("Traces (2)"),
                                 HasSubstr("  trace 1 (UV (280nm)): invalid argument")));
}

TEST(DuzU2CommandTraces,
     AnExportThatFailsInTheMiddleLeavesNoManifestAndTheNextRemovesWhatOnlyTheOldOneListed) {
    ScratchDir scratch;
    Demo(scratch / "demo");
    const fs::path out = scratch / "out";
    ASSERT_EQ(RunDuzu2({"export", (scratch / "demo").string(), "-o", out.string(), "--format",
                        "csv,json"})
                  .iExitStatus,
              0);
    std::ofstream(out / "notes.txt") << "mine";
    ASSERT_TRUE(fs::exists(out / "trace-00-uv-254nm.json"));

    AcquisitionBuilder broken;
    BrokenSecondTrace(broken);
    const RunResult failed = RunDuzu2(
        {"export", fs::path(broken.Write()).parent_path().string(), "-o", out.string(), "--force"});
    EXPECT_EQ(failed.iExitStatus, 1);
    EXPECT_THAT(failed.sErr, HasSubstr("The trace has 3 times but only 2 values"));
    // No manifest, and no file of either export: only what was not the export's stays.
    EXPECT_EQ(EntriesOf(out), (std::set<std::string>{"notes.txt"}));

    ASSERT_EQ(RunDuzu2({"export", (scratch / "demo").string(), "-o", out.string(), "--force"})
                  .iExitStatus,
              0);
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
    std::set<std::string> expected = {"manifest.json", "notes.txt"};
    for (const auto& file : manifest["files"]) {
        expected.insert(file["path"].get<std::string>());
        EXPECT_EQ(file["bytes"], fs::file_size(out / file["path"].get<std::string>()));
    }
    // The JSON files of the first export and the broken one's trace file are gone; notes stay.
    EXPECT_EQ(EntriesOf(out), expected);
    EXPECT_EQ(ReadFileBytes(out / "notes.txt"), "mine");
}

class ExportSignal : public ::testing::TestWithParam<int> {};

TEST_P(ExportSignal, RemovesTheTemporaryFilesAndEndsAsTheSignalSays) {
    ScratchDir scratch;
    Demo(scratch / "big", {"--points", "400000", "--spectra", "20000"});
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    RunningDuzu2 run({"export", (scratch / "big").string(), "-o", out.string(), "--force"});
    // Wait for the first temporary file, then signal.
    bool bSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bSeen && !run.Exited() && std::chrono::steady_clock::now() < deadline) {
        bSeen = HasHiddenFile(out);
        if (!bSeen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(bSeen) << "the export ended before a temporary file was seen";
    run.Signal(GetParam());
    const RunResult result = run.Wait();
    EXPECT_EQ(result.iExitStatus, 128 + GetParam());
    EXPECT_FALSE(HasHiddenFile(out));
    EXPECT_FALSE(fs::exists(out / "manifest.json"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ExportSignal, ::testing::Values(SIGINT, SIGTERM));

TEST_F(DemoTest, AnUnreadableSampleInfoIsShownInPlaceAndRecordedByTheExport) {
    // Reading /proc/self/mem from its start fails with EIO: a sampleinfo.xml that cannot be read.
    fs::remove(DemoDir() / "sampleinfo.xml");
    fs::create_symlink("/proc/self/mem", DemoDir() / "sampleinfo.xml");
    const RunResult info = RunDuzu2({"info", D()});
    EXPECT_EQ(info.iExitStatus, 1);
    EXPECT_THAT(info.sOut, HasSubstr("Traces (13)"));
    EXPECT_THAT(info.sOut, HasSubstr("Sample information\n  cannot be read: file system error: "));

    const fs::path out = m_scratch / "out";
    const RunResult exported = RunDuzu2({"export", D(), "-o", out.string()});
    EXPECT_EQ(exported.iExitStatus, 1);
    EXPECT_THAT(exported.sErr, StartsWith("duzu2: error: file system error: "));
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
    EXPECT_EQ(manifest["sample_info_error"]["kind"], "file system error");
    EXPECT_EQ(manifest["declarations"].size(), s_DemoTraceCount);
    EXPECT_TRUE(manifest["sample_info_file"].is_null());
}

TEST(DuzU2CommandSpectra, ASourceWithAnEmptyWavelengthAxisIsWritten) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 0, "DAD1").Instrument(1, "LC DAD");
    acq.TimeTrace(32, {0.0f, 1.0f}).Trace(2, {1.0f, 2.0f});
    acq.Spectra(0x101, 200.0, 400.0, 0, 0.0, 1.0).Spectrum({}, 0.0).Spectrum({}, 60000.0);
    const std::string sDir = fs::path(acq.Write()).parent_path().string();
    const RunResult csv = RunDuzu2({"spectra", sDir});
    EXPECT_EQ(csv.iExitStatus, 0) << csv.sErr;
    EXPECT_EQ(csv.sOut, "time_s\r\n0\r\n60\r\n");
    const RunResult json = RunDuzu2({"spectra", sDir, "--json"});
    EXPECT_EQ(json.iExitStatus, 0) << json.sErr;
    const auto doc = nlohmann::json::parse(json.sOut);
    EXPECT_TRUE(doc["wavelengths_nm"].empty());
    ASSERT_EQ(doc["spectra"].size(), 2u);
    EXPECT_TRUE(doc["spectra"][1]["intensities"].empty());
}

// ---- Outputs ------------------------------------------------------------------------------

TEST_F(DemoTest, OutputsThatAreNoRegularFileAreStreamedOrRefusedNeverReplaced) {
    const std::string sExpected = RunDuzu2({"trace", D(), "0"}).sOut;
    // A character device stays one.
    EXPECT_EQ(RunDuzu2({"trace", D(), "0", "-o", "/dev/null"}).iExitStatus, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A FIFO is written as a stream.
    const fs::path fifo = m_scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return ReadFileBytes(fifo); });
    EXPECT_EQ(RunDuzu2({"trace", D(), "0", "-o", fifo.string()}).iExitStatus, 0);
    EXPECT_EQ(reader.get(), sExpected);
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A link is not followed into a rename; the file it names stays as it was.
    const fs::path target = m_scratch / "target.csv";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, m_scratch / "link.csv");
    fs::create_symlink(m_scratch / "nothing", m_scratch / "dangling.csv");
    for (const char* pszLink : {"link.csv", "dangling.csv"}) {
        const RunResult refused =
            RunDuzu2({"trace", D(), "0", "-o", (m_scratch / pszLink).string()});
        EXPECT_EQ(refused.iExitStatus, 2) << pszLink;
        EXPECT_THAT(refused.sErr, HasSubstr("is a symbolic link")) << pszLink;
        EXPECT_TRUE(fs::is_symlink(m_scratch / pszLink)) << pszLink;
    }
    EXPECT_EQ(ReadFileBytes(target), "keep");
    EXPECT_FALSE(fs::exists(m_scratch / "nothing"));
    // A regular file is replaced and keeps its mode.
    const fs::path secret = m_scratch / "secret.csv";
    std::ofstream(secret) << "old";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(RunDuzu2({"trace", D(), "0", "-o", secret.string()}).iExitStatus, 0);
    EXPECT_EQ(ReadFileBytes(secret), sExpected);
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(HasHiddenFile(m_scratch.Path()));
}

TEST_F(DemoTest, AFailedWriteOfStandardOutputIsAnErrorOfEverySubcommand) {
    const std::vector<std::vector<std::string>> arrCases = {
        {"info", D()},    {"info", D(), "--json"},
        {"traces", D()},  {"trace", D(), "0"},
        {"spectra", D()}, {"sampleinfo", D()},
        {"verify", D()},  {"export", D(), "-o", (m_scratch / "out").string()},
    };
    for (const auto& arrArgs : arrCases) {
        const RunResult result = RunDuzu2(arrArgs, RunOptions{fs::path("/dev/full"), false});
        EXPECT_EQ(result.iExitStatus, 1) << arrArgs[0];
        EXPECT_EQ(result.sErr,
                  "duzu2: error: file system error: cannot write to standard output: No space left "
                  "on device\n")
            << arrArgs[0];
    }
    // -o to a full device names the cause too.
    const RunResult full = RunDuzu2({"spectra", D(), "-o", "/dev/full"});
    EXPECT_EQ(full.iExitStatus, 1);
    EXPECT_THAT(full.sErr, HasSubstr("cannot write /dev/full: No space left on device"));
}

// ---- One way to do each thing -------------------------------------------------------------

TEST_F(DemoTest, JsonIsSpelledTheSameWayInEverySubcommand) {
    const std::vector<std::vector<std::string>> arrCases = {
        {"info", D()},   {"traces", D()}, {"trace", D(), "3"}, {"spectra", D(), "--to", "5"},
        {"verify", D()},
    };
    for (const auto& arrArgs : arrCases) {
        auto arrLong = arrArgs;
        arrLong.insert(arrLong.end(), {"--format", "json"});
        auto arrShort = arrArgs;
        arrShort.push_back("--json");
        const RunResult longForm = RunDuzu2(arrLong);
        EXPECT_EQ(longForm.iExitStatus, 0) << arrArgs[0] << longForm.sErr;
        EXPECT_EQ(RunDuzu2(arrShort).sOut, longForm.sOut) << arrArgs[0];
        EXPECT_TRUE(nlohmann::json::accept(longForm.sOut)) << arrArgs[0];
    }
    const fs::path out = m_scratch / "out";
    ASSERT_EQ(RunDuzu2({"export", D(), "-o", out.string(), "--json"}).iExitStatus, 0);
    EXPECT_EQ(nlohmann::json::parse(ReadFileBytes(out / "manifest.json"))["format"], "json");
}

TEST_F(DemoTest, TheFormForPeopleIsCalledTextInEverySubcommand) {
    for (const char* pszSub : {"info", "traces", "verify"}) {
        const RunResult plain = RunDuzu2({pszSub, D()});
        const RunResult text = RunDuzu2({pszSub, D(), "--format", "text"});
        EXPECT_EQ(text.iExitStatus, 0) << pszSub << text.sErr;
        EXPECT_EQ(text.sOut, plain.sOut) << pszSub;
        EXPECT_THAT(RunDuzu2({pszSub, "--help"}).sOut, HasSubstr("TEXT:{text,json}")) << pszSub;
    }
    // No subcommand offers another word for it ...
    for (const char* pszSub : {"info", "traces", "trace", "spectra", "sampleinfo", "export",
                               "convert", "verify", "demo", "plot"}) {
        EXPECT_THAT(RunDuzu2({pszSub, "--help"}).sOut, Not(HasSubstr("{table"))) << pszSub;
    }
    // ... and the former name of the traces table is still read as text.
    const RunResult table = RunDuzu2({"traces", D(), "--format", "table"});
    EXPECT_EQ(table.iExitStatus, 0) << table.sErr;
    EXPECT_EQ(table.sOut, RunDuzu2({"traces", D()}).sOut);
}

TEST(DuzU2CommandDemo, ReplacesTheDemosFilesOnlyWithForce) {
    ScratchDir scratch;
    // Any one of the demo's files in the directory, a link of that name included, is kept.
    for (const char* pszName : {"demo.unt", "demo.u2", "demo.kws", "sampleinfo.xml", "link"}) {
        const fs::path dir = scratch / (std::string("holds-") + pszName);
        fs::create_directories(dir);
        const bool bLink = std::string(pszName) == "link";
        const fs::path mine = bLink ? dir / "demo.u2" : dir / pszName;
        if (bLink) {
            std::ofstream(scratch / "target") << "mine";
            fs::create_symlink(scratch / "target", mine);
        } else {
            std::ofstream(mine) << "mine";
        }
        const RunResult refused = RunDuzu2({"demo", dir.string()});
        EXPECT_EQ(refused.iExitStatus, 2) << pszName;
        EXPECT_EQ(refused.sErr, "duzu2: error: usage error: the directory " + dir.string() +
                                    " already holds " + mine.filename().string() +
                                    "; pass --force to replace it (see 'duzu2 demo --help')\n")
            << pszName;
        EXPECT_EQ(ReadFileBytes(mine), "mine") << pszName;
        EXPECT_EQ(EntriesOf(dir), std::set<std::string>{mine.filename().string()}) << pszName;
    }
    // With --force an earlier demo, changed since, becomes the demo again.
    const fs::path dir = scratch / "demo";
    Demo(dir);
    const std::string sUnt = ReadFileBytes(dir / "demo.unt");
    std::ofstream(dir / "demo.unt", std::ios::trunc) << "changed";
    const RunResult forced = RunDuzu2({"demo", dir.string(), "--force"});
    EXPECT_EQ(forced.iExitStatus, 0) << forced.sErr;
    EXPECT_EQ(ReadFileBytes(dir / "demo.unt"), sUnt);
}

TEST_F(DemoTest, InfoJsonHoldsWhatInfoShowsWithTheMethodAndTheSampleFields) {
    const RunResult result = RunDuzu2({"info", D(), "--json"});
    ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
    const auto doc = nlohmann::json::parse(result.sOut);
    EXPECT_EQ(doc["kind"], "acquisition_info");
    EXPECT_EQ(doc["files"]["unt"]["bytes"], fs::file_size(DemoDir() / "demo.unt"));
    EXPECT_EQ(doc["files"]["sample_info"]["bytes"], fs::file_size(DemoDir() / "sampleinfo.xml"));
    EXPECT_EQ(doc["method"]["flow_rate"], Norv::Pevo::Tools::s_DemoFlowRate);
    EXPECT_EQ(doc["method"]["flow_rate_unit"], "mL/min");
    std::vector<int> arrWavelengths;
    for (const auto& detector : doc["method"]["detectors"]) {
        if (detector.contains("wavelength_nm") && detector["wavelength_nm"] != 0)
            arrWavelengths.push_back(detector["wavelength_nm"]);
    }
    EXPECT_EQ(arrWavelengths, (std::vector<int>{254, 280, 230}));
    ASSERT_EQ(doc["declarations"].size(), s_DemoTraceCount);
    EXPECT_EQ(doc["declarations"][8]["unit_symbol"], "\xC2\xB5L/min");
    EXPECT_EQ(doc["spectrum_sources"][0]["spectra"], 600);
    EXPECT_EQ(doc["spectrum_sources"][0]["wavelengths_nm"].size(), 206u);
    const auto& sample = doc["sample_information"];
    EXPECT_EQ(sample["status"], "ok");
    EXPECT_EQ(sample["root"], "SampleInfo");
    ASSERT_EQ(sample["fields"].size(), 5u);
    EXPECT_EQ(sample["fields"][0]["name"], "SampleName");
    EXPECT_EQ(sample["fields"][0]["value"], "DuzU2 demo mix");
    EXPECT_EQ(sample["fields"][3]["attributes"]["unit"], "\xC2\xB5L");
    // And the text form shows the same.
    const std::string sText = RunDuzu2({"info", D()}).sOut;
    EXPECT_THAT(sText, AllOf(HasSubstr("flow rate   0.4 mL/min"), HasSubstr("LC1 VWD1, 254 nm"),
                             HasSubstr("SampleName       DuzU2 demo mix"),
                             HasSubstr("InjectionVolume  2 \xC2\xB5L")));
}

TEST_F(DemoTest, SampleInformationSaysWhetherItIsMissingOrEmpty) {
    const struct {
        const char* pszName;
        bool bPresent;
        const char* pszFileCell;
        const char* pszStatus;
    } arrCases[] = {{"missing", false, "sample information  no sampleinfo.xml", "none"},
                    {"empty", true, "(sampleinfo.xml is empty)", "empty"}};
    for (const auto& c : arrCases) {
        fs::remove(DemoDir() / "sampleinfo.xml");
        if (c.bPresent) std::ofstream(DemoDir() / "sampleinfo.xml").flush();
        const RunResult text = RunDuzu2({"info", D()});
        EXPECT_EQ(text.iExitStatus, 0) << c.pszName;
        EXPECT_THAT(text.sOut, HasSubstr(c.pszFileCell)) << c.pszName;
        EXPECT_THAT(text.sOut, Not(HasSubstr("0 bytes"))) << c.pszName;
        EXPECT_EQ(nlohmann::json::parse(
                      RunDuzu2({"info", D(), "--json"}).sOut)["sample_information"]["status"],
                  c.pszStatus);
    }
}

TEST_F(DemoTest, InfoNamesASpectraFileThatHoldsNoSpectra) {
    fs::resize_file(DemoDir() / "demo.u2", 7168);
    EXPECT_THAT(RunDuzu2({"info", D()}).sOut,
                HasSubstr("spectra file        none (" + D() + "/demo.u2 holds no spectra)"));
    const auto doc = nlohmann::json::parse(RunDuzu2({"info", D(), "--json"}).sOut);
    EXPECT_TRUE(doc["files"]["u2"].is_null());
    EXPECT_EQ(doc["files"]["u2_without_spectra"], D() + "/demo.u2");
    EXPECT_TRUE(doc["spectrum_sources"].empty());
}

TEST_F(DemoTest, AnEmptySpectrumWindowSaysSoOnStandardError) {
    const RunResult result = RunDuzu2({"spectra", D(), "--from", "700"});
    EXPECT_EQ(result.iExitStatus, 0);
    EXPECT_EQ(ParseCsv(result.sOut).size(), 1u);  // the header alone
    EXPECT_EQ(result.sErr,
              "duzu2: notice: no spectrum lies in the window from 700 s to the last spectrum; the "
              "output holds none\n");
}

// ---- Progress, terminal text, notices, messages -------------------------------------------

TEST(DuzU2CommandProgress, LongSpectraAndVerifyShowABarOnATerminalOnly) {
    ScratchDir scratch;
    Demo(scratch / "big", {"--spectra", "10000"});  // 10000 x 206 values: large work
    const std::string sBig = (scratch / "big").string();
    const std::vector<std::pair<std::string, std::vector<std::string>>> arrCases = {
        {"spectra", {"spectra", sBig, "-o", (scratch / "s.csv").string()}},
        {"verify", {"verify", sBig}},
        {"export", {"export", sBig, "-o", (scratch / "out").string(), "--force"}},
    };
    for (const auto& [sLabel, arrArgs] : arrCases) {
        const RunResult onTerminal = RunDuzu2(arrArgs, RunOptions{std::nullopt, true});
        EXPECT_EQ(onTerminal.iExitStatus, 0) << sLabel << onTerminal.sErr;
        EXPECT_THAT(onTerminal.sErr, AllOf(HasSubstr("\r" + sLabel + " ["), HasSubstr("100%")))
            << sLabel;
        const RunResult onFile = RunDuzu2(arrArgs);
        EXPECT_EQ(onFile.sErr, "") << sLabel;
    }
}

TEST(DuzU2CommandTerminal, ControlCharactersFromTheFileAreShownEscaped) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 0, "D\x1b]0;owned\x07").Instrument(1, "LC\r\n  9  forged\x1b[2J");
    acq.TimeTrace(32, {0.0f, 1.0f}).Trace(2, {1.0f, 2.0f});
    const std::string sDir = fs::path(acq.Write()).parent_path().string();
    for (const char* pszSub : {"traces", "info"}) {
        const RunResult result = RunDuzu2({pszSub, sDir});
        EXPECT_EQ(result.iExitStatus, 0) << result.sErr;
        EXPECT_EQ(result.sOut.find('\x1b'), std::string::npos) << pszSub;
        EXPECT_EQ(result.sOut.find('\r'), std::string::npos) << pszSub;
        EXPECT_EQ(result.sOut.find('\x07'), std::string::npos) << pszSub;
        EXPECT_THAT(result.sOut, HasSubstr("DAD (D\\x1b]0;owned\\x07)")) << pszSub;
        EXPECT_THAT(result.sOut, HasSubstr("LC\\r\\n  9  forged\\x1b[2J")) << pszSub;
    }
    const auto doc = nlohmann::json::parse(RunDuzu2({"traces", sDir, "--json"}).sOut);
    EXPECT_EQ(doc["declarations"][0]["instrument"],
              "LC\r\n  9  forged\x1b[2J");  // JSON escapes, the value is whole
}

TEST_F(DemoTest, VerifySaysWhatItSetAsideAsNotices) {
    const fs::path u2 = DemoDir() / "demo.u2";
    const fs::path kws = DemoDir() / "demo.kws";
    struct Case {
        const char* pszName;
        std::function<void()> make;
        const char* pszNotice;
    };
    const std::vector<Case> arrCases = {
        {"u2 of 7168 bytes", [&] { fs::resize_file(u2, 7168); },
         "demo.u2: not read: set aside\n  notice: it is exactly 7168 bytes long"},
        {"u2 directory", [&] { fs::create_directory(u2); },
         "demo.u2: not read: set aside\n  notice: it is a directory; ignored"},
        {"kws FIFO", [&] { ::mkfifo((DemoDir() / "other.kws").c_str(), 0600); },
         "other.kws: not read: set aside\n  notice: it is a FIFO (named pipe); ignored"},
        {"kws dangling link",
         [&] { fs::create_symlink(DemoDir() / "nothing", DemoDir() / "other.kws"); },
         "other.kws: not read: set aside\n  notice: it is a symbolic link to nothing; ignored"},
    };
    for (const auto& c : arrCases) {
        fs::remove_all(DemoDir());
        Demo(DemoDir());
        if (std::string(c.pszName) == "u2 directory") fs::remove(u2);
        c.make();
        const RunResult result = RunDuzu2({"verify", D()});
        EXPECT_EQ(result.iExitStatus, 0) << c.pszName << result.sOut << result.sErr;
        EXPECT_THAT(result.sOut, HasSubstr(c.pszNotice)) << c.pszName;
        EXPECT_THAT(result.sOut, HasSubstr("verify: no problems")) << c.pszName;
    }
    (void)kws;
}

TEST_F(DemoTest, ComponentErrorsShowTheComponentsDescriptionAndDebugAddsTheStatus) {
    FlipByte(DemoDir() / "demo.u2", ReadFileBytes(DemoDir() / "demo.u2").size() / 2);
    const RunResult plain = RunDuzu2({"spectra", D()});
    EXPECT_EQ(plain.iExitStatus, 1);
    const std::string sErrorLine = plain.sErr.substr(plain.sErr.rfind("duzu2: error: "));
    EXPECT_THAT(sErrorLine,
                StartsWith("duzu2: error: component error: " + D() + "/demo.u2: spectrum "));
    EXPECT_THAT(sErrorLine, AllOf(Not(HasSubstr("IDispatch")), Not(HasSubstr("status 0x"))));
    const RunResult debug = RunDuzu2({"--debug", "spectra", D()});
    EXPECT_THAT(debug.sErr, HasSubstr("duzu2: debug: component status 0x80040204: "));
}

// ---- Durability ---------------------------------------------------------------------------

// Runs duzu2 on a disk that cannot keep what is written below `failing` (FailSync.c).
RunResult RunWithFailingSync(const std::vector<std::string>& arrArgs, const fs::path& failing) {
    // An AddressSanitizer build wants its runtime first; the shim comes before it here.
    std::string sAsan = "verify_asan_link_order=0";
    if (const char* pszAsan = std::getenv("ASAN_OPTIONS"); pszAsan && *pszAsan)
        sAsan = std::string(pszAsan) + ":" + sAsan;
    RunOptions options;
    options.arrEnvironment = {std::string("LD_PRELOAD=") + DUZU2_FAIL_SYNC_LIBRARY,
                              "DUZU2_FAIL_SYNC_UNDER=" + fs::canonical(failing).string(),
                              "ASAN_OPTIONS=" + sAsan};
    return RunDuzu2(arrArgs, options);
}

TEST_F(DemoTest, AFileThatCannotReachTheDiskFailsTheRunAndLeavesTheEarlierFile) {
    struct Case {
        const char* pszName;
        std::vector<std::string> arrArgs;  // the run that replaces what `prepare` left
        fs::path failing;                  // where syncs fail
        std::function<void()> prepare;
        const char* pszFailure;  // in the output: what could not be written
    };
    const fs::path files = m_scratch / "files";
    const fs::path exported = m_scratch / "export";
    const fs::path converted = m_scratch / "converted";
    const fs::path source = m_scratch / "source";
    const auto convert =
        std::vector<std::string>{"convert", source.string(), "-r", "-o", converted.string()};
    const std::vector<Case> arrCases = {
        // An output file: its own sync, before its rename.
        {"trace -o",
         {"trace", D(), "0", "-o", (files / "trace.csv").string()},
         files,
         [&] {
             fs::create_directories(files);
             std::ofstream(files / "trace.csv") << "earlier";
         },
         "duzu2: error: file system error: cannot write "},
        // A file of an export where a file of its name was: each file's sync before its rename.
        {"export --force",
         {"export", D(), "-o", exported.string(), "--force"},
         exported,
         [&] {
             fs::create_directories(exported);
             std::ofstream(exported / "trace-00-uv-254nm.csv") << "earlier";
         },
         "duzu2: error: file system error: cannot write "},
        // A batch conversion over its earlier export: the group's sync, before the swap.
        {"convert", convert, converted / "source",
         [&] {
             Demo(source / "run");
             ASSERT_EQ(RunDuzu2(convert).iExitStatus, 0);
         },
         ": file system error: cannot write "},
    };
    for (const auto& c : arrCases) {
        c.prepare();
        const fs::path place = c.failing;
        const auto earlier = FilesBelow(place);
        ASSERT_FALSE(earlier.empty()) << c.pszName;
        const RunResult result = RunWithFailingSync(c.arrArgs, place);
        EXPECT_EQ(result.iExitStatus, 1) << c.pszName << result.sOut << result.sErr;
        EXPECT_THAT(
            result.sOut + result.sErr,
            AllOf(HasSubstr(c.pszFailure), HasSubstr(" to disk (fsync): Input/output error")))
            << c.pszName;
        // Nothing half written and no temporary stays; the earlier bytes are all still there.
        EXPECT_TRUE(FilesBelow(place) == earlier) << c.pszName << ": an earlier file changed";
        EXPECT_FALSE(HasHiddenFile(place)) << c.pszName;
        EXPECT_FALSE(fs::exists(place / "manifest.json")) << c.pszName;
    }
}

TEST_F(DemoTest, AFileThatCannotReachTheDiskFailsAsOnOneThreadWithAnyJobs) {
    // Every file's sync fails: with several workers many fail at once, and the failure reported
    // is the one a single thread meets first; nothing is left behind either way.
    const fs::path big = m_scratch / "big";
    Demo(big, {"--points", "20000", "--spectra", "700"});
    const fs::path out = m_scratch / "out";
    for (const char* pszFormats :
         {"csv", "json", "csv,andi", "json,andi", "csv,json,mzml,andi", "andi,json,csv"}) {
        std::optional<RunResult> one;
        for (const char* pszJobs : {"1", "8"}) {
            fs::create_directories(out);
            const RunResult result = RunWithFailingSync(
                {"export", big.string(), "-o", out.string(), "--format", pszFormats, "-j", pszJobs},
                out);
            EXPECT_EQ(result.iExitStatus, 1) << pszFormats << " -j " << pszJobs << result.sErr;
            EXPECT_THAT(result.sErr, HasSubstr(" to disk (fsync): Input/output error"));
            EXPECT_TRUE(fs::is_empty(out)) << pszFormats << " -j " << pszJobs << ": files left";
            if (one) {
                EXPECT_EQ(result.sErr, one->sErr) << pszFormats << " -j " << pszJobs;
                EXPECT_EQ(result.sOut, one->sOut) << pszFormats << " -j " << pszJobs;
            } else {
                one = result;
            }
        }
    }
}

TEST_F(DemoTest, ARepeatedExportKeepsALinkToAnInputThatAStaleManifestNames) {
    // Someone links a file of the acquisition into an earlier export, under a name its manifest
    // lists: one the next export no longer writes, or one it writes again.
    const struct {
        const char* pszName;
        const char* pszInput;
        bool bListedOnly;  // a name the manifest lists that the export does not write
        int iExitStatus;
        const char* pszError;
    } arrCases[] = {
        {"stale-copy.unt", "demo.unt", true, 0, ""},
        {"trace-00-uv-254nm.csv", "demo.u2", false, 2,
         "duzu2: error: usage error: refusing to write {out}/trace-00-uv-254nm.csv: it is a file "
         "of the acquisition being read (see 'duzu2 export --help')\n"},
    };
    const fs::path out = m_scratch / "export";
    for (const auto& c : arrCases) {
        fs::remove_all(out);
        ASSERT_EQ(RunDuzu2({"export", D(), "-o", out.string()}).iExitStatus, 0);
        if (c.bListedOnly) {
            auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
            manifest["files"].push_back({{"path", c.pszName}, {"bytes", 1}});
            std::ofstream(out / "manifest.json", std::ios::trunc) << manifest.dump();
        } else {
            fs::remove(out / c.pszName);
        }
        fs::create_hard_link(DemoDir() / c.pszInput, out / c.pszName);
        const auto inputs = FilesBelow(DemoDir());

        const RunResult again = RunDuzu2({"export", D(), "-o", out.string(), "--force"});
        EXPECT_EQ(again.iExitStatus, c.iExitStatus) << c.pszName << again.sErr;
        std::string sError = c.pszError;
        if (const auto i = sError.find("{out}"); i != std::string::npos)
            sError.replace(i, 5, out.string());
        EXPECT_EQ(again.sErr, sError) << c.pszName;
        // The link stays, and the input it names is as it was.
        EXPECT_TRUE(fs::equivalent(out / c.pszName, DemoDir() / c.pszInput)) << c.pszName;
        EXPECT_TRUE(FilesBelow(DemoDir()) == inputs) << c.pszName << ": an input changed";
    }
}

TEST_F(DemoTest, TheMzmlSourceLocationIsAPercentEncodedFileUri) {
    const fs::path dir = m_scratch / "r\xC3\xA9sultat 1";  // "résultat 1"
    Demo(dir);
    const fs::path out = m_scratch / "out";
    const RunResult result =
        RunDuzu2({"export", dir.string(), "-o", out.string(), "--format", "mzml"});
    ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
    std::string sMzml;
    for (const auto& file : manifest["files"]) {
        const std::string sPath = file["path"];
        if (sPath.ends_with(".mzML")) sMzml = ReadFileBytes(out / sPath);
    }
    ASSERT_FALSE(sMzml.empty());
    const std::string sExpected =
        "file://" + fs::canonical(m_scratch.Path()).string() + "/r%C3%A9sultat%201";
    std::size_t nSources = 0;
    for (auto i = sMzml.find("<sourceFile "); i != std::string::npos;
         i = sMzml.find("<sourceFile ", i + 1), ++nSources) {
        const auto iStart = sMzml.find("location=\"", i) + 10;
        const std::string sLocation = sMzml.substr(iStart, sMzml.find('"', iStart) - iStart);
        EXPECT_EQ(sLocation, sExpected);
    }
    EXPECT_GE(nSources, 3u);  // the trace file, the spectra file, the sample information
}

// ---- Permissions (run as a user permissions apply to; CI runs these as nobody) -----------

bool PermissionsApply(const fs::path& scratch) {
    const fs::path probe = scratch / "probe";
    std::ofstream(probe) << "x";
    fs::permissions(probe, fs::perms::none);
    const bool bApply = !std::ifstream(probe).is_open();
    fs::remove(probe);
    return bApply;
}

TEST_F(DemoTest, UnwritableDirectoryIsAFileSystemErrorThatNamesThePathFirst) {
    if (!PermissionsApply(m_scratch.Path())) GTEST_SKIP() << "permissions do not stop this user";
    const fs::path locked = m_scratch / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult exported = RunDuzu2({"export", D(), "-o", (locked / "out").string()});
    const RunResult traced = RunDuzu2({"trace", D(), "0", "-o", (locked / "t.csv").string()});
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(exported.iExitStatus, 1);
    EXPECT_EQ(exported.sErr, "duzu2: error: file system error: " + (locked / "out").string() +
                                 ": cannot create directories: Permission denied\n");
    EXPECT_EQ(traced.iExitStatus, 1);
    EXPECT_EQ(traced.sErr, "duzu2: error: file system error: cannot create a file in " +
                               locked.string() + " to write " + (locked / "t.csv").string() +
                               ": Permission denied\n");
    EXPECT_EQ(EntriesOf(locked), std::set<std::string>{});
}

TEST_F(DemoTest, UnreadableAcquisitionFileIsAFileSystemError) {
    if (!PermissionsApply(m_scratch.Path())) GTEST_SKIP() << "permissions do not stop this user";
    fs::permissions(DemoDir() / "demo.unt", fs::perms::none);
    const RunResult info = RunDuzu2({"info", D()});
    EXPECT_EQ(info.iExitStatus, 1);
    EXPECT_THAT(info.sErr, AllOf(StartsWith("duzu2: error: file system error: "),
                                 HasSubstr(D() + "/demo.unt"), HasSubstr("Permission denied")));
    const RunResult verify = RunDuzu2({"verify", D()});
    EXPECT_EQ(verify.iExitStatus, 1);
    EXPECT_THAT(verify.sOut, HasSubstr("Permission denied"));
}

// ---- Units and time -----------------------------------------------------------------------

TEST_F(DemoTest, UnitsArePhysicalInTablesCsvAndJson) {
    const std::string sTable = RunDuzu2({"traces", D()}).sOut;
    EXPECT_THAT(sTable, HasSubstr("unit    offset_min  points  first_s  last_s"));
    for (const char* pszSymbol : {" mAU ", " bar ", " \xC2\xB5L/min ", " % "})
        EXPECT_THAT(sTable, HasSubstr(pszSymbol));
    const std::vector<std::pair<std::string, std::string>> arrHeaders = {
        {"0", "time_s,signal_mAU"},
        {"3", "time_s,signal_counts"},
        {"5", "time_s,pressure_bar"},
        {"8", "time_s,flow_\xC2\xB5L/min"},
        {"9", "time_s,solvent_composition_%"},
        {"4", "time_s,value"}};
    for (const auto& [sId, sHeader] : arrHeaders) {
        EXPECT_THAT(RunDuzu2({"trace", D(), sId}).sOut, StartsWith(sHeader + "\r\n")) << sId;
    }
    const auto doc = nlohmann::json::parse(RunDuzu2({"traces", D(), "--json"}).sOut);
    const std::vector<std::string> arrSymbols = {"mAU", "mAU", "mAU", "counts",        "",
                                                 "bar", "bar", "bar", "\xC2\xB5L/min", "%",
                                                 "%",   "%",   "%"};
    for (std::size_t id = 0; id < s_DemoTraceCount; ++id) {
        EXPECT_EQ(doc["declarations"][id]["unit_symbol"], arrSymbols[id]) << id;
        EXPECT_EQ(doc["declarations"][id]["time_offset_unit"], "min") << id;
    }
}

TEST_F(DemoTest, MinutesAndAppliedOffsetsChangeTheTimesAndSaySo) {
    const auto content = Norv::Pevo::Tools::BuildDemoContent({});
    const ExpectedTrace ms =
        ExpectedTraceData(content, 3);  // the MS trace: offset -0.04 / 0.4 = -0.1 min
    const double dOffsetMinutes =
        Norv::Pevo::Tools::s_DemoKwsOffsetMs / Norv::Pevo::Tools::s_DemoFlowRate;
    struct Case {
        std::vector<std::string> arrOptions;
        const char* pszTimes;
        double (*shown)(double, double);
        bool bApplied;
    };
    const Case arrCases[] = {
        {{}, "times_s", [](double t, double) { return t; }, false},
        {{"--minutes"}, "times_min", [](double t, double) { return t / 60.0; }, false},
        {{"--apply-offsets"}, "times_s", [](double t, double o) { return t + o * 60.0; }, true},
        {{"--minutes", "--apply-offsets"},
         "times_min",
         [](double t, double o) { return (t + o * 60.0) / 60.0; },
         true},
    };
    for (const auto& c : arrCases) {
        std::vector<std::string> arrArgs = {"trace", D(), "3", "--json"};
        arrArgs.insert(arrArgs.end(), c.arrOptions.begin(), c.arrOptions.end());
        const auto doc = nlohmann::json::parse(RunDuzu2(arrArgs).sOut);
        EXPECT_EQ(doc["time_offsets_applied"], c.bApplied);
        const auto arrTimes = doc["traces"][0][c.pszTimes].get<std::vector<double>>();
        ASSERT_EQ(arrTimes.size(), ms.arrTimes.size()) << c.pszTimes;
        for (std::size_t i = 0; i < arrTimes.size(); ++i) {
            EXPECT_DOUBLE_EQ(arrTimes[i], c.shown(ms.arrTimes[i], dOffsetMinutes)) << i;
        }
    }
    EXPECT_THAT(RunDuzu2({"trace", D(), "3", "--minutes"}).sOut,
                StartsWith("time_min,signal_counts\r\n"));
    const RunResult csvApplied = RunDuzu2({"trace", D(), "3", "--apply-offsets"});
    EXPECT_THAT(csvApplied.sErr, HasSubstr("notice: the times include each trace's time offset"));
    EXPECT_THAT(RunDuzu2({"spectra", D(), "--apply-offsets", "--to", "1"}).sErr,
                HasSubstr("notice: the times include the spectrum source's time offset"));
    EXPECT_THAT(RunDuzu2({"traces", D(), "--minutes"}).sOut, HasSubstr("first_min  last_min"));
    EXPECT_THAT(RunDuzu2({"traces", D(), "--apply-offsets"}).sOut,
                HasSubstr("(times include each trace's time offset)"));

    const fs::path out = m_scratch / "out";
    const RunResult exported =
        RunDuzu2({"export", D(), "-o", out.string(), "--minutes", "--apply-offsets"});
    EXPECT_THAT(exported.sOut, HasSubstr("(times in minutes, each trace's time offset added)"));
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
    EXPECT_EQ(manifest["time_unit"], "min");
    EXPECT_EQ(manifest["time_offsets_applied"], true);
    EXPECT_DOUBLE_EQ(manifest["declarations"][3]["last_time_min"].get<double>(),
                     (ms.arrTimes.back() + dOffsetMinutes * 60.0) / 60.0);
    EXPECT_THAT(ReadFileBytes(out / "trace-03-ms-tic.csv"),
                StartsWith("time_min,signal_counts\r\n"));
    EXPECT_THAT(ReadFileBytes(out / "spectra.csv"), StartsWith("time_min,"));
}

// ---- The documentation -------------------------------------------------------------------

std::string CliDoc() {
    return ReadFileBytes(fs::path(DUZU2_TEST_DATA_DIR) / ".." / ".." / "docs" / "cli.md");
}

TEST(DuzU2CommandDocs, AParserErrorEndsWithTheSynopsisOfItsSubcommandsSection) {
    const std::string sDoc = CliDoc();
    // The command's own synopsis opens the page; each subcommand's opens its section.
    const auto iFirst = sDoc.find("```\n") + 4;
    const std::string sCommand = sDoc.substr(iFirst, sDoc.find('\n', iFirst) - iFirst);
    EXPECT_EQ(RunDuzu2({}).sErr, "duzu2: error: usage error: no subcommand given; usage: " +
                                     sCommand + " (see 'duzu2 --help')\n");
    std::vector<std::string> arrSubs;
    for (auto i = sDoc.find("| [`"); i != std::string::npos; i = sDoc.find("| [`", i + 1)) {
        const auto iName = i + 4;
        arrSubs.push_back(sDoc.substr(iName, sDoc.find_first_of(" `", iName) - iName));
    }
    ASSERT_EQ(arrSubs.size(), 12u);
    for (const auto& sSub : arrSubs) {
        const std::string sHeading = "### " + sSub + "\n\n```\n";
        const auto iHeading = sDoc.find(sHeading);
        ASSERT_NE(iHeading, std::string::npos) << sSub;
        const auto iLine = iHeading + sHeading.size();
        const std::string sSynopsis = sDoc.substr(iLine, sDoc.find('\n', iLine) - iLine);
        // Every subcommand needs an argument; without it, the parser says so.
        const RunResult result = RunDuzu2({sSub});
        EXPECT_EQ(result.iExitStatus, 2) << sSub;
        EXPECT_THAT(result.sErr, StartsWith("duzu2: error: usage error: ")) << sSub;
        EXPECT_THAT(result.sErr, EndsWith(" is missing; usage: " + sSynopsis + " (see 'duzu2 " +
                                          sSub + " --help')\n"))
            << sSub;
    }
}

TEST(DuzU2CommandDocs, TheConvertFailureLineIsTheOneShown) {
    const std::string sDoc = CliDoc();
    const auto iExample = sDoc.find("$ duzu2 convert archive -r -o archive-csv\n");
    ASSERT_NE(iExample, std::string::npos);
    const auto iFailed = sDoc.find("\nfailed: ", iExample) + 1;
    const std::string sShown = sDoc.substr(iFailed, sDoc.find('\n', iFailed) + 1 - iFailed);
    // The archive of the example: three demos, the last cut to 3000 bytes.
    ScratchDir scratch;
    for (const char* pszRun : {"a", "b", "c"}) Demo(scratch / "archive" / pszRun);
    fs::resize_file(scratch / "archive" / "c" / "demo.unt", 3000);
    const RunResult result = RunDuzu2({"convert", (scratch / "archive").string(), "-r", "-o",
                                       (scratch / "archive-csv").string()});
    EXPECT_EQ(result.iExitStatus, 1);
    // The example runs where the archive is.
    std::string sOut = result.sOut;
    const std::string sHere = scratch.Path().string() + "/";
    for (auto i = sOut.find(sHere); i != std::string::npos; i = sOut.find(sHere))
        sOut.erase(i, sHere.size());
    EXPECT_THAT(sOut, HasSubstr(sShown));
    EXPECT_EQ(std::count(sOut.begin(), sOut.end(), '\n'), 2) << sOut;
}

TEST(DuzU2CommandDocs, EveryScriptWithAnInterpreterLineCanBeRun) {
    const fs::path root = fs::canonical(fs::path(DUZU2_TEST_DATA_DIR) / ".." / "..");
    std::size_t nScripts = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& path = it->path();
        if (it->is_directory()) {
            // Not the repository's own records, not a build directory.
            if (path.filename() == ".git" || fs::exists(path / "CMakeCache.txt"))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || ReadFileBytes(path).rfind("#!", 0) != 0) continue;
        ++nScripts;
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none)
            << fs::relative(path, root) << " starts with #! but cannot be run (chmod +x)";
    }
    EXPECT_GE(nScripts, 7u);  // .ci/run and scripts/ at least
}

TEST(DuzU2CommandDocs, TheErrorSectionListsEveryKindExactlyAsPrinted) {
    const std::string sDoc = CliDoc();
    const auto iStart = sDoc.find("`<kind>` is one of these words");
    ASSERT_NE(iStart, std::string::npos);
    const auto iEnd = sDoc.find("\n\n", sDoc.find("| kind |", iStart));
    std::set<std::string> listed;
    std::istringstream rows(sDoc.substr(iStart, iEnd - iStart));
    for (std::string sRow; std::getline(rows, sRow);) {
        if (sRow.rfind("| `", 0) != 0) continue;
        listed.insert(sRow.substr(3, sRow.find('`', 3) - 3));
    }
    namespace Tools = Norv::Pevo::Tools;
    std::set<std::string> printed = {
        std::string(Tools::s_KindUsage), std::string(Tools::s_KindData),
        std::string(Tools::s_KindFileSystem), std::string(Tools::s_KindOutOfMemory),
        std::string(Tools::s_KindInternal)};
    for (int k = 0; k <= static_cast<int>(Norv::Pevo::Lc::DuzU2::ErrorKind::Xml); ++k) {
        printed.insert(std::string(
            Norv::Pevo::Lc::DuzU2::KindName(static_cast<Norv::Pevo::Lc::DuzU2::ErrorKind>(k))));
    }
    EXPECT_EQ(listed, printed);
    for (const auto& sKind : printed)
        EXPECT_EQ(sKind.find(": "), std::string::npos) << sKind;  // splits at the first ": "
}

}  // namespace
}  // namespace DuzU2Test
