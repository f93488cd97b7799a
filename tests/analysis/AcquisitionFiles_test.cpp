// Where the files of an acquisition are found: the spectra path rule, the directory part, and
// sibling files whatever their letter case.
#include "analysis/AcquisitionFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace Norv::Pevo::Lc::DuzU2;

TEST(SpectraPathFor, ReplacesTheLastDotOfTheFileNameOnly) {
    const std::pair<std::string, std::string> aCases[] = {
        {"run.unt", "run.u2"},
        {"dir/run.UNT", "dir/run.u2"},
        {"dir/run.v1.unt", "dir/run.v1.u2"},
        {"dir/.unt", "dir/.u2"},
        {"dir/run", "dir/run.u2"},
        {"dir.d/run", "dir.d/run.u2"},
        {"dir/run.", "dir/run.u2"},
        {"/a.b/c.d/e", "/a.b/c.d/e.u2"},
    };
    for (const auto& [sIn, sOut] : aCases) EXPECT_EQ(SpectraPathFor(sIn), sOut) << sIn;
}

TEST(DirectoryOf, GivesTheDirectoryPart) {
    const std::pair<std::string, std::string> aCases[] = {
        {"run.unt", "."}, {"d/run.unt", "d"}, {"/run.unt", "/"}, {"/a/b/run.unt", "/a/b"}};
    for (const auto& [sIn, sOut] : aCases) EXPECT_EQ(DirectoryOf(sIn), sOut) << sIn;
}

class AcquisitionDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        std::string sTemplate = (fs::temp_directory_path() / "duzu2-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(sTemplate.data()), nullptr);
        m_dir = sTemplate;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void Touch(const std::string& sName, std::size_t cb = 1) {
        std::ofstream(m_dir / sName, std::ios::binary) << std::string(cb, 'x');
    }
    fs::path m_dir;
};

TEST_F(AcquisitionDirectory, SiblingsMatchWhateverTheirCaseExactNameFirst) {
    Touch("SampleInfo.XML");
    EXPECT_EQ(FindSiblingFile(m_dir.string(), "sampleinfo.xml"), (m_dir / "SampleInfo.XML").string());
    Touch("sampleinfo.xml");
    EXPECT_EQ(FindSiblingFile(m_dir.string(), "sampleinfo.xml"), (m_dir / "sampleinfo.xml").string());
    EXPECT_EQ(FindSiblingFile(m_dir.string(), "none.xml"), std::nullopt);
    fs::create_directory(m_dir / "dir.xml");
    EXPECT_EQ(FindSiblingFile(m_dir.string(), "dir.xml"), std::nullopt) << "directories are no files";
}

TEST_F(AcquisitionDirectory, KwsFilesAreListedByExtensionInAnyCase) {
    Touch("b.KWS");
    Touch("a.kws");
    Touch("a.kwsx");
    Touch("kws");
    fs::create_directory(m_dir / "sub");
    std::ofstream(m_dir / "sub" / "c.kws") << "x";
    EXPECT_EQ(FindKwsFiles(m_dir.string()),
              (std::vector<std::string>{(m_dir / "a.kws").string(), (m_dir / "b.KWS").string()}));
}

TEST_F(AcquisitionDirectory, SpectraFileOf7168BytesIsNotUsed) {
    Touch("run.unt");
    Touch("run.u2", 7168);
    EXPECT_EQ(LocateAcquisitionFiles((m_dir / "run.unt").string()).sU2Path, std::nullopt);
    Touch("run.u2", 7169);
    EXPECT_EQ(LocateAcquisitionFiles((m_dir / "run.unt").string()).sU2Path,
              (m_dir / "run.u2").string());
    Touch("run.u2", 0);
    EXPECT_EQ(LocateAcquisitionFiles((m_dir / "run.unt").string()).sU2Path,
              (m_dir / "run.u2").string()) << "an empty .u2 file is used, and fails its header test";
}

}  // namespace
