// The files of one acquisition directory, found by the module's rules.
//
// The file system here may tell letter case apart; the acquisition's sibling files are found
// whatever their case, an exact-case match first. Stateless functions, safe from any thread;
// file-system errors raise FileSystemError with the system's reason, among them a directory
// that cannot be listed to its end.
//
//   AcquisitionFiles files = LocateAcquisitionFiles("run7/run7.unt");
//   if (files.sU2Path) ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contracts/AcquisitionLayout.h"
#include "contracts/Errors.h"

namespace Norv::Pevo::Lc::DuzU2 {

// The .u2 file of a .unt path: the last "." of the file name and all after it replaced by
// ".u2"; ".u2" appended to a name without ".".
std::string SpectraPathFor(const std::string& sUntPath);

// The directory part of a path ("." when there is none).
std::string DirectoryOf(const std::string& sPath);

// A file of `sDirectory` named `sName` whatever its letter case: the exact name when it
// exists, else the first match in name order.
std::optional<std::string> FindSiblingFile(const std::string& sDirectory, const std::string& sName);

// The .kws files directly in `sDirectory` (extension ".kws" in any letter case), in name order.
std::vector<std::string> FindKwsFiles(const std::string& sDirectory);

// The length of a regular file, or none when there is no regular file at the path.
std::optional<std::uint64_t> RegularFileLength(const std::string& sPath);

struct AcquisitionFiles {
    std::string sUntPath;
    std::optional<std::string> sU2Path;          // the spectra file, when it is used
    std::optional<std::string> sSampleInfoPath;  // sampleinfo.xml
    std::vector<std::string> arrKwsPaths;        // every .kws file (more than one is an error)
    // Set when the directory could not be listed to its end (LocateAcquisitionFiles raises it
    // instead): the .u2 file and sampleinfo.xml were then looked up by their exact names only,
    // and the .kws files are unknown.
    std::optional<FileSystemError> listingError;
};

// The .unt files of a directory and, when it holds exactly one, its acquisition's files, from
// one listing of the directory.
struct DirectoryAcquisition {
    std::vector<std::string> arrUntPaths;   // extension ".unt" in any letter case, in name order
    std::optional<AcquisitionFiles> files;  // set when arrUntPaths holds exactly one
};

// For tests: makes the n-th directory entry read from now on (1 = the next) fail with iErrno,
// as readdir fails; 0 disarms.
void FailNthDirectoryRead(int n, int iErrno) noexcept;

// Where the files of the acquisition of `sUntPath` are, without opening any of them. The
// spectra file counts as used when it exists and is not exactly 7168 bytes long.
AcquisitionFiles LocateAcquisitionFiles(const std::string& sUntPath);

// The same, but a directory that cannot be listed is kept in `listingError` rather than
// raised, for a caller that must raise it only where it looks for the .kws files.
AcquisitionFiles LocateAcquisitionFilesKeepingListingError(const std::string& sUntPath);

// What `sDirectory` holds of an acquisition, listing it once; raises FileSystemError when it
// cannot be listed to its end.
DirectoryAcquisition LocateAcquisitionOfDirectory(const std::string& sDirectory);

}  // namespace Norv::Pevo::Lc::DuzU2
