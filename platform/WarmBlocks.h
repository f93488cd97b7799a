// Large blocks in warm memory, for task memory and for the arrays handed to hosts.
//
// Fresh memory is what makes large reads slow: each first touch of a page costs a fault and the
// kernel's zeroing of it, several times the copy or conversion that then fills it. A pool hands
// out page-aligned mappings advised for huge pages, the pages of the request populated in one
// call (nothing past it: a request is made to be written, the rounding of the mapping is not),
// and keeps freed ones (up to a number of blocks and of bytes) to serve the next request of a
// similar size with pages already in place. A kept block holds nothing anyone may read again:
// it is handed out as memory of unspecified contents, like any new allocation. Under
// AddressSanitizer a kept block and the bytes past a request are poisoned
// (platform/MemoryPoisoning.h).
//
//   void* pv = TaskMemoryBlocks().Allocate(cb);   // null when no memory is left
//   ...
//   TaskMemoryBlocks().Free(pv);
//
// Safe to use from several threads.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace Norv::Pevo::Platform {

class WarmBlockPool {
public:
    static constexpr std::size_t s_MaxKept = 8;

    // Keeps at most nMaxBlocks (no more than s_MaxKept) freed blocks of nMaxBytes in all. A new
    // mapping is populated only when the pool could keep it: a block larger than what the pool
    // keeps would be mapped and zeroed afresh for every request anyway, and populating it only
    // moves that cost forward (and makes all of it resident at once).
    WarmBlockPool(std::size_t nMaxBlocks, std::size_t nMaxBytes) noexcept;
    WarmBlockPool(const WarmBlockPool&) = delete;
    WarmBlockPool& operator=(const WarmBlockPool&) = delete;

    // A page-aligned block of at least cb bytes, or null. The 64 bytes before it belong to the
    // pool; the first 8 of them are never s_ForeignMagic, so a caller that puts a header of its
    // own before its other blocks can tell the two apart.
    void* Allocate(std::size_t cb) noexcept;
    // pv must come from Allocate of this pool; null is accepted.
    void Free(void* pv) noexcept;

    // Unmaps every kept block; blocks in use are not touched.
    void ReleaseKept() noexcept;
    std::size_t KeptBytes() const noexcept;
    std::size_t KeptBlocks() const noexcept;

    // What the pool may keep from now on; kept blocks beyond it are unmapped, oldest first.
    void SetMaxBytes(std::size_t nMaxBytes) noexcept;
    std::size_t MaxBytes() const noexcept;

    static constexpr std::uint64_t s_ForeignMagic = 0x6b6c6d536d6d6154ull;  // callers' own headers

private:
    struct Kept {
        void* pBase;
        std::size_t nMapped;
    };

    void* Take(std::size_t nMapped, std::size_t* pnGot) noexcept;
    void Give(void* pBase, std::size_t nMapped) noexcept;
    void RemoveAt(std::size_t i) noexcept;
    static void Unmap(void* pBase, std::size_t nMapped) noexcept;

    void EvictBeyond(std::size_t nMaxBytes, std::size_t nRoomFor) noexcept;
    bool CouldKeep(std::size_t nMapped) const noexcept;

    const std::size_t m_nMaxBlocks;
    std::atomic<std::size_t> m_nMaxBytes;  // written under m_mutex; read without it to populate
    mutable std::mutex m_mutex;
    std::array<Kept, s_MaxKept> m_arrKept{};  // oldest first
    std::size_t m_nKept = 0;
    std::size_t m_nKeptBytes = 0;
};

// The pool behind large task-memory blocks (4 blocks, a third of the warm-memory limit).
WarmBlockPool& TaskMemoryBlocks() noexcept;
// The pool behind large arrays handed to hosts (8 blocks, two thirds of the warm-memory limit:
// a request for a trace returns two arrays, its times and its values, each twice the size of
// the component's buffer of floats).
WarmBlockPool& HostArrayBlocks() noexcept;

// The warm-memory limit: the bytes both pools together keep at most, split a third to task
// memory and two thirds to host arrays. By default it is 3/8 of the machine's memory (physical
// memory, or the memory limit of the process's control group where that is less): enough to
// keep a request of 256 Mi points (4 GiB of arrays, its times and values buffers of 1 GiB each,
// every mapping rounded up by 2 MiB) on a machine of 24 GiB, one of 128 Mi points on 12 GiB;
// and the pools keep only what earlier requests used, never memory taken ahead of them. A host
// that needs its memory for other work sets a lower one (0 keeps nothing); lowering it unmaps
// kept blocks beyond it at once.
void SetWarmMemoryLimit(std::size_t nBytes) noexcept;
std::size_t WarmMemoryLimit() noexcept;
std::size_t DefaultWarmMemoryLimit() noexcept;

// The parts of the default, apart for tests: the machine's memory from its physical memory and
// a control group's limit (none: not limited), and the default limit for that much memory.
std::size_t MachineMemory(std::size_t nPhysical, std::optional<std::size_t> nGroupLimit) noexcept;
std::size_t WarmMemoryLimitFor(std::size_t nMachineMemory) noexcept;
struct WarmPoolLimits {
    std::size_t nTaskMemory;
    std::size_t nHostArrays;
};
WarmPoolLimits SplitWarmMemoryLimit(std::size_t nLimit) noexcept;
// The limit a control group's memory.max (v2) or memory.limit_in_bytes (v1) file states: none
// for "max" and for text that is no figure (v1's figure for "no limit" is far beyond any
// machine's memory, which MachineMemory keeps).
std::optional<std::size_t> ParseGroupMemoryLimit(std::string_view sText) noexcept;

// Gives every kept block of both pools back to the system, for a host that has read a large
// acquisition and wants its memory back. Blocks in use are not touched.
void ReleaseWarmBlocks() noexcept;

}  // namespace Norv::Pevo::Platform
