#include "bench/BenchClock.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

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
    std::vector<double> arrBest;
    for (const Samples& samples : SamplesInTurn(nRounds, arrFns)) arrBest.push_back(samples.Min());
    return arrBest;
}

double Samples::Min() const {
    double dMin = std::numeric_limits<double>::infinity();
    for (double d : arrSeconds) dMin = std::min(dMin, d);
    return dMin;
}

namespace {

double MedianOf(std::vector<double> arr) {
    if (arr.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(arr.begin(), arr.end());
    const std::size_t n = arr.size();
    return n % 2 == 1 ? arr[n / 2] : (arr[n / 2 - 1] + arr[n / 2]) / 2.0;
}

}  // namespace

double Samples::Median() const {
    return MedianOf(arrSeconds);
}

std::vector<Samples> SamplesInTurn(int nRounds, const std::vector<std::function<void()>>& arrFns,
                                   const std::vector<std::function<void()>>& arrBefore) {
    auto before = [&](std::size_t i) {
        if (i < arrBefore.size() && arrBefore[i]) arrBefore[i]();
    };
    for (std::size_t i = 0; i < arrFns.size(); ++i) {
        before(i);
        arrFns[i]();
    }
    std::vector<Samples> arrSamples(arrFns.size());
    for (int r = 0; r < std::max(1, nRounds); ++r) {
        for (std::size_t i = 0; i < arrFns.size(); ++i) {
            before(i);
            arrSamples[i].arrSeconds.push_back(TimeOnce(arrFns[i]));
        }
    }
    return arrSamples;
}

double MedianRatio(const Samples& numerator, const Samples& denominator) {
    std::vector<double> arrRatios;
    const std::size_t n = std::min(numerator.arrSeconds.size(), denominator.arrSeconds.size());
    for (std::size_t r = 0; r < n; ++r)
        arrRatios.push_back(numerator.arrSeconds[r] / denominator.arrSeconds[r]);
    return MedianOf(std::move(arrRatios));
}

std::string MiText(std::size_t nPoints) {
    constexpr std::size_t s_Mi = std::size_t{1} << 20;
    if (nPoints % s_Mi == 0) return fmt::format("{} Mi", nPoints / s_Mi);
    return fmt::format("{}", nPoints);
}

}  // namespace Norv::Pevo::Bench
