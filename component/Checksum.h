// The block checksum of both file formats: XXH3-64 (libxxhash), over one span or over several
// pieces in a row, as if they were one.
//
// A Hasher lives on the stack (no allocation) and belongs to one thread.
#pragma once

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstddef>
#include <cstdint>

namespace Norv::Pevo::Component {

class Hasher {
public:
    Hasher() noexcept { XXH3_64bits_reset(&m_state); }
    void Add(const void* p, std::size_t n) noexcept { XXH3_64bits_update(&m_state, p, n); }
    std::uint64_t Digest() const noexcept { return XXH3_64bits_digest(&m_state); }

private:
    XXH3_state_t m_state;  // the running XXH3 state
};

inline std::uint64_t Checksum(const void* p, std::size_t n) noexcept { return XXH3_64bits(p, n); }

}  // namespace Norv::Pevo::Component
