// AcquisitionPath: which acquisition a path given by a person names, and which paths are the
// acquisition's own files; one rule for the duzu2 command and the Python package.
//
// A path names an acquisition when it is its .unt file or a directory holding exactly one .unt
// file (any letter case). The other files of an acquisition (.u2, .kws, sampleinfo.xml) are
// refused with a word on what to pass instead. Reads the file system only; safe from any thread.
//
//   const std::string sUntPath = ResolveUntPath("runs/run7");  // "runs/run7/run7.unt"
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "analysis/AcquisitionFiles.h"

namespace Norv::Pevo::Export {

// The path does not name an acquisition; the message says why and what to pass.
class AcquisitionPathError : public std::runtime_error {
public:
    explicit AcquisitionPathError(const std::string& sMessage) : std::runtime_error(sMessage) {}
};

// The .unt path that `sPath` names: `sPath` itself (a path that does not exist is left for the
// module to refuse), or the one .unt file of the directory `sPath`. Raises AcquisitionPathError
// for a directory with none or several .unt files, for a .u2, .kws or sampleinfo.xml path and
// for a path that is not a regular file.
std::string ResolveUntPath(const std::string& sPath);

// True when a file of this name would be one of an acquisition's files (.unt, .u2, .kws or
// sampleinfo.xml, any letter case), wherever it is.
bool HasAcquisitionFileName(const std::filesystem::path& path);

// True when `path` is one of the acquisition's files (the same file, by any name).
bool IsAcquisitionFile(const Lc::DuzU2::AcquisitionFiles& files, const std::filesystem::path& path);

}  // namespace Norv::Pevo::Export
