// duzu2_peaks_truth: writes the truth table's synthetic chromatograms (tests/peaks/TruthTable.h),
// their analytic figures and what FindPeaks reports for them, so that bench/peaks_peer.py can
// hand SciPy the very same traces and compare both with the truth.
//
//   duzu2_peaks_truth DIR [--seeds N]
//
// For each case and each seed 1..N (seed 1 is the trace the tests use): DIR/NAME_sSEED.f64, the
// times then the values as little-endian doubles, and one entry of DIR/truth.json with the case's
// class, its true peaks (area, apex, width at half height) and ours. A peak that was deconvolved
// is reported by its fit (area, apex, and the width at half height of the fitted curve), as the
// peak table gives it beside the integrated figures; the others by their integration.
#include <fmt/format.h>
#include <fmt/os.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SyntheticChromatogram.h"
#include "TruthTable.h"
#include "peaks/EmgFit.h"
#include "peaks/PeakFinder.h"

namespace {

namespace fs = std::filesystem;
using Norv::Pevo::Peaks::EmgApex;
using Norv::Pevo::Peaks::EmgPeak;
using Norv::Pevo::Peaks::EmgValue;

// Where the curve falls to half its maximum on the side iSide (-1 front, 1 back) of the apex,
// by bisection.
double HalfCrossing(const EmgPeak& peak, double dApex, double dHalf, int iSide) {
    double a = dApex;
    double b = dApex + iSide * (10.0 * peak.dSigma + 40.0 * peak.dTau);
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (a + b);
        (EmgValue(peak, m) > dHalf ? a : b) = m;
    }
    return 0.5 * (a + b);
}

double FittedWidthHalf(const EmgPeak& peak) {
    const double dApex = EmgApex(peak);
    const double dHalf = 0.5 * EmgValue(peak, dApex);
    return HalfCrossing(peak, dApex, dHalf, 1) - HalfCrossing(peak, dApex, dHalf, -1);
}

void WriteTrace(const fs::path& path, const DuzU2Test::Trace& trace) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const auto write = [&](const std::vector<double>& arr) {
            out.write(reinterpret_cast<const char*>(arr.data()),
                      static_cast<std::streamsize>(arr.size() * sizeof(double)));
        };
        write(trace.arrTimes);
        write(trace.arrValues);
        if (!out) throw std::runtime_error(fmt::format("cannot write {}", temporary.string()));
    }
    fs::rename(temporary, path);
}

std::string Number(double d) {
    return fmt::format("{:.17g}", d);
}

// One case on one seed: its trace written beside, its JSON entry returned.
std::string ExportCase(const fs::path& dir, DuzU2Test::TruthCase tc, std::uint64_t iSeed) {
    tc.chromatogram.iSeed = iSeed;
    const DuzU2Test::Trace trace = DuzU2Test::Build(tc.chromatogram);
    const std::string sFile = fmt::format("{}_s{}.f64", tc.sName, iSeed);
    WriteTrace(dir / sFile, trace);
    std::vector<std::string> arrTruth, arrOurs;
    for (const DuzU2Test::TruePeak& peak : tc.chromatogram.arrPeaks) {
        const DuzU2Test::TrueFigures f = DuzU2Test::FiguresOf(peak);
        arrTruth.push_back(fmt::format(R"({{"area": {}, "apex": {}, "width_half": {}}})",
                                       Number(peak.dArea), Number(f.dApex), Number(f.dWidthHalf)));
    }
    const auto table = Norv::Pevo::Peaks::FindPeaks(trace.arrTimes, trace.arrValues, tc.options);
    for (const auto& peak : table.arrPeaks) {
        const bool bFitted = peak.fit && peak.fit->bConverged;
        const double dArea = bFitted ? peak.fit->dArea : peak.dArea;
        const double dApex = bFitted ? peak.fit->dRetention : peak.dRetention;
        const double dWidth = bFitted
                                  ? FittedWidthHalf({std::abs(peak.fit->dArea), peak.fit->dCentre,
                                                     peak.fit->dSigma, peak.fit->dTau})
                                  : peak.dWidthHalf;
        arrOurs.push_back(
            fmt::format(R"({{"area": {}, "apex": {}, "width_half": {}, "fitted": {}}})",
                        Number(dArea), Number(dApex), Number(dWidth), bFitted ? "true" : "false"));
    }
    return fmt::format(
        R"({{"name": "{}", "class": "{}", "seed": {}, "rate": {}, "points": {}, "trace": "{}", )"
        R"("negative": {}, "truth": [{}], "ours": [{}]}})",
        tc.sName, tc.sClass, iSeed, Number(tc.chromatogram.dRate), trace.arrTimes.size(), sFile,
        tc.options.bNegativePeaks ? "true" : "false", fmt::join(arrTruth, ", "),
        fmt::join(arrOurs, ", "));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) {
            std::fprintf(stderr, "usage: duzu2_peaks_truth DIR [--seeds N]\n");
            return 2;
        }
        const fs::path dir = argv[1];
        int nSeeds = 1;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
                nSeeds = std::stoi(argv[++i]);
            } else {
                std::fprintf(stderr, "duzu2_peaks_truth: unknown argument %s\n", argv[i]);
                return 2;
            }
        }
        if (nSeeds < 1 || nSeeds > 10000) {
            std::fprintf(stderr, "duzu2_peaks_truth: --seeds takes 1 to 10000\n");
            return 2;
        }
        fs::create_directories(dir);
        std::vector<std::string> arrCases;
        for (const DuzU2Test::TruthCase& tc : DuzU2Test::TruthTable())
            for (int iSeed = 1; iSeed <= nSeeds; ++iSeed)
                arrCases.push_back(ExportCase(dir, tc, static_cast<std::uint64_t>(iSeed)));
        const fs::path temporary = dir / "truth.json.tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << fmt::format("[\n{}\n]\n", fmt::join(arrCases, ",\n"));
            if (!out) throw std::runtime_error("cannot write " + temporary.string());
        }
        fs::rename(temporary, dir / "truth.json");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "duzu2_peaks_truth: %s\n", e.what());
        return 1;
    }
}
