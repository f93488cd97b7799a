#include "platform/HugePages.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>

namespace Norv::Pevo::Platform {
namespace {

constexpr std::size_t s_HugePage = std::size_t{2} << 20;
constexpr std::size_t s_Margin = 2;  // the free huge pages must hold a mapping this many times
// /proc/buddyinfo is a line a zone, some 100 characters each; a few nodes fit many times over.
constexpr std::size_t s_MostText = 16384;

std::string_view NextWord(std::string_view& sLine) {
    const std::size_t iStart = sLine.find_first_not_of(" \t,");
    if (iStart == std::string_view::npos) {
        sLine = {};
        return {};
    }
    sLine.remove_prefix(iStart);
    const std::size_t iEnd = sLine.find_first_of(" \t,");
    const std::string_view sWord = sLine.substr(0, iEnd);
    sLine.remove_prefix(iEnd == std::string_view::npos ? sLine.size() : iEnd);
    return sWord;
}

// The free huge pages of one line "Node 0, zone   Normal   c0 c1 ... c10"; nothing when it is
// not such a line, or names the DMA zone.
std::optional<std::size_t> FreeOfLine(std::string_view sLine, int iHugePageOrder) {
    if (NextWord(sLine) != "Node") return std::nullopt;
    NextWord(sLine);  // the node's number
    if (NextWord(sLine) != "zone") return std::nullopt;
    const std::string_view sZone = NextWord(sLine);
    if (sZone.empty()) return std::nullopt;
    std::size_t nFree = 0;
    int iOrder = 0;
    for (std::string_view sCount = NextWord(sLine); !sCount.empty();
         sCount = NextWord(sLine), ++iOrder) {
        std::uint64_t nBlocks = 0;
        const auto [pEnd, ec] =
            std::from_chars(sCount.data(), sCount.data() + sCount.size(), nBlocks);
        if (ec != std::errc{} || pEnd != sCount.data() + sCount.size()) return std::nullopt;
        const int iShift = iOrder - iHugePageOrder;
        if (iShift < 0) continue;
        // Saturating: no count of a real kernel comes near, and a larger one still means plenty.
        const std::size_t nMost = std::numeric_limits<std::size_t>::max() - nFree;
        const bool bFits = iShift < 32 && nBlocks <= (nMost >> iShift);
        nFree = bFits ? nFree + (static_cast<std::size_t>(nBlocks) << iShift)
                      : std::numeric_limits<std::size_t>::max();
    }
    if (sZone == "DMA") return std::size_t{0};
    return nFree;
}

}  // namespace

std::optional<std::size_t> FreeHugePagesOf(std::string_view sBuddyInfo, int iHugePageOrder) {
    std::optional<std::size_t> nFree;
    while (!sBuddyInfo.empty()) {
        const std::size_t iEnd = sBuddyInfo.find('\n');
        const std::string_view sLine = sBuddyInfo.substr(0, iEnd);
        sBuddyInfo.remove_prefix(iEnd == std::string_view::npos ? sBuddyInfo.size() : iEnd + 1);
        if (const auto nZone = FreeOfLine(sLine, iHugePageOrder))
            nFree = nFree.value_or(0) + *nZone;
    }
    return nFree;
}

bool HugePagesFree(std::size_t nBytes) noexcept {
    const int fd = ::open("/proc/buddyinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    std::array<char, s_MostText> arrText{};
    std::size_t nRead = 0;
    while (nRead < arrText.size()) {
        const ssize_t n = ::read(fd, arrText.data() + nRead, arrText.size() - nRead);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        nRead += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const long nPage = ::sysconf(_SC_PAGESIZE);
    int iOrder = 0;
    while (nPage > 0 && (static_cast<std::size_t>(nPage) << iOrder) < s_HugePage) ++iOrder;
    const auto nFree = FreeHugePagesOf(std::string_view(arrText.data(), nRead), iOrder);
    if (!nFree) return true;
    const std::size_t nNeeded = (nBytes + s_HugePage - 1) / s_HugePage;
    return *nFree / s_Margin >= nNeeded;
}

}  // namespace Norv::Pevo::Platform
