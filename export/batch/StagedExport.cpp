#include "export/batch/StagedExport.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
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

#include "export/io/AtomicFile.h"

namespace Norv::Pevo::Export {
namespace {

namespace fs = std::filesystem;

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

constexpr std::string_view s_StagingMark = ".converting-";

// ".<name>.converting-<pid>-<n>": the staging directories of every run look like this.
bool IsStagingName(std::string_view sName) {
    if (!sName.starts_with('.')) return false;
    const std::size_t iMark = sName.rfind(s_StagingMark);
    if (iMark == std::string_view::npos || iMark < 2) return false;
    const std::string_view sRest = sName.substr(iMark + s_StagingMark.size());
    const std::size_t iDash = sRest.find('-');
    const auto digits = [](std::string_view s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return iDash != std::string_view::npos && digits(sRest.substr(0, iDash)) &&
           digits(sRest.substr(iDash + 1));
}

// Whether `fd` is still the directory at `path` (not removed or replaced meanwhile).
bool IsStill(int fd, const fs::path& path) {
    struct stat held {};
    struct stat now {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

enum class Lock { Held, Busy, Unsupported };

// Opens the directory `path` into `fd` and tries to take an exclusive lock on it: Busy when
// another process holds it (its run is alive), Unsupported when the file system has no locks
// (or the directory cannot be opened: then `fd` is -1).
Lock LockDirectory(const fs::path& path, int& fd) {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Lock::Unsupported;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Held;
    return errno == EWOULDBLOCK ? Lock::Busy : Lock::Unsupported;
}

// Removes the staging directory at `path` when no live run holds its lock; true when removed.
bool RemoveWhenAbandoned(const fs::path& path) {
    int fd = -1;
    const Lock lock = LockDirectory(path, fd);
    bool bRemoved = false;
    if (lock == Lock::Held && IsStill(fd, path)) {
        std::error_code ec;
        fs::remove_all(path, ec);
        bRemoved = !ec;
    }
    if (fd >= 0) ::close(fd);
    return bRemoved;
}

// A new staging directory beside `exportDir`, created by this call (never one found there) and
// locked for as long as the descriptor returned is open, so that a later run knows it is ours.
// One left at the same name by a run that is gone (its PID came round again) is removed first.
std::pair<fs::path, int> CreateStagingDir(const fs::path& exportDir) {
    for (int iTry = 0;; ++iTry) {
        const fs::path staging =
            exportDir.parent_path() / fmt::format(".{}{}{}-{}", exportDir.filename().string(),
                                                  s_StagingMark, ::getpid(), g_nStaging++);
        if (::mkdir(staging.c_str(), 0777) != 0) {
            if (errno != EEXIST || iTry >= 64) {
                throw std::system_error(errno, std::generic_category(),
                                        "cannot create the staging directory " + staging.string());
            }
            RemoveWhenAbandoned(staging);  // a dead run's; a live one's keeps it, and we go on
            continue;
        }
        int fd = -1;
        const Lock lock = LockDirectory(staging, fd);
        // Held: ours, unless another run's sweep took it between the two steps. Unsupported:
        // ours all the same (created here), though no later run can tell whether we live.
        if ((lock == Lock::Held && IsStill(fd, staging)) || lock == Lock::Unsupported)
            return {staging, fd};
        if (fd >= 0) ::close(fd);
        if (iTry >= 64) {
            throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                                    "cannot lock the staging directory " + staging.string());
        }
    }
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

void CheckExportPlace(const std::filesystem::path& exportDir) {
    EarlierFilesAt(exportDir);
}

ExportRecord ExportIntoPlace(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                             const std::filesystem::path& exportDir, const ExportOptions& options,
                             std::function<void(const std::filesystem::path&)> refuseInput) {
    return StageExport(analysis, files, exportDir, options, std::move(refuseInput)).Finish();
}

StagedExport::StagedExport(std::filesystem::path exportDir, std::filesystem::path staging,
                           int iLockFd)
    : m_exportDir(std::move(exportDir)),
      m_staging(std::move(staging)),
      m_iLockFd(iLockFd),
      m_pSync(std::make_unique<DeferredSync>()) {}

StagedExport::StagedExport(StagedExport&& other) noexcept
    : m_exportDir(std::move(other.m_exportDir)),
      m_staging(std::exchange(other.m_staging, {})),
      m_iLockFd(std::exchange(other.m_iLockFd, -1)),
      m_pSync(std::move(other.m_pSync)),
      m_record(std::move(other.m_record)) {}

StagedExport& StagedExport::operator=(StagedExport&& other) noexcept {
    if (this != &other) {
        Abandon();
        m_exportDir = std::move(other.m_exportDir);
        m_staging = std::exchange(other.m_staging, {});
        m_iLockFd = std::exchange(other.m_iLockFd, -1);
        m_pSync = std::move(other.m_pSync);
        m_record = std::move(other.m_record);
    }
    return *this;
}

StagedExport::~StagedExport() {
    Abandon();
}

void StagedExport::Unlock() noexcept {
    if (m_iLockFd >= 0) ::close(m_iLockFd);
    m_iLockFd = -1;
}

void StagedExport::Abandon() noexcept {
    if (m_staging.empty()) {
        Unlock();
        return;
    }
    m_pSync.reset();  // its descriptors
    std::error_code ec;
    fs::remove_all(m_staging, ec);  // our own staging directory, never anything else
    m_staging.clear();
    Unlock();  // only once it is gone: until then no other run may take it for a dead one's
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
    Unlock();
    return std::move(m_record);
}

StagedExport StageExport(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                         const std::filesystem::path& exportDir, const ExportOptions& options,
                         std::function<void(const std::filesystem::path&)> refuseInput) {
    CheckExportPlace(exportDir);  // before the work, not only after it
    fs::create_directories(exportDir.parent_path());
    const auto [staging, iLockFd] = CreateStagingDir(exportDir);
    StagedExport staged(exportDir, staging, iLockFd);  // removes the staging directory on a failure
    staged.m_record = ExportAcquisition(analysis, files, staging, options, std::move(refuseInput),
                                        staged.m_pSync.get());
    return staged;
}

std::size_t RemoveAbandonedStaging(const std::filesystem::path& dir) {
    std::vector<fs::path> arrFound;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ecEntry;
        if (IsStagingName(it->path().filename().string()) && it->is_directory(ecEntry) &&
            !it->is_symlink(ecEntry)) {
            arrFound.push_back(it->path());
        }
    }
    std::size_t nRemoved = 0;
    for (const auto& path : arrFound) nRemoved += RemoveWhenAbandoned(path) ? 1 : 0;
    return nRemoved;
}

OutputDirectoryLock::OutputDirectoryLock(const std::filesystem::path& dir, std::string_view sWhat)
    : m_iFd(::open((dir / s_OutputLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   0666)) {
    if (m_iFd < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot open the lock file " + (dir / s_OutputLockName).string());
    }
    if (::flock(m_iFd, LOCK_EX | LOCK_NB) == 0) {
        // The holder's process id, for the message of the one that finds it taken.
        const std::string sPid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(m_iFd, 0) == 0 && ::pwrite(m_iFd, sPid.data(), sPid.size(), 0) < 0) {
            // only a help for the message: a lock without it holds all the same
        }
        return;
    }
    const int iError = errno;
    std::string sHolder;
    char arrText[32] = {};
    const ssize_t n = ::pread(m_iFd, arrText, sizeof arrText - 1, 0);
    if (n > 0) {
        sHolder = std::string(arrText, static_cast<std::size_t>(n));
        while (!sHolder.empty() && (sHolder.back() == '\n' || sHolder.back() == ' '))
            sHolder.pop_back();
        if (sHolder.empty() || sHolder.find_first_not_of("0123456789") != std::string::npos)
            sHolder.clear();
    }
    ::close(m_iFd);
    m_iFd = -1;
    if (iError != EWOULDBLOCK) {
        throw std::system_error(iError, std::generic_category(),
                                "cannot lock the output directory " + dir.string());
    }
    throw ExportPlaceError(
        fmt::format(
            "the output directory {} is in use by another {}{}; wait until it ends, or choose "
            "another output directory",
            dir.string(), sWhat, sHolder.empty() ? std::string() : " (process " + sHolder + ")"),
        std::errc::device_or_resource_busy);
}

OutputDirectoryLock::~OutputDirectoryLock() {
    if (m_iFd >= 0) ::close(m_iFd);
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
