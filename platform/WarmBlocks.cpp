#include "platform/WarmBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/MemoryPoisoning.h"

namespace Norv::Pevo::Platform {
namespace {

// A block's data begins one page into its mapping; the pool's header sits just before the data.
constexpr std::size_t s_HeaderSize = 64;
constexpr std::size_t s_HugePage = std::size_t{2} << 20;  // mapping sizes round to 2 MiB
constexpr std::uint64_t s_Magic = 0x6b6c674c6d6d6154ull;  // "TammLglk"

struct BlockHeader {
    std::uint64_t uMagic;  // s_Magic while the block is in use
    std::size_t nMapped;   // bytes of the whole mapping
    void* pBase;           // start of the mapping
    std::size_t cb;        // bytes asked for
};
static_assert(sizeof(BlockHeader) <= s_HeaderSize);
static_assert(s_Magic != WarmBlockPool::s_ForeignMagic);

std::size_t PageSize() noexcept {
    static const std::size_t s_nPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return s_nPage;
}

BlockHeader* HeaderOf(void* pv) noexcept {
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(pv) - s_HeaderSize);
}

}  // namespace

WarmBlockPool::WarmBlockPool(std::size_t nMaxBlocks, std::size_t nMaxBytes) noexcept
    : m_nMaxBlocks(nMaxBlocks < s_MaxKept ? nMaxBlocks : s_MaxKept), m_nMaxBytes(nMaxBytes) {}

bool WarmBlockPool::CouldKeep(std::size_t nMapped) const noexcept {
    return m_nMaxBlocks > 0 && nMapped <= m_nMaxBytes.load(std::memory_order_relaxed);
}

void* WarmBlockPool::Allocate(std::size_t cb) noexcept {
    const std::size_t nPage = PageSize();
    if (cb > SIZE_MAX / 2) return nullptr;  // no such block can exist; keeps the rounding safe
    std::size_t nMapped = nPage + cb;
    nMapped += s_HugePage - nMapped % s_HugePage;
    void* pBase = Take(nMapped, &nMapped);
    if (!pBase) {
        pBase =
            ::mmap(nullptr, nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pBase == MAP_FAILED) return nullptr;
        // Advice only: a kernel without them still gives working memory. Only the pages the
        // request covers are populated: the rounding to whole huge pages stays untouched, and
        // a request is asked for to be written. A block the pool could not keep is left to
        // its writer's faults.
        ::madvise(pBase, nMapped, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        if (CouldKeep(nMapped)) ::madvise(pBase, nPage + cb, MADV_POPULATE_WRITE);
#endif
        PoisonMemory(pBase, nMapped);  // a kept mapping was poisoned when it was freed
    }
    unsigned char* pData = static_cast<unsigned char*>(pBase) + nPage;
    UnpoisonMemory(HeaderOf(pData), s_HeaderSize + cb);
    *HeaderOf(pData) = {s_Magic, nMapped, pBase, cb};
    return pData;
}

void WarmBlockPool::Free(void* pv) noexcept {
    if (!pv) return;
    BlockHeader* pHeader = HeaderOf(pv);
    const BlockHeader header = *pHeader;
    pHeader->uMagic = 0;
    PoisonMemory(pHeader, s_HeaderSize + header.cb);  // the rest of the mapping already is
    Give(header.pBase, header.nMapped);
}

void WarmBlockPool::Unmap(void* pBase, std::size_t nMapped) noexcept {
    UnpoisonMemory(pBase, nMapped);  // the addresses may serve any other mapping next
    ::munmap(pBase, nMapped);
}

void* WarmBlockPool::Take(std::size_t nMapped, std::size_t* pnGot) noexcept {
    std::lock_guard lock(m_mutex);
    std::size_t iBest = s_MaxKept;
    for (std::size_t i = 0; i < m_nKept; ++i) {
        const std::size_t n = m_arrKept[i].nMapped;
        if (n >= nMapped && n / 2 <= nMapped &&
            (iBest == s_MaxKept || n < m_arrKept[iBest].nMapped)) {
            iBest = i;
        }
    }
    if (iBest == s_MaxKept) return nullptr;
    const Kept kept = m_arrKept[iBest];
    RemoveAt(iBest);
    *pnGot = kept.nMapped;
    return kept.pBase;
}

// Keeps the mapping, making room by unmapping the oldest kept ones; unmaps it instead when it
// alone is larger than the pool.
void WarmBlockPool::Give(void* pBase, std::size_t nMapped) noexcept {
    std::array<Kept, s_MaxKept + 1> arrUnmap{};
    std::size_t nUnmap = 0;
    {
        std::lock_guard lock(m_mutex);
        const std::size_t nMaxBytes = m_nMaxBytes.load(std::memory_order_relaxed);
        if (nMapped > nMaxBytes || m_nMaxBlocks == 0) {
            arrUnmap[nUnmap++] = {pBase, nMapped};
        } else {
            while (m_nKept == m_nMaxBlocks || m_nKeptBytes + nMapped > nMaxBytes) {
                arrUnmap[nUnmap++] = m_arrKept[0];
                RemoveAt(0);
            }
            m_arrKept[m_nKept++] = {pBase, nMapped};
            m_nKeptBytes += nMapped;
        }
    }
    for (std::size_t i = 0; i < nUnmap; ++i) Unmap(arrUnmap[i].pBase, arrUnmap[i].nMapped);
}

void WarmBlockPool::SetMaxBytes(std::size_t nMaxBytes) noexcept {
    std::array<Kept, s_MaxKept> arrUnmap{};
    std::size_t nUnmap = 0;
    {
        std::lock_guard lock(m_mutex);
        m_nMaxBytes.store(nMaxBytes, std::memory_order_relaxed);
        while (m_nKeptBytes > nMaxBytes) {
            arrUnmap[nUnmap++] = m_arrKept[0];
            RemoveAt(0);
        }
    }
    for (std::size_t i = 0; i < nUnmap; ++i) Unmap(arrUnmap[i].pBase, arrUnmap[i].nMapped);
}

std::size_t WarmBlockPool::MaxBytes() const noexcept {
    return m_nMaxBytes.load(std::memory_order_relaxed);
}

void WarmBlockPool::ReleaseKept() noexcept {
    std::array<Kept, s_MaxKept> arrKept{};
    std::size_t nKept = 0;
    {
        std::lock_guard lock(m_mutex);
        arrKept = m_arrKept;
        nKept = m_nKept;
        m_nKept = 0;
        m_nKeptBytes = 0;
    }
    for (std::size_t i = 0; i < nKept; ++i) Unmap(arrKept[i].pBase, arrKept[i].nMapped);
}

std::size_t WarmBlockPool::KeptBytes() const noexcept {
    std::lock_guard lock(m_mutex);
    return m_nKeptBytes;
}

std::size_t WarmBlockPool::KeptBlocks() const noexcept {
    std::lock_guard lock(m_mutex);
    return m_nKept;
}

void WarmBlockPool::RemoveAt(std::size_t i) noexcept {
    m_nKeptBytes -= m_arrKept[i].nMapped;
    for (std::size_t k = i + 1; k < m_nKept; ++k) m_arrKept[k - 1] = m_arrKept[k];
    --m_nKept;
}

std::optional<std::size_t> ParseGroupMemoryLimit(std::string_view sText) noexcept {
    while (!sText.empty() && (sText.back() == '\n' || sText.back() == ' ')) sText.remove_suffix(1);
    std::uint64_t n = 0;
    const char* pEnd = sText.data() + sText.size();
    const auto [p, ec] = std::from_chars(sText.data(), pEnd, n);
    if (sText.empty() || ec != std::errc() || p != pEnd)
        return std::nullopt;  // "max", or no figure
    if (n > SIZE_MAX) return SIZE_MAX;
    return static_cast<std::size_t>(n);
}

std::size_t MachineMemory(std::size_t nPhysical, std::optional<std::size_t> nGroupLimit) noexcept {
    return nGroupLimit ? std::min(nPhysical, *nGroupLimit) : nPhysical;
}

std::size_t WarmMemoryLimitFor(std::size_t nMachineMemory) noexcept {
    return nMachineMemory / 8 * 3;
}

WarmPoolLimits SplitWarmMemoryLimit(std::size_t nLimit) noexcept {
    return {nLimit / 3, nLimit - nLimit / 3};
}

namespace {

std::optional<std::size_t> GroupLimitIn(const std::string& sPath) {
    std::ifstream file(sPath);
    if (!file) return std::nullopt;
    const std::string sText((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    return ParseGroupMemoryLimit(sText);
}

// A group's path below its hierarchy's mount point, empty for the root (and for anything that
// is no plain absolute path).
std::string GroupPath(std::string sGroup) {
    if (sGroup.empty() || sGroup[0] != '/' || sGroup.find("..") != std::string::npos ||
        sGroup.back() == '/') {
        sGroup.clear();
    }
    return sGroup;
}

// The least limit in sFile of the group sGroup below sMount and of each group above it.
std::optional<std::size_t> LimitUpFrom(const std::string& sMount, std::string sGroup,
                                       const char* pszFile) {
    std::optional<std::size_t> nLimit;
    for (;;) {
        std::string sPath(sMount);
        sPath.append(sGroup).append("/").append(pszFile);
        if (const std::optional<std::size_t> n = GroupLimitIn(sPath))
            nLimit = nLimit ? std::min(*nLimit, *n) : *n;
        if (sGroup.empty()) return nLimit;
        sGroup.resize(sGroup.rfind('/'));
    }
}

// The least memory limit of the process's control groups: its cgroup v2 group ("0::PATH" in
// /proc/self/cgroup) and each group above it, and the same in cgroup v1's memory hierarchy
// ("N:memory:PATH"). Within a cgroup namespace the paths are the namespace's own.
std::optional<std::size_t> GroupMemoryLimit() {
    std::string sV2, sV1;
    std::ifstream self("/proc/self/cgroup");
    for (std::string sLine; std::getline(self, sLine);) {
        const std::size_t iFirst = sLine.find(':');
        const std::size_t iSecond =
            iFirst == std::string::npos ? std::string::npos : sLine.find(':', iFirst + 1);
        if (iSecond == std::string::npos) continue;
        const std::string_view sControllers =
            std::string_view(sLine).substr(iFirst + 1, iSecond - iFirst - 1);
        if (sLine.compare(0, iFirst, "0") == 0 && sControllers.empty()) {
            sV2.assign(sLine, iSecond + 1);
        } else if (sControllers == "memory" || sControllers.find("memory,") == 0 ||
                   sControllers.find(",memory") != std::string_view::npos) {
            sV1.assign(sLine, iSecond + 1);
        }
    }
    std::optional<std::size_t> nLimit = LimitUpFrom("/sys/fs/cgroup", GroupPath(sV2), "memory.max");
    if (const std::optional<std::size_t> n =
            LimitUpFrom("/sys/fs/cgroup/memory", GroupPath(sV1), "memory.limit_in_bytes")) {
        nLimit = nLimit ? std::min(*nLimit, *n) : *n;
    }
    return nLimit;
}

std::size_t MeasuredDefaultLimit() noexcept {
    const long nPages = ::sysconf(_SC_PHYS_PAGES);
    // Without a figure for the machine, the limits of a machine of 8 GiB.
    const std::size_t nPhysical =
        nPages > 0 ? static_cast<std::size_t>(nPages) * PageSize() : std::size_t{8} << 30;
    std::optional<std::size_t> nGroup;
    try {
        nGroup = GroupMemoryLimit();
    } catch (...) {  // no memory for the paths: no group limit is known
    }
    return WarmMemoryLimitFor(MachineMemory(nPhysical, nGroup));
}

std::atomic<std::size_t>& CurrentLimit() noexcept {
    static std::atomic<std::size_t> s_nLimit{DefaultWarmMemoryLimit()};
    return s_nLimit;
}

}  // namespace

std::size_t DefaultWarmMemoryLimit() noexcept {
    static const std::size_t s_nDefault = MeasuredDefaultLimit();
    return s_nDefault;
}

// Never destroyed: blocks may still be freed while the process ends.
WarmBlockPool& TaskMemoryBlocks() noexcept {
    static WarmBlockPool* const s_pPool =
        new WarmBlockPool(4, SplitWarmMemoryLimit(CurrentLimit().load()).nTaskMemory);
    return *s_pPool;
}

WarmBlockPool& HostArrayBlocks() noexcept {
    static WarmBlockPool* const s_pPool =
        new WarmBlockPool(8, SplitWarmMemoryLimit(CurrentLimit().load()).nHostArrays);
    return *s_pPool;
}

void SetWarmMemoryLimit(std::size_t nBytes) noexcept {
    static std::mutex s_mutex;  // two hosts setting it at once leave both pools at one limit
    std::lock_guard lock(s_mutex);
    CurrentLimit().store(nBytes);
    const WarmPoolLimits limits = SplitWarmMemoryLimit(nBytes);
    TaskMemoryBlocks().SetMaxBytes(limits.nTaskMemory);
    HostArrayBlocks().SetMaxBytes(limits.nHostArrays);
}

std::size_t WarmMemoryLimit() noexcept {
    return CurrentLimit().load();
}

void ReleaseWarmBlocks() noexcept {
    TaskMemoryBlocks().ReleaseKept();
    HostArrayBlocks().ReleaseKept();
}

}  // namespace Norv::Pevo::Platform
