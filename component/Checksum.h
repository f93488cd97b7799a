// The block checksum of both file formats: XXH3-64 (libxxhash), over one span or over several
// pieces in a row, as if they were one.
//
// On x86-64 the bulk of the work goes through libxxhash's dispatching entry points, which pick
// the widest vector unit of the CPU at run time (AVX2 here; the plain entry points of the
// packaged library use SSE2 only). The value is the same either way.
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

class Hasher {
public:
    Hasher() noexcept { XXH3_64bits_reset(&m_state); }
    void Add(const void* p, std::size_t n) noexcept {
#ifdef DUZU2_XXH3_DISPATCH
        XXH3_64bits_update_dispatch(&m_state, p, n);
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
    return XXH3_64bits_dispatch(p, n);
#else
    return XXH3_64bits(p, n);
#endif
}

}  // namespace Norv::Pevo::Component
