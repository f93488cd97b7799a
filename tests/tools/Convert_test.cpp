// duzu2 convert run as a user runs it, on a tree of demo acquisitions with damaged ones among
// them: what is converted, skipped and failed, the report, the mirrored tree, the replacement of
// earlier exports, usage errors, acquisitions refused because their exports would clash, the
// staging directories of killed runs, two runs into one output directory, and a batch stopped
// by a signal leaving only complete exports.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/tools/CliRunner.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

void MakeDemo(const fs::path& dir) {
    const RunResult result = RunDuzu2({"demo", dir.string()});
    ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
}

void Truncate(const fs::path& file, std::uintmax_t nBytes) {
    fs::resize_file(file, nBytes);
}

void FlipByte(const fs::path& file, std::streamoff iAt) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(iAt);
    char c = 0;
    f.get(c);
    f.seekp(iAt);
    f.put(static_cast<char>(c ^ 0x5a));
}

nlohmann::json ReadJson(const fs::path& path) {
    return nlohmann::json::parse(ReadFileBytes(path));
}

// Everything below `dir` whose name says it is a staging directory or a temporary file.
std::vector<fs::path> LeftOvers(const fs::path& dir) {
    std::vector<fs::path> arrFound;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string sName = entry.path().filename().string();
        if (sName.find(".converting-") != std::string::npos ||
            sName.find(".tmp-") != std::string::npos) {
            arrFound.push_back(entry.path());
        }
    }
    return arrFound;
}

std::map<std::string, std::string> StatusByUnt(const nlohmann::json& report) {
    std::map<std::string, std::string> mapStatus;
    for (const auto& acq : report["acquisitions"]) {
        mapStatus[fs::path(acq["unt"].get<std::string>()).parent_path().filename().string()] =
            acq["status"];
    }
    return mapStatus;
}

class ConvertCommand : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* psz : {"a/run1", "a/b/run2", "run3", "bad/truncated", "bad/flipped"})
            MakeDemo(Archive() / psz);
        Truncate(Archive() / "bad/truncated/demo.unt", 3000);
        FlipByte(
            Archive() / "bad/flipped/demo.unt",
            static_cast<std::streamoff>(fs::file_size(Archive() / "bad/flipped/demo.unt") / 2));
    }

    fs::path Archive() const { return m_scratch / "archive"; }
    fs::path Out() const { return m_scratch / "out"; }

    ScratchDir m_scratch;  // the tree and the exports
};

TEST_F(ConvertCommand, ConvertsTheTreeInParallelAndReportsEachFailure) {
    const RunResult result = RunDuzu2({"convert", Archive().string(), "-r", "-o", Out().string(),
                                       "-j", "4", "--format", "csv,json"});
    EXPECT_EQ(result.iExitStatus, 1) << result.sErr;
    EXPECT_THAT(result.sOut, HasSubstr("converted 3, skipped 0, failed 2"));
    EXPECT_THAT(result.sOut,
                HasSubstr("failed: " + (Archive() / "bad/truncated/demo.unt").string()));
    EXPECT_THAT(result.sOut, HasSubstr("failed: " + (Archive() / "bad/flipped/demo.unt").string()));

    const auto report = ReadJson(Out() / "convert-report.json");
    EXPECT_EQ(report["kind"], "convert_report");
    EXPECT_EQ(report["summary"]["converted"], 3);
    EXPECT_EQ(report["summary"]["failed"], 2);
    const auto mapStatus = StatusByUnt(report);
    EXPECT_EQ(mapStatus.at("run1"), "converted");
    EXPECT_EQ(mapStatus.at("truncated"), "failed");
    for (const auto& acq : report["acquisitions"]) {
        if (acq["status"] == "failed") {
            EXPECT_FALSE(acq["error"]["kind"].get<std::string>().empty());
            EXPECT_FALSE(fs::exists(Out() / acq["export"].get<std::string>()))
                << "no export of a failed acquisition";
        } else {
            EXPECT_TRUE(acq["error"].is_null());
        }
    }
    // The tree is mirrored under the source's own name, one complete export each.
    for (const char* psz : {"archive/a/run1", "archive/a/b/run2", "archive/run3"}) {
        const auto manifest = ReadJson(Out() / psz / "manifest.json");
        EXPECT_EQ(manifest["formats"], nlohmann::json::array({"csv", "json"})) << psz;
        EXPECT_EQ(manifest["declarations"].size(), 13u) << psz;
        EXPECT_TRUE(fs::exists(Out() / psz / "trace-00-uv-254nm.json")) << psz;
    }
    EXPECT_THAT(LeftOvers(Out()), ::testing::IsEmpty());
}

// Formats written by several jobs at once, ANDI's netCDF library (not thread-safe) among them:
// each converted export holds, file for file and byte for byte, what `export` alone writes.
struct ParallelCase {
    const char* pszName;
    const char* pszFormats;
    const char* pszJobs;
};

void PrintTo(const ParallelCase& c, std::ostream* pOut) {
    *pOut << "--format " << c.pszFormats << " -j " << c.pszJobs;
}

class ConvertCommandInParallel : public ConvertCommand,
                                 public ::testing::WithParamInterface<ParallelCase> {};

TEST_P(ConvertCommandInParallel, WritesWhatOneExportWrites) {
    for (int i = 0; i < 6; ++i) MakeDemo(Archive() / "more" / ("run" + std::to_string(i)));
    const ParallelCase& c = GetParam();
    const RunResult result = RunDuzu2({"convert", Archive().string(), "-r", "-o", Out().string(),
                                       "-j", c.pszJobs, "--format", c.pszFormats});
    EXPECT_EQ(result.iExitStatus, 1) << result.sErr;
    EXPECT_THAT(result.sOut, HasSubstr("converted 9, skipped 0, failed 2"));
    for (const char* psz : {"a/run1", "run3", "more/run0", "more/run5"}) {
        const fs::path alone = m_scratch / "alone" / psz;
        ASSERT_EQ(RunDuzu2({"export", (Archive() / psz).string(), "-o", alone.string(), "--format",
                            c.pszFormats})
                      .iExitStatus,
                  0);
        const auto manifest = ReadJson(alone / "manifest.json");
        for (const auto& file : manifest["files"]) {
            const std::string sPath = file["path"];
            EXPECT_EQ(ReadFileBytes(Out() / "archive" / psz / sPath), ReadFileBytes(alone / sPath))
                << psz << "/" << sPath;
        }
    }
    EXPECT_THAT(LeftOvers(Out()), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertCommandInParallel,
                         ::testing::Values(ParallelCase{"andi_j4", "andi", "4"},
                                           ParallelCase{"csv_andi_j4", "csv,andi", "4"}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(ConvertCommand, SkipExistingConvertsOnlyWhatIsNewOrFailed) {
    RunDuzu2({"convert", Archive().string(), "-r", "-o", Out().string()});
    RunResult again =
        RunDuzu2({"convert", Archive().string(), "-r", "-o", Out().string(), "--skip-existing"});
    EXPECT_EQ(again.iExitStatus, 1);
    EXPECT_THAT(again.sOut, HasSubstr("converted 0, skipped 3, failed 2"));

    // Mend the damaged ones: the next nightly run converts just those two.
    for (const char* psz : {"bad/truncated", "bad/flipped"}) {
        fs::remove_all(Archive() / psz);
        MakeDemo(Archive() / psz);
    }
    again =
        RunDuzu2({"convert", Archive().string(), "-r", "-o", Out().string(), "--skip-existing"});
    EXPECT_EQ(again.iExitStatus, 0) << again.sOut << again.sErr;
    EXPECT_THAT(again.sOut, HasSubstr("converted 2, skipped 3, failed 0"));

    // A format the earlier exports lack makes them out of date.
    again = RunDuzu2({"convert", Archive().string(), "-r", "-o", Out().string(), "--skip-existing",
                      "--format", "json"});
    EXPECT_THAT(again.sOut, HasSubstr("converted 5, skipped 0, failed 0"));
    EXPECT_FALSE(fs::exists(Out() / "archive/run3/trace-00-uv-254nm.csv"))
        << "the earlier export's files are gone";
    EXPECT_TRUE(fs::exists(Out() / "archive/run3/trace-00-uv-254nm.json"));
    EXPECT_THAT(LeftOvers(Out()), ::testing::IsEmpty());
}

TEST_F(ConvertCommand, LeavesADirectoryThatIsNotAnExportAsItIs) {
    const fs::path taken = Out() / "run3";
    fs::create_directories(taken);
    std::ofstream(taken / "notes.txt") << "mine";
    RunResult result = RunDuzu2({"convert", (Archive() / "run3").string(), "-o", Out().string()});
    EXPECT_EQ(result.iExitStatus, 1);
    EXPECT_THAT(result.sOut, HasSubstr("is not an export"));
    EXPECT_EQ(ReadFileBytes(taken / "notes.txt"), "mine");

    // An earlier export with a file of someone else's beside it is not replaced either.
    fs::remove_all(taken);
    ASSERT_EQ(
        RunDuzu2({"convert", (Archive() / "run3").string(), "-o", Out().string()}).iExitStatus, 0);
    std::ofstream(taken / "notes.txt") << "mine";
    result = RunDuzu2({"convert", (Archive() / "run3").string(), "-o", Out().string()});
    EXPECT_EQ(result.iExitStatus, 1);
    EXPECT_THAT(result.sOut, HasSubstr("notes.txt, which is not part of its export"));
    EXPECT_EQ(ReadFileBytes(taken / "notes.txt"), "mine");
    EXPECT_THAT(LeftOvers(Out()), ::testing::IsEmpty());
}

TEST_F(ConvertCommand, RefusesWhatCannotBeConvertedAsAUsageError) {
    struct Case {
        const char* pszName;
        std::vector<std::string> arrArgs;
        std::string sMessage;
    };
    const std::vector<Case> arrCases = {
        {"missing source",
         {(m_scratch / "nothing").string(), "-o", Out().string()},
         "does not exist"},
        {"a tree without -r", {Archive().string(), "-o", Out().string()}, "pass -r"},
        {"output inside an acquisition",
         {(Archive() / "run3").string(), "-o", (Archive() / "run3" / "x").string()},
         "refusing to write into the acquisition directory"},
        {"output is the acquisition itself",
         {(Archive() / "run3").string(), "-o", (Archive() / "run3").string()},
         "refusing to write into the acquisition directory " + (Archive() / "run3").string() +
             ": it is the output directory"},
        {"output is an acquisition inside the tree",
         {Archive().string(), "-r", "-o", (Archive() / "a/run1").string()},
         "it is the output directory"},
        {"source inside the output",
         {(Archive() / "a").string(), "-r", "-o", Archive().string()},
         "lies inside the output directory"},
        {"source tree is the output",
         {Archive().string(), "-r", "-o", Archive().string()},
         "the source " + Archive().string() + " is the output directory itself"},
        {"no jobs", {Archive().string(), "-r", "-o", Out().string(), "-j", "0"}, "jobs"},
        {"unknown format",
         {Archive().string(), "-r", "-o", Out().string(), "--format", "xls"},
         "format"},
    };
    for (const auto& c : arrCases) {
        std::vector<std::string> arrArgs{"convert"};
        arrArgs.insert(arrArgs.end(), c.arrArgs.begin(), c.arrArgs.end());
        const RunResult result = RunDuzu2(arrArgs);
        EXPECT_EQ(result.iExitStatus, 2) << c.pszName << ": " << result.sErr;
        EXPECT_THAT(result.sErr, HasSubstr(c.sMessage)) << c.pszName;
        EXPECT_FALSE(fs::exists(Out() / "convert-report.json")) << c.pszName;
    }
}

TEST_F(ConvertCommand, AnOutputInsideTheSourceTreeIsNotSearched) {
    const fs::path inside = Archive() / "exports";
    ASSERT_EQ(
        RunDuzu2({"convert", (Archive() / "a").string(), "-r", "-o", inside.string()}).iExitStatus,
        0);
    const RunResult result =
        RunDuzu2({"convert", (Archive() / "a").string(), "-r", "-o", inside.string()});
    EXPECT_THAT(result.sOut, HasSubstr("converted 2, skipped 0, failed 0"));
}

// Exports whose directories would clash are refused before any work, each in its report row:
// the others go on, and nothing of the refused one reaches the export of the other.
TEST_F(ConvertCommand, RefusesAnAcquisitionWhoseExportWouldReplaceOrHoldAnother) {
    struct Case {
        const char* pszName;
        std::vector<std::string> arrSources;  // below the scratch directory
        bool bRecursive;
        const char* pszConverted;  // its export, below Out()
        const char* pszRefused;    // the .unt refused
        const char* pszMessage;
    };
    MakeDemo(m_scratch / "x1/run");
    MakeDemo(m_scratch / "x2/run");
    MakeDemo(m_scratch / "nest");
    MakeDemo(m_scratch / "nest/inner");
    const std::vector<Case> arrCases = {
        {"two sources of the same name",
         {"x1/run", "x2/run"},
         false,
         "run",
         "x2/run/demo.unt",
         "is that of"},
        {"an acquisition inside another's directory",
         {"nest"},
         true,
         "nest",
         "nest/inner/demo.unt",
         "would lie inside"},
    };
    for (const auto& c : arrCases) {
        fs::remove_all(Out());
        std::vector<std::string> arrArgs{"convert"};
        for (const auto& sSource : c.arrSources) arrArgs.push_back((m_scratch / sSource).string());
        if (c.bRecursive) arrArgs.push_back("-r");
        arrArgs.insert(arrArgs.end(), {"-o", Out().string(), "-j", "2"});
        const RunResult result = RunDuzu2(arrArgs);
        EXPECT_EQ(result.iExitStatus, 1) << c.pszName << ": " << result.sErr;
        EXPECT_THAT(result.sOut, HasSubstr("converted 1, skipped 0, failed 1")) << c.pszName;
        const std::string sRefused = (m_scratch / c.pszRefused).string();
        EXPECT_THAT(result.sOut, HasSubstr("failed: " + sRefused + ": usage error: ")) << c.pszName;
        EXPECT_THAT(result.sOut, HasSubstr(c.pszMessage)) << c.pszName;

        // The export in place is the other acquisition's, whole and alone.
        const auto manifest = ReadJson(Out() / c.pszConverted / "manifest.json");
        EXPECT_NE(manifest["acquisition"]["unt"], sRefused) << c.pszName;
        for (const auto& entry : fs::directory_iterator(Out() / c.pszConverted))
            EXPECT_TRUE(entry.is_regular_file()) << c.pszName << ": " << entry.path();
        const auto report = ReadJson(Out() / "convert-report.json");
        for (const auto& acq : report["acquisitions"]) {
            if (acq["unt"] != sRefused) continue;
            EXPECT_EQ(acq["status"], "failed") << c.pszName;
            EXPECT_EQ(acq["error"]["kind"], "usage error") << c.pszName;
        }
        EXPECT_THAT(LeftOvers(Out()), ::testing::IsEmpty()) << c.pszName;
    }
}

// A staging directory left by a killed run is never reused, though this run has the PID that
// run had (as every run in a fresh container does): it is removed, as is any other whose run is
// gone, while one a live run holds stays.
TEST_F(ConvertCommand, RemovesTheStagingOfRunsThatAreGoneAndNeverReusesOne) {
    fs::create_directories(Out());
    const fs::path live = Out() / ".run3.converting-1-7";  // held by this test: alive
    fs::create_directories(live);
    const int iLiveFd = ::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(iLiveFd, 0);
    ASSERT_EQ(::flock(iLiveFd, LOCK_EX), 0);
    const fs::path other = Out() / ".run3.converting-999999999-3";  // a run long gone
    fs::create_directories(other);
    std::ofstream(other / "stray.csv") << "not ours";

    const std::string sBinary = Duzu2Binary().string();
    const std::vector<std::string> arrArgs{sBinary, "convert", (Archive() / "run3").string(), "-o",
                                           Out().string()};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The name this process's first staging directory gets, left by an earlier "us".
        const fs::path same = Out() / (".run3.converting-" + std::to_string(::getpid()) + "-0");
        fs::create_directories(same);
        std::ofstream(same / "stray.csv") << "left by a killed run";
        std::vector<char*> argv;
        for (const auto& s : arrArgs) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int iStatus = 0;
    ASSERT_EQ(::waitpid(pid, &iStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);

    EXPECT_FALSE(fs::exists(Out() / "run3" / "stray.csv")) << "a killed run's file in the export";
    const auto manifest = ReadJson(Out() / "run3" / "manifest.json");
    std::size_t nFiles = 0;
    for (const auto& entry : fs::directory_iterator(Out() / "run3")) {
        (void)entry;
        ++nFiles;
    }
    EXPECT_EQ(nFiles, manifest["files"].size() + 1) << "the manifest's files and itself only";
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(fs::exists(Out() / (".run3.converting-" + std::to_string(pid) + "-0")));
    EXPECT_TRUE(fs::exists(live)) << "a live run's staging directory is left alone";
    ::close(iLiveFd);
    fs::remove_all(live);
    EXPECT_THAT(LeftOvers(Out()), ::testing::IsEmpty());
}

void MakeMany(const fs::path& dir, int n) {
    for (int i = 0; i < n; ++i) MakeDemo(dir / ("run" + std::to_string(i)));
}

void WaitForFirstExport(const fs::path& dir) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir) || fs::is_empty(dir)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A second run into an output directory in use fails at once and touches nothing there; the
// first goes on undisturbed.
TEST_F(ConvertCommand, ASecondRunIntoTheSameOutputFailsAtOnce) {
    MakeMany(Archive() / "many", 30);
    RunningDuzu2 first({"convert", (Archive() / "many").string(), "-r", "-o", Out().string(), "-j",
                        "1", "--format", "csv,json"});
    WaitForFirstExport(Out() / "many");
    const RunResult second =
        RunDuzu2({"convert", (Archive() / "run3").string(), "-o", Out().string()});
    const bool bFirstStillRan = !first.Exited();
    EXPECT_EQ(second.iExitStatus, 1) << second.sErr;
    EXPECT_THAT(second.sErr, HasSubstr("file system error: the output directory " +
                                       fs::weakly_canonical(Out()).string() +
                                       " is in use by another duzu2 convert (process "));
    EXPECT_FALSE(fs::exists(Out() / "run3"));
    const RunResult result = first.Wait();
    EXPECT_EQ(result.iExitStatus, 0) << result.sErr;
    EXPECT_THAT(result.sOut, HasSubstr("converted 30, skipped 0, failed 0"));
    EXPECT_TRUE(bFirstStillRan) << "the second run was not at once";
    EXPECT_EQ(ReadJson(Out() / "convert-report.json")["summary"]["converted"], 30);
    EXPECT_THAT(LeftOvers(Out()), ::testing::IsEmpty());

    // Once the first has ended, the directory is free.
    EXPECT_EQ(
        RunDuzu2({"convert", (Archive() / "run3").string(), "-o", Out().string()}).iExitStatus, 0);
}

// Ctrl-C, kill and a closed terminal alike stop the batch between acquisitions: the exports in
// place are complete, the rest recorded as not started, no staging directory left behind.
TEST_F(ConvertCommand, AStopSignalEndsTheBatchLeavingOnlyCompleteExports) {
    MakeMany(Archive() / "many", 40);
    for (const int iSignal : {SIGINT, SIGTERM, SIGHUP}) {
        const fs::path out = m_scratch / ("out-" + std::to_string(iSignal));
        RunningDuzu2 run({"convert", (Archive() / "many").string(), "-r", "-o", out.string(), "-j",
                          "1", "--format", "csv,json"});
        // Stop it as soon as the first export is in place.
        WaitForFirstExport(out / "many");
        run.Signal(iSignal);
        const RunResult result = run.Wait();
        EXPECT_EQ(result.iExitStatus, 128 + iSignal) << iSignal << ": " << result.sErr;

        ASSERT_TRUE(fs::exists(out / "convert-report.json")) << iSignal;
        const auto report = ReadJson(out / "convert-report.json");
        EXPECT_GT(report["summary"]["not_started"].get<int>(), 0) << iSignal;
        EXPECT_EQ(report["summary"]["failed"], 0) << iSignal;
        std::size_t nComplete = 0;
        for (const auto& entry : fs::directory_iterator(out / "many")) {
            EXPECT_TRUE(fs::exists(entry.path() / "manifest.json"))
                << iSignal << ": " << entry.path() << " is not a complete export";
            ++nComplete;
        }
        EXPECT_EQ(nComplete, report["summary"]["converted"].get<std::size_t>()) << iSignal;
        EXPECT_THAT(LeftOvers(out), ::testing::IsEmpty()) << iSignal;
    }
}

}  // namespace
}  // namespace DuzU2Test
