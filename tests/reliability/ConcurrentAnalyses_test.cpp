// Separate analyses on separate threads: the module keeps no shared state but what the platform
// guards (the COM start-up count, the class registry, the memory pools, the debug sink), so
// threads that each open their own analysis, of the same file or of different files, read
// exactly what one thread alone reads. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/Analysis.h"
#include "demo/DemoAcquisition.h"
#include "tests/reliability/TempDirectory.h"

namespace DuzU2Test {
namespace {

using Norv::Pevo::Lc::DuzU2::Analysis;
using Norv::Pevo::Tools::DemoSize;
using Norv::Pevo::Tools::WriteDemoAcquisition;

// Everything an analysis hands out, in one flat list: each trace's times and values, then each
// spectrum's time and intensities.
std::vector<double> ReadEverything(const std::string& sUntPath) {
    std::vector<double> arrAll;
    Analysis analysis(sUntPath);
    for (const auto& pDecl : analysis.GetTraceDeclarations()) {
        const auto pData = analysis.GetTraceDataCollection(pDecl->TraceId());
        arrAll.insert(arrAll.end(), pData->Times().begin(), pData->Times().end());
        arrAll.insert(arrAll.end(), pData->Values().begin(), pData->Values().end());
    }
    for (const auto& pSource : analysis.GetSpectrumSourceDeclarations()) {
        const auto pCollection = analysis.GetSpectrumCollection(pSource->SpectrumCollectionId());
        for (std::int32_t i = 0; i < pCollection->NumberOfSpectra(); ++i) {
            const auto pSpectrum = pCollection->Item(i);
            arrAll.push_back(pSpectrum->Time());
            const auto arrIntensity = pSpectrum->Intensity();
            arrAll.insert(arrAll.end(), arrIntensity.begin(), arrIntensity.end());
            pSpectrum->Dispose();
        }
        pCollection->Dispose();
    }
    const auto arrInfo = analysis.SampleInfo();
    arrAll.push_back(static_cast<double>(arrInfo.size()));
    analysis.Close();
    analysis.Dispose();
    return arrAll;
}

TEST(ConcurrentAnalyses, ThreadsOnTheSameAndOnDifferentFilesReadWhatOneThreadReads) {
    constexpr int s_nThreads = 6;
    constexpr int s_nRounds = 3;
    TempDirectory dir;
    // Two acquisitions of different sizes: a large block and small ones from the pools.
    const std::vector<std::string> arrFiles = {
        (dir.Path() / "small").string() + "/demo.unt",
        (dir.Path() / "large").string() + "/demo.unt",
    };
    WriteDemoAcquisition(
        dir.Path() / "small",
        DemoSize{.iPointsPerTrace = 200, .iSpectra = 40, .iPointsPerSpectrum = 50});
    WriteDemoAcquisition(
        dir.Path() / "large",
        DemoSize{.iPointsPerTrace = 300'000, .iSpectra = 60, .iPointsPerSpectrum = 206});
    std::vector<std::vector<double>> arrExpected;
    for (const auto& sFile : arrFiles) arrExpected.push_back(ReadEverything(sFile));

    std::barrier start(s_nThreads);
    std::vector<int> arrMismatches(s_nThreads, 0);
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < s_nThreads; ++t) {
        arrThreads.emplace_back([&, t] {
            start.arrive_and_wait();  // all open at once
            for (int round = 0; round < s_nRounds; ++round) {
                // Even threads stay on one file, odd threads alternate: same and different files at
                // once.
                const std::size_t iFile = t % 2 == 0 ? 0 : static_cast<std::size_t>(round % 2);
                if (ReadEverything(arrFiles[iFile]) != arrExpected[iFile])
                    ++arrMismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : arrThreads) thread.join();
    for (int t = 0; t < s_nThreads; ++t)
        EXPECT_EQ(arrMismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
}  // namespace DuzU2Test
