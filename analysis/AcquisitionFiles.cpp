#include "analysis/AcquisitionFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "utilities/Utilities.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t s_EmptySpectraFileLength = 7168;  // a .u2 file of this length holds no spectra
constexpr std::string_view s_SpectraExtension = ".u2";
constexpr std::string_view s_SampleInfoName = "sampleinfo.xml";
constexpr std::string_view s_KwsExtension = ".kws";

std::string Lower(std::string_view sText) { return Utilities::ToLowerInvariant(sText); }

std::string PathIn(const std::string& sDirectory, const std::string& sName) {
    return (fs::path(sDirectory) / sName).string();
}

// The names of the regular files directly in one directory, in name order: listed once, for
// all the lookups of an acquisition.
struct DirectoryListing {
    bool bListed = false;  // false: the directory could not be listed, and there are no names
    std::vector<std::string> arrNames;
};

bool IsRegularFileAt(int iDirectoryFd, const char* pszName) {
    struct stat st {};
    return ::fstatat(iDirectoryFd, pszName, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// An entry counts by the type the listing tells; a link, or an entry whose type the listing
// does not tell, counts as what it leads to.
DirectoryListing ListRegularFiles(const std::string& sDirectory) {
    DirectoryListing listing;
    const std::unique_ptr<DIR, int (*)(DIR*)> pDirectory(::opendir(sDirectory.c_str()),
                                                         &::closedir);
    if (!pDirectory) return listing;
    listing.bListed = true;
    while (const dirent* pEntry = ::readdir(pDirectory.get())) {
        const bool bRegular = pEntry->d_type == DT_REG ||
                              ((pEntry->d_type == DT_LNK || pEntry->d_type == DT_UNKNOWN) &&
                               IsRegularFileAt(::dirfd(pDirectory.get()), pEntry->d_name));
        if (bRegular) listing.arrNames.emplace_back(pEntry->d_name);
    }
    std::sort(listing.arrNames.begin(), listing.arrNames.end());
    return listing;
}

// The exact name when the directory holds it (asked of the file system when the directory
// could not be listed), else the first name in name order that matches whatever its case.
std::optional<std::string> FindSiblingIn(const std::string& sDirectory,
                                         const DirectoryListing& listing,
                                         const std::string& sName) {
    const bool bExact = listing.bListed ? std::binary_search(listing.arrNames.begin(),
                                                             listing.arrNames.end(), sName)
                                        : RegularFileLength(PathIn(sDirectory, sName)).has_value();
    if (bExact) return PathIn(sDirectory, sName);
    const std::string sWanted = Lower(sName);
    for (const std::string& sFile : listing.arrNames) {
        if (Lower(sFile) == sWanted) return PathIn(sDirectory, sFile);
    }
    return std::nullopt;
}

std::vector<std::string> KwsFilesIn(const std::string& sDirectory,
                                    const DirectoryListing& listing) {
    std::vector<std::string> arrKws;
    for (const std::string& sFile : listing.arrNames) {
        const std::string sName = Lower(sFile);
        if (sName.size() >= s_KwsExtension.size() &&
            sName.compare(sName.size() - s_KwsExtension.size(), s_KwsExtension.size(),
                          s_KwsExtension) == 0) {
            arrKws.push_back(PathIn(sDirectory, sFile));
        }
    }
    return arrKws;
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
    return FindSiblingIn(sDirectory, ListRegularFiles(sDirectory), sName);
}

std::vector<std::string> FindKwsFiles(const std::string& sDirectory) {
    return KwsFilesIn(sDirectory, ListRegularFiles(sDirectory));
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
    const DirectoryListing listing = ListRegularFiles(sDirectory);
    const std::string sSpectraPath = SpectraPathFor(sUntPath);
    const std::size_t iNameStart = sSpectraPath.find_last_of('/') + 1;  // npos + 1 == 0
    if (auto sFound = FindSiblingIn(sDirectory, listing, sSpectraPath.substr(iNameStart))) {
        auto nLength = RegularFileLength(*sFound);
        if (nLength && *nLength != s_EmptySpectraFileLength) files.sU2Path = sFound;
    }
    files.sSampleInfoPath = FindSiblingIn(sDirectory, listing, std::string(s_SampleInfoName));
    files.arrKwsPaths = KwsFilesIn(sDirectory, listing);
    return files;
}

}  // namespace Norv::Pevo::Lc::DuzU2
