#include "component/AcquisitionWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>

#include "component/Checksum.h"
#include "component/FileFormat.h"
#include "component/PosixFile.h"
#include "contracts/AcquisitionLayout.h"
#include "contracts/ByteOrder.h"

namespace Norv::Pevo::Component {
namespace {

using namespace FileFormat;
using Lc::DuzU2::ByteOrder::StoreLE;

// Values are written straight from the caller's float vectors, which needs the file's byte
// order in memory.
using Lc::AcquisitionLayout::s_NoSpectraFileLength;
constexpr std::size_t s_PaddingSize = 8;

static_assert(std::endian::native == std::endian::little,
              "the writer streams float32 values as they lie in memory");

// One block to be written: its directory entry and the pieces of its bytes, in order. The
// pieces point into the content or into `m_arrHead`; nothing is copied.
struct PlannedBlock {
    std::uint32_t m_uType = 0;
    std::uint32_t m_uFlags = s_EntryFlagRequired;
    std::vector<unsigned char> m_arrHead;     // a small head made here (trace, spectrum, info)
    std::span<const unsigned char> m_values;  // then the caller's bytes, if any
    std::uint64_t Size() const noexcept { return m_arrHead.size() + m_values.size(); }
};

template <class T>
std::span<const unsigned char> BytesOf(const std::vector<T>& arr) {
    return {reinterpret_cast<const unsigned char*>(arr.data()), arr.size() * sizeof(T)};
}

template <std::size_t N>
std::span<const unsigned char> BytesOf(const std::array<unsigned char, N>& arr) {
    return {arr.data(), arr.size()};
}

void CheckPointCount(std::size_t nPoints, const char* pszWhat, std::size_t i) {
    if (nPoints > s_MaxPointCount) {
        throw std::invalid_argument(std::string(pszWhat) + " " + std::to_string(i) + " has " +
                                    std::to_string(nPoints) + " values; the format holds at most " +
                                    std::to_string(s_MaxPointCount));
    }
}

// Header, directory and directory checksum for the planned blocks, which follow right after.
std::vector<unsigned char> MakeFront(const std::array<unsigned char, 4>& arrTag,
                                     std::uint32_t uVersion,
                                     const std::vector<PlannedBlock>& arrBlocks) {
    std::size_t nEntries = arrBlocks.size();
    std::vector<unsigned char> arrFront(s_HeaderSize + nEntries * s_EntrySize +
                                        s_DirectoryChecksumSize);
    unsigned char* p = arrFront.data();
    std::copy(s_arrSignature.begin(), s_arrSignature.end(), p + s_SignatureOffset);
    std::copy(arrTag.begin(), arrTag.end(), p + s_FormatTagOffset);
    StoreLE<std::uint16_t>(p + s_HeaderSizeOffset, static_cast<std::uint16_t>(s_HeaderSize));
    StoreLE<std::uint16_t>(p + s_HeaderFlagsOffset, 0);
    StoreLE<std::uint32_t>(p + s_BlockCountOffset, static_cast<std::uint32_t>(nEntries));
    StoreLE<std::uint64_t>(p + s_DirectoryOffsetOffset, s_HeaderSize);
    StoreLE<std::uint32_t>(p + s_VersionOffset, uVersion);

    std::uint64_t nOffset = arrFront.size();
    for (std::size_t i = 0; i < nEntries; ++i) {
        const PlannedBlock& block = arrBlocks[i];
        Hasher hasher;
        hasher.Add(block.m_arrHead.data(), block.m_arrHead.size());
        hasher.Add(block.m_values.data(), block.m_values.size());
        unsigned char* pEntry = p + s_HeaderSize + i * s_EntrySize;
        StoreLE<std::uint32_t>(pEntry + s_EntryTypeOffset, block.m_uType);
        StoreLE<std::uint32_t>(pEntry + s_EntryFlagsOffset, block.m_uFlags);
        StoreLE<std::uint64_t>(pEntry + s_EntryOffsetOffset, nOffset);
        StoreLE<std::uint64_t>(pEntry + s_EntrySizeOffset, block.Size());
        StoreLE<std::uint64_t>(pEntry + s_EntryChecksumOffset, hasher.Digest());
        nOffset += block.Size();
    }
    std::size_t nChecked = s_HeaderSize + nEntries * s_EntrySize;
    StoreLE<std::uint64_t>(p + nChecked, Checksum(p, nChecked));
    return arrFront;
}

// Gathers the pieces of a file into writes of s_GatherSize bytes (the last one shorter): a file
// written in many small pieces, an 8-byte head and then values, block by block, leaves its
// pages in the cache in pieces, and reads back two to three times slower than the same bytes
// written in large ones.
class GatheredWriter {
public:
    static constexpr std::size_t s_GatherSize = std::size_t{4} << 20;

    GatheredWriter(AtomicFileWriter& writer, std::uint64_t nLength)
        : m_writer(writer),
          m_arrBuffer(static_cast<std::size_t>(std::min<std::uint64_t>(nLength, s_GatherSize))) {}

    void Append(std::span<const unsigned char> bytes) {
        while (!bytes.empty()) {
            if (m_nUsed == m_arrBuffer.size()) Flush();
            const std::size_t n = std::min(bytes.size(), m_arrBuffer.size() - m_nUsed);
            std::copy_n(bytes.data(), n, m_arrBuffer.data() + m_nUsed);
            m_nUsed += n;
            bytes = bytes.subspan(n);
        }
    }
    void Flush() {
        if (m_nUsed > 0) m_writer.Append(m_arrBuffer.data(), m_nUsed);
        m_nUsed = 0;
    }

private:
    AtomicFileWriter& m_writer;
    std::vector<unsigned char> m_arrBuffer;  // what has not been written yet
    std::size_t m_nUsed = 0;                 // bytes of it in use
};

std::uint64_t FileLength(const std::vector<PlannedBlock>& arrBlocks);

// Writes front and blocks to a temporary beside `path` and renames it over `path`.
void WriteBlocks(const std::filesystem::path& path, const std::array<unsigned char, 4>& arrTag,
                 std::uint32_t uVersion, const std::vector<PlannedBlock>& arrBlocks) {
    std::vector<unsigned char> arrFront = MakeFront(arrTag, uVersion, arrBlocks);
    AtomicFileWriter writer(path);
    GatheredWriter gathered(writer, FileLength(arrBlocks));
    gathered.Append(arrFront);
    for (const PlannedBlock& block : arrBlocks) {
        gathered.Append(block.m_arrHead);
        gathered.Append(block.m_values);
    }
    gathered.Flush();
    writer.Commit();
}

std::uint64_t FileLength(const std::vector<PlannedBlock>& arrBlocks) {
    std::uint64_t nLength = s_HeaderSize + arrBlocks.size() * s_EntrySize + s_DirectoryChecksumSize;
    for (const PlannedBlock& block : arrBlocks) nLength += block.Size();
    return nLength;
}

// The module passes over a .u2 file of exactly s_NoSpectraFileLength bytes as "no spectra"; a
// padding block keeps a written file from having that length by chance.
void PadAwayFromNoSpectraLength(std::vector<PlannedBlock>& arrBlocks) {
    if (FileLength(arrBlocks) != s_NoSpectraFileLength) return;
    PlannedBlock padding;
    padding.m_uType = s_BlockPadding;
    padding.m_uFlags = 0;
    padding.m_arrHead.assign(s_PaddingSize, 0);
    arrBlocks.push_back(std::move(padding));
}

PlannedBlock RecordBlock(std::uint32_t uType, std::span<const unsigned char> image) {
    PlannedBlock block;
    block.m_uType = uType;
    block.m_values = image;
    return block;
}

PlannedBlock TraceBlock(const TraceRecord& trace) {
    PlannedBlock block;
    block.m_uType = s_BlockTrace;
    block.m_arrHead.assign(s_TraceHeadSize, 0);
    unsigned char* p = block.m_arrHead.data();
    StoreLE<std::int16_t>(p + s_TraceCodeOffset, trace.kwTraceType);
    StoreLE<double>(p + s_TraceSliceWidthOffset, trace.dSliceWidth);
    StoreLE<std::uint64_t>(p + s_TracePointCountOffset, trace.arrValues.size());
    block.m_values = BytesOf(trace.arrValues);
    return block;
}

PlannedBlock SpectraInfoBlock(const U2Content& content) {
    PlannedBlock block;
    block.m_uType = s_BlockSpectraInfo;
    block.m_arrHead.assign(s_SpectraInfoSize, 0);
    unsigned char* p = block.m_arrHead.data();
    StoreLE<double>(p + s_InfoUvMinOffset, content.dUvMin);
    StoreLE<double>(p + s_InfoUvMaxOffset, content.dUvMax);
    StoreLE<std::int32_t>(p + s_InfoPointsOffset, content.iPointsPerSpectrum);
    StoreLE<std::uint64_t>(p + s_InfoSpectrumCountOffset, content.spectra.size());
    StoreLE<double>(p + s_InfoTimeMinOffset, content.dTimeMinMinutes);
    StoreLE<double>(p + s_InfoTimeMaxOffset, content.dTimeMaxMinutes);
    return block;
}

PlannedBlock SpectrumBlock(const SpectrumRecord& spectrum, bool bStoreTime) {
    PlannedBlock block;
    block.m_uType = s_BlockSpectrum;
    block.m_arrHead.assign(bStoreTime ? s_SpectrumHeadSizeStored : s_SpectrumHeadSizeDerived, 0);
    unsigned char* p = block.m_arrHead.data();
    StoreLE<std::uint64_t>(p + s_SpectrumPointCountOffset, spectrum.arrIntensities.size());
    if (bStoreTime) StoreLE<double>(p + s_SpectrumTimeOffset, spectrum.dTimeMs);
    block.m_values = BytesOf(spectrum.arrIntensities);
    return block;
}

// XML Schema double lexical form, shortest text that reads back as the same double.
std::string XsdDouble(double dValue) {
    if (std::isnan(dValue)) return "NaN";
    if (std::isinf(dValue)) return dValue > 0 ? "INF" : "-INF";
    std::array<char, 32> arrText{};
    auto result = std::to_chars(arrText.data(), arrText.data() + arrText.size(), dValue);
    return std::string(arrText.data(), result.ptr);
}

}  // namespace

void WriteUntFile(const std::filesystem::path& path, const UntContent& content) {
    if (content.traces.size() > s_MaxTraceCount) {
        throw std::invalid_argument(std::to_string(content.traces.size()) +
                                    " traces; a .unt file holds at most " +
                                    std::to_string(s_MaxTraceCount));
    }
    std::vector<PlannedBlock> arrBlocks;
    arrBlocks.reserve(content.traces.size() + 2);
    arrBlocks.push_back(RecordBlock(s_BlockMethodInfo, BytesOf(content.method.m_arrBytes)));
    arrBlocks.push_back(RecordBlock(s_BlockInstrumentInfo, BytesOf(content.instrument.m_arrBytes)));
    for (std::size_t i = 0; i < content.traces.size(); ++i) {
        CheckPointCount(content.traces[i].arrValues.size(), "trace", i);
        arrBlocks.push_back(TraceBlock(content.traces[i]));
    }
    WriteBlocks(path, s_arrUntTag, content.version, arrBlocks);
}

void WriteU2File(const std::filesystem::path& path, const U2Content& content) {
    if (content.iPointsPerSpectrum < 0) {
        throw std::invalid_argument("points per spectrum " +
                                    std::to_string(content.iPointsPerSpectrum) + " is negative");
    }
    if (content.spectra.size() > static_cast<std::uint64_t>(s_MaxSpectrumCount)) {
        throw std::invalid_argument(std::to_string(content.spectra.size()) +
                                    " spectra; a .u2 file holds at most " +
                                    std::to_string(s_MaxSpectrumCount));
    }
    bool bStoreTimes = content.version != s_U2VersionDerivedTimes;
    std::vector<PlannedBlock> arrBlocks;
    arrBlocks.reserve(content.spectra.size() + 1);
    arrBlocks.push_back(SpectraInfoBlock(content));
    for (std::size_t i = 0; i < content.spectra.size(); ++i) {
        CheckPointCount(content.spectra[i].arrIntensities.size(), "spectrum", i);
        arrBlocks.push_back(SpectrumBlock(content.spectra[i], bStoreTimes));
    }
    PadAwayFromNoSpectraLength(arrBlocks);
    WriteBlocks(path, s_arrU2Tag, content.version, arrBlocks);
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    writer.Append(bytes.data(), bytes.size());
    writer.Commit();
}

std::string MakeKwsDocument(std::optional<double> dOffsetLc2, std::optional<double> dOffsetMs) {
    std::string sXml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Sample>\n  <SystemTimeInfo>\n";
    if (dOffsetLc2) sXml += "    <Offset_LC2 Value=\"" + XsdDouble(*dOffsetLc2) + "\"/>\n";
    if (dOffsetMs) sXml += "    <Offset_MS Value=\"" + XsdDouble(*dOffsetMs) + "\"/>\n";
    sXml += "  </SystemTimeInfo>\n</Sample>\n";
    return sXml;
}

void WriteKwsFile(const std::filesystem::path& path, std::optional<double> dOffsetLc2,
                  std::optional<double> dOffsetMs) {
    WriteFileAtomically(path, MakeKwsDocument(dOffsetLc2, dOffsetMs));
}

void WriteSampleInfoFile(const std::filesystem::path& directory, std::string_view bytes) {
    WriteFileAtomically(directory / Lc::AcquisitionLayout::s_SampleInfoFilename, bytes);
}

}  // namespace Norv::Pevo::Component
