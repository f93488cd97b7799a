#include "export/io/FdStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Norv::Pevo::Export {
namespace {

constexpr std::size_t s_StreamBufferSize = 64 * 1024;

}  // namespace

FdStreamBuf::FdStreamBuf(int fd, bool bOwned)
    : m_fd(fd), m_bOwned(bOwned), m_arrBuffer(s_StreamBufferSize) {
    setp(m_arrBuffer.data(), m_arrBuffer.data() + m_arrBuffer.size());
}

FdStreamBuf::~FdStreamBuf() {
    if (m_bOwned) CloseQuietly();
}

void FdStreamBuf::CloseQuietly() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int FdStreamBuf::Close() noexcept {
    const int fd = m_fd;
    m_fd = -1;
    if (fd < 0) return 0;
    return ::close(fd) == 0 ? 0 : errno;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type ch) {
    if (!WriteOut()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

std::streamsize FdStreamBuf::xsputn(const char* p, std::streamsize n) {
    if (n < static_cast<std::streamsize>(m_arrBuffer.size())) return std::streambuf::xsputn(p, n);
    if (!WriteOut() || !WriteAll(p, static_cast<std::size_t>(n))) return 0;
    return n;
}

int FdStreamBuf::sync() {
    return WriteOut() ? 0 : -1;
}

bool FdStreamBuf::WriteOut() {
    const bool bWritten = WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(m_arrBuffer.data(), m_arrBuffer.data() + m_arrBuffer.size());
    return bWritten;
}

bool FdStreamBuf::WriteAll(const char* p, std::size_t nLeft) {
    while (nLeft > 0 && m_iErrno == 0) {
        if (m_fd < 0) {
            m_iErrno = EBADF;
            break;
        }
        const ssize_t n = ::write(m_fd, p, nLeft);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_iErrno = errno;
            break;
        }
        p += n;
        nLeft -= static_cast<std::size_t>(n);
        m_nWritten += static_cast<std::uint64_t>(n);
    }
    if (m_nWritebackEvery > 0 && m_nWritten - m_nWritebackStart >= m_nWritebackEvery) {
        // Only a start: the kernel queues the pages and returns. A failure here is no failure of
        // the write; fsync reports what could not be written.
        ::sync_file_range(m_fd, static_cast<off_t>(m_nWritebackStart),
                          static_cast<off_t>(m_nWritten - m_nWritebackStart),
                          SYNC_FILE_RANGE_WRITE);
        m_nWritebackStart = m_nWritten;
    }
    return m_iErrno == 0;
}

}  // namespace Norv::Pevo::Export
