// BenchClock: the timing primitives of duzu2_bench.
//
// Best-of-N wall-clock timing on the steady clock, and a barrier that keeps the optimiser from
// dropping work whose result is never read. Single-threaded; nothing here is shared.
//
//   double dSeconds = BestOf(5, [&] { WidenInto(arrFloats, arrDoubles); });
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Norv::Pevo::Bench {

// Makes the compiler assume that the memory behind p was read and written.
inline void Touch(const void* p) {
    asm volatile("" : : "r"(p) : "memory");
}

// Seconds of the fastest of nRuns calls of fn (at least one), after one untimed warm-up call
// when bWarmUp is set.
double BestOf(int nRuns, const std::function<void()>& fn, bool bWarmUp = true);

// The seconds of the fastest call of each of arrFns, called in turn nRounds times (at least
// once) after one untimed warm-up call each: figures that are compared are then taken under the
// same conditions, however the machine's load moves during the run.
std::vector<double> BestOfInTurn(int nRounds, const std::vector<std::function<void()>>& arrFns);

// The seconds of every timed call of one function, round after round.
struct Samples {
    std::vector<double> arrSeconds;

    double Min() const;
    double Median() const;
};

// Each of arrFns called in turn nRounds times (at least once), after one untimed warm-up call
// each; arrBefore, where it has a function at an index, is called untimed before every call of
// that index (for a figure that needs a fresh state each time). The result has one Samples per
// function, each with one figure per round.
std::vector<Samples> SamplesInTurn(int nRounds, const std::vector<std::function<void()>>& arrFns,
                                   const std::vector<std::function<void()>>& arrBefore = {});

// The median over the rounds of numerator[r] / denominator[r]: a ratio of two figures taken in
// turn, round by round, so that a busy spell of the machine weighs on both sides of one ratio.
double MedianRatio(const Samples& numerator, const Samples& denominator);

// Seconds elapsed while fn ran once.
double TimeOnce(const std::function<void()>& fn);

// "1 Mi", "4 Mi", ... for a point count that is a multiple of 2^20.
std::string MiText(std::size_t nPoints);

}  // namespace Norv::Pevo::Bench
