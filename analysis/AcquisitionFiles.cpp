#include "analysis/AcquisitionFiles.h"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "contracts/AcquisitionLayout.h"
#include "contracts/Errors.h"
#include "utilities/Utilities.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

namespace fs = std::filesystem;

using AcquisitionLayout::s_SampleFileExtension;
using AcquisitionLayout::s_SpectraFileExtension;

std::string Lower(std::string_view sText) {
    return Utilities::ToLowerInvariant(sText);
}

std::string PathIn(const std::string& sDirectory, const std::string& sName) {
    return (fs::path(sDirectory) / sName).string();
}

// Armed by FailNthDirectoryRead: entry reads to go before one fails, and with what.
std::atomic<int> g_nDirectoryReadFailCountdown{0};
std::atomic<int> g_iDirectoryReadFailErrno{0};

bool InjectedDirectoryReadFailure() noexcept {
    int n = g_nDirectoryReadFailCountdown.load();
    while (n > 0 && !g_nDirectoryReadFailCountdown.compare_exchange_weak(n, n - 1)) {
    }
    return n == 1;
}

FileSystemError ListingError(int iErrno, const std::string& sDirectory) {
    const std::error_code code(iErrno, std::generic_category());
    return FileSystemError(
        code, fmt::format("Could not list the directory {0}: {1}", sDirectory, code.message()));
}

// The names of the regular files directly in one directory, in name order: listed once, for
// all the lookups of an acquisition.
struct DirectoryListing {
    std::vector<std::string> arrNames;
};

bool IsRegularFileAt(int iDirectoryFd, const char* pszName) {
    struct stat st {};
    return ::fstatat(iDirectoryFd, pszName, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// An entry counts by the type the listing tells; a link, or an entry whose type the listing
// does not tell, counts as what it leads to. A directory that cannot be opened or read to its
// end gives the system's reason (errno) instead of a listing: a listing that stopped short
// would hide a .kws file, and with it the rule that there is at most one.
int TryListRegularFiles(const std::string& sDirectory, DirectoryListing& listing) {
    const std::unique_ptr<DIR, int (*)(DIR*)> pDirectory(::opendir(sDirectory.c_str()),
                                                         &::closedir);
    if (!pDirectory) return errno;
    for (;;) {
        errno = 0;  // readdir tells its end from its failure only by errno
        const dirent* pEntry = nullptr;
        if (InjectedDirectoryReadFailure()) {
            errno = g_iDirectoryReadFailErrno.load();
        } else {
            pEntry = ::readdir(pDirectory.get());
        }
        if (!pEntry) {
            if (errno != 0) return errno;
            break;
        }
        const bool bRegular = pEntry->d_type == DT_REG ||
                              ((pEntry->d_type == DT_LNK || pEntry->d_type == DT_UNKNOWN) &&
                               IsRegularFileAt(::dirfd(pDirectory.get()), pEntry->d_name));
        if (bRegular) listing.arrNames.emplace_back(pEntry->d_name);
    }
    std::sort(listing.arrNames.begin(), listing.arrNames.end());
    return 0;
}

// The listing, or FileSystemError with the system's reason.
DirectoryListing ListRegularFiles(const std::string& sDirectory) {
    DirectoryListing listing;
    if (const int iErrno = TryListRegularFiles(sDirectory, listing); iErrno != 0) {
        throw ListingError(iErrno, sDirectory);
    }
    return listing;
}

// A regular file of exactly this name in the directory.
std::optional<std::string> ExactSiblingIn(const std::string& sDirectory, const std::string& sName) {
    std::string sPath = PathIn(sDirectory, sName);
    if (!RegularFileLength(sPath)) return std::nullopt;
    return sPath;
}

// The exact name when the directory holds it, else the first name in name order that matches
// whatever its case.
std::optional<std::string> FindSiblingIn(const std::string& sDirectory,
                                         const DirectoryListing& listing,
                                         const std::string& sName) {
    if (std::binary_search(listing.arrNames.begin(), listing.arrNames.end(), sName)) {
        return PathIn(sDirectory, sName);
    }
    const std::string sWanted = Lower(sName);
    for (const std::string& sFile : listing.arrNames) {
        if (Lower(sFile) == sWanted) return PathIn(sDirectory, sFile);
    }
    return std::nullopt;
}

// True when `sFile` ends in `sExtension` (lower case, with its dot) in any letter case.
bool HasExtension(const std::string& sFile, std::string_view sExtension) {
    const std::string sName = Lower(sFile);
    return sName.size() >= sExtension.size() &&
           sName.compare(sName.size() - sExtension.size(), sExtension.size(), sExtension) == 0;
}

std::vector<std::string> KwsFilesIn(const std::string& sDirectory,
                                    const DirectoryListing& listing) {
    std::vector<std::string> arrKws;
    for (const std::string& sFile : listing.arrNames) {
        if (HasExtension(sFile, s_SampleFileExtension)) arrKws.push_back(PathIn(sDirectory, sFile));
    }
    return arrKws;
}

// The files of the acquisition of `sUntPath` in `sDirectory`, from its listing (null when it
// failed with iListingErrno: only the exact names can then be looked up).
AcquisitionFiles FilesOf(const std::string& sUntPath, const std::string& sDirectory,
                         const DirectoryListing* pListing, int iListingErrno) {
    AcquisitionFiles files;
    files.sUntPath = sUntPath;
    if (!pListing) files.listingError = ListingError(iListingErrno, sDirectory);
    auto findSibling = [&](const std::string& sName) {
        return pListing ? FindSiblingIn(sDirectory, *pListing, sName)
                        : ExactSiblingIn(sDirectory, sName);
    };
    const std::string sSpectraPath = SpectraPathFor(sUntPath);
    const std::size_t iNameStart = sSpectraPath.find_last_of('/') + 1;  // npos + 1 == 0
    if (auto sFound = findSibling(sSpectraPath.substr(iNameStart))) {
        auto nLength = RegularFileLength(*sFound);
        if (nLength && *nLength != AcquisitionLayout::s_NoSpectraFileLength) files.sU2Path = sFound;
    }
    files.sSampleInfoPath = findSibling(std::string(AcquisitionLayout::s_SampleInfoFilename));
    if (pListing) files.arrKwsPaths = KwsFilesIn(sDirectory, *pListing);
    return files;
}

}  // namespace

std::string SpectraPathFor(const std::string& sUntPath) {
    const std::size_t iNameStart =
        sUntPath.find_last_of('/') == std::string::npos ? 0 : sUntPath.find_last_of('/') + 1;
    const std::size_t iDot = sUntPath.rfind('.');
    if (iDot == std::string::npos || iDot < iNameStart) {
        return sUntPath + std::string(s_SpectraFileExtension);
    }
    return sUntPath.substr(0, iDot) + std::string(s_SpectraFileExtension);
}

std::string DirectoryOf(const std::string& sPath) {
    const std::size_t iSlash = sPath.find_last_of('/');
    if (iSlash == std::string::npos) return ".";
    if (iSlash == 0) return "/";
    return sPath.substr(0, iSlash);
}

std::optional<std::string> FindSiblingFile(const std::string& sDirectory,
                                           const std::string& sName) {
    return FindSiblingIn(sDirectory, ListRegularFiles(sDirectory), sName);
}

std::vector<std::string> FindKwsFiles(const std::string& sDirectory) {
    return KwsFilesIn(sDirectory, ListRegularFiles(sDirectory));
}

void FailNthDirectoryRead(int n, int iErrno) noexcept {
    g_iDirectoryReadFailErrno = iErrno;
    g_nDirectoryReadFailCountdown = n;
}

std::optional<std::uint64_t> RegularFileLength(const std::string& sPath) {
    struct stat st {};
    if (::stat(sPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

AcquisitionFiles LocateAcquisitionFilesKeepingListingError(const std::string& sUntPath) {
    const std::string sDirectory = DirectoryOf(sUntPath);
    DirectoryListing listing;
    const int iListingErrno = TryListRegularFiles(sDirectory, listing);
    return FilesOf(sUntPath, sDirectory, iListingErrno == 0 ? &listing : nullptr, iListingErrno);
}

DirectoryAcquisition LocateAcquisitionOfDirectory(const std::string& sDirectory) {
    const DirectoryListing listing = ListRegularFiles(sDirectory);
    DirectoryAcquisition found;
    for (const std::string& sFile : listing.arrNames) {
        if (HasExtension(sFile, AcquisitionLayout::s_TraceFileExtension))
            found.arrUntPaths.push_back(PathIn(sDirectory, sFile));
    }
    if (found.arrUntPaths.size() == 1)
        found.files = FilesOf(found.arrUntPaths.front(), sDirectory, &listing, 0);
    return found;
}

AcquisitionFiles LocateAcquisitionFiles(const std::string& sUntPath) {
    AcquisitionFiles files = LocateAcquisitionFilesKeepingListingError(sUntPath);
    if (files.listingError) throw *files.listingError;
    return files;
}

}  // namespace Norv::Pevo::Lc::DuzU2
