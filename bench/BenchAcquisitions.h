// BenchAcquisitions: the acquisitions duzu2_bench measures, written into a scratch directory.
//
// A trace acquisition holds one UV time trace and one UV trace of n points each, with the demo
// acquisition's method and instrument records, .kws file and sampleinfo.xml: the module declares
// one trace ("UV (254nm)") on it. It is written with the acquisition writer directly, since
// the demo generator's peak model takes minutes for 64 Mi points. The spectra acquisition is
// the demo generator's own, at 30,000 spectra of 300 points. Single-threaded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace Norv::Pevo::Bench {

// The floats of a trace acquisition, as written.
struct BenchTrace {
    std::vector<float> arrMinutes;  // the time trace (code 16), minutes
    std::vector<float> arrValues;   // the UV trace (code 4), mAU
};

// Deterministic floats for n points: a ten-minute time axis and a noisy baseline with peaks.
BenchTrace MakeBenchTrace(std::size_t nPoints);

// Writes bench.unt, bench.kws and sampleinfo.xml into `dir` (created when missing).
void WriteTraceAcquisition(const std::filesystem::path& dir, const BenchTrace& trace);

inline constexpr int s_BenchSpectra = 30000;
inline constexpr int s_BenchPointsPerSpectrum = 300;

// The demo acquisition with s_BenchSpectra spectra of s_BenchPointsPerSpectrum points.
void WriteSpectraAcquisition(const std::filesystem::path& dir);

// The one file in `dir` whose name ends in `extension` (".unt", ".u2").
std::filesystem::path FileIn(const std::filesystem::path& dir, const std::string& extension);

}  // namespace Norv::Pevo::Bench
