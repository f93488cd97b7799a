// The byte layout of the .unt trace file and the .u2 spectra file, as named constants.
//
// Every size and offset that the readers and the writer use is defined here once (the
// signature and the version field, which the module checks too, come from
// contracts/AcquisitionLayout.h); docs/file-format.md describes the same layout byte by byte. All
// multi-byte values are little-endian. Constants only: usable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "contracts/AcquisitionLayout.h"

namespace Norv::Pevo::Component::FileFormat {

// ---- The header, 36 bytes at byte 0 of both formats ----
inline constexpr const auto& s_arrSignature = Lc::AcquisitionLayout::s_arrFileSignature;
inline constexpr std::size_t s_SignatureOffset = 0;
inline constexpr std::size_t s_SignatureSize = s_arrSignature.size();
inline constexpr std::size_t s_FormatTagOffset = 12;  // 4 ASCII bytes naming the format
inline constexpr std::size_t s_FormatTagSize = 4;
inline constexpr std::size_t s_HeaderSizeOffset = 16;       // uint16, always s_HeaderSize
inline constexpr std::size_t s_HeaderFlagsOffset = 18;      // uint16, no flag defined: 0
inline constexpr std::size_t s_BlockCountOffset = 20;       // uint32, directory entries
inline constexpr std::size_t s_DirectoryOffsetOffset = 24;  // uint64, first directory byte
inline constexpr std::size_t s_VersionOffset =              // uint32 format version
    Lc::AcquisitionLayout::s_FileVersionOffset;
inline constexpr std::size_t s_HeaderSize = Lc::AcquisitionLayout::s_FileHeaderSize;

inline constexpr std::array<unsigned char, 4> s_arrUntTag{'U', 'N', 'T', '1'};
inline constexpr std::array<unsigned char, 4> s_arrU2Tag{'U', '2', 'D', '1'};

inline constexpr std::uint32_t s_UntVersion = 0x200;             // oldest and newest .unt
inline constexpr std::uint32_t s_U2VersionDerivedTimes = 0x100;  // times from the time range
inline constexpr std::uint32_t s_U2VersionStoredTimes = 0x101;   // each spectrum's time stored
inline constexpr std::uint32_t s_U2OldestVersion = s_U2VersionDerivedTimes;
inline constexpr std::uint32_t s_U2NewestVersion = s_U2VersionStoredTimes;

// ---- The directory: s_EntrySize bytes per block, then the directory checksum ----
inline constexpr std::size_t s_EntryTypeOffset = 0;       // uint32 block type
inline constexpr std::size_t s_EntryFlagsOffset = 4;      // uint32, bit 0: required
inline constexpr std::size_t s_EntryOffsetOffset = 8;     // uint64 first byte of the block
inline constexpr std::size_t s_EntrySizeOffset = 16;      // uint64 bytes in the block
inline constexpr std::size_t s_EntryChecksumOffset = 24;  // uint64 XXH3-64 of the block
inline constexpr std::size_t s_EntrySize = 32;
inline constexpr std::uint32_t s_EntryFlagRequired = 0x1;
// XXH3-64 of the 36 header bytes followed by all directory entries, right after the entries.
inline constexpr std::size_t s_DirectoryChecksumSize = 8;

// ---- Block types. Padding (type 0) is known to both formats and never read. ----
inline constexpr std::uint32_t s_BlockPadding = 0;

// ---- .unt blocks ----
inline constexpr std::uint32_t s_BlockMethodInfo = 1;      // PROCEDURESTRUCT image
inline constexpr std::uint32_t s_BlockInstrumentInfo = 2;  // SHORTHWDSETUP_2 image
inline constexpr std::uint32_t s_BlockTrace = 3;  // one trace; file order = directory order
inline constexpr std::size_t s_MethodInfoSize = 11568;
inline constexpr std::size_t s_InstrumentInfoSize = 3616;

// Trace block: this head, then the point count's float32 values.
inline constexpr std::size_t s_TraceCodeOffset = 0;      // int16 raw trace code
inline constexpr std::size_t s_TraceReservedOffset = 2;  // 6 bytes, written 0, not read
inline constexpr std::size_t s_TraceReservedSize = 6;
inline constexpr std::size_t s_TraceSliceWidthOffset = 8;   // double
inline constexpr std::size_t s_TracePointCountOffset = 16;  // uint64, at most s_MaxPointCount
inline constexpr std::size_t s_TraceHeadSize = 24;
inline constexpr std::size_t s_MaxTraceCount = 32767;  // the trace count is an int16

// ---- .u2 blocks ----
inline constexpr std::uint32_t s_BlockSpectraInfo = 1;  // ranges and points per spectrum
inline constexpr std::uint32_t s_BlockSpectrum = 2;  // one spectrum; file order = directory order

// Spectra information block.
inline constexpr std::size_t s_InfoUvMinOffset = 0;           // double, nm
inline constexpr std::size_t s_InfoUvMaxOffset = 8;           // double, nm
inline constexpr std::size_t s_InfoPointsOffset = 16;         // int32 points per spectrum, >= 0
inline constexpr std::size_t s_InfoReservedOffset = 20;       // uint32, written 0, not read
inline constexpr std::size_t s_InfoSpectrumCountOffset = 24;  // uint64, = spectrum blocks
inline constexpr std::size_t s_InfoTimeMinOffset = 32;        // double, minutes
inline constexpr std::size_t s_InfoTimeMaxOffset = 40;        // double, minutes
inline constexpr std::size_t s_SpectraInfoSize = 48;

// Spectrum block: this head, then the point count's float32 values. The time is stored from
// version 0x101 on; version 0x100 derives it from the time range.
inline constexpr std::size_t s_SpectrumPointCountOffset = 0;  // uint64, at most s_MaxPointCount
inline constexpr std::size_t s_SpectrumTimeOffset = 8;        // double, ms (version 0x101)
inline constexpr std::size_t s_SpectrumHeadSizeDerived = 8;
inline constexpr std::size_t s_SpectrumHeadSizeStored = 16;
inline constexpr double s_MinutesToMilliseconds = 60000.0;  // the time range is in minutes

// ---- Shared limits ----
inline constexpr std::size_t s_ValueSize = 4;                   // one float32
inline constexpr std::uint64_t s_MaxPointCount = 0x7FFFFFFF;    // point counts are int32
inline constexpr std::int64_t s_MaxSpectrumCount = 0x7FFFFFFF;  // the spectrum count is int32

}  // namespace Norv::Pevo::Component::FileFormat
