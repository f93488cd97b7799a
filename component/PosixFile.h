// The component's one seam to the operating system's files: read-only random access for the
// readers, and a temporary file renamed over its target for the writer. All POSIX calls of the
// component are in PosixFile.cpp.
//
// RandomAccessFile owns its descriptor (closed on destruction) and may be read from one thread
// at a time. AtomicFileWriter owns its temporary file: unless Commit() succeeds, the temporary
// is removed and the target is left as it was. Tests make the Nth read or write fail on cue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/HResult.h"

namespace Norv::Pevo::Component {

class RandomAccessFile {
public:
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;
    ~RandomAccessFile();

    // Opens a regular file read-only (O_RDONLY | O_CLOEXEC, no mapping). Returns 0 and sets
    // `out`, or the errno value of the failure (EISDIR for anything but a regular file).
    static int Open(const std::string& sPath, std::unique_ptr<RandomAccessFile>& out);

    // Reads up to n bytes at nOffset with pread (retrying interrupted and short reads) into p;
    // *pnRead is the number read, fewer than n only at the end of the file. Returns 0 or errno.
    int ReadAt(std::uint64_t nOffset, void* p, std::size_t n, std::size_t* pnRead) const;

    // The length the file had when it was opened.
    std::uint64_t Length() const noexcept { return m_nLength; }

private:
    RandomAccessFile(int fd, std::uint64_t nLength) : m_fd(fd), m_nLength(nLength) {}

    int m_fd;                 // owned, read-only
    std::uint64_t m_nLength;  // from fstat at opening
};

// The status a caller of the component sees for an errno value of opening or reading.
Platform::HRESULT HResultFromErrno(int iErrno) noexcept;

class AtomicFileWriter {
public:
    // Creates a new temporary file in the target's directory; raises std::system_error.
    explicit AtomicFileWriter(std::filesystem::path target);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();  // removes the temporary unless committed

    // Writes all n bytes at the current end (Append) or at nOffset (WriteAt); raises
    // std::system_error naming the target.
    void Append(const void* p, std::size_t n);
    void WriteAt(std::uint64_t nOffset, const void* p, std::size_t n);
    // Flushes the data (fsync), closes, renames the temporary over the target and flushes the
    // directory. Raises std::system_error; the temporary is gone afterwards either way.
    void Commit();

private:
    [[noreturn]] void Fail(int iErrno, const char* pszWhat) const;

    std::filesystem::path m_target;     // the file to replace
    std::filesystem::path m_temporary;  // the file written
    int m_fd = -1;                      // open on m_temporary until Commit
    bool m_bCommitted = false;          // the temporary became the target
};

namespace Testing {
// Makes the Nth read (pread) or write (write, pwrite, fsync, rename) from now fail with
// `iErrno`, once; 0 disarms. Process-wide, for fault-injection tests only.
void FailNthRead(int n, int iErrno);
void FailNthWrite(int n, int iErrno);
}  // namespace Testing

}  // namespace Norv::Pevo::Component
