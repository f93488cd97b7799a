// BlockDamage: damages one block of a .unt or .u2 file the acquisition writer wrote, so that its
// checksum fails and the reader refuses it, for tests of what a damaged acquisition gives; and
// the whole-file reads and writes such tests need. Header-only; not thread-safe (it rewrites
// the file in place).
//
//   DamageBlock(acq.PathOf("run.unt"), s_TraceBlock, 8);   // the ninth trace block
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace DuzU2Test {

// Block types of the container files (docs/file-format.md).
inline constexpr std::uint32_t s_MethodBlock = 1;
inline constexpr std::uint32_t s_SpectrumBlock = 2;
inline constexpr std::uint32_t s_TraceBlock = 3;

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& sBytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << sBytes;
}

template <class T>
T FieldAt(const std::string& sBytes, std::size_t iAt) {
    T value{};
    std::memcpy(&value, sBytes.data() + iAt, sizeof(T));
    return value;
}

// Changes the last byte of the k-th block of `uType` (k < 0: the last one) in a container file
// (the directory at DirectoryOffset, 32-byte entries of type, flags, offset, size, checksum), so
// that the block's checksum fails. Raises std::runtime_error when there is no such block.
inline void DamageBlock(const std::filesystem::path& path, std::uint32_t uType, int k) {
    std::string sBytes = ReadBytes(path);
    const auto nBlocks = FieldAt<std::uint32_t>(sBytes, 20);
    const auto nDirectory = FieldAt<std::uint64_t>(sBytes, 24);
    std::vector<std::size_t> arrLastBytes;
    for (std::uint32_t i = 0; i < nBlocks; ++i) {
        const std::size_t iEntry = nDirectory + 32u * i;
        if (FieldAt<std::uint32_t>(sBytes, iEntry) != uType) continue;
        arrLastBytes.push_back(FieldAt<std::uint64_t>(sBytes, iEntry + 8) +
                               FieldAt<std::uint64_t>(sBytes, iEntry + 16) - 1);
    }
    const std::size_t i = k < 0 ? arrLastBytes.size() - 1 : static_cast<std::size_t>(k);
    if (arrLastBytes.empty() || i >= arrLastBytes.size()) {
        throw std::runtime_error("no block " + std::to_string(k) + " of type " +
                                 std::to_string(uType) + " in " + path.string());
    }
    sBytes[arrLastBytes[i]] = static_cast<char>(sBytes[arrLastBytes[i]] ^ 0x40);
    WriteBytes(path, sBytes);
}

}  // namespace DuzU2Test
