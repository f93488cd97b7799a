// AcquisitionInput: one byte string that stands for a whole acquisition directory, the input
// format of the acquisition fuzz target and of its corpus files.
//
// The input holds the files in a fixed order: run.unt, run.u2, run.kws, sampleinfo.xml. Each
// begins with a 4-byte little-endian length: 0xFFFFFFFF means that the file is absent, any
// other length is the number of bytes that follow (cut short where the input ends). An input
// that ends before a file's length leaves that file and all later ones absent. So every byte
// string is a valid input, and a mutated length only moves bytes between files.
// Stateless functions; any thread, as long as the directories differ.
//
//   AcquisitionFiles files = SplitAcquisitionInput(pData, cbData);
//   std::string sUntPath = WriteAcquisitionFiles(files, sDirectory);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace DuzU2Reliability {

// The names the files take in the directory, in input order.
inline constexpr std::array<std::string_view, 4> s_arrAcquisitionFileNames{
    "run.unt", "run.u2", "run.kws", "sampleinfo.xml"};
inline constexpr std::uint32_t s_AbsentFileLength = 0xFFFFFFFFu;

// The bytes of each file, in the order of s_arrAcquisitionFileNames; none for an absent file.
using AcquisitionFiles = std::array<std::optional<std::string>, s_arrAcquisitionFileNames.size()>;

AcquisitionFiles SplitAcquisitionInput(const std::uint8_t* pData, std::size_t cbData);
// The inverse: the input that splits into `files`.
std::string JoinAcquisitionInput(const AcquisitionFiles& files);

// Writes the present files into the existing directory `sDirectory` and removes the absent
// ones; returns the path of run.unt. Raises std::system_error when a file cannot be written.
std::string WriteAcquisitionFiles(const AcquisitionFiles& files, const std::string& sDirectory);

// Reads the acquisition files of `sDirectory` (absent where there is none). Raises
// std::system_error when a present file cannot be read.
AcquisitionFiles ReadAcquisitionFiles(const std::string& sDirectory);

}  // namespace DuzU2Reliability
