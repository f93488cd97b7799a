// duzu2_bench_acquisition: writes the acquisitions duzu2_bench measures, for benchmarks of the
// hosts that run elsewhere (bench/r_bench.R): a trace acquisition of N points and the spectra
// acquisition (30,000 spectra of 300 points).
//
//   duzu2_bench_acquisition DIR [--points N]
//
// writes DIR/trace (bench.unt: one UV trace of N points, by default 16 Mi) and DIR/spectra
// (demo.unt, demo.u2). Exit status 0, or 1 with one line on standard error.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/BenchAcquisitions.h"

int main(int argc, char** argv) {
    using namespace Norv::Pevo::Bench;
    std::size_t nPoints = std::size_t{16} << 20;
    std::string sDir;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        if (sArg == "--points" && i + 1 < argc) {
            char* pEnd = nullptr;
            const unsigned long long n = std::strtoull(argv[++i], &pEnd, 10);
            if (*pEnd != '\0' || n < 2) {
                std::fprintf(stderr, "duzu2_bench_acquisition: --points needs a number from 2\n");
                return 1;
            }
            nPoints = static_cast<std::size_t>(n);
        } else if (sDir.empty() && !sArg.starts_with("-")) {
            sDir = sArg;
        } else {
            std::fprintf(stderr, "usage: duzu2_bench_acquisition DIR [--points N]\n");
            return 1;
        }
    }
    if (sDir.empty()) {
        std::fprintf(stderr, "usage: duzu2_bench_acquisition DIR [--points N]\n");
        return 1;
    }
    try {
        const std::filesystem::path dir(sDir);
        WriteTraceAcquisition(dir / "trace", MakeBenchTrace(nPoints));
        WriteSpectraAcquisition(dir / "spectra");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "duzu2_bench_acquisition: %s\n", e.what());
        return 1;
    }
    return 0;
}
