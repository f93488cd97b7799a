#include "bench/BenchClock.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace Norv::Pevo::Bench {

double TimeOnce(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(stop - start).count();
}

double BestOf(int nRuns, const std::function<void()>& fn, bool bWarmUp) {
    if (bWarmUp) fn();
    double dBest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < std::max(1, nRuns); ++i) dBest = std::min(dBest, TimeOnce(fn));
    return dBest;
}

std::vector<double> BestOfInTurn(int nRounds, const std::vector<std::function<void()>>& arrFns) {
    for (const auto& fn : arrFns) fn();
    std::vector<double> arrBest(arrFns.size(), std::numeric_limits<double>::infinity());
    for (int r = 0; r < std::max(1, nRounds); ++r) {
        for (std::size_t i = 0; i < arrFns.size(); ++i)
            arrBest[i] = std::min(arrBest[i], TimeOnce(arrFns[i]));
    }
    return arrBest;
}

std::string MiText(std::size_t nPoints) {
    constexpr std::size_t s_Mi = std::size_t{1} << 20;
    if (nPoints % s_Mi == 0) return fmt::format("{} Mi", nPoints / s_Mi);
    return fmt::format("{}", nPoints);
}

}  // namespace Norv::Pevo::Bench
