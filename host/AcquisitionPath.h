// AcquisitionPath: which acquisition a path given by a person names, and which paths are the
// acquisition's own files; one rule for the duzu2 command and the Python package.
//
// A path names an acquisition when it is its .unt file or a directory holding exactly one .unt
// file (any letter case). The other files of an acquisition (.u2, .kws, sampleinfo.xml) are
// refused with a word on what to pass instead. Reads the file system only; safe from any thread.
//
//   const auto files = LocateAcquisition("runs/run7");  // files.sUntPath: "runs/run7/run7.unt"
//   Lc::DuzU2::Analysis analysis(files);
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "analysis/AcquisitionFiles.h"
#include "host/HostError.h"

namespace Norv::Pevo::Export {

// The path does not name an acquisition; the message says why and what to pass.
class AcquisitionPathError : public HostError {
public:
    explicit AcquisitionPathError(const std::string& sMessage)
        : HostError(HostErrorKind::InvalidArgument, sMessage) {}
};

// The files of the acquisition that `sPath` names, found by the module's rules: those of
// `sPath` itself (a .unt path that does not exist is left for the module to refuse; a directory
// of it that cannot be listed is kept in `listingError`, for the module to raise where it
// would), or those of the one .unt file of the directory `sPath`, from one listing of it.
// Raises AcquisitionPathError for a directory with none or several .unt files, for a .u2, .kws
// or sampleinfo.xml path and for a path that is not a regular file; the module's
// FileSystemError for a directory `sPath` that cannot be listed. Hand the result to the
// module's Analysis, which then does not look for the files again.
Lc::DuzU2::AcquisitionFiles LocateAcquisition(const std::string& sPath);

// True when a file of this name would be one of an acquisition's files (.unt, .u2, .kws or
// sampleinfo.xml, any letter case), wherever it is.
bool HasAcquisitionFileName(const std::filesystem::path& path);

// True when `path` is one of the acquisition's files (the same file, by any name).
bool IsAcquisitionFile(const Lc::DuzU2::AcquisitionFiles& files, const std::filesystem::path& path);

}  // namespace Norv::Pevo::Export
