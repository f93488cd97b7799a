#include "export/io/AtomicFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "export/io/FdStream.h"
#include "export/io/Signals.h"

namespace Norv::Pevo::Export {
namespace {

constexpr int s_CreateAttempts = 100;
constexpr mode_t s_NewFileMode = 0666;  // narrowed by the process's umask
constexpr mode_t s_PermissionBits = 07777;
constexpr std::size_t s_WritebackEvery =
    std::size_t{8} << 20;  // started as the file is written, so that Commit's fsync waits less

std::system_error SystemError(int iErrno, const std::string& sWhat) {
    return std::system_error(iErrno, std::generic_category(), sWhat);
}

// The table of temporary files open now, read by the signal handler. A slot is free (0),
// being filled (2) or holds a path (1); the path is complete before the slot says so.
constexpr std::size_t s_SlotCount = 64;
constexpr std::size_t s_SlotPathSize = 4096;
struct TemporarySlot {
    std::atomic<int> iState{0};
    std::array<char, s_SlotPathSize> szPath{};
};
std::array<TemporarySlot, s_SlotCount> s_arrSlots;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int RegisterTemporary(const std::filesystem::path& path) {
    const std::string& sPath = path.native();
    if (sPath.size() >= s_SlotPathSize) return -1;
    for (std::size_t i = 0; i < s_SlotCount; ++i) {
        int iFree = 0;
        if (!s_arrSlots[i].iState.compare_exchange_strong(iFree, 2)) continue;
        std::memcpy(s_arrSlots[i].szPath.data(), sPath.c_str(), sPath.size() + 1);
        s_arrSlots[i].iState.store(1, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;  // more open at once than the table holds: removed on exit, not on a signal
}

void UnregisterTemporary(int iSlot) noexcept {
    if (iSlot >= 0)
        s_arrSlots[static_cast<std::size_t>(iSlot)].iState.store(0, std::memory_order_release);
}

// A name for the temporary file that no one else is likely to pick: hidden, beside the target.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target) {
    static std::atomic<unsigned> s_counter{0};
    static const unsigned s_seed = std::random_device{}();
    // One format call: GCC 12 warns falsely (-Wrestrict) of the inlined copies that a chain
    // of string additions starting with a literal makes in a Release build.
    const std::string sName = fmt::format(".{}.tmp-{}-{}-{}", target.filename().string(),
                                          ::getpid(), s_seed, s_counter++);
    return target.parent_path() / sName;
}

}  // namespace

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
    return TemporaryNameFor(target);
}

TemporaryFileGuard::TemporaryFileGuard(const std::filesystem::path& path)
    : m_iSlot(RegisterTemporary(path)) {}

TemporaryFileGuard::~TemporaryFileGuard() {
    UnregisterTemporary(m_iSlot);
}

namespace {

std::filesystem::path DirectoryPart(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// Why the temporary file could not be created, in words.
std::system_error CreateError(int iErrno, const std::filesystem::path& target) {
    const std::filesystem::path dir = DirectoryPart(target);
    if (iErrno == ENOENT || iErrno == ENOTDIR) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) {
            return SystemError(iErrno, "cannot write " + target.string() + ": the directory " +
                                           dir.string() + " does not exist");
        }
        if (!S_ISDIR(st.st_mode)) {
            return SystemError(ENOTDIR, "cannot write " + target.string() + ": " + dir.string() +
                                            " is not a directory");
        }
    }
    return SystemError(iErrno,
                       "cannot create a file in " + dir.string() + " to write " + target.string());
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, DeferredSync* pDeferred)
    : m_target(std::move(target)), m_pDeferred(pDeferred) {
    struct stat existing {};
    const bool bExists = ::lstat(m_target.c_str(), &existing) == 0;
    if (bExists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        throw SystemError(
            S_ISDIR(existing.st_mode) ? EISDIR : EEXIST,
            "refusing to replace " + m_target.string() + ": it is not a regular file");
    }
    for (int iAttempt = 0; iAttempt < s_CreateAttempts; ++iAttempt) {
        std::filesystem::path candidate = TemporaryNameFor(m_target);
        // Created and entered in the table with the cleanup signals held back, so that no
        // signal falls between the two.
        int fd = -1;
        int iErrno = 0;
        int iSlot = -1;
        {
            const HoldSignals held;
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, s_NewFileMode);
            iErrno = errno;
            iSlot = fd >= 0 ? RegisterTemporary(candidate) : -1;
        }
        if (fd >= 0) {
            m_temporary = std::move(candidate);
            m_iSlot = iSlot;
            m_pBuf = std::make_unique<FdStreamBuf>(fd, true);
            m_pBuf->StartWritebackEvery(s_WritebackEvery);
            m_pStream = std::make_unique<std::ostream>(m_pBuf.get());
            if (bExists && S_ISREG(existing.st_mode)) {
                // The replacement keeps what the old file allowed; the owner too, where we may.
                static_cast<void>(::fchown(fd, existing.st_uid, existing.st_gid));
                static_cast<void>(::fchmod(fd, existing.st_mode & s_PermissionBits));
            }
            return;
        }
        if (iErrno != EEXIST) throw CreateError(iErrno, m_target);
    }
    throw SystemError(EEXIST, "cannot create a file in " + DirectoryPart(m_target).string() +
                                  " to write " + m_target.string());
}

AtomicFile::~AtomicFile() {
    if (m_bCommitted) return;
    m_pStream.reset();
    if (m_pBuf) m_pBuf->CloseQuietly();
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    UnregisterTemporary(m_iSlot);
}

std::ostream& AtomicFile::Stream() {
    if (m_bCommitted) throw std::logic_error("AtomicFile: written after Commit");
    return *m_pStream;
}

void AtomicFile::Commit() {
    if (m_bCommitted) return;
    m_pStream->flush();
    if (m_pBuf->Error() != 0)
        throw SystemError(m_pBuf->Error(), "cannot write " + m_target.string());
    if (!*m_pStream) throw SystemError(EIO, "cannot write " + m_target.string());
    int fdDeferred = -1;  // kept open for the group's sync
    if (m_pDeferred) {
        // The data goes out now, while the export goes on; the group waits for it later.
        static_cast<void>(::sync_file_range(m_pBuf->Fd(), 0, 0, SYNC_FILE_RANGE_WRITE));
        fdDeferred = ::fcntl(m_pBuf->Fd(), F_DUPFD_CLOEXEC, 0);
        if (fdDeferred < 0)
            throw SystemError(errno, "cannot write " + m_target.string() + " (dup)");
    } else if (::fsync(m_pBuf->Fd()) != 0) {
        throw SystemError(errno, "cannot write " + m_target.string() + " to disk (fsync)");
    }
    if (const int iErr = m_pBuf->Close(); iErr != 0) {
        if (fdDeferred >= 0) ::close(fdDeferred);
        throw SystemError(iErr, "cannot write " + m_target.string() + " (close)");
    }
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int iErrno = errno;
        if (fdDeferred >= 0) ::close(fdDeferred);
        throw SystemError(iErrno, "cannot rename the finished file to " + m_target.string());
    }
    m_bCommitted = true;
    UnregisterTemporary(m_iSlot);
    m_iSlot = -1;
    if (m_pDeferred) {
        m_pDeferred->Add(fdDeferred, m_target);
    } else {
        SyncDirectory(DirectoryPart(m_target));
    }
}

DeferredSync::~DeferredSync() {
    for (const auto& [fd, target] : m_arrFiles) ::close(fd);
}

void DeferredSync::Add(int fd, std::filesystem::path target) {
    // A few hundred descriptors across a batch's workers stay well within the usual limits.
    constexpr std::size_t s_MaxHeld = 32;
    const std::lock_guard lock(m_mutex);
    try {
        if (m_arrFiles.size() >= s_MaxHeld) SyncFiles();
        m_arrFiles.emplace_back(fd, std::move(target));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

void DeferredSync::SyncFiles() {
    // In the order written: the first ones have had the longest to reach the disk.
    while (!m_arrFiles.empty()) {
        const auto [fd, target] = m_arrFiles.front();
        m_arrFiles.erase(m_arrFiles.begin());
        const int iResult = ::fsync(fd);
        const int iErrno = errno;
        ::close(fd);
        if (iResult != 0)
            throw SystemError(iErrno, "cannot write " + target.string() + " to disk (fsync)");
    }
}

void DeferredSync::SyncAll(const std::filesystem::path& dir) {
    {
        const std::lock_guard lock(m_mutex);
        SyncFiles();
    }
    SyncDirectory(dir);
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view sBytes,
                         DeferredSync* pDeferred) {
    AtomicFile file(target, pDeferred);
    file.Stream().write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
    file.Commit();
}

void SyncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw SystemError(errno, "cannot open the directory " + dir.string() + " to sync it");
    const int iResult = ::fsync(fd);
    const int iErrno = errno;
    ::close(fd);
    // Some file systems cannot sync a directory at all; that is no failure of ours.
    if (iResult != 0 && iErrno != EINVAL && iErrno != ENOTSUP) {
        throw SystemError(iErrno, "cannot sync the directory " + dir.string());
    }
}

void RemoveOpenTemporaryFiles() noexcept {
    for (auto& slot : s_arrSlots) {
        if (slot.iState.load(std::memory_order_acquire) == 1) ::unlink(slot.szPath.data());
    }
}

}  // namespace Norv::Pevo::Export
