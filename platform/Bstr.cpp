#include "platform/Bstr.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Norv::Pevo::Platform {
namespace {

std::atomic<std::int64_t> g_nLive{0};
constexpr std::size_t s_PrefixSize = sizeof(std::uint32_t);

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) noexcept {
    auto* pBlock = static_cast<unsigned char*>(std::malloc(s_PrefixSize + length + 1));
    if (!pBlock) return nullptr;
    std::memcpy(pBlock, &length, s_PrefixSize);
    BSTR bstr = reinterpret_cast<BSTR>(pBlock + s_PrefixSize);
    if (length != 0 && text) std::memcpy(bstr, text, length);
    else if (length != 0) std::memset(bstr, 0, length);
    bstr[length] = '\0';
    ++g_nLive;
    return bstr;
}

BSTR SysAllocString(std::string_view text) noexcept {
    if (text.size() > UINT32_MAX - s_PrefixSize - 1) return nullptr;
    return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

void SysFreeString(BSTR bstr) noexcept {
    if (!bstr) return;
    std::free(reinterpret_cast<unsigned char*>(bstr) - s_PrefixSize);
    --g_nLive;
}

std::uint32_t SysStringLen(BSTR bstr) noexcept {
    if (!bstr) return 0;
    std::uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<unsigned char*>(bstr) - s_PrefixSize, s_PrefixSize);
    return length;
}

std::string_view View(BSTR bstr) noexcept {
    return bstr ? std::string_view(bstr, SysStringLen(bstr)) : std::string_view();
}

std::int64_t BstrLiveCount() noexcept { return g_nLive.load(); }

}  // namespace Norv::Pevo::Platform
