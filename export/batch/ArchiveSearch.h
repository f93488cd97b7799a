// ArchiveSearch: the acquisitions of a batch conversion and where each one's export goes.
//
// A source is an acquisition (a .unt file, or a directory holding .unt files) or, searched
// recursively, a tree holding them. The exports mirror the sources under the output
// directory: OUT/<source name>/<path of the acquisition's directory below the source>, with a
// subdirectory named after each .unt file where a directory holds several. The output directory
// is not searched when it lies inside a source; linked directories are not followed (they may
// lead in circles); an output that would put an export inside an acquisition's directory, or a
// source inside the output, is refused. An acquisition whose export directory would be another's
// (two sources of the same name) or lie inside another's (an acquisition in a directory below
// another acquisition's) is found with the reason it cannot be converted beside the others. Used by
// `duzu2 convert` and the Python package's convert, so that both find the same acquisitions in the
// same order. Stateless; safe from any thread.
//
//   for (const FoundAcquisition& found : FindAcquisitions({"archive"}, "out", true, "-r")) ...
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostError.h"

namespace Norv::Pevo::Export {

// A source that names no acquisition, or an output that would write into one: a usage error of
// the caller's kind; nothing has been converted.
class ArchiveSourceError : public HostError {
public:
    explicit ArchiveSourceError(const std::string& sMessage)
        : HostError(HostErrorKind::Usage, sMessage) {}
};

struct FoundAcquisition {
    std::string sSource;              // the source it was found under, as given
    std::filesystem::path untPath;    // its .unt file
    std::filesystem::path exportDir;  // its export directory, absolute
    // The position of an earlier acquisition with the same export directory (two sources of
    // the same name, say), or whose export directory holds this one's: this one cannot be
    // converted beside it.
    std::optional<std::size_t> sharesExportWith;
    // Why this one is not converted (when sharesExportWith is set): a message for its report
    // row, the same in every host.
    std::string sRefusal;
};

// The acquisitions of `arrSources` in the order found. `sRecursiveHint` names the caller's way
// of asking for the recursive search ("-r"), for the message of a directory that holds none.
// Raises ArchiveSourceError, and std::filesystem::filesystem_error for a directory that cannot
// be listed.
std::vector<FoundAcquisition> FindAcquisitions(const std::vector<std::string>& arrSources,
                                               const std::filesystem::path& outDir, bool bRecursive,
                                               std::string_view sRecursiveHint);

// The output directory as the search uses it: absolute, its existing part's links resolved.
std::filesystem::path CanonicalOutputDirectory(const std::filesystem::path& outDir);

}  // namespace Norv::Pevo::Export
