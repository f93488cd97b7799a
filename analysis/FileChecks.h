// The header test of the .unt and .u2 files, and whole-file reads of the acquisition's small
// files (sampleinfo.xml, the .kws sample file).
//
// Files are opened read-only and closed on every path. File-system failures raise
// FileSystemError naming the path. Stateless; safe from any thread.
//
//   std::uint32_t uVersion = CheckFileVersion(sU2Path, 0x100, "U2");
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/AcquisitionLayout.h"

namespace Norv::Pevo::Lc::DuzU2 {

// The file signature at byte 0 of .unt and .u2 files: "#QZNLCCHROM#", no terminator.
inline constexpr const auto& g_arrFileMark = AcquisitionLayout::s_arrFileSignature;
using AcquisitionLayout::s_FileHeaderSize;
using AcquisitionLayout::s_FileVersionOffset;

// A regular file open read-only (others may read it meanwhile), closed on every way out.
// Raises FileSystemError naming the path when it cannot be opened, examined or read, or is no
// regular file (a FIFO in its place does not block the opening).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    std::uint64_t Size() const noexcept { return m_nSize; }  // the length when opened

    // Reads up to cb bytes at the current position; fewer only at the end of the file.
    std::size_t Read(std::uint8_t* pDest, std::size_t cb);

private:
    std::string m_sPath;        // for messages
    int m_iFd = -1;             // the open descriptor
    std::uint64_t m_nSize = 0;  // length when opened
};

// Tests the header of `path` and returns its version (unsigned 32-bit little-endian at byte
// 32). Raises NotSupportedError "Unknown file type: Not a Unt/U2 file" for another signature,
// "Unsupported version of {file} file: ..." for a version below `supportedVersion`, and a
// NotSupportedError naming the path for a file too short to hold a header.
std::uint32_t CheckFileVersion(const std::string& path, std::uint32_t supportedVersion,
                               std::string_view file);

// The bytes of a file, from its start to its end.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// The bytes of a file of at most `cbLimit` bytes, or none for a larger one. The length is
// asked of the open file before anything is read, and no more than cbLimit + 1 bytes are read
// (the file may grow meanwhile), so a huge or sparse file costs no memory.
std::optional<std::vector<std::uint8_t>> ReadWholeFileUpTo(const std::string& path,
                                                           std::size_t cbLimit);

}  // namespace Norv::Pevo::Lc::DuzU2
