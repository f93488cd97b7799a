// How much memory a piece of code made resident at its peak: the process's peak resident set is
// reset (Linux: "5" written to /proc/self/clear_refs), the code runs, and the new peak is compared
// with the resident set before. For tests that a hostile file cannot make the reader take memory
// in proportion to what the file claims.
//
//   std::optional<std::int64_t> nGrowth = PeakResidentGrowth([&] { OpenTheFile(); });
//   if (!nGrowth) GTEST_SKIP() << "the system cannot reset the peak";
//   EXPECT_LT(*nGrowth, std::int64_t{64} << 20);
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace DuzU2Test {

// The value of a "Name:   123 kB" line of /proc/self/status, in bytes.
inline std::optional<std::int64_t> ProcStatusBytes(const std::string& sName) {
    std::ifstream status("/proc/self/status");
    std::string sLine;
    while (std::getline(status, sLine)) {
        if (sLine.rfind(sName + ":", 0) == 0)
            return std::stoll(sLine.substr(sName.size() + 1)) * 1024;
    }
    return std::nullopt;
}

// AddressSanitizer keeps freed blocks in its quarantine, so under it the peak counts what was
// freed too: a bound on the memory in use at once holds only without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool s_bFreedMemoryIsKept = true;
#else
inline constexpr bool s_bFreedMemoryIsKept = false;
#endif

// Bytes by which the peak resident set while fn ran exceeded the resident set before it, or
// none where the peak cannot be reset.
template <class Fn>
std::optional<std::int64_t> PeakResidentGrowth(Fn&& fn) {
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        if (!clear) return std::nullopt;
    }
    const std::optional<std::int64_t> nBefore = ProcStatusBytes("VmRSS");
    fn();
    const std::optional<std::int64_t> nPeak = ProcStatusBytes("VmHWM");
    if (!nBefore || !nPeak) return std::nullopt;
    return *nPeak - *nBefore;
}

}  // namespace DuzU2Test
