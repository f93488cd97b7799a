// Replays every input kept in fuzz/corpus/ (the seeds and every finding the fuzzers ever made)
// through the fuzz targets' own bodies, so an old crash that comes back fails the ordinary run.
// A finding aborts the test program, naming what went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "component/ReaderComponent.h"
#include "fuzz/ReaderFuzzing.h"
#include "tests/support/LeakCheck.h"

namespace {

namespace fs = std::filesystem;

const bool g_bCounted = [] {
    DuzU2Test::AddLiveCounter("reader component objects",
                              [] { return Norv::Pevo::Component::LiveObjectCount(); });
    return true;
}();

fs::path CorpusDirectory(const char* pszKind) {
    return fs::path(DUZU2_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus" / pszKind;
}

std::vector<fs::path> Inputs(const char* pszKind) {
    std::vector<fs::path> arrPaths;
    for (const fs::directory_entry& entry : fs::directory_iterator(CorpusDirectory(pszKind))) {
        if (entry.is_regular_file()) arrPaths.push_back(entry.path());
    }
    std::sort(arrPaths.begin(), arrPaths.end());
    return arrPaths;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Corpus {
    const char* m_pszKind;
    void (*m_fuzz)(const std::uint8_t*, std::size_t);
};

TEST(FuzzCorpusTest, EveryKeptInputIsHandledSoundly) {
    const Corpus arrCorpora[] = {{"unt", &DuzU2Fuzz::FuzzUntReader}, {"u2", &DuzU2Fuzz::FuzzU2Reader}};
    for (const Corpus& corpus : arrCorpora) {
        std::vector<fs::path> arrInputs = Inputs(corpus.m_pszKind);
        EXPECT_FALSE(arrInputs.empty()) << "no seeds in " << CorpusDirectory(corpus.m_pszKind);
        for (const fs::path& input : arrInputs) {
            SCOPED_TRACE(input.filename().string());
            std::vector<std::uint8_t> arrBytes = ReadBytes(input);
            corpus.m_fuzz(arrBytes.data(), arrBytes.size());
        }
    }
}

}  // namespace
