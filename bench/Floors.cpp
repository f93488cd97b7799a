#include "bench/Floors.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "bench/BenchClock.h"

namespace Norv::Pevo::Bench {
namespace {

constexpr std::size_t s_Alignment = 64;

std::size_t FileLength(const std::filesystem::path& path) {
    return static_cast<std::size_t>(std::filesystem::file_size(path));
}

}  // namespace

template <class T>
TouchedBuffer<T>::TouchedBuffer(std::size_t n) : m_n(n) {
    std::size_t cb = (n * sizeof(T) + s_Alignment - 1) / s_Alignment * s_Alignment;
    void* pv = std::aligned_alloc(s_Alignment, cb == 0 ? s_Alignment : cb);
    if (!pv) throw std::bad_alloc();
    std::memset(pv, 0, cb);
    m_p.reset(static_cast<T*>(pv));
}

template <class T>
void TouchedBuffer<T>::Free::operator()(T* p) const noexcept {
    std::free(p);
}

template class TouchedBuffer<float>;
template class TouchedBuffer<double>;
template class TouchedBuffer<unsigned char>;

// Out of line and plain: the compiler vectorises it, and the loop is what any reader would
// write.
__attribute__((noinline)) void WidenFloor(const float* pSrc, double* pDst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) pDst[i] = static_cast<double>(pSrc[i]);
    Touch(pDst);
}

__attribute__((noinline)) void WidenFloorStreaming(const float* pSrc, double* pDst, std::size_t n) {
#if defined(__SSE2__)
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 vIn = _mm_loadu_ps(pSrc + i);
        _mm_stream_pd(pDst + i, _mm_cvtps_pd(vIn));
        _mm_stream_pd(pDst + i + 2, _mm_cvtps_pd(_mm_movehl_ps(vIn, vIn)));
    }
    for (; i < n; ++i) pDst[i] = static_cast<double>(pSrc[i]);
    _mm_sfence();
    Touch(pDst);
#else
    WidenFloor(pSrc, pDst, n);
#endif
}

PreadPass::PreadPass(const std::filesystem::path& path, std::size_t nPieceBytes)
    : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
      m_nLength(FileLength(path)),
      m_buffer(std::max<std::size_t>(1, std::min(m_nLength, nPieceBytes))) {
    if (m_fd < 0) throw std::runtime_error("cannot open " + path.string());
}

PreadPass::~PreadPass() {
    if (m_fd >= 0) ::close(m_fd);
}

void PreadPass::Run() {
    const std::size_t nPiece = m_buffer.Size();
    std::size_t nDone = 0;
    while (nDone < m_nLength) {
        const std::size_t nAt = nDone % nPiece;  // where in the piece the read goes on
        const std::size_t nWant = std::min(nPiece - nAt, m_nLength - nDone);
        ssize_t n = ::pread(m_fd, m_buffer.Data() + nAt, nWant, static_cast<off_t>(nDone));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("pread failed or fell short");
        nDone += static_cast<std::size_t>(n);
        Touch(m_buffer.Data());
    }
}

}  // namespace Norv::Pevo::Bench
