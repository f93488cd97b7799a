#include "export/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/tools/CliRunner.h"

namespace {

namespace fs = std::filesystem;
using DuzU2Test::ReadFileBytes;
using DuzU2Test::ScratchDir;
using Norv::Pevo::Export::AtomicFile;

std::size_t EntriesOf(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(AtomicFile, AppearsOnlyOnCommitAndReplacesTheOldFile) {
    const ScratchDir dir;
    const fs::path target = dir / "out.csv";
    std::ofstream(target) << "old";
    AtomicFile file(target);
    file.Stream() << "new";
    EXPECT_EQ(ReadFileBytes(target), "old");
    file.Commit();
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(EntriesOf(dir.Path()), 1u);
}

TEST(AtomicFile, AnAbandonedFileLeavesNothingBehind) {
    const ScratchDir dir;
    const fs::path target = dir / "out.csv";
    std::ofstream(target) << "old";
    {
        AtomicFile file(target);
        file.Stream() << std::string(200000, 'x');  // more than one buffer reaches the disk
        EXPECT_TRUE(fs::exists(file.TemporaryPath()));
    }
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(EntriesOf(dir.Path()), 1u);
}

TEST(AtomicFile, FailsWithTheSystemErrorWhenTheDirectoryIsMissing) {
    const ScratchDir dir;
    try {
        AtomicFile file(dir / "missing" / "out.csv");
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(AtomicFile, FailsOnCommitWhenTheTargetIsADirectory) {
    const ScratchDir dir;
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "sub" / "inner");
    AtomicFile file(dir / "sub");
    file.Stream() << "data";
    EXPECT_THROW(file.Commit(), std::system_error);
}

TEST(AtomicFile, WriteFileAtomicallyWritesTheBytesUnchanged) {
    const ScratchDir dir;
    const std::string sBytes("a\0b\r\n\xFF", 6);
    Norv::Pevo::Export::WriteFileAtomically(dir / "bytes", sBytes);
    EXPECT_EQ(ReadFileBytes(dir / "bytes"), sBytes);
}

}  // namespace
