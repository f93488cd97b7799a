// What the files of an acquisition are called and how the two block files begin: the facts
// the component (which reads and writes the files), the module (which decides which files it
// uses) and the hosts (which name and check the files) share, defined here once.
//
// docs/file-format.md describes the same facts. Constants only: usable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Norv::Pevo::Lc::AcquisitionLayout {

// The signature at byte 0 of the .unt and .u2 files: the ASCII characters "#QZNLCCHROM#", with
// no terminator.
inline constexpr std::array<unsigned char, 12> s_arrFileSignature{'#', 'Q', 'Z', 'N', 'L', 'C',
                                                                  'C', 'H', 'R', 'O', 'M', '#'};
// The format version: a little-endian uint32 at this byte, the last field of the header.
inline constexpr std::size_t s_FileVersionOffset = 32;
inline constexpr std::size_t s_FileHeaderSize = s_FileVersionOffset + 4;

// A .u2 file of exactly this length (0x1C00) holds no spectra: readers pass over it without
// reading its header, and the writer pads a spectra file that would have this length.
inline constexpr std::uint64_t s_NoSpectraFileLength = 7168;

// The extensions of the trace file, of the spectra file of the same base name and of the sample
// file, compared whatever their letter case.
inline constexpr std::string_view s_TraceFileExtension = ".unt";
inline constexpr std::string_view s_SpectraFileExtension = ".u2";
inline constexpr std::string_view s_SampleFileExtension = ".kws";

// The sample information file beside the .unt file.
inline constexpr std::string_view s_SampleInfoFilename = "sampleinfo.xml";

}  // namespace Norv::Pevo::Lc::AcquisitionLayout
