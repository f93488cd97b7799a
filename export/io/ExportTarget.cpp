#include "export/io/ExportTarget.h"

#include <optional>
#include <system_error>

namespace Norv::Pevo::Export {
namespace {

namespace fs = std::filesystem;

// The first entry of `dir` in name order, or none for an empty directory (hidden entries count:
// a temporary file left by an export that was killed shows here by its name).
std::optional<std::string> FirstEntry(const fs::path& dir) {
    std::optional<std::string> sFirst;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string sName = entry.path().filename().string();
        if (!sFirst || sName < *sFirst) sFirst = sName;
    }
    return sFirst;
}

}  // namespace

void CheckExportTarget(const fs::path& dir, const fs::path& acquisitionDir, bool bForce,
                       std::string_view sForceOption, bool bNameFirstEntry) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return;
    if (!fs::is_directory(dir, ec)) {
        throw ExportTargetError("the export target " + dir.string() +
                                " exists and is not a directory");
    }
    if (fs::equivalent(dir, acquisitionDir, ec) && !ec) {
        throw ExportTargetError("refusing to export into the acquisition's own directory " +
                                dir.string());
    }
    if (bForce) return;
    if (const auto sFirst = FirstEntry(dir)) {
        throw ExportTargetError("the directory " + dir.string() + " is not empty" +
                                (bNameFirstEntry ? " (it holds " + *sFirst + ")" : std::string()) +
                                "; pass " + std::string(sForceOption) +
                                " to write into it (files of the same name are replaced)");
    }
}

}  // namespace Norv::Pevo::Export
