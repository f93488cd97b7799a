// FdStreamBuf: a stream buffer that writes to a file descriptor and remembers why a write
// failed.
//
// std::ostream over a file says only that it failed; this buffer keeps the errno of the first
// failed write (ENOSPC for a full disk, EPIPE, EIO, ...) so that the error names the real
// cause. It owns the descriptor only when told so. Not thread-safe.
//
//   FdStreamBuf buf(STDOUT_FILENO, false);
//   std::ostream out(&buf);
//   out << "x";
//   out.flush();
//   if (buf.Error() != 0) ...strerror(buf.Error())...
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <vector>

namespace Norv::Pevo::Export {

class FdStreamBuf : public std::streambuf {
public:
    FdStreamBuf(int fd, bool bOwned);
    FdStreamBuf(const FdStreamBuf&) = delete;
    FdStreamBuf& operator=(const FdStreamBuf&) = delete;
    // Closes an owned descriptor (errors dropped); what is buffered is not written.
    ~FdStreamBuf() override;

    int Fd() const noexcept { return m_fd; }
    // Asks the kernel to start writing the file to disk after every nBytes written, so that a
    // final fsync finds most of it written already (0, the default: never). For regular files.
    void StartWritebackEvery(std::size_t nBytes) noexcept { m_nWritebackEvery = nBytes; }
    // The errno of the first failed write, 0 while none failed.
    int Error() const noexcept { return m_iErrno; }
    // Writes out what is buffered; false when a write failed.
    bool WriteOut();
    // Closes the descriptor (owned or not); returns the errno of a failed close, else 0.
    int Close() noexcept;
    void CloseQuietly() noexcept;

protected:
    int_type overflow(int_type ch) override;
    // A piece at least as large as the buffer goes to the descriptor directly, not through the
    // buffer in buffer-sized writes.
    std::streamsize xsputn(const char* p, std::streamsize n) override;
    int sync() override;

private:
    // Writes the n bytes at p; false when a write failed.
    bool WriteAll(const char* p, std::size_t n);

    int m_fd;                             // where the bytes go, -1 once closed
    bool m_bOwned;                        // closed by the destructor
    std::vector<char> m_arrBuffer;        // bytes not yet written
    int m_iErrno = 0;                     // first write error, 0 while none
    std::size_t m_nWritebackEvery = 0;    // see StartWritebackEvery
    std::uint64_t m_nWritten = 0;         // bytes written to m_fd
    std::uint64_t m_nWritebackStart = 0;  // the first byte whose writeback was not started
};

}  // namespace Norv::Pevo::Export
