#include "export/ExportDirectory.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "export/AtomicFile.h"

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

// The newest modification time of the acquisition's files.
fs::file_time_type NewestInput(const Lc::DuzU2::AcquisitionFiles& files) {
    std::vector<std::string> arrPaths{files.sUntPath};
    if (files.sU2Path) arrPaths.push_back(*files.sU2Path);
    if (files.sSampleInfoPath) arrPaths.push_back(*files.sSampleInfoPath);
    arrPaths.insert(arrPaths.end(), files.arrKwsPaths.begin(), files.arrKwsPaths.end());
    fs::file_time_type newest = fs::file_time_type::min();
    for (const auto& sPath : arrPaths) newest = std::max(newest, fs::last_write_time(sPath));
    return newest;
}

std::optional<nlohmann::json> ReadManifest(const fs::path& exportDir) {
    std::ifstream in(exportDir / s_ManifestName, std::ios::binary);
    if (!in) return std::nullopt;
    nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) return std::nullopt;
    return manifest;
}

// Whether a manifest is that of a rescue's partial export.
bool IsPartial(const nlohmann::json& manifest) {
    const auto partial = manifest.find("partial");
    return partial != manifest.end() && partial->is_boolean() && partial->get<bool>();
}

void SyncDirectoryQuietly(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::atomic<unsigned> g_nStaging{0};

fs::path StagingDirFor(const fs::path& exportDir) {
    return exportDir.parent_path() / fmt::format(".{}.converting-{}-{}",
                                                 exportDir.filename().string(), ::getpid(),
                                                 g_nStaging++);
}

// The files of the earlier export that its manifest names, with the manifest; raises when the
// directory holds anything else, which a replacement would lose.
std::vector<fs::path> EarlierExportFiles(const fs::path& exportDir) {
    const auto manifest = ReadManifest(exportDir);
    if (!manifest) {
        throw ExportPlaceError(exportDir.string() +
                               " exists and is not an export (it has no readable " +
                               std::string(s_ManifestName) + "); it is left as it is");
    }
    std::set<std::string> setNames{std::string(s_ManifestName)};
    if (manifest->contains("files") && (*manifest)["files"].is_array()) {
        for (const auto& file : (*manifest)["files"]) {
            if (file.is_object() && file.contains("path") && file["path"].is_string()) {
                setNames.insert(file["path"].get<std::string>());
            }
        }
    }
    std::vector<fs::path> arrFiles;
    for (const auto& entry : fs::directory_iterator(exportDir)) {
        const std::string sName = entry.path().filename().string();
        if (!setNames.count(sName) || !entry.is_regular_file()) {
            throw ExportPlaceError(
                exportDir.string() + " holds " + sName +
                ", which is not part of its export; the directory is left as it is");
        }
        arrFiles.push_back(entry.path());
    }
    return arrFiles;
}

std::vector<fs::path> EarlierFilesAt(const fs::path& exportDir) {
    std::error_code ec;
    const auto status = fs::symlink_status(exportDir, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_directory(status)) {
        throw ExportPlaceError(exportDir.string() +
                               " exists and is not a directory; it is left as it is");
    }
    return EarlierExportFiles(exportDir);
}

// Puts the complete export in `staging` in the place of `exportDir`: renamed, or swapped with
// the earlier export in one step and the earlier files removed.
void MoveIntoPlace(const fs::path& staging, const fs::path& exportDir) {
    const std::vector<fs::path> arrEarlier = EarlierFilesAt(exportDir);
    if (arrEarlier.empty()) {
        fs::rename(staging, exportDir);
        SyncDirectoryQuietly(exportDir.parent_path());
        return;
    }
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, exportDir.c_str(), RENAME_EXCHANGE) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot put the export in the place of " + exportDir.string());
    }
    SyncDirectoryQuietly(exportDir.parent_path());
    // `staging` now holds the earlier export.
    for (const auto& file : arrEarlier) fs::remove(staging / file.filename());
    fs::remove(staging);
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

void CheckExportPlace(const std::filesystem::path& exportDir) {
    EarlierFilesAt(exportDir);
}

ExportRecord ExportIntoPlace(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                             const std::filesystem::path& exportDir, const ExportOptions& options,
                             std::function<void(const std::filesystem::path&)> refuseInput) {
    return StageExport(analysis, files, exportDir, options, std::move(refuseInput)).Finish();
}

StagedExport::StagedExport(std::filesystem::path exportDir, std::filesystem::path staging)
    : m_exportDir(std::move(exportDir)),
      m_staging(std::move(staging)),
      m_pSync(std::make_unique<DeferredSync>()) {}

StagedExport::StagedExport(StagedExport&& other) noexcept
    : m_exportDir(std::move(other.m_exportDir)),
      m_staging(std::exchange(other.m_staging, {})),
      m_pSync(std::move(other.m_pSync)),
      m_record(std::move(other.m_record)) {}

StagedExport& StagedExport::operator=(StagedExport&& other) noexcept {
    if (this != &other) {
        Abandon();
        m_exportDir = std::move(other.m_exportDir);
        m_staging = std::exchange(other.m_staging, {});
        m_pSync = std::move(other.m_pSync);
        m_record = std::move(other.m_record);
    }
    return *this;
}

StagedExport::~StagedExport() {
    Abandon();
}

void StagedExport::Abandon() noexcept {
    if (m_staging.empty()) return;
    m_pSync.reset();  // its descriptors
    std::error_code ec;
    fs::remove_all(m_staging, ec);  // our own staging directory, never anything else
    m_staging.clear();
}

ExportRecord StagedExport::Finish() {
    if (m_staging.empty()) throw std::logic_error("StagedExport: finished twice");
    try {
        // Nobody has seen the staging directory: its files are synced together now, before it
        // is moved into place, not each before its rename.
        // A rescue's partial export never takes the place of a complete one: what the earlier
        // export holds may be more than the damaged acquisition still gives.
        if (m_record.Partial()) {
            const auto earlier = ReadManifest(m_exportDir);
            if (earlier && !IsPartial(*earlier)) {
                throw ExportPlaceError(m_exportDir.string() +
                                       " holds a complete export, which a partial rescue (" +
                                       RescueSummary(m_record) +
                                       ") does not replace; it is left as it is (remove it to "
                                       "take the rescue)");
            }
        }
        m_pSync->SyncAll(m_staging);
        MoveIntoPlace(m_staging, m_exportDir);
    } catch (...) {
        Abandon();
        throw;
    }
    m_staging.clear();
    m_pSync.reset();
    return std::move(m_record);
}

StagedExport StageExport(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                         const std::filesystem::path& exportDir, const ExportOptions& options,
                         std::function<void(const std::filesystem::path&)> refuseInput) {
    CheckExportPlace(exportDir);  // before the work, not only after it
    fs::create_directories(exportDir.parent_path());
    const fs::path staging = StagingDirFor(exportDir);
    fs::create_directory(staging);
    StagedExport staged(exportDir, staging);  // removes the staging directory on a failure
    staged.m_record = ExportAcquisition(analysis, files, staging, options, std::move(refuseInput),
                                        staged.m_pSync.get());
    return staged;
}

bool IsExportUpToDate(const std::filesystem::path& exportDir,
                      const Lc::DuzU2::AcquisitionFiles& files,
                      const std::vector<std::string>& arrFormats) {
    const auto manifest = ReadManifest(exportDir);
    if (!manifest || !manifest->contains("formats") || !(*manifest)["formats"].is_array())
        return false;
    if (IsPartial(*manifest)) return false;  // not complete: the acquisition is tried again
    const auto& formats = (*manifest)["formats"];
    for (const auto& sFormat : arrFormats) {
        if (std::find(formats.begin(), formats.end(), sFormat) == formats.end()) return false;
    }
    std::error_code ec;
    const auto manifestTime = fs::last_write_time(exportDir / s_ManifestName, ec);
    return !ec && manifestTime > NewestInput(files);
}

}  // namespace Norv::Pevo::Export
