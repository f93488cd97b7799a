// Where the files of an acquisition are found: the spectra path rule, the directory part,
// sibling files whatever their letter case, links, and a directory that cannot be listed (an
// error, with the system's reason).
#include "analysis/AcquisitionFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "contracts/Errors.h"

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
    EXPECT_EQ(FindSiblingFile(m_dir.string(), "sampleinfo.xml"),
              (m_dir / "SampleInfo.XML").string());
    Touch("sampleinfo.xml");
    EXPECT_EQ(FindSiblingFile(m_dir.string(), "sampleinfo.xml"),
              (m_dir / "sampleinfo.xml").string());
    EXPECT_EQ(FindSiblingFile(m_dir.string(), "none.xml"), std::nullopt);
    fs::create_directory(m_dir / "dir.xml");
    EXPECT_EQ(FindSiblingFile(m_dir.string(), "dir.xml"), std::nullopt)
        << "directories are no files";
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
              (m_dir / "run.u2").string())
        << "an empty .u2 file is used, and fails its header test";
}

TEST_F(AcquisitionDirectory, LinksCountAsWhatTheyLeadTo) {
    Touch("data.bin", 7169);
    fs::create_directory(m_dir / "sub");
    fs::create_symlink("data.bin", m_dir / "run.u2");
    fs::create_symlink("data.bin", m_dir / "SampleInfo.XML");
    fs::create_symlink("data.bin", m_dir / "b.kws");
    fs::create_symlink("gone.bin", m_dir / "a.kws");
    fs::create_symlink("sub", m_dir / "c.kws");
    const AcquisitionFiles files = LocateAcquisitionFiles((m_dir / "run.unt").string());
    EXPECT_EQ(files.sU2Path, (m_dir / "run.u2").string());
    EXPECT_EQ(files.sSampleInfoPath, (m_dir / "SampleInfo.XML").string());
    EXPECT_EQ(files.arrKwsPaths, (std::vector<std::string>{(m_dir / "b.kws").string()}))
        << "a dangling link and a link to a directory are no files";
}

// While it lives, the process can open no further descriptor: a directory cannot be listed.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int iLowestFree = ::open("/dev/null", O_RDONLY);
        if (iLowestFree < 0) return;
        ::close(iLowestFree);
        rlimit limit = m_saved;
        limit.rlim_cur = static_cast<rlim_t>(iLowestFree);
        m_bLowered = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;
    ~NoFreeDescriptor() {
        if (m_bLowered) ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // False where the limit could not be lowered or is not enforced (valgrind only pretends).
    bool InForce() const {
        if (!m_bLowered) return false;
        const int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) ::close(fd);
        return fd < 0;
    }

private:
    rlimit m_saved{};
    bool m_bLowered = false;
};

// A directory that cannot be listed would hide its .kws file, and the rule that there is at
// most one: the lookup fails with the system's reason instead of answering without it.
void ExpectListingError(const std::string& sDirectory, std::errc expected) {
    for (const auto& lookup : std::vector<std::function<void()>>{
             [&] { LocateAcquisitionFiles(sDirectory + "/run.unt"); },
             [&] { FindKwsFiles(sDirectory); },
             [&] { FindSiblingFile(sDirectory, "sampleinfo.xml"); }}) {
        try {
            lookup();
            ADD_FAILURE() << "the directory was taken as listed: " << sDirectory;
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.Code(), expected) << sDirectory;
            EXPECT_EQ(std::string(e.what()),
                      "Could not list the directory " + sDirectory + ": " + e.Code().message());
        }
    }
}

TEST_F(AcquisitionDirectory, ADirectoryThatCannotBeListedFailsWithTheSystemsReason) {
    Touch("file");
    ExpectListingError((m_dir / "file").string(), std::errc::not_a_directory);
    ExpectListingError((m_dir / "missing").string(), std::errc::no_such_file_or_directory);
}

// The directory exists and holds the files, but no descriptor is left to list it with.
TEST_F(AcquisitionDirectory, ADirectoryListedWithoutAFreeDescriptorFailsWithTheSystemsReason) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime checks memory through a pipe of its own, which needs descriptors.
    GTEST_SKIP() << "not under the sanitizers";
#endif
    Touch("run.unt");
    Touch("run.kws");
    const NoFreeDescriptor noDescriptor;
    if (!noDescriptor.InForce()) GTEST_SKIP() << "the descriptor limit is not in force here";
    ExpectListingError(m_dir.string(), std::errc::too_many_files_open);
}

// readdir ends a listing with null both at its end and on a failure; only errno tells them
// apart. A failure at any entry fails the lookup.
TEST_F(AcquisitionDirectory, AListingThatFailsPartWayFailsWithTheSystemsReason) {
    Touch("run.unt");
    Touch("a.kws");
    Touch("b.kws");
    for (int n : {1, 2, 4}) {
        SCOPED_TRACE(n);
        FailNthDirectoryRead(n, EIO);
        try {
            LocateAcquisitionFiles((m_dir / "run.unt").string());
            ADD_FAILURE() << "the listing's failure was taken as its end";
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.Code(), std::errc::io_error);
            EXPECT_EQ(
                std::string(e.what()).rfind("Could not list the directory " + m_dir.string(), 0),
                0u)
                << e.what();
        }
        FailNthDirectoryRead(0, 0);
    }
    EXPECT_EQ(LocateAcquisitionFiles((m_dir / "run.unt").string()).arrKwsPaths.size(), 2u);
}

}  // namespace

TEST_F(AcquisitionDirectory, ADirectoryGivesItsOneUntFileAndItsSiblingsFromOneListing) {
    struct Case {
        const char* pszName;
        std::vector<std::string> arrFiles;  // created in the directory
        std::vector<std::string> arrUnt;    // the .unt files found, in name order
    };
    const Case aCases[] = {
        {"no .unt file", {"run.u2", "notes.txt"}, {}},
        {"one .unt file", {"run.unt", "run.u2", "sampleinfo.xml", "run.kws"}, {"run.unt"}},
        {"one in capitals", {"RUN.UNT", "RUN.U2"}, {"RUN.UNT"}},
        {"two .unt files", {"b.unt", "a.UNT"}, {"a.UNT", "b.unt"}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        fs::remove_all(m_dir);
        fs::create_directory(m_dir);
        for (const auto& sName : c.arrFiles) Touch(sName, 8000);
        fs::create_directory(m_dir / "folder.unt");  // a directory is not a trace file

        const DirectoryAcquisition found = LocateAcquisitionOfDirectory(m_dir.string());
        std::vector<std::string> arrExpected;
        for (const auto& sName : c.arrUnt) arrExpected.push_back((m_dir / sName).string());
        EXPECT_EQ(found.arrUntPaths, arrExpected);
        ASSERT_EQ(found.files.has_value(), arrExpected.size() == 1);
        if (found.files) {
            // The same files as located from the .unt path itself.
            const AcquisitionFiles expected = LocateAcquisitionFiles(arrExpected.front());
            EXPECT_EQ(found.files->sUntPath, expected.sUntPath);
            EXPECT_EQ(found.files->sU2Path, expected.sU2Path);
            EXPECT_EQ(found.files->sSampleInfoPath, expected.sSampleInfoPath);
            EXPECT_EQ(found.files->arrKwsPaths, expected.arrKwsPaths);
            EXPECT_TRUE(found.files->sU2Path.has_value());
        }
    }
}

TEST_F(AcquisitionDirectory, ADirectoryThatCannotBeListedIsAFileSystemError) {
    Touch("run.unt");
    FailNthDirectoryRead(1, EIO);
    EXPECT_THROW(LocateAcquisitionOfDirectory(m_dir.string()), FileSystemError);
    FailNthDirectoryRead(0, 0);
}
