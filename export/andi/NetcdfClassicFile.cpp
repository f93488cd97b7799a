#include "export/andi/NetcdfClassicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "export/andi/NetcdfLibrary.h"
#include "export/io/AtomicFile.h"
#include "export/io/Signals.h"

namespace Norv::Pevo::Export {
namespace {

constexpr int s_CreateAttempts = 100;

// The netCDF C library keeps process-wide state (its list of open files, the dispatch tables)
// without locks of its own, so two threads inside it at once corrupt it. Every call into it, by
// any file on any thread, is made holding this one lock, and nothing else is done under it:
// the data is prepared before, the disk is synced and the file renamed after.
std::mutex& LibraryLock() {
    static std::mutex s_lock;
    return s_lock;
}

// `call()`, made holding the library's lock.
template <class Call>
auto Locked(Call&& call) {
    const std::lock_guard<std::mutex> lock(LibraryLock());
    return call();
}

class NetcdfErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "netcdf"; }
    std::string message(int iStatus) const override {
        return Locked([iStatus] { return std::string(Netcdf().strerror(iStatus)); });
    }
};

// The library reports a failed system call with its (positive) errno, its own failures with
// negative statuses.
std::error_code ErrorCodeOf(int iStatus) {
    if (iStatus > 0) return {iStatus, std::generic_category()};
    return {iStatus, NetcdfCategory()};
}

// Flushes a closed file's bytes to disk; returns the errno of a failure, else 0.
int SyncFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int iSync = ::fsync(fd) == 0 ? 0 : errno;
    const int iClose = ::close(fd) == 0 ? 0 : errno;
    return iSync != 0 ? iSync : iClose;
}

// A descriptor of a closed file whose bytes have started going out to disk (the group's sync
// waits for them later); raises when the file cannot be opened again.
int StartWriteback(const std::filesystem::path& path, const std::filesystem::path& target) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + target.string());
    static_cast<void>(::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE));
    return fd;
}

}  // namespace

const std::error_category& NetcdfCategory() noexcept {
    static const NetcdfErrorCategory s_category;
    return s_category;
}

NetcdfClassicFile::NetcdfClassicFile(std::filesystem::path target, DeferredSync* pDeferred)
    : m_target(std::move(target)), m_pDeferred(pDeferred) {
    int iStatus = NC_NOERR;
    for (int iAttempt = 0; iAttempt < s_CreateAttempts; ++iAttempt) {
        std::filesystem::path candidate = TemporaryPathFor(m_target);
        // Created and entered in the clean-up's table with no signal's clean-up in between.
        const HoldSignals held;
        // Neither NC_64BIT_OFFSET nor NC_NETCDF4: the classic format.
        iStatus = Locked([&] { return Netcdf().create(candidate.c_str(), NC_NOCLOBBER, &m_ncid); });
        if (iStatus == NC_NOERR) {
            m_temporary = std::move(candidate);
            m_pGuard = std::make_unique<TemporaryFileGuard>(m_temporary);  // removed on SIGINT too
            break;
        }
        if (iStatus != EEXIST) break;
    }
    if (iStatus != NC_NOERR) {
        m_ncid = -1;
        throw std::system_error(ErrorCodeOf(iStatus),
                                "cannot create a file beside " + m_target.string());
    }
    try {
        int iFormat = 0;
        Check(Locked([&] { return Netcdf().inq_format(m_ncid, &iFormat); }));
        if (iFormat != NC_FORMAT_CLASSIC) {
            throw std::logic_error("the netCDF library's default format is not the classic format");
        }
        // Every value is written; filling first would write the file twice.
        int iOldFill = 0;
        Check(Locked([&] { return Netcdf().set_fill(m_ncid, NC_NOFILL, &iOldFill); }));
    } catch (...) {
        // No destructor runs for an object whose constructor raised.
        Locked([&] { return Netcdf().abort(m_ncid); });
        ::unlink(m_temporary.c_str());
        throw;
    }
}

NetcdfClassicFile::~NetcdfClassicFile() {
    if (m_bCommitted) return;
    if (m_ncid >= 0) Locked([&] { return Netcdf().abort(m_ncid); });
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

void NetcdfClassicFile::Check(int iStatus) const {
    if (iStatus != NC_NOERR)
        throw std::system_error(ErrorCodeOf(iStatus), "cannot write " + m_target.string());
}

int NetcdfClassicFile::DefineDimension(std::string_view sName, std::size_t nLength) {
    int iDim = -1;
    Check(Locked(
        [&] { return Netcdf().def_dim(m_ncid, std::string(sName).c_str(), nLength, &iDim); }));
    return iDim;
}

int NetcdfClassicFile::DefineVariable(std::string_view sName, nc_type type,
                                      std::initializer_list<int> arrDims) {
    int iVar = -1;
    Check(Locked([&] {
        return Netcdf().def_var(m_ncid, std::string(sName).c_str(), type,
                                static_cast<int>(arrDims.size()),
                                arrDims.size() == 0 ? nullptr : arrDims.begin(), &iVar);
    }));
    return iVar;
}

void NetcdfClassicFile::PutText(int iVar, std::string_view sName, std::string_view sValue) {
    Check(Locked([&] {
        return Netcdf().put_att_text(m_ncid, iVar, std::string(sName).c_str(), sValue.size(),
                                     sValue.data());
    }));
}

void NetcdfClassicFile::PutDouble(int iVar, std::string_view sName, double dValue) {
    Check(Locked([&] {
        return Netcdf().put_att_double(m_ncid, iVar, std::string(sName).c_str(), NC_DOUBLE, 1,
                                       &dValue);
    }));
}

void NetcdfClassicFile::PutFloat(int iVar, std::string_view sName, float fValue) {
    const std::string sKey(sName);
    Check(Locked(
        [&] { return Netcdf().put_att_float(m_ncid, iVar, sKey.c_str(), NC_FLOAT, 1, &fValue); }));
}

void NetcdfClassicFile::PutInt(int iVar, std::string_view sName, int iValue) {
    Check(Locked([&] {
        return Netcdf().put_att_int(m_ncid, iVar, std::string(sName).c_str(), NC_INT, 1, &iValue);
    }));
}

void NetcdfClassicFile::EndDefinitions() {
    Check(Locked([&] { return Netcdf().enddef(m_ncid); }));
}

void NetcdfClassicFile::PutScalarFloat(int iVar, float fValue) {
    Check(Locked([&] { return Netcdf().put_var_float(m_ncid, iVar, &fValue); }));
}

void NetcdfClassicFile::PutFloats(int iVar, std::span<const float> arrValues) {
    if (arrValues.empty()) return;
    // By start and count, so that a variable of the record dimension grows to its length.
    const std::size_t arrStart[1] = {0};
    const std::size_t arrCount[1] = {arrValues.size()};
    Check(Locked([&] {
        return Netcdf().put_vara_float(m_ncid, iVar, arrStart, arrCount, arrValues.data());
    }));
}

void NetcdfClassicFile::PutChars(int iVar, std::span<const char> arrChars) {
    if (arrChars.empty()) return;
    Check(Locked([&] { return Netcdf().put_var_text(m_ncid, iVar, arrChars.data()); }));
}

std::string NetcdfClassicFile::LibraryVersion() {
    static const std::string s_sVersion = Locked([] {
        const std::string_view sVersion(Netcdf().inq_libvers());
        return std::string(sVersion.substr(0, sVersion.find(' ')));
    });
    return s_sVersion;
}

void NetcdfClassicFile::Commit() {
    if (m_bCommitted) return;
    const int iClose = Locked([&] { return Netcdf().close(m_ncid); });
    m_ncid = -1;
    Check(iClose);
    int fdDeferred = -1;  // kept open for the group's sync
    if (m_pDeferred) {
        fdDeferred = StartWriteback(m_temporary, m_target);
    } else if (const int iErr = SyncFile(m_temporary); iErr != 0) {
        throw std::system_error(iErr, std::generic_category(), "cannot write " + m_target.string());
    }
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int iErrno = errno;
        if (fdDeferred >= 0) ::close(fdDeferred);
        throw std::system_error(iErrno, std::generic_category(),
                                "cannot write " + m_target.string());
    }
    m_bCommitted = true;
    m_pGuard.reset();  // the name is the target's now
    if (m_pDeferred) m_pDeferred->Add(fdDeferred, m_target);
}

}  // namespace Norv::Pevo::Export
