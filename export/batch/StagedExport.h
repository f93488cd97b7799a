// StagedExport: an export that appears in its directory as one step, for batch conversion.
//
// ExportIntoPlace builds the export in a hidden directory beside `exportDir` and then moves it
// into place: renamed when `exportDir` does not exist, swapped with it in one rename when it
// holds an earlier export (whose files are then removed). A failure, a stop or a crash leaves
// `exportDir` as it was, with at most a hidden ".<name>.converting-<pid>-<n>" directory beside
// it after a crash. A staging directory is created anew by each export (never one found there)
// and locked (flock) while its run lives, so RemoveAbandonedStaging can tell those of runs that
// are gone. A directory that is not an export (no readable manifest, or files the manifest
// does not name) is never replaced. One call per export directory at a time; separate
// directories may be exported on separate threads.
//
//   ExportRecord record = ExportIntoPlace(analysis, files, "out/run7", options, refuse);
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "export/io/ExportTarget.h"
#include "export/walk/Exporter.h"
#include "host/HostError.h"

namespace Norv::Pevo::Export {

// The place of an export is taken by something that is not an earlier export.
class ExportPlaceError : public HostError {
public:
    explicit ExportPlaceError(const std::string& sMessage, std::errc code = std::errc::file_exists)
        : HostError(HostErrorKind::PlaceTaken, sMessage, std::make_error_code(code)) {}
};

// Raises ExportPlaceError unless `exportDir` is free or holds an earlier export.
void CheckExportPlace(const std::filesystem::path& exportDir);

// Exports as ExportAcquisition does, into `exportDir` (its parent is created when missing).
ExportRecord ExportIntoPlace(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                             const std::filesystem::path& exportDir, const ExportOptions& options,
                             std::function<void(const std::filesystem::path&)> refuseInput);

// An export written into its staging directory and not yet in place: ExportIntoPlace in two
// steps, so that a batch can let one export's files go out to disk while it works on the next.
// StageExport writes every file and starts its writeback; Finish waits until files and staging
// directory are on disk and moves the export into place, as ExportIntoPlace does. An export
// dropped unfinished (or whose Finish fails) has its staging directory removed: `exportDir`
// stays as it was. A rescue's partial export (ExportRecord::Partial) does not replace a complete
// earlier export: Finish then raises ExportPlaceError and leaves it. Needs nothing of the
// analysis after StageExport. Movable; one thread at a time.
//
//   StagedExport staged = StageExport(analysis, files, "out/run7", options, refuse);
//   ...                                   // the next acquisition's work
//   ExportRecord record = staged.Finish();
class StagedExport {
public:
    StagedExport(StagedExport&& other) noexcept;
    StagedExport& operator=(StagedExport&& other) noexcept;
    ~StagedExport();

    ExportRecord Finish();

private:
    friend StagedExport StageExport(Lc::IAnalysis&, const Lc::DuzU2::AcquisitionFiles&,
                                    const std::filesystem::path&, const ExportOptions&,
                                    std::function<void(const std::filesystem::path&)>);
    StagedExport(std::filesystem::path exportDir, std::filesystem::path staging, int iLockFd);
    void Abandon() noexcept;
    void Unlock() noexcept;

    std::filesystem::path m_exportDir;
    std::filesystem::path m_staging;        // empty once finished or abandoned
    int m_iLockFd = -1;                     // holds the staging directory's lock while open
    std::unique_ptr<DeferredSync> m_pSync;  // the staged files, until synced
    ExportRecord m_record;
};

StagedExport StageExport(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                         const std::filesystem::path& exportDir, const ExportOptions& options,
                         std::function<void(const std::filesystem::path&)> refuseInput);

// Removes the staging directories in `dir` whose runs are gone (no process holds their lock);
// those of live runs, and everything else, are left alone. Returns how many were removed.
std::size_t RemoveAbandonedStaging(const std::filesystem::path& dir);

// The hidden file in an output directory that a batch conversion locks while it runs.
inline constexpr std::string_view s_OutputLockName = ".duzu2-convert.lock";

// An exclusive lock (flock on OUTDIR/.duzu2-convert.lock) on an output directory for one batch
// conversion, held while the object lives; the lock ends with the process, however it ends.
// Raises ExportPlaceError at once when another process holds it (naming `sWhat`, "duzu2
// convert", and its process id), std::system_error when the lock cannot be taken at all.
class OutputDirectoryLock {
public:
    OutputDirectoryLock(const std::filesystem::path& dir, std::string_view sWhat);
    OutputDirectoryLock(const OutputDirectoryLock&) = delete;
    OutputDirectoryLock& operator=(const OutputDirectoryLock&) = delete;
    ~OutputDirectoryLock();

private:
    int m_iFd;
};

// True when `exportDir` holds a complete export of every format of `arrFormats` whose manifest
// is newer than every one of the acquisition's files.
bool IsExportUpToDate(const std::filesystem::path& exportDir,
                      const Lc::DuzU2::AcquisitionFiles& files,
                      const std::vector<std::string>& arrFormats);

}  // namespace Norv::Pevo::Export
