#include "analysis/FileChecks.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "contracts/ByteOrder.h"
#include "contracts/Errors.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

constexpr std::size_t s_ReadChunk = 4096;  // past the length known at opening

[[noreturn]] void RaiseFileError(int iErrno, std::string_view sWhat, const std::string& path) {
    const std::error_code code(iErrno, std::generic_category());
    throw FileSystemError(code, fmt::format("{0} {1}: {2}", sWhat, path, code.message()));
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path) : m_sPath(path) {
    // O_NONBLOCK: a FIFO put in a file's place must not block the open (the type test below
    // refuses it); reads of regular files are not affected.
    do {
        m_iFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (m_iFd < 0 && errno == EINTR);
    if (m_iFd < 0) RaiseFileError(errno, "Could not open", path);
    struct stat st {};
    if (::fstat(m_iFd, &st) != 0) {
        const int iErrno = errno;
        ::close(m_iFd);
        RaiseFileError(iErrno, "Could not examine", path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(m_iFd);
        RaiseFileError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "Not a regular file:", path);
    }
    m_nSize = static_cast<std::uint64_t>(st.st_size);
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(m_iFd);
}

std::size_t ReadOnlyFile::Read(std::uint8_t* pDest, std::size_t cb) {
    std::size_t cbDone = 0;
    while (cbDone < cb) {
        const ssize_t n = ::read(m_iFd, pDest + cbDone, cb - cbDone);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseFileError(errno, "Could not read", m_sPath);
        if (n == 0) break;
        cbDone += static_cast<std::size_t>(n);
    }
    return cbDone;
}

std::uint32_t CheckFileVersion(const std::string& path, std::uint32_t supportedVersion,
                               std::string_view file) {
    ReadOnlyFile fileHandle(path);
    std::uint8_t aHeader[s_FileHeaderSize];
    const std::size_t cbRead = fileHandle.Read(aHeader, sizeof aHeader);
    if (cbRead < s_FileHeaderSize) {
        throw NotSupportedError(
            fmt::format("Unknown file type: Not a Unt/U2 file: {0} is too short ({1} bytes, a "
                        "header takes {2})",
                        path, cbRead, s_FileHeaderSize));
    }
    for (std::size_t i = 0; i < g_arrFileMark.size(); ++i) {
        if (aHeader[i] != static_cast<std::uint8_t>(g_arrFileMark[i])) {
            throw NotSupportedError("Unknown file type: Not a Unt/U2 file");
        }
    }
    const auto uVersion = ByteOrder::LoadLE<std::uint32_t>(&aHeader[s_FileVersionOffset]);
    if (uVersion < supportedVersion) {
        throw NotSupportedError(fmt::format(
            "Unsupported version of {0} file: found version 0x{1:x} but expected at least "
            "version 0x{2:x}",
            file, uVersion, supportedVersion));
    }
    return uVersion;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    ReadOnlyFile fileHandle(path);
    // The length when the file was opened, then on to the end: a file that grew or shrank
    // meanwhile still yields exactly the bytes it holds. What follows the known length is read
    // into a chunk on the stack, so that the usual answer, nothing, costs no zeroed buffer.
    std::vector<std::uint8_t> arrBytes(static_cast<std::size_t>(fileHandle.Size()));
    const std::size_t cbHeld = fileHandle.Read(arrBytes.data(), arrBytes.size());
    if (cbHeld < arrBytes.size()) {
        arrBytes.resize(cbHeld);
        return arrBytes;
    }
    for (;;) {
        std::array<std::uint8_t, s_ReadChunk> aChunk;  // only what was read is looked at
        const std::size_t cbRead = fileHandle.Read(aChunk.data(), aChunk.size());
        arrBytes.insert(arrBytes.end(), aChunk.begin(), aChunk.begin() + cbRead);
        if (cbRead < aChunk.size()) return arrBytes;
    }
}

std::optional<std::vector<std::uint8_t>> ReadWholeFileUpTo(const std::string& path,
                                                           std::size_t cbLimit) {
    ReadOnlyFile fileHandle(path);
    if (fileHandle.Size() > cbLimit) return std::nullopt;
    // One byte beyond the limit tells a file that grew past it since it was examined.
    std::vector<std::uint8_t> arrBytes(static_cast<std::size_t>(fileHandle.Size()));
    const std::size_t cbHeld = fileHandle.Read(arrBytes.data(), arrBytes.size());
    arrBytes.resize(cbHeld);
    if (cbHeld < static_cast<std::size_t>(fileHandle.Size())) return arrBytes;
    for (;;) {
        std::array<std::uint8_t, s_ReadChunk> aChunk;  // only what was read is looked at
        const std::size_t cbWanted = std::min(aChunk.size(), cbLimit + 1 - arrBytes.size());
        const std::size_t cbRead = fileHandle.Read(aChunk.data(), cbWanted);
        arrBytes.insert(arrBytes.end(), aChunk.begin(),
                        aChunk.begin() + static_cast<std::ptrdiff_t>(cbRead));
        if (arrBytes.size() > cbLimit) return std::nullopt;
        if (cbRead < cbWanted) return arrBytes;
    }
}

}  // namespace Norv::Pevo::Lc::DuzU2
