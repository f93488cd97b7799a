/*
 * Resolves a path to one acquisition's set of files, or refuses it with a message that says what
 * to pass instead. A path that is not a directory is judged by its name first and its file type
 * second, then handed to the module's lookup; a directory must yield exactly one .unt path. The
 * two predicates at the end answer different questions: one looks at the name alone, the other
 * asks the file system whether two paths are the same file.
 */
#include "host/AcquisitionPath.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "contracts/AcquisitionLayout.h"

namespace Norv::Pevo::Export {
namespace {

namespace fs = std::filesystem;
namespace Layout = Lc::AcquisitionLayout;

// Folds ASCII letters only, so the result does not depend on the locale and other bytes pass
// unchanged.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return s;
}

std::string LowerExtension(const fs::path& path) {
    return Lower(path.extension().string());
}

std::string JoinNames(const std::vector<std::string>& arrFiles) {
    std::string sNames;
    for (const auto& file : arrFiles) {
        if (!sNames.empty()) sNames += ", ";
        sNames += fs::path(file).filename().string();
    }
    return sNames;
}

}  // namespace

Lc::DuzU2::AcquisitionFiles LocateAcquisition(const std::string& sPath) {
    std::error_code ec;
    // With the error code overload a missing or unreadable path does not throw here; it counts as
    // no directory and goes through the checks below.
    const fs::file_status status = fs::status(sPath, ec);
    if (!fs::is_directory(status)) {
        const std::string sExtension = LowerExtension(sPath);
        // Tested before existence, so a mistyped run.U2 that is not there still gets the advice to
        // pass the .unt file.
        if (sExtension == Layout::s_SpectraFileExtension ||
            sExtension == Layout::s_SampleFileExtension ||
            Lower(fs::path(sPath).filename().string()) == Layout::s_SampleInfoFilename) {
            throw AcquisitionPathError(
                sPath + " is the " +
                std::string(sExtension == Layout::s_SpectraFileExtension  ? "spectra file"
                            : sExtension == Layout::s_SampleFileExtension ? "sample file"
                                                                          : "sample information") +
                " of an acquisition; pass its .unt file or its directory");
        }
        // The exists test lets a missing path through to the module, which has its own error for
        // it.
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            throw AcquisitionPathError(
                sPath +
                " is not a regular file; pass a .unt file or the directory of an acquisition");
        }
        return Lc::DuzU2::LocateAcquisitionFilesKeepingListingError(sPath);
    }
    Lc::DuzU2::DirectoryAcquisition found = Lc::DuzU2::LocateAcquisitionOfDirectory(sPath);
    const std::vector<std::string>& arrFiles = found.arrUntPaths;
    if (arrFiles.empty()) {
        throw AcquisitionPathError(sPath +
                                   " is a directory that holds no .unt file; pass the .unt file or "
                                   "the directory of an acquisition");
    }
    if (arrFiles.size() > 1) {
        throw AcquisitionPathError("the directory " + sPath + " holds several .unt files (" +
                                   JoinNames(arrFiles) + "); name one of them");
    }
    // Relies on `files` being set whenever exactly one .unt path was found; the dereference is not
    // checked.
    return std::move(*found.files);
}

bool HasAcquisitionFileName(const fs::path& path) {
    const std::string sExtension = LowerExtension(path);
    return sExtension == Layout::s_TraceFileExtension ||
           sExtension == Layout::s_SpectraFileExtension ||
           sExtension == Layout::s_SampleFileExtension ||
           Lower(path.filename().string()) == Layout::s_SampleInfoFilename;
}

bool IsAcquisitionFile(const Lc::DuzU2::AcquisitionFiles& files, const fs::path& path) {
    std::vector<std::string> arrInputs = {files.sUntPath,
                                          Lc::DuzU2::SpectraPathFor(files.sUntPath)};
    if (files.sSampleInfoPath) arrInputs.push_back(*files.sSampleInfoPath);
    arrInputs.insert(arrInputs.end(), files.arrKwsPaths.begin(), files.arrKwsPaths.end());
    for (const auto& sInput : arrInputs) {
        std::error_code ec;
        // An input that does not exist, such as a derived spectra path without a file, gives false
        // or an error here, and the loop goes on to the next one.
        if (fs::equivalent(path, sInput, ec) && !ec) return true;
    }
    return false;
}

}  // namespace Norv::Pevo::Export
