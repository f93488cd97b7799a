// An export in two steps, as convert's workers make them: staged out of sight, then put in place
// by Finish; one dropped unfinished leaves nothing and an earlier export as it was; the staging
// directories of runs that are gone are removed, those of live ones never.
#include "export/batch/StagedExport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "analysis/AcquisitionFiles.h"
#include "analysis/Analysis.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "tests/tools/CliRunner.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
namespace Ex = Norv::Pevo::Export;
using Norv::Pevo::Lc::DuzU2::Analysis;
using Norv::Pevo::Lc::DuzU2::LocateAcquisitionFiles;

class StagedExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_acq.Detector(0, 1, 254, "UV1").Instrument(1, "LC");
        m_acq.TimeTrace(16, {0.0f, 0.5f, 1.0f}).Trace(4, {1.0f, 2.0f, 3.0f});
        m_sUnt = m_acq.Write();
    }

    // Stages the acquisition for `exportDir` in `formats`; the analysis is closed on return.
    Ex::StagedExport Stage(const fs::path& exportDir, std::vector<std::string> arrFormats) {
        Analysis analysis(m_sUnt);
        Ex::ExportOptions options;
        options.arrFormats = std::move(arrFormats);
        Ex::StagedExport staged =
            Ex::StageExport(analysis, LocateAcquisitionFiles(m_sUnt), exportDir, options, {});
        analysis.Close();
        return staged;
    }

    // The names in `dir`, hidden ones too.
    static std::vector<std::string> Names(const fs::path& dir) {
        std::vector<std::string> arr;
        for (const auto& entry : fs::directory_iterator(dir))
            arr.push_back(entry.path().filename().string());
        std::sort(arr.begin(), arr.end());
        return arr;
    }

    AcquisitionBuilder m_acq{"lib"};
    std::string m_sUnt;
    ScratchDir m_scratch;
};

TEST_F(StagedExportTest, AppearsOnlyAtFinishAndReplacesAnEarlierExport) {
    const fs::path out = m_scratch / "out";
    fs::create_directories(out);
    const fs::path exportDir = out / "lib";
    Ex::StagedExport first = Stage(exportDir, {"csv"});
    EXPECT_FALSE(fs::exists(exportDir));  // staged out of sight, beside it
    ASSERT_EQ(Names(out).size(), 1u);
    EXPECT_EQ(Names(out)[0].front(), '.');
    const Ex::ExportRecord record = first.Finish();
    EXPECT_TRUE(record.FirstFile("trace", 0).has_value());
    EXPECT_EQ(Names(out), std::vector<std::string>{"lib"});
    EXPECT_TRUE(fs::exists(exportDir / "manifest.json"));
    EXPECT_THROW(first.Finish(), std::logic_error);

    Ex::StagedExport second = Stage(exportDir, {"json"});
    EXPECT_THAT(ReadFileBytes(exportDir / "manifest.json"), ::testing::HasSubstr("\"csv\""));
    second.Finish();
    EXPECT_EQ(Names(out), std::vector<std::string>{"lib"});
    EXPECT_THAT(ReadFileBytes(exportDir / "manifest.json"), ::testing::HasSubstr("\"json\""));
    for (const auto& sName : Names(exportDir)) EXPECT_EQ(sName.find(".csv"), std::string::npos);
}

TEST_F(StagedExportTest, OneDroppedUnfinishedLeavesTheEarlierExportAndNoStaging) {
    const fs::path out = m_scratch / "out";
    fs::create_directories(out);
    const fs::path exportDir = out / "lib";
    Stage(exportDir, {"csv"}).Finish();
    const auto arrBefore = Names(exportDir);
    {
        Ex::StagedExport dropped = Stage(exportDir, {"json"});
        Ex::StagedExport moved = std::move(dropped);  // the staging goes with the move
        EXPECT_EQ(Names(out).size(), 2u);
    }
    EXPECT_EQ(Names(out), std::vector<std::string>{"lib"});
    EXPECT_EQ(Names(exportDir), arrBefore);
    EXPECT_THAT(ReadFileBytes(exportDir / "manifest.json"), ::testing::HasSubstr("\"csv\""));
}

TEST_F(StagedExportTest, OnlyTheStagingOfRunsThatAreGoneIsRemoved) {
    const fs::path out = m_scratch / "out";
    fs::create_directories(out);
    // Left by killed runs: staging directories by their names, with a file each.
    for (const char* psz : {".lib.converting-4242-0", ".other.converting-7-12"}) {
        fs::create_directories(out / psz);
        std::ofstream(out / psz / "trace-00.csv") << "stray";
    }
    // Not staging directories: a user's, however alike, and a file.
    for (const char* psz : {"lib.converting-1-2", ".lib.converting-x-2", ".lib.converting-1-"})
        fs::create_directories(out / psz);
    std::ofstream(out / ".file.converting-1-2") << "mine";

    Ex::StagedExport live = Stage(out / "lib", {"csv"});  // this run's, alive
    EXPECT_EQ(Ex::RemoveAbandonedStaging(out), 2u);
    std::vector<std::string> arrLeft = Names(out);
    const std::string sOurs = ".lib.converting-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(std::erase_if(arrLeft, [&](const auto& s) { return s.starts_with(sOurs); }), 1u);
    EXPECT_EQ(arrLeft, (std::vector<std::string>{".file.converting-1-2", ".lib.converting-1-",
                                                 ".lib.converting-x-2", "lib.converting-1-2"}));
    live.Finish();
    EXPECT_TRUE(fs::exists(out / "lib" / "manifest.json"));
    EXPECT_EQ(Ex::RemoveAbandonedStaging(out), 0u);
}

}  // namespace
}  // namespace DuzU2Test
