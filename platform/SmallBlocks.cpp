#include "platform/SmallBlocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DUZU2_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DUZU2_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DUZU2_POISON(p, n) ((void)(p), (void)(n))
#define DUZU2_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Norv::Pevo::Platform {
namespace {

static_assert(std::has_single_bit(s_SmallestClass) && std::has_single_bit(s_LargestSmallBlock));
static_assert(s_SmallestClass >= s_SmallBlockAlignment);

constexpr std::size_t s_ClassCount =
    std::countr_zero(s_LargestSmallBlock) - std::countr_zero(s_SmallestClass) + 1;

constexpr std::size_t ClassSize(std::size_t iClass) noexcept {
    return s_SmallestClass << iClass;
}

// Blocks a thread keeps of one class: 8 of those up to 4 KiB, fewer of the larger ones, so that
// a thread keeps at most about 220 KiB.
constexpr std::uint32_t KeptPerClass(std::size_t iClass) noexcept {
    return static_cast<std::uint32_t>(
        std::clamp<std::size_t>((std::size_t{32} << 10) / ClassSize(iClass), 1, 8));
}

std::size_t ClassOf(std::size_t cb) noexcept {
    const std::size_t nClassSize = std::bit_ceil(std::max(cb, s_SmallestClass));
    return static_cast<std::size_t>(std::countr_zero(nClassSize) -
                                    std::countr_zero(s_SmallestClass));
}

// A kept block holds the link to the next kept block of its class.
struct KeptBlock {
    KeptBlock* pNext;
};

// One thread's kept blocks. Trivially destructible and zero at the thread's start, so that it
// can be used at any time of the thread's life, even after CacheOwner gave its blocks back.
struct ThreadCache {
    std::array<KeptBlock*, s_ClassCount> arrKept;
    std::array<std::uint32_t, s_ClassCount> arrCount;
    bool bOwned;   // CacheOwner gives the blocks back when the thread ends
    bool bClosed;  // the thread is ending: freed blocks go straight back to the system
};
thread_local constinit ThreadCache t_cache{};

struct CacheOwner {
    void Register() noexcept {}  // the object's first use registers its destructor
    ~CacheOwner() {
        for (std::size_t i = 0; i < s_ClassCount; ++i) {
            while (KeptBlock* pBlock = t_cache.arrKept[i]) {
                DUZU2_UNPOISON(pBlock, ClassSize(i));
                t_cache.arrKept[i] = pBlock->pNext;
                std::free(pBlock);
            }
            t_cache.arrCount[i] = 0;
        }
        t_cache.bClosed = true;
    }
};
thread_local CacheOwner t_owner;

}  // namespace

void* AllocateSmallBlock(std::size_t cb) noexcept {
    if (cb > s_LargestSmallBlock) return nullptr;
    const std::size_t iClass = ClassOf(cb);
    if (KeptBlock* pBlock = t_cache.arrKept[iClass]) {
        DUZU2_UNPOISON(pBlock, ClassSize(iClass));
        t_cache.arrKept[iClass] = pBlock->pNext;
        --t_cache.arrCount[iClass];
        return pBlock;
    }
    return std::aligned_alloc(s_SmallBlockAlignment, ClassSize(iClass));
}

void FreeSmallBlock(void* pv, std::size_t cb) noexcept {
    if (!pv) return;
    const std::size_t iClass = ClassOf(cb);
    if (t_cache.bClosed || t_cache.arrCount[iClass] >= KeptPerClass(iClass)) {
        std::free(pv);
        return;
    }
    if (!t_cache.bOwned) {
        t_owner.Register();
        t_cache.bOwned = true;
    }
    auto* pBlock = static_cast<KeptBlock*>(pv);
    pBlock->pNext = t_cache.arrKept[iClass];
    t_cache.arrKept[iClass] = pBlock;
    ++t_cache.arrCount[iClass];
    DUZU2_POISON(pBlock, ClassSize(iClass));  // kept: nobody's to read or write
}

std::size_t KeptSmallBlocks() noexcept {
    std::size_t n = 0;
    for (std::uint32_t nKept : t_cache.arrCount) n += nKept;
    return n;
}

}  // namespace Norv::Pevo::Platform
