// ExportTarget: the check of a directory asked to receive one export directly.
//
//   CheckExportTarget(outDir, files.directory, bForce, "--force", true);
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/HostError.h"

namespace Norv::Pevo::Export {

// The directory asked for a direct export (ExportAcquisition into it) cannot be used.
class ExportTargetError : public HostError {
public:
    explicit ExportTargetError(const std::string& sMessage)
        : HostError(HostErrorKind::TargetRefused, sMessage) {}
};

// Raises ExportTargetError when `dir` exists and is not a directory, is the acquisition's own
// directory `acquisitionDir`, or is not empty while `bForce` is false; a missing `dir` is fine.
// The not-empty message tells to pass `sForceOption` ("--force") and, with `bNameFirstEntry`,
// names the entry in name order that makes it not empty (hidden ones count).
void CheckExportTarget(const std::filesystem::path& dir,
                       const std::filesystem::path& acquisitionDir, bool bForce,
                       std::string_view sForceOption, bool bNameFirstEntry);

}  // namespace Norv::Pevo::Export
