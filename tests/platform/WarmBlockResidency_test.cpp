// The warm block pool makes resident no more than a request covers: a new mapping is rounded up
// to whole huge pages, and the rounding is never populated. Counted with mincore on a pool of
// this test's own, with transparent huge pages off for the process so that pages are counted
// one by one.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/WarmBlocks.h"

namespace Norv::Pevo::Platform {
namespace {

constexpr std::size_t s_MiB = std::size_t{1} << 20;
constexpr std::size_t s_HugePage = 2 * s_MiB;

// Transparent huge pages off while it lives (a huge page would make the whole rounding
// resident at the first touch of any of it, whatever the pool asked for).
class NoHugePages {
public:
    NoHugePages() : m_iBefore(::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0)) {
        m_bSet = ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0;
    }
    ~NoHugePages() {
        if (m_bSet && m_iBefore == 0) ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    }
    bool Set() const { return m_bSet; }

private:
    int m_iBefore;  // the setting before
    bool m_bSet;    // this object turned them off
};

struct Residency {
    std::size_t nInRequest = 0;  // resident pages among those the request covers
    std::size_t nBeyond = 0;     // resident pages of the mapping past the request
};

// The mapping of a block of this pool begins one page before the block and ends at the next
// huge-page multiple of page + cb.
Residency ResidencyOf(void* pv, std::size_t cb) {
    const auto nPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* pBase = static_cast<unsigned char*>(pv) - nPage;
    const std::size_t nMapped = (nPage + cb + s_HugePage) / s_HugePage * s_HugePage;
    std::vector<unsigned char> arrPages(nMapped / nPage);
    EXPECT_EQ(::mincore(pBase, nMapped, arrPages.data()), 0);
    const std::size_t nRequestPages = (nPage + cb + nPage - 1) / nPage;
    Residency residency;
    for (std::size_t i = 0; i < arrPages.size(); ++i) {
        if ((arrPages[i] & 1) == 0) continue;
        (i < nRequestPages ? residency.nInRequest : residency.nBeyond) += 1;
    }
    return residency;
}

TEST(WarmBlockResidency, ANewBlockLeavesThePagesPastItsRequestUntouched) {
    NoHugePages noHugePages;
    if (!noHugePages.Set()) GTEST_SKIP() << "transparent huge pages cannot be turned off here";
    WarmBlockPool pool(0, 0);  // keeps nothing: every block is a new mapping
    for (std::size_t cb : {s_MiB, s_MiB + 100, 5 * s_MiB + 1, 2 * s_HugePage - 8192}) {
        SCOPED_TRACE(cb);
        void* pv = pool.Allocate(cb);
        ASSERT_NE(pv, nullptr);
        EXPECT_EQ(ResidencyOf(pv, cb).nBeyond, 0u);
        pool.Free(pv);
    }
}

// Whether this kernel populates on request (MADV_POPULATE_WRITE, Linux 5.14).
bool KernelPopulates() {
#ifdef MADV_POPULATE_WRITE
    const auto nPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* pv = ::mmap(nullptr, nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pv == MAP_FAILED) return false;
    const bool bPopulates = ::madvise(pv, nPage, MADV_POPULATE_WRITE) == 0;
    ::munmap(pv, nPage);
    return bPopulates;
#else
    return false;
#endif
}

// A new block is populated whole when the pool could keep it, and left to its writer's faults
// when it could not: only the page of the pool's header is then resident.
TEST(WarmBlockResidency, OnlyABlockThePoolCouldKeepIsPopulated) {
    NoHugePages noHugePages;
    if (!noHugePages.Set()) GTEST_SKIP() << "transparent huge pages cannot be turned off here";
    const bool bPopulates = KernelPopulates();
    const auto nPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        std::size_t nMaxBlocks;
        std::size_t nMaxBytes;
        std::size_t nLowerTo;  // the pool's limit set before the request; 0: none set
        std::size_t cb;
        bool bExpectPopulated;
    };
    const Case arrCases[] = {
        {"within the limit", 4, 16 * s_MiB, 0, 5 * s_MiB + 1, true},
        {"the limit exactly", 4, 6 * s_MiB, 0, 5 * s_MiB + 1, true},
        {"beyond the limit", 4, 16 * s_MiB, 0, 16 * s_MiB, false},
        {"a pool that keeps no blocks", 0, 64 * s_MiB, 0, 5 * s_MiB, false},
        {"beyond a lowered limit", 4, 64 * s_MiB, 4 * s_MiB, 5 * s_MiB, false},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.name);
        WarmBlockPool pool(c.nMaxBlocks, c.nMaxBytes);
        if (c.nLowerTo != 0) pool.SetMaxBytes(c.nLowerTo);
        void* pv = pool.Allocate(c.cb);
        ASSERT_NE(pv, nullptr);
        const Residency residency = ResidencyOf(pv, c.cb);
        if (c.bExpectPopulated) {
            if (bPopulates) {
                EXPECT_EQ(residency.nInRequest, (nPage + c.cb + nPage - 1) / nPage);
            }
        } else {
            EXPECT_LE(residency.nInRequest, 1u);  // the header's page, written by the pool
        }
        EXPECT_EQ(residency.nBeyond, 0u);
        pool.Free(pv);
        pool.ReleaseKept();
    }
}

}  // namespace
}  // namespace Norv::Pevo::Platform
