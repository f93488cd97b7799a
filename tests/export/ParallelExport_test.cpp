// One export's files written by several workers: the same bytes as on one thread, in every
// format mix and placement, and a failure raised as one thread would have met it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "demo/DemoAcquisition.h"
#include "export/ExportEntry.h"
#include "export/io/ExportWorkers.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "tests/tools/CliRunner.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
namespace Ex = Norv::Pevo::Export;

class ParallelExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pScratch = new ScratchDir();
        // Traces of 20,000 points and 700 spectra of 206 points: each CSV file is several
        // blocks, the last of each a short one.
        Norv::Pevo::Tools::WriteDemoAcquisition(
            *s_pScratch / "acq",
            {.iPointsPerTrace = 20000, .iSpectra = 700, .iPointsPerSpectrum = 206});
    }
    static void TearDownTestSuite() {
        delete s_pScratch;
        s_pScratch = nullptr;
    }

    // The files of an export of the acquisition with `nWorkers` workers.
    std::map<std::string, std::string> Export(const std::string& sOut,
                                              const std::vector<std::string>& arrFormats,
                                              std::size_t nWorkers, Ex::ExportPlacement placement,
                                              bool bMinutes) {
        Ex::ExportRequest request;
        request.sAcquisition = (*s_pScratch / "acq").string();
        request.outDir = m_scratch / sOut;
        request.placement = placement;
        request.options.arrFormats = arrFormats;
        request.options.nWorkers = nWorkers;
        request.options.bMinutes = bMinutes;
        request.options.bApplyOffsets = bMinutes;
        Ex::ExportOutcome outcome = Ex::RunExport(request);
        if (outcome.staged) outcome.staged->Finish();
        return FilesBelow(request.outDir);
    }

    static ScratchDir* s_pScratch;
    ScratchDir m_scratch;
};

ScratchDir* ParallelExportTest::s_pScratch = nullptr;

TEST_F(ParallelExportTest, WritesTheBytesOfOneThreadInEveryFormatMixAndPlacement) {
    struct Case {
        std::vector<std::string> arrFormats;
        Ex::ExportPlacement placement;
        bool bMinutes;  // and offsets applied
    };
    const Case arrCases[] = {
        {{"csv"}, Ex::ExportPlacement::Direct, false},
        {{"csv"}, Ex::ExportPlacement::Direct, true},
        {{"json"}, Ex::ExportPlacement::Direct, false},
        {{"csv", "json", "mzml", "andi"}, Ex::ExportPlacement::Direct, false},
        {{"json", "andi", "csv"}, Ex::ExportPlacement::Direct, true},
        // Staged files sync together (DeferredSync), from the workers' threads.
        {{"csv", "json", "mzml", "andi"}, Ex::ExportPlacement::IntoPlace, false},
        {{"csv"}, Ex::ExportPlacement::Staged, false},
    };
    int iCase = 0;
    for (const Case& c : arrCases) {
        SCOPED_TRACE(::testing::PrintToString(c.arrFormats) + " case " + std::to_string(iCase));
        const std::string sName = "case" + std::to_string(iCase++);
        const auto one = Export(sName + "-1", c.arrFormats, 1, c.placement, c.bMinutes);
        ASSERT_GT(one.size(), 14u);  // the traces, the spectra, sampleinfo.xml, the manifest
        for (const std::size_t nWorkers : {2u, 8u}) {
            const auto many = Export(sName + "-" + std::to_string(nWorkers), c.arrFormats, nWorkers,
                                     c.placement, c.bMinutes);
            ASSERT_EQ(many.size(), one.size());
            for (const auto& [sFile, sBytes] : one) {
                ASSERT_TRUE(many.count(sFile)) << sFile;
                // mzML names its own file's SHA-1 and offsets, which follow from the bytes.
                EXPECT_TRUE(many.at(sFile) == sBytes)
                    << sFile << " differs with " << nWorkers << " workers";
            }
        }
    }
}

TEST(ParallelExportEdges, WritesTheBytesOfOneThreadAtTheEdgesOfABlock) {
    // A trace of one row, of exactly one block of rows, and of one row more than a block.
    for (const std::size_t nPoints : {std::size_t{1}, std::size_t{8192}, std::size_t{8193}}) {
        SCOPED_TRACE(nPoints);
        ScratchDir scratch;
        AcquisitionBuilder acq{"edge"};
        std::vector<float> arrMinutes(nPoints), arrValues(nPoints);
        for (std::size_t i = 0; i < nPoints; ++i) {
            arrMinutes[i] = static_cast<float>(i) * 0.001f;
            arrValues[i] = static_cast<float>(i % 97) * 0.37f - 3.0f;
        }
        acq.Detector(0, 1, 254, "UV1").Instrument(1, "LC");
        acq.TimeTrace(16, arrMinutes).Trace(4, arrValues);
        const std::string sUnt = acq.Write();
        std::map<std::string, std::string> arrFiles[2];
        for (const std::size_t nWorkers : {1u, 4u}) {
            Ex::ExportRequest request;
            request.sAcquisition = sUnt;
            request.outDir = scratch / ("out" + std::to_string(nWorkers));
            request.options.nWorkers = nWorkers;
            Ex::RunExport(request);
            arrFiles[nWorkers == 1 ? 0 : 1] = FilesBelow(request.outDir);
        }
        ASSERT_FALSE(arrFiles[0].empty());
        EXPECT_TRUE(arrFiles[0] == arrFiles[1]);
    }
}

// Runs the tasks on `workers`; task i fails (with message "task i") when arrFails[i], and a
// task that fails late waits until a later one has failed first.
struct OrderCase {
    std::string sName;
    std::vector<bool> arrFails;
    std::size_t iLateFailure;  // fails only once a later task has failed; npos for none
    std::string sExpected;     // the failure Wait raises, or "" for none
};

TEST(ExportWorkersTest, RaisesTheEarliestFailureInTheOrderSubmittedWhicheverCameFirst) {
    const std::size_t npos = std::string::npos;
    const OrderCase arrCases[] = {
        {"none fails", {false, false, false, false}, npos, ""},
        {"one fails", {false, false, true, false}, npos, "task 2"},
        {"an earlier one fails after a later one", {false, true, false, true}, 1, "task 1"},
        {"the first fails last", {true, false, true, false, true}, 0, "task 0"},
    };
    for (const OrderCase& c : arrCases) {
        SCOPED_TRACE(c.sName);
        Ex::ExportWorkers workers(4);
        std::atomic<int> nLaterFailed{0};
        std::atomic<int> nRun{0};
        std::string sRaised;
        try {
            for (std::size_t i = 0; i < c.arrFails.size(); ++i) {
                workers.Submit([&, i] {
                    ++nRun;
                    if (i == c.iLateFailure) {
                        while (nLaterFailed == 0) std::this_thread::yield();
                    }
                    if (c.arrFails[i]) {
                        if (i != c.iLateFailure) ++nLaterFailed;
                        throw std::runtime_error("task " + std::to_string(i));
                    }
                });
            }
            workers.Wait();
        } catch (const std::runtime_error& e) {
            sRaised = e.what();
        }
        EXPECT_EQ(sRaised, c.sExpected);
        EXPECT_TRUE(workers.Failed() == !c.sExpected.empty());
    }
}

TEST(ExportWorkersTest, DropsWhatComesAfterAFailureAndStillRunsWhatCameBefore) {
    Ex::ExportWorkers workers(2);
    std::atomic<bool> bRelease{false};
    std::atomic<int> nBeforeDone{0};
    std::atomic<int> nAfterRun{0};
    // Task 0 holds its worker until task 1 has failed; task 1 fails; tasks 2.. come after it.
    workers.Submit([&] {
        while (!bRelease) std::this_thread::yield();
        ++nBeforeDone;
    });
    workers.Submit([&] {
        bRelease = true;
        throw std::runtime_error("task 1");
    });
    while (!workers.Failed()) std::this_thread::yield();
    // Once a task has failed, Submit raises that failure and queues nothing more.
    EXPECT_THROW(workers.Submit([&] { ++nAfterRun; }), std::runtime_error);
    EXPECT_THROW(workers.Wait(), std::runtime_error);
    EXPECT_EQ(nBeforeDone, 1);
    EXPECT_EQ(nAfterRun, 0);
}

TEST(ExportWorkersTest, AFailureOfTheCallerLetsTheEarlierTasksFinishAndReportTheirs) {
    // The walk fails after submitting; the tasks submitted before are earlier in the export's
    // order: Wait raises theirs if one failed, else returns and the caller raises its own.
    for (const bool bTaskFails : {false, true}) {
        Ex::ExportWorkers workers(3);
        std::atomic<int> nDone{0};
        std::string sRaised;
        try {
            try {
                // (Submit itself raises task 7's failure once it has happened.)
                for (int i = 0; i < 20; ++i) {
                    workers.Submit([&, i] {
                        ++nDone;
                        if (bTaskFails && i == 7) throw std::runtime_error("task 7");
                    });
                }
                throw std::runtime_error("the walk");
            } catch (...) {
                workers.Wait();
                throw;
            }
        } catch (const std::runtime_error& e) {
            sRaised = e.what();
        }
        EXPECT_EQ(sRaised, bTaskFails ? "task 7" : "the walk");
        if (!bTaskFails) {
            EXPECT_EQ(nDone, 20);
        }
    }
}

}  // namespace
}  // namespace DuzU2Test
