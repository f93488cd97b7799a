/*
 * Checks that a file written through AtomicFile changes its target only at Commit, and that
 * failures and abandoned writes leave the directory as it was. Most tests go the same way:
 * construct on a path in a ScratchDir, write through Stream(), commit or let the object die, then
 * read the directory back. WriteFileAtomically covers that path in one call, while FdStreamBuf is
 * driven alone on /dev/full for its error reporting. DeferredSync is shared by several files and
 * has to outlive them, so its test counts the process's descriptors around its lifetime.
 */
#include "export/io/AtomicFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "export/io/FdStream.h"
#include "tests/tools/CliRunner.h"

namespace {

namespace fs = std::filesystem;
using DuzU2Test::EntriesIn;
using DuzU2Test::OpenDescriptors;
using DuzU2Test::ReadFileBytes;
using DuzU2Test::ScratchDir;
using Norv::Pevo::Export::AtomicFile;

TEST(AtomicFile, AppearsOnlyOnCommitAndReplacesTheOldFile) {
    const ScratchDir dir;
    const fs::path target = dir / "out.csv";
    // The unnamed ofstream closes at the end of this statement, so "old" is in the file before
    // AtomicFile sees it.
    std::ofstream(target) << "old";
    AtomicFile file(target);
    file.Stream() << "new";
    EXPECT_EQ(ReadFileBytes(target), "old");
    file.Commit();
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFile, AnAbandonedFileLeavesNothingBehind) {
    const ScratchDir dir;
    const fs::path target = dir / "out.csv";
    std::ofstream(target) << "old";
    {
        // The inner scope runs the destructor without a Commit; the checks after it depend on
        // that.
        AtomicFile file(target);
        file.Stream() << std::string(200000, 'x');  // more than one buffer reaches the disk
        // Shows there was a temporary to remove, without which the entry count below would prove
        // little.
        EXPECT_TRUE(fs::exists(file.TemporaryPath()));
    }
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFile, FailsWithTheSystemErrorWhenTheDirectoryIsMissing) {
    const ScratchDir dir;
    try {
        // The constructor itself has to throw: nothing is written or committed here, and returning
        // normally reaches FAIL.
        AtomicFile file(dir / "missing" / "out.csv");
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(AtomicFile, RefusesATargetThatIsNoRegularFile) {
    const ScratchDir dir;
    // The nested directory makes "sub" non-empty, so its survival shows that the contents were
    // left alone too.
    fs::create_directories(dir / "sub" / "inner");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const char* pszName : {"sub", "fifo"}) {
        EXPECT_THROW(AtomicFile(dir / pszName), std::system_error) << pszName;
    }
    EXPECT_TRUE(fs::is_directory(dir / "sub" / "inner"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    std::size_t nEntries = 0;
    // The iterator does not descend, so "inner" is not counted: "sub" and "fifo" make 2.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) ++nEntries;
    EXPECT_EQ(nEntries, 2u);  // no temporary left
}

TEST(AtomicFile, AReplacedFileKeepsItsModeAndALinkIsReplacedNotFollowed) {
    const ScratchDir dir;
    std::ofstream(dir / "private") << "old";
    // A replacement created with mode 0666 under the common umask 022 would end as 0644 and fail
    // the check below.
    fs::permissions(dir / "private", fs::perms::owner_read | fs::perms::owner_write);
    Norv::Pevo::Export::WriteFileAtomically(dir / "private", "new");
    EXPECT_EQ(ReadFileBytes(dir / "private"), "new");
    EXPECT_EQ(fs::status(dir / "private").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    std::ofstream(dir / "target") << "target";
    fs::create_symlink(dir / "target", dir / "link");
    Norv::Pevo::Export::WriteFileAtomically(dir / "link", "replaced");
    // is_symlink looks at the link itself. Reading "link" would give "replaced" even if the write
    // had gone through it, so this check and the one on "target" tell the two cases apart.
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFileBytes(dir / "link"), "replaced");
    EXPECT_EQ(ReadFileBytes(dir / "target"), "target");
}

TEST(AtomicFile, SaysWhenTheDirectoryDoesNotExist) {
    const ScratchDir dir;
    try {
        AtomicFile file(dir / "nodir" / "x.csv");
        FAIL() << "created";
    } catch (const std::system_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("the directory " + (dir / "nodir").string() +
                                                   " does not exist"));
    }
}

TEST(AtomicFile, AFullDeviceIsNamedAsSuch) {
    // /dev/full fails every write with ENOSPC: the stream buffer keeps that reason.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Norv::Pevo::Export::FdStreamBuf buf(fd, true);
    std::ostream out(&buf);
    out << "data";
    // Four bytes can rest in the buffer; the flush forces the write that fails.
    out.flush();
    EXPECT_EQ(buf.Error(), ENOSPC);
}

TEST(AtomicFile, PiecesLargerThanTheStreamBufferKeepTheirOrderAndTheirErrors) {
    // Large pieces go to the descriptor directly; what was buffered before them goes first. The
    // 9 MiB piece also passes the point where the file's writeback is started early.
    const ScratchDir dir;
    AtomicFile file(dir / "pieces");
    std::string sExpected;
    for (const std::size_t n : {std::size_t{3}, std::size_t{1} << 20, std::size_t{5},
                                std::size_t{9} << 20, std::size_t{65536}, std::size_t{65535}}) {
        // The fill letter follows from the length so far, which gives the six pieces a, d, z, e, u
        // and k. All differ, so swapped pieces cannot compare equal.
        const std::string sPiece(n, static_cast<char>('a' + sExpected.size() % 26));
        file.Stream().write(sPiece.data(), static_cast<std::streamsize>(sPiece.size()));
        sExpected += sPiece;
    }
    file.Commit();
    EXPECT_EQ(ReadFileBytes(dir / "pieces"), sExpected);

    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Norv::Pevo::Export::FdStreamBuf buf(fd, true);
    std::ostream out(&buf);
    const std::string sLarge(std::size_t{1} << 20, 'x');
    out.write(sLarge.data(), static_cast<std::streamsize>(sLarge.size()));
    // No flush comes first: write() sets badbit when the buffer takes fewer bytes than given, so
    // the failure shows at once.
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buf.Error(), ENOSPC);
}

TEST(AtomicFile, WriteFileAtomicallyWritesTheBytesUnchanged) {
    const ScratchDir dir;
    // The explicit length keeps the bytes after the embedded null, which would otherwise end the
    // string at "a".
    const std::string sBytes("a\0b\r\n\xFF", 6);
    Norv::Pevo::Export::WriteFileAtomically(dir / "bytes", sBytes);
    EXPECT_EQ(ReadFileBytes(dir / "bytes"), sBytes);
}

// Files whose sync is deferred appear at Commit as any other, and the group holds a descriptor
// of each only until it has synced it: after SyncAll, after it syncs early to bound what it
// holds, and when it is dropped without syncing (a failed export).
TEST(AtomicFile, DeferredFilesAppearAtCommitAndTheGroupKeepsNoDescriptorsLonger) {
    struct Case {
        const char* name;
        int nFiles;
        bool bSyncAll;
    };
    const Case arrCases[] = {{"synced", 3, true},
                             {"more than the group holds at once", 100, true},
                             {"dropped", 5, false}};
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        // Taken after the ScratchDir exists, so only descriptors opened later count as growth.
        const std::size_t nBefore = OpenDescriptors();
        {
            Norv::Pevo::Export::DeferredSync deferred;
            for (int i = 0; i < c.nFiles; ++i) {
                const fs::path target = dir / fmt::format("f{}", i);
                AtomicFile file(target, &deferred);
                file.Stream() << "file " << i;
                file.Commit();
                EXPECT_EQ(ReadFileBytes(target), "file " + std::to_string(i));
            }
            Norv::Pevo::Export::WriteFileAtomically(dir / "bytes", "last", &deferred);
            EXPECT_EQ(EntriesIn(dir.Path()),
                      static_cast<std::size_t>(c.nFiles) + 1);  // no temporary left
            // Only the 100-file case can strain this bound: one descriptor kept per file would
            // exceed it, while 3 or 5 files stay far below.
            EXPECT_LE(OpenDescriptors(), nBefore + 40);
            if (c.bSyncAll) {
                deferred.SyncAll(dir.Path());
                EXPECT_EQ(OpenDescriptors(), nBefore);
            }
        }
        // The group has been destroyed here. For "dropped" this is the only check that its
        // descriptors were closed, as SyncAll never ran.
        EXPECT_EQ(OpenDescriptors(), nBefore);
        EXPECT_EQ(ReadFileBytes(dir / "bytes"), "last");
    }
}

}  // namespace
