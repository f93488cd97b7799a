#include "platform/TaskMemory.h"

#include <atomic>
#include <cstdlib>

namespace Norv::Pevo::Platform {
namespace {

constexpr std::size_t s_Alignment = 64;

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

}  // namespace

void* CoTaskMemAlloc(std::size_t cb) noexcept {
    if (ShouldFail()) return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, and at least one byte.
    std::size_t cbRounded = cb == 0 ? s_Alignment : cb;
    if (cbRounded % s_Alignment != 0) {
        if (cbRounded > SIZE_MAX - s_Alignment) return nullptr;
        cbRounded += s_Alignment - cbRounded % s_Alignment;
    }
    void* pv = std::aligned_alloc(s_Alignment, cbRounded);
    if (pv) ++g_nLive;
    return pv;
}

void CoTaskMemFree(void* pv) noexcept {
    if (!pv) return;
    std::free(pv);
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
