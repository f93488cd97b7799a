// The block checksum of both file formats: XXH3-64 (libxxhash), over one span or over several
// pieces in a row, as if they were one.
//
// On x86-64 the bulk of the work goes through libxxhash's dispatching entry points, which pick
// the widest vector unit of the CPU at run time (AVX2 here; the plain entry points of the
// packaged library use SSE2 only). The value is the same either way. Their AVX2 code returns
// with the upper halves of the vector registers in use, and the next SSE instruction of the
// caller then waits for them (measured: a spectrum read took 15 % longer), so every
// dispatched call is followed by VZEROUPPER where the CPU has it.
//
// A Hasher lives on the stack (no allocation) and belongs to one thread.
#pragma once

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#define DUZU2_XXH3_DISPATCH 1
#endif

#include <cstddef>
#include <cstdint>

namespace Norv::Pevo::Component {

#ifdef DUZU2_XXH3_DISPATCH
namespace Detail {
// Whether the CPU has AVX and the system keeps its state, as VZEROUPPER needs (the built-in
// checks both; the explicit init makes it safe in any static initialiser).
inline const bool g_bHasAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));

inline void AfterDispatch() noexcept {
    if (g_bHasAvx) __asm__ volatile("vzeroupper" ::: "memory");
}
}  // namespace Detail
#endif

class Hasher {
public:
    Hasher() noexcept { XXH3_64bits_reset(&m_state); }
    void Add(const void* p, std::size_t n) noexcept {
#ifdef DUZU2_XXH3_DISPATCH
        XXH3_64bits_update_dispatch(&m_state, p, n);
        Detail::AfterDispatch();
#else
        XXH3_64bits_update(&m_state, p, n);
#endif
    }
    std::uint64_t Digest() const noexcept { return XXH3_64bits_digest(&m_state); }

private:
    XXH3_state_t m_state;  // the running XXH3 state
};

inline std::uint64_t Checksum(const void* p, std::size_t n) noexcept {
#ifdef DUZU2_XXH3_DISPATCH
    const std::uint64_t uHash = XXH3_64bits_dispatch(p, n);
    Detail::AfterDispatch();
    return uHash;
#else
    return XXH3_64bits(p, n);
#endif
}

}  // namespace Norv::Pevo::Component
