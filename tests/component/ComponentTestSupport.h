// Helpers for the reader component's tests: a scratch directory, whole-file byte access,
// reader objects opened through the class registry, the error description a failed call left,
// and a builder of container files from hand-made blocks (to reach the checks the writer never
// trips).
//
// Everything here belongs to one test at a time; nothing is shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "contracts/IRead2D2.h"
#include "contracts/IReadWriteData4.h"
#include "platform/ComPtr.h"

namespace DuzU2Test {

using Bytes = std::vector<unsigned char>;

// A new empty directory, removed with everything in it when the object goes.
class ScratchDirectory {
public:
    ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory();

    const std::filesystem::path& Path() const noexcept { return m_path; }
    std::filesystem::path operator/(const std::string& sName) const { return m_path / sName; }
    // The names of the files in the directory, sorted.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path m_path;  // owned
};

Bytes ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const Bytes& bytes);

// Creates a reader object as the module does and opens `path` with it; *phr is the open
// status. The object is returned even when the open failed.
Norv::Pevo::Platform::ComPtr<Norv::Pevo::Lc::DuzU2::IReadWriteData4> OpenUnt(
    const std::filesystem::path& path, Norv::Pevo::Platform::HRESULT* phr);
Norv::Pevo::Platform::ComPtr<Norv::Pevo::Lc::DuzU2::IRead2D2> OpenU2(
    const std::filesystem::path& path, Norv::Pevo::Platform::HRESULT* phr);

// The description of the calling thread's error object (taken, so the slot is empty after), or
// "<no error object>".
std::string TakeErrorDescription();

// Number of file descriptors this process has open.
int OpenDescriptorCount();

// ---- Container files by hand ----

struct RawBlock {
    std::uint32_t m_uType = 0;
    std::uint32_t m_uFlags = 1;  // required
    Bytes m_arrBytes;
};

// Header, directory (right after the header) and checksum, then the blocks in order, all
// checksums right.
Bytes BuildContainer(const std::array<unsigned char, 4>& arrTag, std::uint32_t uVersion,
                     const std::vector<RawBlock>& arrBlocks);

// Field access in a file image, by the format's offsets.
std::uint64_t DirectoryOffset(const Bytes& file);
std::uint32_t BlockCount(const Bytes& file);
std::size_t EntryPosition(const Bytes& file, std::size_t iEntry);  // first byte of entry i
std::uint64_t BlockOffset(const Bytes& file, std::size_t iEntry);
std::uint64_t BlockSize(const Bytes& file, std::size_t iEntry);

// Makes the directory checksum right again after header or directory bytes were changed.
void RefreshDirectoryChecksum(Bytes& file);
// Makes entry i's block checksum right again (and then the directory checksum).
void RefreshBlockChecksum(Bytes& file, std::size_t iEntry);

template <class T>
void Store(Bytes& file, std::size_t nAt, T value);
template <class T>
T Load(const Bytes& file, std::size_t nAt);

}  // namespace DuzU2Test

#include "tests/component/ComponentTestSupport.inl"
