// BlockFile: one open .unt or .u2 file seen as what both formats share, the header and the
// directory of blocks (docs/file-format.md, "The container").
//
// Open() checks the header, the directory and its checksum, that every block lies inside the
// file, that no two blocks share bytes and that no unknown block is required; it reads nothing
// else, so it costs time in proportion to the directory. The readers then read blocks through
// ReadPart and check each block's checksum as they read it. A BlockFile owns its file handle
// (closed on destruction) and is used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "component/Checksum.h"
#include "component/ComponentStatus.h"
#include "component/PosixFile.h"

namespace Norv::Pevo::Component {

struct BlockEntry {
    std::uint32_t m_uType = 0;      // block type code
    std::uint32_t m_uFlags = 0;     // bit 0: required
    std::uint64_t m_nOffset = 0;    // first byte of the block in the file
    std::uint64_t m_nSize = 0;      // bytes in the block
    std::uint64_t m_uChecksum = 0;  // XXH3-64 of the block's bytes
    std::uint32_t m_nOrdinal = 0;   // position among the directory's blocks of the same type
};

// A block type a reader knows, and how its descriptions name a block of it.
struct KnownBlock {
    std::uint32_t m_uType;  // block type code
    const char* m_pszName;  // "trace block", "method information block"
    bool m_bNumbered;       // named with its ordinal: "trace block 3"
};

// What tells one file kind from the other.
struct ContainerKind {
    const unsigned char* m_pTag;  // the 4-byte format tag
    const char* m_pszKind;        // "trace file", "spectra file"
    std::uint32_t m_uOldestVersion;
    std::uint32_t m_uNewestVersion;
    std::span<const KnownBlock> m_known;
};

class BlockFile {
public:
    // Opens sPath and checks its header and directory as described above. On failure `out`
    // stays null and the status says why (an errno-based status when the file cannot be
    // opened, a DUZU2_E_ status of the component otherwise).
    static ComponentStatus Open(const std::string& sPath, const ContainerKind& kind,
                                std::unique_ptr<BlockFile>& out);

    const std::string& Path() const noexcept { return m_sPath; }
    std::uint32_t Version() const noexcept { return m_uVersion; }
    const std::vector<BlockEntry>& Blocks() const noexcept { return m_arrBlocks; }

    // How descriptions name a block: "trace block 3", "method information block", "block 7".
    std::string PlaceName(const BlockEntry& entry) const;
    // "<path>: <place>: <what>", the shape of every description.
    std::string Describe(const BlockEntry& entry, const std::string& sWhat) const;

    // Reads n bytes at nAt within the block (the caller keeps nAt + n within the block) into p;
    // no checksum is checked. DUZU2_E_TRUNCATED when the file has shrunk since it was opened,
    // DUZU2_E_READ_FAILED when the system fails the read.
    ComponentStatus ReadPart(const BlockEntry& entry, std::uint64_t nAt, void* p,
                             std::size_t n) const;
    // Reads up to n bytes at file offset nOffset into p, for a read-ahead that may cover
    // several blocks; *pnRead is the count read, fewer than n only where the file ends now.
    // Failures are described as failures of `entry`, the block the read is for: as in
    // ReadPart, DUZU2_E_READ_FAILED, or DUZU2_E_TRUNCATED when the file now ends before
    // nOffset + nNeeded.
    ComponentStatus ReadSpan(const BlockEntry& entry, std::uint64_t nOffset, void* p, std::size_t n,
                             std::size_t nNeeded, std::size_t* pnRead) const;
    // The length the file had when it was opened; every block lies inside it.
    std::uint64_t Length() const noexcept { return m_pFile->Length(); }
    // As ReadPart, but in pieces of s_PieceSize, each added to `hasher` right after its read,
    // while it is still in the cache: one pass over memory instead of a read and a second pass
    // for the checksum. On failure p holds an unspecified part of the bytes.
    ComponentStatus ReadHashed(const BlockEntry& entry, std::uint64_t nAt, void* p, std::size_t n,
                               Hasher& hasher) const;
    // DUZU2_E_CHECKSUM unless the parts, one after the other, are the block's bytes by its
    // checksum.
    ComponentStatus CheckParts(const BlockEntry& entry,
                               std::initializer_list<std::span<const unsigned char>> parts) const;
    // DUZU2_E_CHECKSUM unless `hasher` has seen exactly the block's bytes by its checksum.
    ComponentStatus CheckDigest(const BlockEntry& entry, const Hasher& hasher) const;
    // Reads the whole block in small pieces and checks its checksum; `head` (at most
    // s_MaxHeadSize bytes) receives the block's first bytes from that same, checked read.
    ComponentStatus VerifyBlock(const BlockEntry& entry, std::span<unsigned char> head = {}) const;

    static constexpr std::size_t s_MaxHeadSize = 64;
    // Small enough that a piece just read is still in a core's L2 cache (512 KiB here) when it
    // is hashed, large enough that the system call costs little against the copy.
    static constexpr std::size_t s_PieceSize = 256 * 1024;

private:
    BlockFile(std::string sPath, const ContainerKind& kind, std::unique_ptr<RandomAccessFile> pFile)
        : m_sPath(std::move(sPath)), m_kind(kind), m_pFile(std::move(pFile)) {}

    ComponentStatus CheckHeader(const unsigned char* pHeader);
    ComponentStatus ReadDirectory(const unsigned char* pHeader);
    ComponentStatus LocateDirectory(const unsigned char* pHeader, std::uint32_t nBlocks);
    ComponentStatus HashDirectory(const unsigned char* pHeader,
                                  std::vector<unsigned char>& arrPiece, bool bTakeEntries);
    ComponentStatus CheckHeaderFields(const unsigned char* pHeader) const;
    void TakeEntries(std::uint64_t nAt, const unsigned char* pPiece, std::size_t n);
    void NumberBlocks();
    ComponentStatus ReadDirectoryBytes(std::uint64_t nAt, unsigned char* p, std::size_t n) const;
    ComponentStatus CheckEntries();
    ComponentStatus CheckOverlaps() const;
    ComponentStatus CompareChecksum(const BlockEntry& entry, std::uint64_t uComputed) const;
    ComponentStatus Shortened(const BlockEntry& entry) const;
    const KnownBlock* Known(std::uint32_t uType) const noexcept;
    std::string Describe(const std::string& sWhat) const;

    std::string m_sPath;                        // as the caller named the file
    ContainerKind m_kind;                       // the format expected
    std::unique_ptr<RandomAccessFile> m_pFile;  // the open file
    std::uint32_t m_uVersion = 0;               // from the header
    std::uint64_t m_nDirectoryOffset = 0;       // first byte of the directory
    std::uint64_t m_nDirectorySize = 0;         // entries and checksum
    std::vector<BlockEntry> m_arrBlocks;        // the directory, in its order
};

}  // namespace Norv::Pevo::Component
