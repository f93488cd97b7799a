// Floors: what the machine itself allows, measured beside DuzU2 in the same run.
//
// The floor loops do the least work that yields the same result: widen floats that are already
// in memory into a double buffer that is already touched, or read a file with one pread into a
// touched buffer. Buffers are 64-byte aligned and owned by the caller. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace Norv::Pevo::Bench {

// A 64-byte-aligned array of n T, every page written once (touched) at construction.
template <class T>
class TouchedBuffer {
public:
    explicit TouchedBuffer(std::size_t n);
    T* Data() noexcept { return m_p.get(); }
    const T* Data() const noexcept { return m_p.get(); }
    std::size_t Size() const noexcept { return m_n; }

private:
    struct Free {
        void operator()(T* p) const noexcept;
    };
    std::unique_ptr<T[], Free> m_p;  // from std::aligned_alloc
    std::size_t m_n;                 // elements
};

extern template class TouchedBuffer<float>;
extern template class TouchedBuffer<double>;
extern template class TouchedBuffer<unsigned char>;

// pDst[i] = pSrc[i] widened, for i < n: the floor of every trace and spectrum read.
void WidenFloor(const float* pSrc, double* pDst, std::size_t n);
// The same with streaming stores (SSE2; the plain loop elsewhere), which skip reading each
// destination line before writing it: the fastest widening of a large array, pDst 16-byte
// aligned.
void WidenFloorStreaming(const float* pSrc, double* pDst, std::size_t n);

// An open file read whole into a touched buffer: with one pread, or with one pread per piece of
// nPieceBytes into a buffer of one piece (as a read-ahead window reads a file, each piece
// replacing the last).
class PreadPass {
public:
    explicit PreadPass(const std::filesystem::path& path, std::size_t nPieceBytes = SIZE_MAX);
    PreadPass(const PreadPass&) = delete;
    PreadPass& operator=(const PreadPass&) = delete;
    ~PreadPass();

    std::size_t Length() const noexcept { return m_nLength; }
    // Reads the whole file again; raises std::runtime_error when the read fails or falls short.
    void Run();

private:
    int m_fd = -1;                          // read-only
    std::size_t m_nLength;                  // the file's
    TouchedBuffer<unsigned char> m_buffer;  // one piece, or the whole file
};

}  // namespace Norv::Pevo::Bench
