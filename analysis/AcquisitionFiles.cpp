#include "analysis/AcquisitionFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "utilities/Utilities.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t s_EmptySpectraFileLength = 7168;  // a .u2 file of this length holds no spectra
constexpr std::string_view s_SpectraExtension = ".u2";
constexpr std::string_view s_SampleInfoName = "sampleinfo.xml";
constexpr std::string_view s_KwsExtension = ".kws";

std::string Lower(std::string_view sText) { return Utilities::ToLowerInvariant(sText); }

// Regular files directly in the directory, in name order; none when it cannot be listed.
std::vector<fs::path> FilesOf(const std::string& sDirectory) {
    std::vector<fs::path> arrFiles;
    std::error_code ec;
    fs::directory_iterator it(sDirectory, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ecType;
        if (it->is_regular_file(ecType)) arrFiles.push_back(it->path());
    }
    std::sort(arrFiles.begin(), arrFiles.end());
    return arrFiles;
}

}  // namespace

std::string SpectraPathFor(const std::string& sUntPath) {
    const std::size_t iNameStart = sUntPath.find_last_of('/') == std::string::npos
                                       ? 0
                                       : sUntPath.find_last_of('/') + 1;
    const std::size_t iDot = sUntPath.rfind('.');
    if (iDot == std::string::npos || iDot < iNameStart) {
        return sUntPath + std::string(s_SpectraExtension);
    }
    return sUntPath.substr(0, iDot) + std::string(s_SpectraExtension);
}

std::string DirectoryOf(const std::string& sPath) {
    const std::size_t iSlash = sPath.find_last_of('/');
    if (iSlash == std::string::npos) return ".";
    if (iSlash == 0) return "/";
    return sPath.substr(0, iSlash);
}

std::optional<std::string> FindSiblingFile(const std::string& sDirectory, const std::string& sName) {
    const fs::path exact = fs::path(sDirectory) / sName;
    std::error_code ec;
    if (fs::is_regular_file(exact, ec)) return exact.string();
    const std::string sWanted = Lower(sName);
    for (const fs::path& file : FilesOf(sDirectory)) {
        if (Lower(file.filename().string()) == sWanted) return file.string();
    }
    return std::nullopt;
}

std::vector<std::string> FindKwsFiles(const std::string& sDirectory) {
    std::vector<std::string> arrKws;
    for (const fs::path& file : FilesOf(sDirectory)) {
        const std::string sName = Lower(file.filename().string());
        if (sName.size() >= s_KwsExtension.size() &&
            sName.compare(sName.size() - s_KwsExtension.size(), s_KwsExtension.size(),
                          s_KwsExtension) == 0) {
            arrKws.push_back(file.string());
        }
    }
    return arrKws;
}

std::optional<std::uint64_t> RegularFileLength(const std::string& sPath) {
    struct stat st {};
    if (::stat(sPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

AcquisitionFiles LocateAcquisitionFiles(const std::string& sUntPath) {
    AcquisitionFiles files;
    files.sUntPath = sUntPath;
    const std::string sDirectory = DirectoryOf(sUntPath);
    const std::string sSpectraPath = SpectraPathFor(sUntPath);
    const std::size_t iNameStart = sSpectraPath.find_last_of('/') + 1;  // npos + 1 == 0
    if (auto sFound = FindSiblingFile(sDirectory, sSpectraPath.substr(iNameStart))) {
        auto nLength = RegularFileLength(*sFound);
        if (nLength && *nLength != s_EmptySpectraFileLength) files.sU2Path = sFound;
    }
    files.sSampleInfoPath = FindSiblingFile(sDirectory, std::string(s_SampleInfoName));
    files.arrKwsPaths = FindKwsFiles(sDirectory);
    return files;
}

}  // namespace Norv::Pevo::Lc::DuzU2
