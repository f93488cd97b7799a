#include "bench/BenchAcquisitions.h"

#include <cstdint>
#include <stdexcept>

#include "component/AcquisitionWriter.h"
#include "demo/DemoAcquisition.h"

namespace Norv::Pevo::Bench {
namespace {

constexpr std::int16_t s_CodeUvTime = 16;
constexpr std::int16_t s_CodeUv = 4;
constexpr double s_RunMinutes = 10.0;
constexpr double s_SecondsPerMinute = 60.0;
constexpr std::size_t s_PeakSpacing = std::size_t{1} << 16;  // points between two peaks

// A value in [0, 1) for index i, the same on every platform (splitmix64).
double Noise(std::uint64_t i) {
    std::uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 53);
}

// A triangular peak every s_PeakSpacing points: cheap enough for 64 Mi points.
double PeakAt(std::size_t i) {
    const auto iPhase = static_cast<double>(i % s_PeakSpacing) / static_cast<double>(s_PeakSpacing);
    const double dDistance = iPhase < 0.5 ? iPhase : 1.0 - iPhase;
    return dDistance < 0.05 ? (0.05 - dDistance) * 8000.0 : 0.0;
}

}  // namespace

BenchTrace MakeBenchTrace(std::size_t nPoints) {
    if (nPoints < 2) throw std::invalid_argument("a bench trace needs at least 2 points");
    BenchTrace trace;
    trace.arrMinutes.resize(nPoints);
    trace.arrValues.resize(nPoints);
    const double dStep = s_RunMinutes / static_cast<double>(nPoints - 1);
    for (std::size_t i = 0; i < nPoints; ++i) {
        trace.arrMinutes[i] = static_cast<float>(dStep * static_cast<double>(i));
        trace.arrValues[i] = static_cast<float>(2.0 + PeakAt(i) + 0.05 * Noise(i));
    }
    return trace;
}

void WriteTraceAcquisition(const std::filesystem::path& dir, const BenchTrace& trace) {
    // The demo's records and side files, from its smallest size; the traces are ours.
    const Tools::DemoContent demo = Tools::BuildDemoContent(
        Tools::DemoSize{.iPointsPerTrace = 2, .iSpectra = 2, .iPointsPerSpectrum = 2});
    Component::UntContent unt;
    unt.method = demo.unt.method;
    unt.instrument = demo.unt.instrument;
    const double dSliceWidth =
        static_cast<double>(trace.arrMinutes.size() - 1) / (s_RunMinutes * s_SecondsPerMinute);
    unt.traces.push_back(
        {.kwTraceType = s_CodeUvTime, .dSliceWidth = dSliceWidth, .arrValues = trace.arrMinutes});
    unt.traces.push_back(
        {.kwTraceType = s_CodeUv, .dSliceWidth = dSliceWidth, .arrValues = trace.arrValues});
    std::filesystem::create_directories(dir);
    Component::WriteFileAtomically(dir / "bench.kws", demo.sKws);
    Component::WriteFileAtomically(dir / "sampleinfo.xml", demo.sSampleInfo);
    Component::WriteUntFile(dir / "bench.unt", unt);
}

void WriteSpectraAcquisition(const std::filesystem::path& dir) {
    Tools::WriteDemoAcquisition(dir,
                                Tools::DemoSize{.iPointsPerTrace = 1200,
                                                .iSpectra = s_BenchSpectra,
                                                .iPointsPerSpectrum = s_BenchPointsPerSpectrum});
}

std::filesystem::path FileIn(const std::filesystem::path& dir, const std::string& extension) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == extension) return entry.path();
    }
    throw std::runtime_error("no " + extension + " file in " + dir.string());
}

}  // namespace Norv::Pevo::Bench
