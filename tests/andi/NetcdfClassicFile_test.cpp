// The netCDF classic file that appears whole or not at all: nothing left by a file never
// committed, an earlier file replaced only by a complete one, the library's failures raised, and
// files written on several threads at once.
#include "export/andi/NetcdfClassicFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/andi/NetcdfLibrary.h"
#include "tests/tools/CliRunner.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
using Norv::Pevo::Export::NetcdfClassicFile;

void WriteSmallFile(NetcdfClassicFile& file) {
    const int iDim = file.DefineDimension("point_number", 3);
    const int iVar = file.DefineVariable("ordinate_values", NC_FLOAT, {iDim});
    file.PutText(NC_GLOBAL, "retention_unit", "Seconds");
    file.EndDefinitions();
    const std::vector<float> arrValues{1.0f, 2.0f, 3.0f};
    file.PutFloats(iVar, arrValues);
}

TEST(NetcdfClassicFile, AFileNeverCommittedLeavesNothing) {
    ScratchDir dir;
    {
        NetcdfClassicFile inDefineMode(dir / "a.cdf");
        inDefineMode.DefineDimension("point_number", 3);
        EXPECT_TRUE(fs::exists(inDefineMode.TemporaryPath()));
    }
    {
        NetcdfClassicFile written(dir / "b.cdf");
        WriteSmallFile(written);
    }
    EXPECT_EQ(EntriesIn(dir.Path()), 0u);
}

TEST(NetcdfClassicFile, AnEarlierFileIsReplacedOnlyByACommittedOne) {
    ScratchDir dir;
    const fs::path target = dir / "a.cdf";
    std::ofstream(target) << "earlier";
    {
        NetcdfClassicFile file(target);
        WriteSmallFile(file);
    }
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    NetcdfClassicFile file(target);
    WriteSmallFile(file);
    file.Commit();
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    int ncid = -1;
    ASSERT_EQ(nc_open(target.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    int iFormat = 0;
    nc_inq_format(ncid, &iFormat);
    EXPECT_EQ(iFormat, NC_FORMAT_CLASSIC);
    float arrValues[3] = {};
    int iVar = -1;
    ASSERT_EQ(nc_inq_varid(ncid, "ordinate_values", &iVar), NC_NOERR);
    ASSERT_EQ(nc_get_var_float(ncid, iVar, arrValues), NC_NOERR);
    EXPECT_THAT(arrValues, ::testing::ElementsAre(1.0f, 2.0f, 3.0f));
    nc_close(ncid);
}

// In a group synced together (a staged export), the file appears whole at Commit and the group
// holds its descriptor until it syncs.
TEST(NetcdfClassicFile, ADeferredFileAppearsAtCommitAndIsSyncedWithItsGroup) {
    ScratchDir dir;
    const std::size_t nBefore = OpenDescriptors();
    Norv::Pevo::Export::DeferredSync deferred;
    NetcdfClassicFile file(dir / "a.cdf", &deferred);
    WriteSmallFile(file);
    file.Commit();
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // the target, no temporary
    int ncid = -1;
    ASSERT_EQ(nc_open((dir / "a.cdf").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    nc_close(ncid);
    EXPECT_EQ(OpenDescriptors(), nBefore + 1);
    deferred.SyncAll(dir.Path());
    EXPECT_EQ(OpenDescriptors(), nBefore);
}

TEST(NetcdfClassicFile, FailuresAreSystemErrorsNamingTheFile) {
    ScratchDir dir;
    try {
        NetcdfClassicFile file(dir / "no" / "such" / "a.cdf");
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_THAT(e.what(), ::testing::HasSubstr("cannot create a file beside"));
    }
    NetcdfClassicFile file(dir / "a.cdf");
    file.DefineDimension("point_number", 3);
    try {
        file.DefineDimension("point_number", 4);  // the name is taken
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().category(), Norv::Pevo::Export::NetcdfCategory());
        EXPECT_EQ(e.code().value(), NC_ENAMEINUSE);
        EXPECT_THAT(e.what(), ::testing::HasSubstr("cannot write"));
    }
}

// "<kind>-<thread>-<file>.cdf" in `dir`.
fs::path ThreadFile(const fs::path& dir, const char* pszKind, int iThread, int iFile) {
    std::string sName = pszKind;
    sName += '-';
    sName += std::to_string(iThread);
    sName += '-';
    sName += std::to_string(iFile);
    sName += ".cdf";
    return dir / sName;
}

// The library is not thread-safe; the class makes it safe to write different files on different
// threads at once (and to ask for its messages meanwhile). Each file is read back whole.
// A system without the library (or with one of another kind under its name) gets an error that
// names the library and what is missing, not a crash at the first call.
TEST(NetcdfLibrary, ALibraryThatCannotBeLoadedIsNamedInTheError) {
    using Norv::Pevo::Export::LoadNetcdf;
    EXPECT_THAT([] { LoadNetcdf("libduzu2-no-such-netcdf.so.0"); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    ::testing::AllOf(::testing::HasSubstr("libduzu2-no-such-netcdf.so.0"),
                                     ::testing::HasSubstr("could not be loaded"))));
    // A library that loads but is not netCDF: the first function it lacks is named.
    EXPECT_THAT([] { LoadNetcdf("libz.so.1"); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    ::testing::HasSubstr("has no function nc_strerror")));
    EXPECT_NE(Norv::Pevo::Export::Netcdf().create, nullptr);
}

TEST(NetcdfClassicFile, FilesWrittenOnThreadsAtOnceAreEachWhole) {
    ScratchDir dir;
    constexpr int s_Threads = 4;
    constexpr int s_FilesEach = 25;
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < s_Threads; ++t) {
        arrThreads.emplace_back([&dir, t] {
            for (int i = 0; i < s_FilesEach; ++i) {
                NetcdfClassicFile file(ThreadFile(dir.Path(), "aborted", t, i));
                WriteSmallFile(file);
                // No such variable: raised, its message is the library's, the file is aborted.
                EXPECT_THROW(file.PutScalarFloat(-1, 0.0f), std::system_error);
            }
        });
    }
    for (int t = 0; t < s_Threads; ++t) {
        arrThreads.emplace_back([&dir, t] {
            for (int i = 0; i < s_FilesEach; ++i) {
                NetcdfClassicFile file(ThreadFile(dir.Path(), "committed", t, i));
                WriteSmallFile(file);
                file.Commit();
                static_cast<void>(NetcdfClassicFile::LibraryVersion());
            }
        });
    }
    for (auto& thread : arrThreads) thread.join();
    EXPECT_EQ(EntriesIn(dir.Path()), static_cast<std::size_t>(s_Threads * s_FilesEach));
    for (int t = 0; t < s_Threads; ++t) {
        for (int i = 0; i < s_FilesEach; ++i) {
            const fs::path path = ThreadFile(dir.Path(), "committed", t, i);
            int ncid = -1;
            ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR) << path;
            float arrValues[3] = {};
            int iVar = -1;
            ASSERT_EQ(nc_inq_varid(ncid, "ordinate_values", &iVar), NC_NOERR) << path;
            ASSERT_EQ(nc_get_var_float(ncid, iVar, arrValues), NC_NOERR) << path;
            EXPECT_THAT(arrValues, ::testing::ElementsAre(1.0f, 2.0f, 3.0f)) << path;
            nc_close(ncid);
        }
    }
}

}  // namespace
}  // namespace DuzU2Test
