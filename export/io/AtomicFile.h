// AtomicFile: a file that appears at its path whole or not at all.
//
// Everything is written to a new temporary file beside the target (hidden, created
// exclusively, so an existing file is never opened through it); Commit() writes it out, syncs
// it to disk, closes it, renames it over the target in one step and syncs the directory, so
// that the rename itself survives a crash. A file never committed is removed by the
// destructor, so a failed write leaves the target as it was. A regular file replaced keeps its
// permission bits; a target that exists and is neither a regular file nor a symbolic link (a
// device, a FIFO, a directory) is refused, and a symbolic link is replaced itself, never
// followed. Owns the temporary file; not thread-safe.
//
// While a temporary file exists its path is held in a fixed, signal-safe table: after
// InstallTemporaryFileCleanup() (Signals.h), SIGINT, SIGTERM and SIGHUP remove every temporary
// file still open and then end the process as the signal would have.
//
//   AtomicFile file("out/trace-000.csv");
//   file.Stream() << "time_s,signal_mAU\r\n";
//   file.Commit();   // raises std::system_error when the data could not be written
//
// Files written into a directory that is itself moved into place only once complete (the
// staging directory of a batch conversion) need to be on disk before that move, not each before
// its own rename: an AtomicFile given a DeferredSync starts writing its data out at Commit() and
// leaves the sync to the group, which syncs every file and then the directory once.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

namespace Norv::Pevo::Export {

class FdStreamBuf;

// The files of one directory whose syncing waits for SyncAll. Syncing them together lets the
// disk write them out while the export goes on, and lets one journal commit serve them all
// instead of one each, which on a busy file system queue behind each other. Thread-safe: the
// workers of one export (ExportWorkers.h) commit their files into the same group.
//
//   DeferredSync deferred;
//   AtomicFile file("staging/trace-000.csv", &deferred);
//   ...
//   file.Commit();                  // renamed; its data on its way to disk
//   deferred.SyncAll("staging");    // every file, then the directory, on disk
class DeferredSync {
public:
    DeferredSync() = default;
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;
    // Closes what was never synced; never throws.
    ~DeferredSync();

    // Takes over `fd`, a duplicate of the descriptor of the file now at `target`; syncs the
    // files held so far first when the group holds many, to bound the descriptors it keeps.
    void Add(int fd, std::filesystem::path target);
    // Syncs every file added (raising std::system_error naming the first that fails, as
    // AtomicFile::Commit would), then the directory `dir`.
    void SyncAll(const std::filesystem::path& dir);

private:
    void SyncFiles();

    std::mutex m_mutex;                                             // guards m_arrFiles
    std::vector<std::pair<int, std::filesystem::path>> m_arrFiles;  // not yet synced
};

class AtomicFile {
public:
    // Creates the temporary file; raises std::system_error when it cannot (the message says
    // when the target's directory does not exist) or when the target may not be replaced.
    // With `pDeferred`, Commit() leaves the syncing of the file and of its directory to it.
    explicit AtomicFile(std::filesystem::path target, DeferredSync* pDeferred = nullptr);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless it was committed; never throws.
    ~AtomicFile();

    std::ostream& Stream();
    // Writes out, syncs, closes and renames the file over the target, then syncs the
    // directory; raises std::system_error naming the step that failed and the system's reason
    // (and leaves the target untouched when it fails before the rename).
    void Commit();

    const std::filesystem::path& Target() const noexcept { return m_target; }
    const std::filesystem::path& TemporaryPath() const noexcept { return m_temporary; }

private:
    std::filesystem::path m_target;       // where the file ends up
    std::filesystem::path m_temporary;    // the file being written
    std::unique_ptr<FdStreamBuf> m_pBuf;  // owns the temporary file's descriptor
    std::unique_ptr<std::ostream> m_pStream;
    DeferredSync* m_pDeferred = nullptr;  // syncs the file later, or null: Commit() does
    int m_iSlot = -1;                     // its entry in the signal-safe table, -1 for none
    bool m_bCommitted = false;
};

// Writes `sBytes` to `target` atomically, as AtomicFile does.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view sBytes,
                         DeferredSync* pDeferred = nullptr);

// Syncs the directory `dir` to disk (after renames into it); raises std::system_error.
void SyncDirectory(const std::filesystem::path& dir);

// Removes every temporary file open now; async-signal-safe (unlink only), for the signal
// handlers of Signals.h.
void RemoveOpenTemporaryFiles() noexcept;

// A hidden temporary name beside `target` that no one else is likely to pick, as AtomicFile's
// own, for a file another library creates (it must create it exclusively).
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

// While it lives, the temporary file at `path` is removed by the clean-up of
// InstallTemporaryFileCleanup (Signals.h) should a signal end the process; for a file another
// library writes. Not copyable.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(const std::filesystem::path& path);
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    ~TemporaryFileGuard();

private:
    int m_iSlot;  // in the signal handler's table, or -1
};

}  // namespace Norv::Pevo::Export
