// KwsOffsets: the LC2 and MS offset values of a .kws sample file, as the analysis reads them.
//
// The values are the `Value` attributes of the first `Offset_LC2` and `Offset_MS` elements
// after the first `SystemTimeInfo` element, each read as an XML Schema double; either may be
// missing. The file is fed to the XML reader a chunk at a time, as far as the scan needs it,
// so a file of any length costs one chunk. Stateless; any thread.
//
//   const KwsOffsets offsets = ReadKwsOffsets("run7/run7.kws");
//   if (offsets.dMs) dOffsetMs = *offsets.dMs;
#pragma once

#include <optional>
#include <string>

namespace Norv::Pevo::Lc::DuzU2 {

struct KwsOffsets {
    std::optional<double> dLc2;  // the Offset_LC2 value, when the file gives one
    std::optional<double> dMs;   // the Offset_MS value, when the file gives one
};

// Raises FileSystemError for a file that cannot be read and XmlFormatError for one that is not
// well-formed as far as the scan reads it or holds a value that is not a number.
KwsOffsets ReadKwsOffsets(const std::string& sKwsPath);

}  // namespace Norv::Pevo::Lc::DuzU2
