#include "fuzz/acquisition/AcquisitionInput.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace DuzU2Reliability {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t s_LengthSize = 4;

std::uint32_t LoadLength(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void StoreLength(std::string& sOut, std::uint32_t u) {
    for (int i = 0; i < 4; ++i) sOut += static_cast<char>((u >> (8 * i)) & 0xFFu);
}

[[noreturn]] void RaiseIoError(const std::string& sWhat, const fs::path& path) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(),
                            sWhat + " " + path.string());
}

}  // namespace

AcquisitionFiles SplitAcquisitionInput(const std::uint8_t* pData, std::size_t cbData) {
    AcquisitionFiles files;
    std::size_t iPos = 0;
    for (auto& file : files) {
        if (cbData - iPos < s_LengthSize) break;
        const std::uint32_t cbFile = LoadLength(pData + iPos);
        iPos += s_LengthSize;
        if (cbFile == s_AbsentFileLength) continue;
        const std::size_t cbTaken = std::min<std::size_t>(cbFile, cbData - iPos);
        file.emplace(reinterpret_cast<const char*>(pData + iPos), cbTaken);
        iPos += cbTaken;
    }
    return files;
}

std::string JoinAcquisitionInput(const AcquisitionFiles& files) {
    std::string sInput;
    for (const auto& file : files) {
        StoreLength(sInput, file ? static_cast<std::uint32_t>(file->size()) : s_AbsentFileLength);
        if (file) sInput += *file;
    }
    return sInput;
}

std::string WriteAcquisitionFiles(const AcquisitionFiles& files, const std::string& sDirectory) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path path = fs::path(sDirectory) / s_arrAcquisitionFileNames[i];
        std::error_code ec;
        fs::remove(path, ec);
        if (!files[i]) continue;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(files[i]->data(), static_cast<std::streamsize>(files[i]->size()));
        out.close();
        if (!out) RaiseIoError("could not write", path);
    }
    return (fs::path(sDirectory) / s_arrAcquisitionFileNames[0]).string();
}

AcquisitionFiles ReadAcquisitionFiles(const std::string& sDirectory) {
    AcquisitionFiles files;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path path = fs::path(sDirectory) / s_arrAcquisitionFileNames[i];
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) RaiseIoError("could not read", path);
        files[i].emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

}  // namespace DuzU2Reliability
