#include "platform/TaskMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace Norv::Pevo::Platform {
namespace {

// Every block starts with a header of one alignment unit that says how it was obtained, so that
// CoTaskMemFree can give it back the same way.
//
// Small blocks come from aligned_alloc. Large blocks (s_LargeBlock bytes or more) are mappings of
// their own whose data begins one page in, page-aligned, with the header just before it. Fresh
// memory is what makes large reads slow: each first touch of a page costs a fault, far more than
// the copy into it. So a large mapping is advised for huge pages and populated in one call when
// it is made, and a freed one is kept (up to s_PoolBlocks blocks and s_PoolBytes in all) to serve
// the next request of a similar size with pages already in place. A kept block holds no data
// anyone may read again: it is handed out as fresh memory, and the live count treats it as freed.
constexpr std::size_t s_Alignment = 64;
constexpr std::size_t s_HeaderSize = s_Alignment;
constexpr std::size_t s_LargeBlock = std::size_t{1} << 20;  // 1 MiB
constexpr std::size_t s_HugePage = std::size_t{2} << 20;    // mapping sizes round to 2 MiB
constexpr std::size_t s_PoolBlocks = 4;
constexpr std::size_t s_PoolBytes = std::size_t{1} << 30;   // 1 GiB
constexpr std::uint64_t s_MagicSmall = 0x6b6c6d536d6d6154ull;  // "TammSmlk"
constexpr std::uint64_t s_MagicLarge = 0x6b6c674c6d6d6154ull;  // "TammLglk"

struct BlockHeader {
    std::uint64_t uMagic;   // s_MagicSmall or s_MagicLarge
    std::size_t nMapped;    // large blocks: bytes of the whole mapping
    void* pBase;            // start of the allocation or mapping
};
static_assert(sizeof(BlockHeader) <= s_HeaderSize);

std::atomic<std::int64_t> g_nLive{0};
std::atomic<std::int64_t> g_nFailAt{0};  // countdown to the failing allocation; 0 = off
std::atomic<bool> g_bFailFromThenOn{false};
std::atomic<std::int64_t> g_nFired{0};

bool ShouldFail() noexcept {
    std::int64_t n = g_nFailAt.load();
    if (n == 0) return false;
    if (n == 1) {
        if (!g_bFailFromThenOn.load()) g_nFailAt.store(0);
        ++g_nFired;
        return true;
    }
    g_nFailAt.store(n - 1);
    return false;
}

std::size_t PageSize() noexcept {
    static const std::size_t s_nPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return s_nPage;
}

// Freed large mappings kept for reuse; guarded by m_mutex.
class MappingPool {
public:
    // A kept mapping of at least nMapped bytes and at most twice that, or null.
    void* Take(std::size_t nMapped, std::size_t* pnGot) noexcept {
        std::lock_guard lock(m_mutex);
        std::size_t iBest = s_PoolBlocks;
        for (std::size_t i = 0; i < m_nKept; ++i) {
            const std::size_t n = m_arrKept[i].nMapped;
            if (n >= nMapped && n / 2 <= nMapped &&
                (iBest == s_PoolBlocks || n < m_arrKept[iBest].nMapped)) {
                iBest = i;
            }
        }
        if (iBest == s_PoolBlocks) return nullptr;
        Kept kept = m_arrKept[iBest];
        RemoveAt(iBest);
        *pnGot = kept.nMapped;
        return kept.pBase;
    }

    // Keeps the mapping, making room by unmapping the oldest kept ones; unmaps it instead when
    // it alone is larger than the pool.
    void Give(void* pBase, std::size_t nMapped) noexcept {
        if (nMapped > s_PoolBytes) {
            ::munmap(pBase, nMapped);
            return;
        }
        std::array<Kept, s_PoolBlocks> arrEvicted{};
        std::size_t nEvicted = 0;
        {
            std::lock_guard lock(m_mutex);
            while (m_nKept == s_PoolBlocks || m_nKeptBytes + nMapped > s_PoolBytes) {
                arrEvicted[nEvicted++] = m_arrKept[0];
                RemoveAt(0);
            }
            m_arrKept[m_nKept++] = {pBase, nMapped};
            m_nKeptBytes += nMapped;
        }
        for (std::size_t i = 0; i < nEvicted; ++i) ::munmap(arrEvicted[i].pBase, arrEvicted[i].nMapped);
    }

private:
    struct Kept {
        void* pBase;
        std::size_t nMapped;
    };

    void RemoveAt(std::size_t i) noexcept {
        m_nKeptBytes -= m_arrKept[i].nMapped;
        for (std::size_t k = i + 1; k < m_nKept; ++k) m_arrKept[k - 1] = m_arrKept[k];
        --m_nKept;
    }

    std::mutex m_mutex;
    std::array<Kept, s_PoolBlocks> m_arrKept{};  // oldest first
    std::size_t m_nKept = 0;
    std::size_t m_nKeptBytes = 0;
};

MappingPool& Pool() noexcept {
    // Never destroyed: blocks may still be freed while the process ends.
    static MappingPool* const s_pPool = new MappingPool;
    return *s_pPool;
}

void* AllocSmall(std::size_t cb) noexcept {
    // aligned_alloc wants a size that is a multiple of the alignment.
    std::size_t cbRounded = cb == 0 ? s_Alignment : cb;
    if (cbRounded % s_Alignment != 0) cbRounded += s_Alignment - cbRounded % s_Alignment;
    void* pBase = std::aligned_alloc(s_Alignment, s_HeaderSize + cbRounded);
    if (!pBase) return nullptr;
    auto* pHeader = static_cast<BlockHeader*>(pBase);
    *pHeader = {s_MagicSmall, 0, pBase};
    return static_cast<unsigned char*>(pBase) + s_HeaderSize;
}

void* AllocLarge(std::size_t cb) noexcept {
    const std::size_t nPage = PageSize();
    std::size_t nMapped = nPage + cb;
    nMapped += s_HugePage - nMapped % s_HugePage;
    void* pBase = Pool().Take(nMapped, &nMapped);
    if (!pBase) {
        pBase = ::mmap(nullptr, nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pBase == MAP_FAILED) return nullptr;
        // Advice only: a kernel without them still gives working memory.
        ::madvise(pBase, nMapped, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        ::madvise(pBase, nMapped, MADV_POPULATE_WRITE);
#endif
    }
    unsigned char* pData = static_cast<unsigned char*>(pBase) + nPage;
    auto* pHeader = reinterpret_cast<BlockHeader*>(pData - s_HeaderSize);
    *pHeader = {s_MagicLarge, nMapped, pBase};
    return pData;
}

}  // namespace

void* CoTaskMemAlloc(std::size_t cb) noexcept {
    if (ShouldFail()) return nullptr;
    if (cb > SIZE_MAX / 2) return nullptr;  // no such block can exist; keeps the rounding safe
    void* pv = cb >= s_LargeBlock ? AllocLarge(cb) : AllocSmall(cb);
    if (pv) ++g_nLive;
    return pv;
}

void CoTaskMemFree(void* pv) noexcept {
    if (!pv) return;
    auto* pHeader = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(pv) - s_HeaderSize);
    if (pHeader->uMagic == s_MagicLarge) {
        pHeader->uMagic = 0;
        Pool().Give(pHeader->pBase, pHeader->nMapped);
    } else {
        pHeader->uMagic = 0;
        std::free(pHeader->pBase);
    }
    --g_nLive;
}

std::int64_t TaskMemLiveCount() noexcept { return g_nLive.load(); }

void TaskMemFailAt(std::int64_t n, bool fromThenOn) noexcept {
    g_bFailFromThenOn.store(fromThenOn);
    g_nFired.store(0);
    g_nFailAt.store(n < 0 ? 0 : n);
}

std::int64_t TaskMemFailuresFired() noexcept { return g_nFired.load(); }

}  // namespace Norv::Pevo::Platform
