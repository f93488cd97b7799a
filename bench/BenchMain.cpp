// duzu2_bench: DuzU2's trace, spectrum and export paths beside the floor of this machine.
//
//   duzu2_bench [--sizes 1,4,16,64] [--runs N] [--dir SCRATCH] [--keep] [--cli PATH]
//               [--batch COUNT] [--jobs 1,2,4,8,...]
//
// For each trace size (in Mi points) it writes an acquisition, a netCDF-4 and an HDF5 file of
// the same floats, and measures, each as the best of a few runs: (a) opening the analysis
// against one pread of the .unt file; (b) GetTraceDataCollection against widening the same
// floats into touched doubles, and against netCDF-4 and HDF5 reading them as doubles; (d) the
// CSV export (a child process) against a to_chars loop writing the same rows. Then (c) the
// spectra of the demo acquisition, 30,000 of 300 points, one by one against widening them from
// memory, (e) the export's peak resident memory on the largest size, (i) the mzML export
// against base64-encoding and writing the same doubles; then (f) and (g), the batch conversion
// of a generated archive (BatchRun.h; --batch 0 leaves them out); (j) and (k), the peak
// library's detection and EMG fit (PeaksRun.h). Figures are printed as ratios
// to the floor of the same run; nothing is compared with stored numbers.
#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "bench/BatchRun.h"
#include "bench/BenchAcquisitions.h"
#include "bench/BenchClock.h"
#include "bench/ComparisonFiles.h"
#include "bench/ExportRun.h"
#include "bench/Floors.h"
#include "bench/MzmlRun.h"
#include "bench/PeaksRun.h"
#include "component/Read2D.h"
#include "platform/WarmBlocks.h"

namespace Norv::Pevo::Bench {
namespace {

namespace fs = std::filesystem;
using Lc::DoubleArray;
using Lc::DuzU2::Analysis;

constexpr std::size_t s_Mi = std::size_t{1} << 20;
constexpr double s_GB = 1e9;
constexpr double s_MiB = 1024.0 * 1024.0;
constexpr double s_SecondsPerMinute = 60.0;
constexpr std::size_t s_BytesPerHostPoint = 2 * sizeof(double);  // a time and a value

// Targets of this benchmark, printed beside the figures. A trace request is held against the
// bound of one pread of the file and the streamed widening one after the other (what one thread
// can reach when the component hands out each trace in one buffer and nothing is cached); the
// comparisons with netCDF-4 and HDF5 are printed for information.
constexpr double s_TargetTraceVsFloor = 0.5;
constexpr double s_TargetTraceVsBound = 0.85;
constexpr double s_TargetSpectrumVsFloor = 3.0;
constexpr double s_TargetOpenVsPread = 1.3;
constexpr int s_SpectrumRounds = 50;  // of (c): each a few milliseconds
// The opening target holds beyond the caches: for .unt files larger than this (a last-level cache
// of a server core complex; the systems' own cache figures are not to be trusted in a VM).
constexpr std::size_t s_OpenTargetFromBytes = std::size_t{16} << 20;
constexpr double s_TargetCsvVsToChars = 0.7;
constexpr double s_TargetMzmlVsBase64 = 0.5;
constexpr double s_TargetRssTraces = 2.0;
constexpr double s_TargetRssSlackMiB = 32.0;

struct Options {
    std::vector<std::size_t> arrSizesMi{1, 4, 16, 64};
    int nRuns = 5;
    fs::path scratch;
    bool bKeep = false;
    std::string sCli;
    std::size_t nBatch = 200;          // acquisitions of (f); 0 leaves (f) and (g) out
    std::vector<std::size_t> arrJobs;  // N of (f); empty: 1, 2, 4, 8 and the number of cores
};

struct TraceFigures {
    std::size_t nPoints = 0;
    double dOpen = 0, dPread = 0;  // seconds
    double dPreadBeside = 0;       // the pread again, taken in turn with the request
    double dRead = 0, dFloor = 0, dNetcdf = 0, dHdf5 = 0;
    double dFloorStreaming = 0;  // the floor loop with streaming stores
    double dReadFirst = 0;       // the same, with no memory kept from an earlier request
    double dExport = 0, dToChars = 0;
    std::size_t nCsvBytes = 0;
    long nExportRssKiB = 0;
    double dMzml = 0, dBase64 = 0;  // the mzML export and its floor
    std::size_t nBase64Bytes = 0;
    long nMzmlRssKiB = 0;
};

const char* Verdict(bool bMet) {
    return bMet ? "met" : "NOT met";
}

// The first CPU's model name, with its family and model numbers: under a hypervisor the name
// is often just the vendor's line ("AMD EPYC"), and the numbers tell its generations apart.
std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string sName = "unknown CPU", sFamily, sModel, sLine;
    while (std::getline(in, sLine) && !sLine.empty()) {  // the first CPU's lines end at a blank
        const std::size_t nColon = sLine.find(':');
        if (nColon == std::string::npos) continue;
        const std::string sKey = sLine.substr(0, sLine.find_last_not_of(" \t", nColon - 1) + 1);
        const std::string sValue = sLine.substr(std::min(sLine.size(), nColon + 2));
        if (sKey == "model name")
            sName = sValue;
        else if (sKey == "cpu family")
            sFamily = sValue;
        else if (sKey == "model")
            sModel = sValue;
    }
    if (sFamily.empty() || sModel.empty()) return sName;
    return fmt::format("{}, family {} model {}", sName, sFamily, sModel);
}

void PrintMachine() {
    struct utsname name {};
    ::uname(&name);
    fmt::print("duzu2_bench on {} ({} CPUs online), {} {} {}\n", CpuModel(),
               ::sysconf(_SC_NPROCESSORS_ONLN), name.sysname, name.release, name.machine);
    fmt::print("single thread, files in the page cache, best of the runs\n\n");
}

// The host's arrays must hold exactly the stored floats, converted; checked once, untimed.
void CheckValues(Analysis& analysis, const BenchTrace& trace) {
    auto pData = analysis.GetTraceDataCollection(0);
    const auto& arrTimes = pData->Times();
    const auto& arrValues = pData->Values();
    if (arrTimes.size() != trace.arrMinutes.size() || arrValues.size() != trace.arrValues.size()) {
        throw std::runtime_error("the trace read back has the wrong length");
    }
    for (std::size_t i = 0; i < arrValues.size(); ++i) {
        if (arrTimes[i] != static_cast<double>(trace.arrMinutes[i]) * s_SecondsPerMinute ||
            arrValues[i] != static_cast<double>(trace.arrValues[i])) {
            throw std::runtime_error(fmt::format("point {} read back differs", i));
        }
    }
}

void MeasureOpenAndRead(const fs::path& dir, const BenchTrace& trace, int nRuns,
                        TraceFigures& fig) {
    const fs::path untPath = FileIn(dir, ".unt");
    PreadPass pread(untPath);
    // Each figure and its floor in turn, so that a busy spell of the machine slows both.
    const std::vector<double> arrOpen =
        BestOfInTurn(nRuns, {[&] { pread.Run(); },
                             [&] {
                                 Analysis analysis(untPath.string());
                                 analysis.Close();
                                 analysis.Dispose();
                             }});
    fig.dPread = arrOpen[0];
    fig.dOpen = arrOpen[1];
    Analysis analysis(untPath.string());
    CheckValues(analysis, trace);
    auto read = [&] {
        auto pData = analysis.GetTraceDataCollection(0);
        Touch(pData->Values().data());
    };
    TouchedBuffer<double> times(fig.nPoints);
    TouchedBuffer<double> values(fig.nPoints);
    const std::vector<double> arrRead = BestOfInTurn(
        nRuns, {read,
                [&] {
                    WidenFloor(trace.arrMinutes.data(), times.Data(), fig.nPoints);
                    WidenFloor(trace.arrValues.data(), values.Data(), fig.nPoints);
                },
                [&] {
                    WidenFloorStreaming(trace.arrMinutes.data(), times.Data(), fig.nPoints);
                    WidenFloorStreaming(trace.arrValues.data(), values.Data(), fig.nPoints);
                },
                // The bound's pread under the request's conditions: after the floors have been
                // through the caches, as the request is.
                [&] { pread.Run(); }});
    fig.dRead = arrRead[0];
    fig.dFloor = arrRead[1];
    fig.dFloorStreaming = arrRead[2];
    fig.dPreadBeside = arrRead[3];
    // What a host pays that reads one trace once: every kept block given back first, so that the
    // request's buffers and arrays are new mappings.
    for (int iRun = 0; iRun < nRuns; ++iRun) {
        Platform::ReleaseWarmBlocks();
        const double dSeconds = BestOf(1, read, false);
        fig.dReadFirst = iRun == 0 ? dSeconds : std::min(fig.dReadFirst, dSeconds);
    }
    analysis.Close();
    analysis.Dispose();
}

void MeasureLibraries(const fs::path& dir, const BenchTrace& trace, int nRuns, TraceFigures& fig) {
    TouchedBuffer<double> times(fig.nPoints);
    TouchedBuffer<double> values(fig.nPoints);
    const fs::path ncPath = dir / "bench.nc";
    WriteNetcdf4(ncPath, trace.arrMinutes, trace.arrValues);
    {
        Netcdf4Reader reader(ncPath);
        fig.dNetcdf = BestOf(nRuns, [&] { reader.Read(times.Data(), values.Data()); });
    }
    fs::remove(ncPath);
    const fs::path h5Path = dir / "bench.h5";
    WriteHdf5(h5Path, trace.arrMinutes, trace.arrValues);
    {
        Hdf5Reader reader(h5Path);
        fig.dHdf5 = BestOf(nRuns, [&] { reader.Read(times.Data(), values.Data()); });
    }
    fs::remove(h5Path);
}

void MeasureMzmlExport(const fs::path& dir, const BenchTrace& trace, const Options& options,
                       int nRuns, TraceFigures& fig) {
    const fs::path outDir = dir / "export-mzml";
    const fs::path floorPath = dir / "floor.b64";
    const std::vector<std::string> arrArgs{options.sCli,    "export",   dir.string(), "-o",
                                           outDir.string(), "--format", "mzml",       "--force"};
    fig.dMzml = 1e300;
    fig.dBase64 = 1e300;
    for (int i = 0; i < nRuns; ++i) {
        ChildRun run = RunChild(arrArgs);
        if (run.iExitStatus != 0)
            throw std::runtime_error(
                fmt::format("duzu2 export --format mzml exited with {}", run.iExitStatus));
        fig.dMzml = std::min(fig.dMzml, run.dSeconds);
        fig.nMzmlRssKiB = std::max(fig.nMzmlRssKiB, run.nMaxRssKiB);
        fs::remove_all(outDir);
        fig.dBase64 = std::min(
            fig.dBase64, TimeOnce([&] { fig.nBase64Bytes = WriteBase64Floor(floorPath, trace); }));
        fs::remove(floorPath);
    }
}

void MeasureExport(const fs::path& dir, const BenchTrace& trace, const Options& options,
                   TraceFigures& fig) {
    const fs::path outDir = dir / "export";
    const fs::path plainPath = dir / "plain.csv";
    const std::vector<std::string> arrArgs{options.sCli,    "export",   dir.string(), "-o",
                                           outDir.string(), "--format", "csv",        "--force"};
    const int nRuns = fig.nPoints >= 16 * s_Mi ? 1 : 3;
    fig.dExport = 1e300;
    fig.dToChars = 1e300;
    for (int i = 0; i < nRuns; ++i) {
        ChildRun run = RunChild(arrArgs);
        if (run.iExitStatus != 0)
            throw std::runtime_error(fmt::format("duzu2 export exited with {}", run.iExitStatus));
        fig.dExport = std::min(fig.dExport, run.dSeconds);
        fig.nExportRssKiB = std::max(fig.nExportRssKiB, run.nMaxRssKiB);
        fs::remove_all(outDir);
        fig.dToChars = std::min(
            fig.dToChars, TimeOnce([&] { fig.nCsvBytes = WriteCsvWithToChars(plainPath, trace); }));
        fs::remove(plainPath);
    }
    MeasureMzmlExport(dir, trace, options, nRuns, fig);
}

TraceFigures MeasureTraces(std::size_t nPoints, const Options& options) {
    TraceFigures fig;
    fig.nPoints = nPoints;
    const fs::path dir = options.scratch / fmt::format("trace-{}mi", nPoints / s_Mi);
    const BenchTrace trace = MakeBenchTrace(nPoints);
    WriteTraceAcquisition(dir, trace);
    const int nRuns = nPoints >= 64 * s_Mi ? std::min(options.nRuns, 3) : options.nRuns;
    // The short measurements of the smaller traces are repeated more (a run of 1 Mi points takes
    // well under a millisecond), up to 50 rounds, each under a second in all.
    const auto nShortRounds =
        static_cast<int>(std::min<std::size_t>(50, 3 * (64 * s_Mi) / nPoints));
    MeasureOpenAndRead(dir, trace, std::max(nRuns, nShortRounds), fig);
    MeasureLibraries(dir, trace, nRuns, fig);
    MeasureExport(dir, trace, options, fig);
    if (!options.bKeep) fs::remove_all(dir);
    return fig;
}

struct SpectrumFigures {
    double dPerSpectrum = 0;  // seconds per Item + Time + Intensity
    double dFloor = 0;        // seconds per spectrum widened from memory
    double dWindowRead = 0;   // seconds per spectrum of the .u2 file read window by window
};

SpectrumFigures MeasureSpectra(const Options& options) {
    const fs::path dir = options.scratch / "spectra";
    WriteSpectraAcquisition(dir);
    Analysis analysis(FileIn(dir, ".unt").string());
    auto arrSources = analysis.GetSpectrumSourceDeclarations();
    if (arrSources.empty()) throw std::runtime_error("the spectra acquisition offers no spectra");
    auto pCollection = analysis.GetSpectrumCollection(arrSources[0]->SpectrumCollectionId());
    const std::int32_t nSpectra = pCollection->NumberOfSpectra();
    double dSum = 0.0;
    auto spectra = [&] {
        for (std::int32_t i = 0; i < nSpectra; ++i) {
            auto pSpectrum = pCollection->Item(i);
            dSum += pSpectrum->Time();
            DoubleArray arrIntensity = pSpectrum->Intensity();
            dSum += arrIntensity.back();
            pSpectrum->Dispose();
        }
    };

    const auto nPoints = static_cast<std::size_t>(s_BenchPointsPerSpectrum);
    TouchedBuffer<float> all(static_cast<std::size_t>(nSpectra) * nPoints);
    for (std::size_t i = 0; i < all.Size(); ++i)
        all.Data()[i] = static_cast<float>(i % 1000) * 0.25f;
    TouchedBuffer<double> one(nPoints);
    auto floor = [&] {
        for (std::int32_t i = 0; i < nSpectra; ++i) {
            WidenFloor(all.Data() + static_cast<std::size_t>(i) * nPoints, one.Data(), nPoints);
        }
    };
    // What the component's read-ahead costs before any checksum, copy or conversion: the whole
    // file, heads and directory included, read in pieces of its window.
    PreadPass windows(FileIn(dir, ".u2"), Component::Read2D::s_WindowSize);
    // A round of the three takes a few milliseconds: many rounds, taken in turn, so that the
    // ratio does not depend on which of them a busy moment of the machine fell on.
    const std::vector<double> arrBest = BestOfInTurn(std::max(options.nRuns, s_SpectrumRounds),
                                                     {spectra, floor, [&] { windows.Run(); }});
    Touch(&dSum);
    pCollection->Dispose();
    analysis.Close();
    analysis.Dispose();
    SpectrumFigures fig;
    fig.dPerSpectrum = arrBest[0] / nSpectra;
    fig.dFloor = arrBest[1] / nSpectra;
    fig.dWindowRead = arrBest[2] / nSpectra;
    if (!options.bKeep) fs::remove_all(dir);
    return fig;
}

double GBps(std::size_t nBytes, double dSeconds) {
    return static_cast<double>(nBytes) / dSeconds / s_GB;
}

void PrintTraceTables(const std::vector<TraceFigures>& arrFigures) {
    fmt::print(
        "(a) opening an analysis (every trace read once) against one pread of the .unt file\n");
    fmt::print("  {:>6}  {:>10}  {:>10}  {:>11}  {}\n", "points", "pread GB/s", "open ms",
               "open/pread", "target <= 1.3 beyond the caches");
    for (const TraceFigures& f : arrFigures) {
        const double dRatio = f.dOpen / f.dPread;
        fmt::print("  {:>6}  {:>10.2f}  {:>10.2f}  {:>11.2f}  {}\n", MiText(f.nPoints),
                   GBps(8 * f.nPoints, f.dPread), f.dOpen * 1e3, dRatio,
                   8 * f.nPoints <= s_OpenTargetFromBytes ? "in the caches: no target"
                                                          : Verdict(dRatio <= s_TargetOpenVsPread));
    }
    fmt::print(
        "\n(b) GetTraceDataCollection (times and values), GB/s of float input, and ratios "
        "(higher is faster)\n");
    fmt::print("  {:>6}  {:>6}  {:>6}  {:>8}  {:>6}  {:>11}  {:>7}  {:>8}  {}\n", "points", "floor",
               "duzu2", "netCDF-4", "HDF5", "duzu2/floor", "/netCDF", "/HDF5",
               "target >= 0.5 of the floor");
    for (const TraceFigures& f : arrFigures) {
        const std::size_t nBytes = 8 * f.nPoints;
        const double dVsFloor = f.dFloor / f.dRead;
        const double dVsNetcdf = f.dNetcdf / f.dRead;
        const double dVsHdf5 = f.dHdf5 / f.dRead;
        fmt::print(
            "  {:>6}  {:>6.2f}  {:>6.2f}  {:>8.2f}  {:>6.2f}  {:>11.2f}  {:>7.2f}  {:>8.2f}  {}\n",
            MiText(f.nPoints), GBps(nBytes, f.dFloor), GBps(nBytes, f.dRead),
            GBps(nBytes, f.dNetcdf), GBps(nBytes, f.dHdf5), dVsFloor, dVsNetcdf, dVsHdf5,
            Verdict(dVsFloor >= s_TargetTraceVsFloor));
    }
    fmt::print("  against the floor loop written with streaming stores (the fastest widening):\n");
    for (const TraceFigures& f : arrFigures) {
        const double dVsFloor = f.dFloorStreaming / f.dRead;
        fmt::print("  {:>6}  floor {:.2f} GB/s, duzu2/floor {:.2f}  {}\n", MiText(f.nPoints),
                   GBps(8 * f.nPoints, f.dFloorStreaming), dVsFloor,
                   Verdict(dVsFloor >= s_TargetTraceVsFloor));
    }
    // A request copies the floats out of the page cache (the component) and then widens them
    // into the host's arrays (the module), one after the other on one thread: the pread floor
    // of (a) plus the streaming floor bound it from above, whatever else it does.
    fmt::print(
        "(h) the most one pread of the .unt file and then the streamed widening can reach, "
        "one after the other, and duzu2 against it (target >= 0.85):\n");
    for (const TraceFigures& f : arrFigures) {
        const double dBound = f.dPreadBeside + f.dFloorStreaming;
        fmt::print(
            "  {:>6}  bound {:.2f} GB/s, bound/netCDF {:.2f}, bound/HDF5 {:.2f}; duzu2 at "
            "{:.2f} of it: {}\n",
            MiText(f.nPoints), GBps(8 * f.nPoints, dBound), f.dNetcdf / dBound, f.dHdf5 / dBound,
            dBound / f.dRead, Verdict(dBound / f.dRead >= s_TargetTraceVsBound));
    }
    fmt::print(
        "  the first request, with no memory kept from an earlier one (new mappings for its "
        "arrays):\n");
    for (const TraceFigures& f : arrFigures) {
        fmt::print("  {:>6}  duzu2 {:.2f} GB/s, duzu2/floor {:.2f}, /netCDF {:.2f}, /HDF5 {:.2f}\n",
                   MiText(f.nPoints), GBps(8 * f.nPoints, f.dReadFirst), f.dFloor / f.dReadFirst,
                   f.dNetcdf / f.dReadFirst, f.dHdf5 / f.dReadFirst);
    }
    fmt::print(
        "\n(d) duzu2 export --format csv against a to_chars loop writing the same rows (both "
        "fsync)\n");
    fmt::print("  {:>6}  {:>8}  {:>10}  {:>12}  {:>15}  {}\n", "points", "CSV MB", "export s",
               "to_chars s", "export/to_chars", "target >= 0.7");
    for (const TraceFigures& f : arrFigures) {
        const double dRatio = f.dToChars / f.dExport;
        fmt::print("  {:>6}  {:>8.1f}  {:>10.3f}  {:>12.3f}  {:>15.2f}  {}\n", MiText(f.nPoints),
                   static_cast<double>(f.nCsvBytes) / 1e6, f.dExport, f.dToChars, dRatio,
                   Verdict(dRatio >= s_TargetCsvVsToChars));
    }
    fmt::print(
        "\n(i) duzu2 export --format mzml against base64-encoding and writing the same doubles "
        "(both fsync)\n");
    fmt::print("  {:>6}  {:>9}  {:>10}  {:>10}  {:>13}  {:>9}  {}\n", "points", "base64 MB",
               "export s", "floor s", "export/floor", "peak MiB", "target >= 0.5");
    for (const TraceFigures& f : arrFigures) {
        const double dRatio = f.dBase64 / f.dMzml;
        fmt::print("  {:>6}  {:>9.1f}  {:>10.3f}  {:>10.3f}  {:>13.2f}  {:>9.0f}  {}\n",
                   MiText(f.nPoints), static_cast<double>(f.nBase64Bytes) / 1e6, f.dMzml, f.dBase64,
                   dRatio, static_cast<double>(f.nMzmlRssKiB) / 1024.0,
                   Verdict(dRatio >= s_TargetMzmlVsBase64));
    }
    const TraceFigures& largest = arrFigures.back();
    const double dTraceMiB = static_cast<double>(largest.nPoints * s_BytesPerHostPoint) / s_MiB;
    const double dRssMiB = static_cast<double>(largest.nExportRssKiB) / 1024.0;
    const double dLimit = s_TargetRssTraces * dTraceMiB + s_TargetRssSlackMiB;
    fmt::print(
        "\n(e) peak resident memory of the export of {} points: {:.0f} MiB; the trace as the "
        "host holds it (times and values) is {:.0f} MiB; {:.2f} x + 32 MiB allowed = {:.0f} "
        "MiB: {}\n",
        MiText(largest.nPoints), dRssMiB, dTraceMiB, s_TargetRssTraces, dLimit,
        Verdict(dRssMiB <= dLimit));
}

void PrintSpectra(const SpectrumFigures& fig) {
    const double dRatio = fig.dPerSpectrum / fig.dFloor;
    fmt::print("\n(c) per spectrum, Item + Time + Intensity of {} spectra of {} points\n",
               s_BenchSpectra, s_BenchPointsPerSpectrum);
    fmt::print("  floor {:.3f} us, duzu2 {:.3f} us, duzu2/floor {:.2f}: target <= 3 {}\n",
               fig.dFloor * 1e6, fig.dPerSpectrum * 1e6, dRatio,
               Verdict(dRatio <= s_TargetSpectrumVsFloor));
    fmt::print(
        "  the .u2 file read with one pread per {} KiB (the read-ahead alone, no checksum or "
        "conversion): {:.3f} us a spectrum, {:.2f} x the floor\n",
        Component::Read2D::s_WindowSize / 1024, fig.dWindowRead * 1e6,
        fig.dWindowRead / fig.dFloor);
}

std::vector<std::size_t> ParseSizes(const std::string& sList) {
    std::vector<std::size_t> arrSizes;
    std::size_t nStart = 0;
    while (nStart <= sList.size()) {
        std::size_t nEnd = sList.find(',', nStart);
        if (nEnd == std::string::npos) nEnd = sList.size();
        arrSizes.push_back(
            static_cast<std::size_t>(std::stoul(sList.substr(nStart, nEnd - nStart))));
        nStart = nEnd + 1;
    }
    return arrSizes;
}

fs::path DefaultCli(const char* pszArgv0) {
#ifdef DUZU2_CLI_PATH
    (void)pszArgv0;
    return DUZU2_CLI_PATH;
#else
    return fs::absolute(fs::path(pszArgv0)).parent_path().parent_path() / "tools" / "duzu2";
#endif
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    options.sCli = DefaultCli(argv[0]).string();
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(sArg + " needs a value");
            return argv[++i];
        };
        if (sArg == "--sizes")
            options.arrSizesMi = ParseSizes(next());
        else if (sArg == "--runs")
            options.nRuns = std::stoi(next());
        else if (sArg == "--dir")
            options.scratch = next();
        else if (sArg == "--cli")
            options.sCli = next();
        else if (sArg == "--keep")
            options.bKeep = true;
        else if (sArg == "--batch")
            options.nBatch = static_cast<std::size_t>(std::stoul(next()));
        else if (sArg == "--jobs")
            options.arrJobs = ParseSizes(next());
        else
            throw std::invalid_argument("unknown argument " + sArg);
    }
    if (options.arrJobs.empty()) {
        const auto nCores = static_cast<std::size_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
        for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{8}}) {
            if (n < nCores) options.arrJobs.push_back(n);
        }
        options.arrJobs.push_back(nCores);
    }
    if (options.arrJobs.front() != 1)
        options.arrJobs.insert(options.arrJobs.begin(), 1);  // the base of the speed-up
    if (options.scratch.empty()) {
        options.scratch = fs::temp_directory_path() / fmt::format("duzu2-bench-{}", ::getpid());
    }
    return options;
}

int Run(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    fs::create_directories(options.scratch);
    PrintMachine();
    std::vector<TraceFigures> arrFigures;
    for (std::size_t nMi : options.arrSizesMi) {
        fmt::print(stderr, "measuring traces of {} Mi points\n", nMi);
        arrFigures.push_back(MeasureTraces(nMi * s_Mi, options));
    }
    fmt::print(stderr, "measuring spectra\n");
    const SpectrumFigures spectra = MeasureSpectra(options);
    fmt::print(stderr, "measuring peaks\n");
    const PeaksFigures peaks = MeasurePeaks(options.nRuns);
    std::optional<BatchFigures> batch;
    if (options.nBatch > 0) {
        batch = MeasureBatch(
            BatchOptions{options.scratch, options.sCli, options.nBatch, options.arrJobs});
    }
    PrintTraceTables(arrFigures);
    PrintSpectra(spectra);
    std::optional<double> dRead1Mi;
    for (const TraceFigures& f : arrFigures)
        if (f.nPoints == peaks.nPoints) dRead1Mi = f.dRead;
    PrintPeaks(peaks, dRead1Mi);
    if (batch) PrintBatch(*batch);
    if (!options.bKeep) fs::remove_all(options.scratch);
    return 0;
}

}  // namespace
}  // namespace Norv::Pevo::Bench

int main(int argc, char** argv) {
    try {
        return Norv::Pevo::Bench::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "duzu2_bench: %s\n", e.what());
        return 1;
    }
}
