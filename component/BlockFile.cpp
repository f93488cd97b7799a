#include "component/BlockFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "component/Checksum.h"
#include "component/FileFormat.h"
#include "component/ReaderComponent.h"
#include "contracts/ByteOrder.h"

namespace Norv::Pevo::Component {
namespace {

using namespace FileFormat;
using Lc::DuzU2::ByteOrder::LoadLE;

constexpr std::size_t s_VerifyChunkSize = 16 * 1024;
// Bytes of the directory read at a time: 2,048 entries.
constexpr std::size_t s_DirectoryPieceSize = 64 * 1024;
static_assert(s_DirectoryPieceSize % s_EntrySize == 0);

std::string SystemReason(int iErrno) {
    return std::error_code(iErrno, std::generic_category()).message();
}

std::string TagText(const unsigned char* pTag) {
    std::string sText;
    for (std::size_t i = 0; i < s_FormatTagSize; ++i) {
        unsigned char c = pTag[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            sText += static_cast<char>(c);
        else
            sText += fmt::format("\\x{:02x}", c);
    }
    return sText;
}

// A byte range of the file and what it holds, for the overlap check.
struct Region {
    std::uint64_t m_nBegin;
    std::uint64_t m_nEnd;
    std::size_t m_iBlock;  // index in the directory, or s_NoBlock for header and directory
};
constexpr std::size_t s_NoBlock = std::numeric_limits<std::size_t>::max();

}  // namespace

ComponentStatus BlockFile::Open(const std::string& sPath, const ContainerKind& kind,
                                std::unique_ptr<BlockFile>& out) {
    out.reset();
    if (sPath.find('\0') != std::string::npos) {
        // The system would open the name only up to the NUL: another file than the one named.
        std::string sShown = sPath;
        std::replace(sShown.begin(), sShown.end(), '\0', '?');
        return ComponentStatus::Failure(Platform::E_INVALIDARG,
                                        sShown + ": the file name holds a NUL character");
    }
    std::unique_ptr<RandomAccessFile> pFile;
    if (int iErrno = RandomAccessFile::Open(sPath, pFile); iErrno != 0) {
        return ComponentStatus::Failure(
            HResultFromErrno(iErrno),
            fmt::format("{}: cannot open: {}", sPath, SystemReason(iErrno)));
    }
    std::unique_ptr<BlockFile> pBlockFile(new BlockFile(sPath, kind, std::move(pFile)));
    std::uint64_t nLength = pBlockFile->m_pFile->Length();
    if (nLength < s_HeaderSize) {
        return ComponentStatus::Failure(
            DUZU2_E_TRUNCATED, pBlockFile->Describe(fmt::format(
                                   "the file is {} bytes long, shorter than its {}-byte header",
                                   nLength, s_HeaderSize)));
    }
    std::array<unsigned char, s_HeaderSize> arrHeader{};
    std::size_t nRead = 0;
    if (int iErrno = pBlockFile->m_pFile->ReadAt(0, arrHeader.data(), s_HeaderSize, &nRead)) {
        return ComponentStatus::Failure(
            DUZU2_E_READ_FAILED,
            pBlockFile->Describe("cannot read the header: " + SystemReason(iErrno)));
    }
    if (nRead < s_HeaderSize) {
        return ComponentStatus::Failure(
            DUZU2_E_TRUNCATED, pBlockFile->Describe("the file ended while its header was read"));
    }
    for (auto step : {&BlockFile::CheckHeader, &BlockFile::ReadDirectory}) {
        if (ComponentStatus status = (pBlockFile.get()->*step)(arrHeader.data()); !status.IsOk()) {
            return status;
        }
    }
    if (ComponentStatus status = pBlockFile->CheckEntries(); !status.IsOk()) return status;
    if (ComponentStatus status = pBlockFile->CheckOverlaps(); !status.IsOk()) return status;
    out = std::move(pBlockFile);
    return ComponentStatus::Ok();
}

// Signature, format tag and version: what decides whether the rest can be read at all.
ComponentStatus BlockFile::CheckHeader(const unsigned char* pHeader) {
    if (!std::equal(s_arrSignature.begin(), s_arrSignature.end(), pHeader + s_SignatureOffset)) {
        return ComponentStatus::Failure(
            DUZU2_E_NOT_OUR_FORMAT,
            Describe("the file does not begin with the signature \"#QZNLCCHROM#\""));
    }
    if (!std::equal(m_kind.m_pTag, m_kind.m_pTag + s_FormatTagSize, pHeader + s_FormatTagOffset)) {
        return ComponentStatus::Failure(
            DUZU2_E_NOT_OUR_FORMAT,
            Describe(fmt::format("format tag \"{}\" at byte {} is not that of a {} (\"{}\")",
                                 TagText(pHeader + s_FormatTagOffset), s_FormatTagOffset,
                                 m_kind.m_pszKind, TagText(m_kind.m_pTag))));
    }
    m_uVersion = LoadLE<std::uint32_t>(pHeader + s_VersionOffset);
    if (m_uVersion > m_kind.m_uNewestVersion) {
        return ComponentStatus::Failure(
            DUZU2_E_VERSION,
            Describe(fmt::format("format version 0x{:x} is newer than this reader knows (0x{:x})",
                                 m_uVersion, m_kind.m_uNewestVersion)));
    }
    if (m_uVersion < m_kind.m_uOldestVersion) {
        return ComponentStatus::Failure(
            DUZU2_E_VERSION,
            Describe(fmt::format(
                "format version 0x{:x} is older than the oldest this reader knows (0x{:x})",
                m_uVersion, m_kind.m_uOldestVersion)));
    }
    return ComponentStatus::Ok();
}

// Locates the directory, checks the checksum over header and directory, then the header's
// remaining fields (after the checksum, so that a damaged byte is reported as damage).
//
// The directory is read in pieces and hashed before anything in proportion to it is
// allocated: a header may claim a directory that fills the file (for a sparse file, holes of
// gigabytes), and only the checksum tells such a directory from one that was written. A
// directory of one piece (every file the writer makes below some 2,000 blocks) is read in one
// call and its entries are taken from that piece; a larger one is read a second time for its
// entries, and hashed again, so that the entries kept are those the checksum covered.
ComponentStatus BlockFile::ReadDirectory(const unsigned char* pHeader) {
    const std::uint32_t nBlocks = LoadLE<std::uint32_t>(pHeader + s_BlockCountOffset);
    if (ComponentStatus status = LocateDirectory(pHeader, nBlocks); !status.IsOk()) return status;
    const bool bOnePiece = m_nDirectorySize <= s_DirectoryPieceSize;
    std::vector<unsigned char> arrPiece(
        static_cast<std::size_t>(std::min<std::uint64_t>(m_nDirectorySize, s_DirectoryPieceSize)));
    if (ComponentStatus status = HashDirectory(pHeader, arrPiece, false); !status.IsOk()) {
        return status;
    }
    if (ComponentStatus status = CheckHeaderFields(pHeader); !status.IsOk()) return status;
    // Bounded by the directory's bytes, which the file holds and the checksum vouched for.
    m_arrBlocks.resize(nBlocks);
    if (bOnePiece) {
        TakeEntries(0, arrPiece.data(),
                    static_cast<std::size_t>(std::uint64_t{nBlocks} * s_EntrySize));
    } else if (ComponentStatus status = HashDirectory(pHeader, arrPiece, true); !status.IsOk()) {
        m_arrBlocks.clear();
        return status;
    }
    NumberBlocks();
    return ComponentStatus::Ok();
}

// The directory's place and size from the header, checked against the file's length.
ComponentStatus BlockFile::LocateDirectory(const unsigned char* pHeader, std::uint32_t nBlocks) {
    const std::uint64_t nLength = m_pFile->Length();
    m_nDirectoryOffset = LoadLE<std::uint64_t>(pHeader + s_DirectoryOffsetOffset);
    m_nDirectorySize = std::uint64_t{nBlocks} * s_EntrySize + s_DirectoryChecksumSize;
    if (m_nDirectoryOffset < s_HeaderSize) {
        return ComponentStatus::Failure(
            DUZU2_E_BAD_HEADER,
            Describe(
                fmt::format("the directory offset {} lies inside the header", m_nDirectoryOffset)));
    }
    if (m_nDirectoryOffset > nLength || m_nDirectorySize > nLength - m_nDirectoryOffset) {
        return ComponentStatus::Failure(
            DUZU2_E_TRUNCATED,
            Describe(fmt::format("the directory of {} blocks at byte {} needs {} bytes, but the "
                                 "file is {} bytes long",
                                 nBlocks, m_nDirectoryOffset, m_nDirectorySize, nLength)));
    }
    return ComponentStatus::Ok();
}

// One pass over the directory through `arrPiece` (the whole directory when it is one piece),
// hashed with the header and compared with the stored checksum. With bTakeEntries, the
// entries of each piece are taken into m_arrBlocks (sized by the caller) as they are hashed.
ComponentStatus BlockFile::HashDirectory(const unsigned char* pHeader,
                                         std::vector<unsigned char>& arrPiece, bool bTakeEntries) {
    const std::uint64_t nEntryBytes = m_nDirectorySize - s_DirectoryChecksumSize;
    Hasher hasher;
    hasher.Add(pHeader, s_HeaderSize);
    std::uint64_t uStored = 0;
    if (m_nDirectorySize <= s_DirectoryPieceSize) {
        if (ComponentStatus status = ReadDirectoryBytes(0, arrPiece.data(), arrPiece.size());
            !status.IsOk()) {
            return status;
        }
        const auto nBytes = static_cast<std::size_t>(nEntryBytes);
        hasher.Add(arrPiece.data(), nBytes);
        if (bTakeEntries) TakeEntries(0, arrPiece.data(), nBytes);
        uStored = LoadLE<std::uint64_t>(arrPiece.data() + nBytes);
    } else {
        for (std::uint64_t nAt = 0; nAt < nEntryBytes;) {
            auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(arrPiece.size(), nEntryBytes - nAt));
            if (ComponentStatus status = ReadDirectoryBytes(nAt, arrPiece.data(), n);
                !status.IsOk()) {
                return status;
            }
            hasher.Add(arrPiece.data(), n);
            if (bTakeEntries) TakeEntries(nAt, arrPiece.data(), n);
            nAt += n;
        }
        std::array<unsigned char, s_DirectoryChecksumSize> arrStored{};
        if (ComponentStatus status =
                ReadDirectoryBytes(nEntryBytes, arrStored.data(), arrStored.size());
            !status.IsOk()) {
            return status;
        }
        uStored = LoadLE<std::uint64_t>(arrStored.data());
    }
    if (hasher.Digest() != uStored) {
        return ComponentStatus::Failure(
            DUZU2_E_CHECKSUM,
            Describe(fmt::format("checksum mismatch in the header and directory (directory at "
                                 "bytes {} to {})",
                                 m_nDirectoryOffset, m_nDirectoryOffset + m_nDirectorySize - 1)));
    }
    return ComponentStatus::Ok();
}

// The header's size and flags, read once the checksum has vouched for them.
ComponentStatus BlockFile::CheckHeaderFields(const unsigned char* pHeader) const {
    std::uint16_t nHeaderSize = LoadLE<std::uint16_t>(pHeader + s_HeaderSizeOffset);
    if (nHeaderSize != s_HeaderSize) {
        return ComponentStatus::Failure(
            DUZU2_E_BAD_HEADER,
            Describe(fmt::format("header size {} at byte {} is not {}", nHeaderSize,
                                 s_HeaderSizeOffset, s_HeaderSize)));
    }
    if (std::uint16_t uFlags = LoadLE<std::uint16_t>(pHeader + s_HeaderFlagsOffset); uFlags != 0) {
        return ComponentStatus::Failure(
            DUZU2_E_UNKNOWN_REQUIRED,
            Describe(fmt::format("header flags 0x{:x} that this reader does not know", uFlags)));
    }
    return ComponentStatus::Ok();
}

// The directory entries in the n bytes at pPiece, which begin nAt bytes into the directory.
void BlockFile::TakeEntries(std::uint64_t nAt, const unsigned char* pPiece, std::size_t n) {
    for (std::size_t nIn = 0; nIn < n; nIn += s_EntrySize) {
        const unsigned char* pEntry = pPiece + nIn;
        BlockEntry& entry = m_arrBlocks[static_cast<std::size_t>((nAt + nIn) / s_EntrySize)];
        entry.m_uType = LoadLE<std::uint32_t>(pEntry + s_EntryTypeOffset);
        entry.m_uFlags = LoadLE<std::uint32_t>(pEntry + s_EntryFlagsOffset);
        entry.m_nOffset = LoadLE<std::uint64_t>(pEntry + s_EntryOffsetOffset);
        entry.m_nSize = LoadLE<std::uint64_t>(pEntry + s_EntrySizeOffset);
        entry.m_uChecksum = LoadLE<std::uint64_t>(pEntry + s_EntryChecksumOffset);
    }
}

// Ordinals among blocks of one known type, for "trace block 3".
void BlockFile::NumberBlocks() {
    std::vector<std::uint32_t> arrCounts(m_kind.m_known.size(), 0);
    for (BlockEntry& entry : m_arrBlocks) {
        for (std::size_t k = 0; k < m_kind.m_known.size(); ++k) {
            if (m_kind.m_known[k].m_uType == entry.m_uType) entry.m_nOrdinal = arrCounts[k]++;
        }
    }
}

ComponentStatus BlockFile::ReadDirectoryBytes(std::uint64_t nAt, unsigned char* p,
                                              std::size_t n) const {
    std::size_t nRead = 0;
    if (int iErrno = m_pFile->ReadAt(m_nDirectoryOffset + nAt, p, n, &nRead)) {
        return ComponentStatus::Failure(
            DUZU2_E_READ_FAILED, Describe("cannot read the directory: " + SystemReason(iErrno)));
    }
    if (nRead < n) {
        return ComponentStatus::Failure(DUZU2_E_TRUNCATED,
                                        Describe("the file ended while its directory was read"));
    }
    return ComponentStatus::Ok();
}

ComponentStatus BlockFile::CheckEntries() {
    std::uint64_t nLength = m_pFile->Length();
    for (const BlockEntry& entry : m_arrBlocks) {
        if (entry.m_nSize > std::numeric_limits<std::uint64_t>::max() - entry.m_nOffset) {
            return ComponentStatus::Failure(
                DUZU2_E_BAD_DIRECTORY,
                Describe(entry, fmt::format("offset {} plus size {} overflows", entry.m_nOffset,
                                            entry.m_nSize)));
        }
        if (entry.m_nOffset > nLength || entry.m_nSize > nLength - entry.m_nOffset) {
            return ComponentStatus::Failure(
                DUZU2_E_TRUNCATED,
                Describe(entry, fmt::format("the block of {} bytes at byte {} lies beyond the end "
                                            "of the file ({} bytes)",
                                            entry.m_nSize, entry.m_nOffset, nLength)));
        }
        if (!Known(entry.m_uType) && (entry.m_uFlags & s_EntryFlagRequired) != 0) {
            return ComponentStatus::Failure(
                DUZU2_E_UNKNOWN_REQUIRED,
                Describe(entry, fmt::format("block type 0x{:x} is marked required, but this reader "
                                            "does not know it",
                                            entry.m_uType)));
        }
    }
    return ComponentStatus::Ok();
}

ComponentStatus BlockFile::CheckOverlaps() const {
    std::vector<Region> arrRegions;
    arrRegions.reserve(m_arrBlocks.size() + 2);
    arrRegions.push_back({0, s_HeaderSize, s_NoBlock});
    arrRegions.push_back({m_nDirectoryOffset, m_nDirectoryOffset + m_nDirectorySize, s_NoBlock});
    for (std::size_t i = 0; i < m_arrBlocks.size(); ++i) {
        const BlockEntry& entry = m_arrBlocks[i];
        if (entry.m_nSize > 0)
            arrRegions.push_back({entry.m_nOffset, entry.m_nOffset + entry.m_nSize, i});
    }
    std::sort(arrRegions.begin(), arrRegions.end(),
              [](const Region& a, const Region& b) { return a.m_nBegin < b.m_nBegin; });
    auto name = [this](const Region& region) {
        if (region.m_iBlock != s_NoBlock) return PlaceName(m_arrBlocks[region.m_iBlock]);
        return std::string(region.m_nBegin == 0 ? "the header" : "the directory");
    };
    for (std::size_t i = 1; i < arrRegions.size(); ++i) {
        const Region& previous = arrRegions[i - 1];
        const Region& region = arrRegions[i];
        if (region.m_nBegin < previous.m_nEnd) {
            const Region& block = region.m_iBlock != s_NoBlock ? region : previous;
            const Region& other = region.m_iBlock != s_NoBlock ? previous : region;
            return ComponentStatus::Failure(
                DUZU2_E_OVERLAP, Describe(m_arrBlocks[block.m_iBlock],
                                          fmt::format("bytes {} to {} overlap {} (bytes {} to {})",
                                                      block.m_nBegin, block.m_nEnd - 1, name(other),
                                                      other.m_nBegin, other.m_nEnd - 1)));
        }
    }
    return ComponentStatus::Ok();
}

const KnownBlock* BlockFile::Known(std::uint32_t uType) const noexcept {
    for (const KnownBlock& known : m_kind.m_known) {
        if (known.m_uType == uType) return &known;
    }
    return nullptr;
}

std::string BlockFile::PlaceName(const BlockEntry& entry) const {
    const KnownBlock* pKnown = Known(entry.m_uType);
    if (!pKnown) {
        auto iIndex = &entry - m_arrBlocks.data();
        return fmt::format("block {} (type 0x{:x})", iIndex, entry.m_uType);
    }
    if (pKnown->m_bNumbered) return fmt::format("{} {}", pKnown->m_pszName, entry.m_nOrdinal);
    return pKnown->m_pszName;
}

std::string BlockFile::Describe(const std::string& sWhat) const {
    return m_sPath + ": " + sWhat;
}

std::string BlockFile::Describe(const BlockEntry& entry, const std::string& sWhat) const {
    return m_sPath + ": " + PlaceName(entry) + ": " + sWhat;
}

ComponentStatus BlockFile::ReadPart(const BlockEntry& entry, std::uint64_t nAt, void* p,
                                    std::size_t n) const {
    std::size_t nRead = 0;
    return ReadSpan(entry, entry.m_nOffset + nAt, p, n, n, &nRead);
}

ComponentStatus BlockFile::ReadSpan(const BlockEntry& entry, std::uint64_t nOffset, void* p,
                                    std::size_t n, std::size_t nNeeded, std::size_t* pnRead) const {
    *pnRead = 0;
    if (int iErrno = m_pFile->ReadAt(nOffset, p, n, pnRead)) {
        return ComponentStatus::Failure(DUZU2_E_READ_FAILED,
                                        Describe(entry, "cannot read: " + SystemReason(iErrno)));
    }
    if (*pnRead < nNeeded) return Shortened(entry);
    return ComponentStatus::Ok();
}

ComponentStatus BlockFile::Shortened(const BlockEntry& entry) const {
    return ComponentStatus::Failure(DUZU2_E_TRUNCATED,
                                    Describe(entry,
                                             "the file ended inside the block (it was shortened "
                                             "after it was opened)"));
}

ComponentStatus BlockFile::ReadHashed(const BlockEntry& entry, std::uint64_t nAt, void* p,
                                      std::size_t n, Hasher& hasher) const {
    auto* pBytes = static_cast<unsigned char*>(p);
    for (std::size_t nDone = 0; nDone < n;) {
        std::size_t nPiece = std::min(s_PieceSize, n - nDone);
        if (ComponentStatus status = ReadPart(entry, nAt + nDone, pBytes + nDone, nPiece);
            !status.IsOk()) {
            return status;
        }
        hasher.Add(pBytes + nDone, nPiece);
        nDone += nPiece;
    }
    return ComponentStatus::Ok();
}

ComponentStatus BlockFile::CheckDigest(const BlockEntry& entry, const Hasher& hasher) const {
    return CompareChecksum(entry, hasher.Digest());
}

ComponentStatus BlockFile::CheckParts(
    const BlockEntry& entry, std::initializer_list<std::span<const unsigned char>> parts) const {
    if (parts.size() == 1) {  // a block held whole: the one-call hash, no streaming state
        return CompareChecksum(entry, Checksum(parts.begin()->data(), parts.begin()->size()));
    }
    Hasher hasher;
    for (std::span<const unsigned char> part : parts) hasher.Add(part.data(), part.size());
    return CompareChecksum(entry, hasher.Digest());
}

ComponentStatus BlockFile::VerifyBlock(const BlockEntry& entry,
                                       std::span<unsigned char> head) const {
    std::array<unsigned char, s_VerifyChunkSize> arrChunk;
    static_assert(s_VerifyChunkSize >= s_MaxHeadSize);
    if (head.size() > entry.m_nSize || head.size() > s_MaxHeadSize) {
        return ComponentStatus::Failure(
            DUZU2_E_BAD_BLOCK,
            Describe(entry,
                     fmt::format("the block is shorter than its {}-byte head", head.size())));
    }
    Hasher hasher;
    for (std::uint64_t nAt = 0; nAt < entry.m_nSize;) {
        auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(s_VerifyChunkSize, entry.m_nSize - nAt));
        if (ComponentStatus status = ReadPart(entry, nAt, arrChunk.data(), n); !status.IsOk())
            return status;
        if (nAt == 0)
            std::copy_n(arrChunk.begin(), head.size(), head.begin());  // hashed bytes only
        hasher.Add(arrChunk.data(), n);
        nAt += n;
    }
    return CompareChecksum(entry, hasher.Digest());
}

ComponentStatus BlockFile::CompareChecksum(const BlockEntry& entry, std::uint64_t uComputed) const {
    if (uComputed == entry.m_uChecksum) return ComponentStatus::Ok();
    std::string sPlace =
        entry.m_nSize == 0
            ? fmt::format("the empty block at byte {}", entry.m_nOffset)
            : fmt::format("bytes {} to {}", entry.m_nOffset, entry.m_nOffset + entry.m_nSize - 1);
    return ComponentStatus::Failure(DUZU2_E_CHECKSUM,
                                    Describe(entry, "checksum mismatch in " + sPlace));
}

}  // namespace Norv::Pevo::Component
