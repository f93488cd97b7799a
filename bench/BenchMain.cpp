// duzu2_bench: DuzU2's trace, spectrum and export paths beside the floor of this machine.
//
//   duzu2_bench [--sizes 1,4,16,64,128,256] [--runs N] [--dir SCRATCH] [--keep] [--cli PATH]
//               [--batch COUNT] [--jobs 1,2,4,8,...] [--rows a,b,...] [--help]
//
// For each trace size (in Mi points) it writes an acquisition, a netCDF-4 and an HDF5 file of
// the same floats, and measures, each figure in rounds taken in turn with its floor (best and
// median): (a) opening the analysis against one pread of the .unt file; (b)
// GetTraceDataCollection against widening the same floats into touched doubles, and against
// netCDF-4 and HDF5 reading them as doubles; (d) the CSV export (a child process, up to 64 Mi
// points) against a to_chars loop writing the same rows. Then (c) the
// spectra of the demo acquisition, 30,000 of 300 points, one by one against widening them from
// memory, (e) the export's peak resident memory on the largest size, (i) the mzML export
// against base64-encoding and writing the same doubles; then (f) and (g), the batch conversion
// of a generated archive (BatchRun.h; --batch 0 leaves them out), and (m), the same batch with
// a peak table per trace (`convert --peaks`) in turn with it; (j) and (k), the peak
// library's detection and EMG fit (PeaksRun.h); (l), the C interface's trace read against the
// C++ host's (CApiRun.h). --rows measures only some of them. Figures are printed as ratios
// to the floor of the same run; nothing is compared with stored numbers.
#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/Analysis.h"
#include "bench/BatchRun.h"
#include "bench/BenchAcquisitions.h"
#include "bench/BenchClock.h"
#include "bench/CApiRun.h"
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
// The C interface against the C++ host's request: its borrowed form hands out the request's own
// arrays, its copied form copies them once more into the caller's buffers.
constexpr double s_TargetCApiBorrowed = 0.95;
constexpr double s_TargetCApiCopied = 0.8;
constexpr int s_SpectrumRounds = 50;  // of (c): each a few milliseconds
// The opening target holds beyond the caches: for .unt files larger than this (a last-level cache
// of a server core complex; the systems' own cache figures are not to be trusted in a VM).
constexpr std::size_t s_OpenTargetFromBytes = std::size_t{16} << 20;
// The CSV export on one thread against the to_chars loop, and with N workers (up to 8) at 0.7 N
// of it, or 0.7 of what the disk allows where that is less.
constexpr double s_TargetCsvOneThreadVsToChars = 1.2;
constexpr double s_TargetCsvSpeedupPerJob = 0.7;
constexpr std::size_t s_MaxCsvJobsWithTarget = 8;
constexpr double s_TargetMzmlVsBase64 = 0.5;
constexpr double s_TargetRssTraces = 2.0;
// The mzML export is linear in points: its time per point at each size of 16 Mi or more within
// this factor of that at the smallest of them (below 16 Mi the fixed costs weigh).
constexpr double s_TargetMzmlLinearity = 1.2;
constexpr std::size_t s_LinearFromPoints = std::size_t{16} << 20;
constexpr std::size_t s_LargestCsvPoints = std::size_t{64} << 20;
constexpr double s_TargetRssSlackMiB = 32.0;

struct Options {
    std::vector<std::size_t> arrSizesMi{1, 4, 16, 64, 128, 256};
    int nRuns = 5;
    fs::path scratch;
    bool bKeep = false;
    std::string sCli;
    std::size_t nBatch = 200;             // acquisitions of (f) and (m); 0 leaves (f), (g), (m) out
    std::vector<std::size_t> arrJobs;     // N of (f) and (m); empty: 1, 2, 4, 8 and the core count
    std::string sRows;                    // the rows to measure, by letter; empty: all
    std::vector<std::size_t> arrCsvJobs;  // -j of (d): 1, 2, 4, 8, those below the core count

    // Whether any of the rows named by sLetters is to be measured.
    bool Measures(std::string_view sLetters) const {
        return sRows.empty() || sRows.find_first_of(sLetters) != std::string::npos;
    }
};

// The rows measured together: the trace sizes give (a), (b), (d), (e), (h), (i) and (l); the
// peak library (j) and (k); the others are measured one by one.
constexpr std::string_view s_TraceRows = "abdehil";
constexpr std::string_view s_PeaksRows = "jk";
constexpr std::string_view s_AllRows = "abcdefghijklm";
// The rounds of each batch row: converting the archive takes minutes at -j 1.
constexpr int s_MaxBatchRounds = 3;

constexpr std::string_view s_Usage = R"(usage: duzu2_bench [OPTIONS]
  --sizes 1,4,16,...  trace lengths in Mi points (1,4,16,64,128,256)
  --runs N            rounds of each figure (5; at most 3 from 64 Mi on and for the batch)
  --dir SCRATCH       scratch directory (removed afterwards unless --keep)
  --keep              keep the scratch directory
  --cli PATH          the duzu2 command to export with (the one built beside the benchmark)
  --batch COUNT       acquisitions of the batch rows (f) and (m) (200; 0 leaves (f), (g), (m) out)
  --jobs 1,2,4,...    the -j of (f) and (m) (1, 2, 4, 8 and the number of cores)
  --rows a,b,...      measure only these rows: a, b, d, e, h, i and l come from one measurement
                      of the trace sizes, j and k from one of the peak library; c, f, g and m
                      each their own (f and m convert the same archive, in turn)
  --help              this text
)";

struct TraceFigures {
    std::size_t nPoints = 0;
    Samples open, pread;  // (a)
    // (b) and (h), taken in turn: the request, the floors, the bound's pread, the libraries
    Samples read, floor, floorStreaming, preadBeside, netcdf, hdf5;
    Samples readFirst;                    // the request with no memory kept from an earlier one
    bool bCsv = false;                    // (d) measured at this size
    std::vector<std::size_t> arrCsvJobs;  // the -j of each of csv
    std::vector<Samples> csv;             // the export with each -j
    Samples toChars, disk;                // the loop; the same bytes written from memory
    std::size_t nCsvBytes = 0;
    long nExportRssKiB = 0;
    Samples mzml, base64;  // (i)
    std::size_t nBase64Bytes = 0;
    long nMzmlRssKiB = 0;
    CApiFigures capi;  // (l)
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
    fmt::print(
        "single thread, files in the page cache; each figure taken in rounds in turn with its "
        "floor, best / median\n\n");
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

void MeasureOpenAndRead(const fs::path& dir, const BenchTrace& trace, int nRounds,
                        TraceFigures& fig) {
    const fs::path untPath = FileIn(dir, ".unt");
    PreadPass pread(untPath);
    // Each figure and its floor in turn, so that a busy spell of the machine slows both.
    const std::vector<Samples> arrOpen =
        SamplesInTurn(nRounds, {[&] { pread.Run(); },
                                [&] {
                                    Analysis analysis(untPath.string());
                                    analysis.Close();
                                    analysis.Dispose();
                                }});
    fig.pread = arrOpen[0];
    fig.open = arrOpen[1];
    Analysis analysis(untPath.string());
    CheckValues(analysis, trace);
    auto read = [&] {
        auto pData = analysis.GetTraceDataCollection(0);
        Touch(pData->Values().data());
    };
    TouchedBuffer<double> times(fig.nPoints);
    TouchedBuffer<double> values(fig.nPoints);
    const fs::path ncPath = dir / "bench.nc";
    const fs::path h5Path = dir / "bench.h5";
    WriteNetcdf4(ncPath, trace.arrMinutes, trace.arrValues);
    WriteHdf5(h5Path, trace.arrMinutes, trace.arrValues);
    {
        Netcdf4Reader netcdf(ncPath);
        Hdf5Reader hdf5(h5Path);
        // The first request of a host that reads one trace once: every kept block given back
        // first (untimed), so that the request's buffers and arrays are new mappings.
        const std::vector<Samples> arrRead = SamplesInTurn(
            nRounds,
            {read,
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
             [&] { pread.Run(); }, [&] { netcdf.Read(times.Data(), values.Data()); },
             [&] { hdf5.Read(times.Data(), values.Data()); }, read},
            {{}, {}, {}, {}, {}, {}, [] { Platform::ReleaseWarmBlocks(); }});
        fig.read = arrRead[0];
        fig.floor = arrRead[1];
        fig.floorStreaming = arrRead[2];
        fig.preadBeside = arrRead[3];
        fig.netcdf = arrRead[4];
        fig.hdf5 = arrRead[5];
        fig.readFirst = arrRead[6];
    }
    fs::remove(ncPath);
    fs::remove(h5Path);
    analysis.Close();
    analysis.Dispose();
}

// Each export (a child process of arrArgs; its peak resident memory goes to *pnRssKiB), then
// each floor (each writing its path of arrFloorPaths), all in turn for nRounds rounds. What the
// previous round wrote is removed before each call, untimed. One Samples per export, then one
// per floor.
std::vector<Samples> ExportsInTurn(int nRounds,
                                   const std::vector<std::vector<std::string>>& arrArgs,
                                   const fs::path& outDir, long* pnRssKiB,
                                   const std::vector<std::function<void()>>& arrFloors,
                                   const std::vector<fs::path>& arrFloorPaths) {
    std::vector<std::function<void()>> arrFns;
    std::vector<std::function<void()>> arrBefore;
    for (const auto& args : arrArgs) {
        arrFns.push_back([&args, pnRssKiB] {
            ChildRun run = RunChild(args);
            if (run.iExitStatus != 0) {
                throw std::runtime_error(fmt::format("duzu2 {} {} exited with {}", args[1],
                                                     args.back(), run.iExitStatus));
            }
            *pnRssKiB = std::max(*pnRssKiB, run.nMaxRssKiB);
        });
        arrBefore.push_back([&] { fs::remove_all(outDir); });
    }
    for (std::size_t i = 0; i < arrFloors.size(); ++i) {
        arrFns.push_back(arrFloors[i]);
        arrBefore.push_back([&, i] { fs::remove(arrFloorPaths[i]); });
    }
    std::vector<Samples> arrSamples = SamplesInTurn(nRounds, arrFns, arrBefore);
    fs::remove_all(outDir);
    for (const auto& path : arrFloorPaths) fs::remove(path);
    return arrSamples;
}

// The export (a child process) and its floor, each in turn with the other for nRounds rounds.
std::vector<Samples> ExportInTurn(int nRounds, const std::vector<std::string>& arrArgs,
                                  const fs::path& outDir, long* pnRssKiB,
                                  const std::function<void()>& floor, const fs::path& floorPath) {
    return ExportsInTurn(nRounds, {arrArgs}, outDir, pnRssKiB, {floor}, {floorPath});
}

// The exports, each in turn with its floor for several rounds.
void MeasureExports(const fs::path& dir, const BenchTrace& trace, const Options& options,
                    int nRounds, TraceFigures& fig) {
    const fs::path outDir = dir / "export";
    const fs::path plainPath = dir / "plain.csv";
    const fs::path floorPath = dir / "floor.b64";
    auto args = [&](const char* pszFormat) {
        return std::vector<std::string>{options.sCli,    "export",   dir.string(), "-o",
                                        outDir.string(), "--format", pszFormat,    "--force"};
    };
    // CSV of more than 64 Mi points is more than 10 GB of text a run: left out, to spare the
    // disk and the machine's other users.
    fig.bCsv = fig.nPoints <= s_LargestCsvPoints;
    if (fig.bCsv) {
        // The CSV export with 1, 2, 4 and 8 workers (those the machine has cores for), the
        // to_chars loop on one thread, and the disk's pace: the loop's bytes written from memory.
        std::vector<std::vector<std::string>> arrArgs;
        fig.arrCsvJobs = options.arrCsvJobs;
        for (const std::size_t nJobs : fig.arrCsvJobs) {
            arrArgs.push_back(args("csv"));
            arrArgs.back().insert(arrArgs.back().end(), {"-j", std::to_string(nJobs)});
        }
        fig.nCsvBytes = WriteCsvWithToChars(plainPath, trace);  // the size the disk floor writes
        const fs::path diskPath = dir / "disk.bin";
        const std::vector<Samples> arrCsv =
            ExportsInTurn(nRounds, arrArgs, outDir, &fig.nExportRssKiB,
                          {[&] { fig.nCsvBytes = WriteCsvWithToChars(plainPath, trace); },
                           [&] { WriteBytesAndSync(diskPath, fig.nCsvBytes); }},
                          {plainPath, diskPath});
        fig.csv.assign(arrCsv.begin(),
                       arrCsv.begin() + static_cast<std::ptrdiff_t>(arrArgs.size()));
        fig.toChars = arrCsv[arrArgs.size()];
        fig.disk = arrCsv[arrArgs.size() + 1];
    }
    const std::vector<Samples> arrMzml = ExportInTurn(
        nRounds, args("mzml"), outDir, &fig.nMzmlRssKiB,
        [&] { fig.nBase64Bytes = WriteBase64Floor(floorPath, trace); }, floorPath);
    fig.mzml = arrMzml[0];
    fig.base64 = arrMzml[1];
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
    fig.capi = MeasureCApiTrace(FileIn(dir, ".unt"), nPoints, std::max(nRuns, nShortRounds));
    // Never fewer than three rounds of an export: one sample of a large export mostly measures
    // how the machine backs its new memory at that moment.
    MeasureExports(dir, trace, options, std::max(nRuns, 3), fig);
    if (!options.bKeep) fs::remove_all(dir);
    return fig;
}

struct SpectrumFigures {
    std::int32_t nSpectra = 0;
    Samples spectra;     // seconds of Item + Time + Intensity of every spectrum
    Samples floor;       // seconds of every spectrum widened from memory
    Samples windowRead;  // seconds of the .u2 file read window by window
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
    const std::vector<Samples> arrSamples = SamplesInTurn(std::max(options.nRuns, s_SpectrumRounds),
                                                          {spectra, floor, [&] { windows.Run(); }});
    Touch(&dSum);
    pCollection->Dispose();
    analysis.Close();
    analysis.Dispose();
    SpectrumFigures fig;
    fig.nSpectra = nSpectra;
    fig.spectra = arrSamples[0];
    fig.floor = arrSamples[1];
    fig.windowRead = arrSamples[2];
    if (!options.bKeep) fs::remove_all(dir);
    return fig;
}

double GBps(std::size_t nBytes, double dSeconds) {
    return static_cast<double>(nBytes) / dSeconds / s_GB;
}

// "best / median": a ratio of the fastest of each side, and the median of the ratios of the
// rounds (the two sides taken in turn within each round).
std::string BestAndMedian(double dBest, double dMedian) {
    return fmt::format("{:.2f} / {:.2f}", dBest, dMedian);
}

// floor / figure (higher is faster) as best / median.
std::string Faster(const Samples& floor, const Samples& figure) {
    return BestAndMedian(floor.Min() / figure.Min(), MedianRatio(floor, figure));
}

// figure / floor (lower is faster) as best / median.
std::string Slower(const Samples& figure, const Samples& floor) {
    return BestAndMedian(figure.Min() / floor.Min(), MedianRatio(figure, floor));
}

void PrintTraceTables(const std::vector<TraceFigures>& arrFigures) {
    fmt::print(
        "(a) opening an analysis (every trace read once) against one pread of the .unt file\n");
    fmt::print("  {:>6}  {:>7}  {:>10}  {:>17}  {:>12}  {}\n", "points", "rounds", "pread GB/s",
               "open ms best/med", "open/pread", "target <= 1.3 beyond the caches");
    for (const TraceFigures& f : arrFigures) {
        const double dRatio = f.open.Min() / f.pread.Min();
        fmt::print("  {:>6}  {:>7}  {:>10.2f}  {:>8.2f} {:>8.2f}  {:>12}  {}\n", MiText(f.nPoints),
                   f.open.arrSeconds.size(), GBps(8 * f.nPoints, f.pread.Min()), f.open.Min() * 1e3,
                   f.open.Median() * 1e3, Slower(f.open, f.pread),
                   8 * f.nPoints <= s_OpenTargetFromBytes ? "in the caches: no target"
                                                          : Verdict(dRatio <= s_TargetOpenVsPread));
    }
    fmt::print(
        "\n(b) GetTraceDataCollection (times and values), GB/s of float input (best), and "
        "ratios as best / median of the rounds (higher is faster)\n");
    fmt::print("  {:>6}  {:>6}  {:>6}  {:>8}  {:>6}  {:>12}  {:>12}  {:>12}  {}\n", "points",
               "floor", "duzu2", "netCDF-4", "HDF5", "duzu2/floor", "/netCDF", "/HDF5",
               "target >= 0.5 of the floor");
    for (const TraceFigures& f : arrFigures) {
        const std::size_t nBytes = 8 * f.nPoints;
        fmt::print("  {:>6}  {:>6.2f}  {:>6.2f}  {:>8.2f}  {:>6.2f}  {:>12}  {:>12}  {:>12}  {}\n",
                   MiText(f.nPoints), GBps(nBytes, f.floor.Min()), GBps(nBytes, f.read.Min()),
                   GBps(nBytes, f.netcdf.Min()), GBps(nBytes, f.hdf5.Min()),
                   Faster(f.floor, f.read), Faster(f.netcdf, f.read), Faster(f.hdf5, f.read),
                   Verdict(f.floor.Min() / f.read.Min() >= s_TargetTraceVsFloor));
    }
    fmt::print("  against the floor loop written with streaming stores (the fastest widening):\n");
    for (const TraceFigures& f : arrFigures) {
        fmt::print("  {:>6}  floor {:.2f} GB/s, duzu2/floor {}  {}\n", MiText(f.nPoints),
                   GBps(8 * f.nPoints, f.floorStreaming.Min()), Faster(f.floorStreaming, f.read),
                   Verdict(f.floorStreaming.Min() / f.read.Min() >= s_TargetTraceVsFloor));
    }
    // A request copies the floats out of the page cache (the component) and then widens them
    // into the host's arrays (the module), one after the other on one thread: the pread floor
    // of (a) plus the streaming floor bound it from above, whatever else it does.
    fmt::print(
        "(h) the most one pread of the .unt file and then the streamed widening can reach, "
        "one after the other, and duzu2 against it as best / median (target >= 0.85):\n");
    for (const TraceFigures& f : arrFigures) {
        Samples bound;
        for (std::size_t r = 0; r < f.preadBeside.arrSeconds.size(); ++r) {
            bound.arrSeconds.push_back(f.preadBeside.arrSeconds[r] +
                                       f.floorStreaming.arrSeconds[r]);
        }
        const double dBound = f.preadBeside.Min() + f.floorStreaming.Min();
        fmt::print(
            "  {:>6}  bound {:.2f} GB/s, bound/netCDF {:.2f}, bound/HDF5 {:.2f}; duzu2 at "
            "{} of it: {}\n",
            MiText(f.nPoints), GBps(8 * f.nPoints, dBound), f.netcdf.Min() / dBound,
            f.hdf5.Min() / dBound, BestAndMedian(dBound / f.read.Min(), MedianRatio(bound, f.read)),
            Verdict(dBound / f.read.Min() >= s_TargetTraceVsBound));
    }
    fmt::print(
        "  the first request, with no memory kept from an earlier one (new mappings for its "
        "arrays):\n");
    for (const TraceFigures& f : arrFigures) {
        fmt::print("  {:>6}  duzu2 {:.2f} GB/s, duzu2/floor {}, /netCDF {}, /HDF5 {}\n",
                   MiText(f.nPoints), GBps(8 * f.nPoints, f.readFirst.Min()),
                   Faster(f.floor, f.readFirst), Faster(f.netcdf, f.readFirst),
                   Faster(f.hdf5, f.readFirst));
    }
    fmt::print(
        "\n(d) duzu2 export --format csv -j N against a to_chars loop writing the same rows on one "
        "thread (both fsync), and the disk's pace (the same bytes written from memory and synced), "
        "all in turn; speed-up = to_chars time / export time as best / median; target: >= {:.1f} "
        "with -j 1, >= {:.1f} N with N workers up to {}, or {:.1f} of the disk's pace where that "
        "is less\n",
        s_TargetCsvOneThreadVsToChars, s_TargetCsvSpeedupPerJob, s_MaxCsvJobsWithTarget,
        s_TargetCsvSpeedupPerJob);
    fmt::print("  {:>6}  {:>6}  {:>8}  {:>17}  {:>10}  {:>4}  {:>17}  {:>13}  {}\n", "points",
               "rounds", "CSV MB", "to_chars best/med", "disk pace", "-j", "export s best/med",
               "speed-up", "target");
    for (const TraceFigures& f : arrFigures) {
        if (!f.bCsv) {
            fmt::print("  {:>6}  not measured (more than {} of text a run)\n", MiText(f.nPoints),
                       "10 GB");
            continue;
        }
        // The disk's pace as a speed-up over the loop: the most any number of workers can reach.
        const double dDiskBound = f.toChars.Min() / f.disk.Min();
        for (std::size_t k = 0; k < f.csv.size(); ++k) {
            const std::size_t nJobs = f.arrCsvJobs[k];
            const double dSpeedup = f.toChars.Min() / f.csv[k].Min();
            double dTarget = s_TargetCsvOneThreadVsToChars;
            std::string sTarget = fmt::format(">= {:.2f}", dTarget);
            if (nJobs > 1) {
                const double dJobs = static_cast<double>(std::min(nJobs, s_MaxCsvJobsWithTarget));
                dTarget = s_TargetCsvSpeedupPerJob * std::min(dJobs, dDiskBound);
                sTarget = fmt::format(">= {:.2f}{}", dTarget,
                                      dDiskBound < dJobs ? " (the disk's pace)" : "");
            }
            const std::string sLead =
                k == 0 ? fmt::format("  {:>6}  {:>6}  {:>8.1f}  {:>8.3f} {:>8.3f}  {:>8.2f} x",
                                     MiText(f.nPoints), f.toChars.arrSeconds.size(),
                                     static_cast<double>(f.nCsvBytes) / 1e6, f.toChars.Min(),
                                     f.toChars.Median(), dDiskBound)
                       : std::string(6 + 2 + 6 + 2 + 8 + 2 + 17 + 2 + 10 + 2, ' ');
            fmt::print("{}  {:>4}  {:>8.3f} {:>8.3f}  {:>13}  {} {}\n", sLead, nJobs,
                       f.csv[k].Min(), f.csv[k].Median(), Faster(f.toChars, f.csv[k]), sTarget,
                       Verdict(dSpeedup >= dTarget));
        }
    }
    fmt::print(
        "\n(i) duzu2 export --format mzml against base64-encoding and writing the same doubles "
        "(both fsync), each in turn with the other; time per point against the smallest size "
        "of 16 Mi or more (target <= {:.1f}: linear in points)\n",
        s_TargetMzmlLinearity);
    fmt::print("  {:>6}  {:>6}  {:>9}  {:>17}  {:>17}  {:>13}  {:>8}  {:>13}  {}\n", "points",
               "rounds", "base64 MB", "export s best/med", "floor s best/med", "export/floor",
               "peak MiB", "target >= 0.5", "per point");
    const TraceFigures* pLinearBase = nullptr;
    for (const TraceFigures& f : arrFigures) {
        if (f.nPoints >= s_LinearFromPoints && (!pLinearBase || f.nPoints < pLinearBase->nPoints))
            pLinearBase = &f;
    }
    for (const TraceFigures& f : arrFigures) {
        std::string sLinear = "-";
        if (pLinearBase && f.nPoints > pLinearBase->nPoints) {
            const double dPerPoint = f.mzml.Min() / static_cast<double>(f.nPoints);
            const double dBase =
                pLinearBase->mzml.Min() / static_cast<double>(pLinearBase->nPoints);
            // The floor's own time per point beside it: what the disk and the page cache
            // make of the larger writes, which no export can be faster than.
            const double dFloorPerPoint = f.base64.Min() / static_cast<double>(f.nPoints);
            const double dFloorBase =
                pLinearBase->base64.Min() / static_cast<double>(pLinearBase->nPoints);
            sLinear = fmt::format("{:.2f} {} (the floor's {:.2f})", dPerPoint / dBase,
                                  Verdict(dPerPoint / dBase <= s_TargetMzmlLinearity),
                                  dFloorPerPoint / dFloorBase);
        } else if (pLinearBase == &f) {
            sLinear = "1.00 (the base)";
        }
        fmt::print(
            "  {:>6}  {:>6}  {:>9.1f}  {:>8.3f} {:>8.3f}  {:>8.3f} {:>8.3f}  {:>13}  {:>8.0f}  "
            "{:>13}  {}\n",
            MiText(f.nPoints), f.mzml.arrSeconds.size(), static_cast<double>(f.nBase64Bytes) / 1e6,
            f.mzml.Min(), f.mzml.Median(), f.base64.Min(), f.base64.Median(),
            Faster(f.base64, f.mzml), static_cast<double>(f.nMzmlRssKiB) / 1024.0,
            Verdict(f.base64.Min() / f.mzml.Min() >= s_TargetMzmlVsBase64), sLinear);
    }
    const TraceFigures& largest = arrFigures.back();
    const double dTraceMiB = static_cast<double>(largest.nPoints * s_BytesPerHostPoint) / s_MiB;
    const double dRssMiB =
        static_cast<double>(std::max(largest.nExportRssKiB, largest.nMzmlRssKiB)) / 1024.0;
    const double dLimit = s_TargetRssTraces * dTraceMiB + s_TargetRssSlackMiB;
    fmt::print(
        "\n(e) peak resident memory of the export ({}) of {} points: {:.0f} MiB; the trace as "
        "the host holds it (times and values) is {:.0f} MiB; {:.2f} x + 32 MiB allowed = {:.0f} "
        "MiB: {}\n",
        largest.bCsv ? "CSV and mzML" : "mzML", MiText(largest.nPoints), dRssMiB, dTraceMiB,
        s_TargetRssTraces, dLimit, Verdict(dRssMiB <= dLimit));
}

void PrintSpectra(const SpectrumFigures& fig) {
    const double dRatio = fig.spectra.Min() / fig.floor.Min();
    const double dPer = 1e6 / static_cast<double>(fig.nSpectra);  // us a spectrum per second
    fmt::print(
        "\n(c) per spectrum, Item + Time + Intensity of {} spectra of {} points, {} rounds\n",
        s_BenchSpectra, s_BenchPointsPerSpectrum, fig.spectra.arrSeconds.size());
    fmt::print(
        "  floor {:.3f} / {:.3f} us, duzu2 {:.3f} / {:.3f} us (best / median), duzu2/floor {}: "
        "target <= 3 {}\n",
        fig.floor.Min() * dPer, fig.floor.Median() * dPer, fig.spectra.Min() * dPer,
        fig.spectra.Median() * dPer, Slower(fig.spectra, fig.floor),
        Verdict(dRatio <= s_TargetSpectrumVsFloor));
    fmt::print(
        "  the .u2 file read with one pread per {} KiB (the read-ahead alone, no checksum or "
        "conversion): {:.3f} us a spectrum, {} x the floor\n",
        Component::Read2D::s_WindowSize / 1024, fig.windowRead.Min() * dPer,
        Slower(fig.windowRead, fig.floor));
}

void PrintCApi(const std::vector<TraceFigures>& arrFigures) {
    fmt::print(
        "\n(l) the C interface's trace read against the C++ host's GetTraceDataCollection, GB/s "
        "of float input (best), and C/C++ as best / median of the rounds (higher is faster)\n");
    fmt::print("  {:>6}  {:>6}  {:>8}  {:>6}  {:>12}  {:>12}  {}\n", "points", "C++", "borrowed",
               "copied", "borrowed/C++", "copied/C++", "targets >= 0.95 and >= 0.8");
    for (const TraceFigures& f : arrFigures) {
        const CApiFigures& c = f.capi;
        const std::size_t nBytes = 8 * f.nPoints;
        fmt::print("  {:>6}  {:>6.2f}  {:>8.2f}  {:>6.2f}  {:>12}  {:>12}  {} and {}\n",
                   MiText(f.nPoints), GBps(nBytes, c.cpp.Min()), GBps(nBytes, c.borrowed.Min()),
                   GBps(nBytes, c.copied.Min()), Faster(c.cpp, c.borrowed), Faster(c.cpp, c.copied),
                   Verdict(c.cpp.Min() / c.borrowed.Min() >= s_TargetCApiBorrowed),
                   Verdict(c.cpp.Min() / c.copied.Min() >= s_TargetCApiCopied));
    }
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

// "a,f,m" as "afm"; every letter must name a row.
std::string ParseRows(const std::string& sList) {
    std::string sRows;
    for (const char c : sList) {
        if (c == ',') continue;
        if (s_AllRows.find(c) == std::string_view::npos)
            throw std::invalid_argument(
                fmt::format("--rows: there is no row ({}); the rows are a to m", c));
        sRows += c;
    }
    if (sRows.empty()) throw std::invalid_argument("--rows needs at least one row");
    return sRows;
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
        else if (sArg == "--rows")
            options.sRows = ParseRows(next());
        else if (sArg == "--help" || sArg == "-h") {
            fmt::print("{}", s_Usage);
            std::exit(0);
        } else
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
    const auto nCores = static_cast<std::size_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{8}}) {
        if (n == 1 || n <= nCores) options.arrCsvJobs.push_back(n);
    }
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
    if (options.Measures(s_TraceRows)) {
        for (std::size_t nMi : options.arrSizesMi) {
            fmt::print(stderr, "measuring traces of {} Mi points\n", nMi);
            arrFigures.push_back(MeasureTraces(nMi * s_Mi, options));
        }
    }
    std::optional<SpectrumFigures> spectra;
    if (options.Measures("c")) {
        fmt::print(stderr, "measuring spectra\n");
        spectra = MeasureSpectra(options);
    }
    std::optional<PeaksFigures> peaks;
    if (options.Measures(s_PeaksRows)) {
        fmt::print(stderr, "measuring peaks\n");
        peaks = MeasurePeaks(options.nRuns);
    }
    std::optional<BatchFigures> batch;
    if (options.nBatch > 0 && options.Measures("fgm")) {
        BatchOptions batchOptions{options.scratch, options.sCli, options.nBatch, options.arrJobs};
        std::erase_if(batchOptions.arrVariants, [&](const BatchVariant& v) {
            return !options.Measures({&v.cRow, 1});
        });
        batchOptions.bFixedCost = options.Measures("g");
        batchOptions.nRounds = std::min(options.nRuns, s_MaxBatchRounds);
        batch = MeasureBatch(batchOptions);
    }
    if (!arrFigures.empty()) {
        PrintTraceTables(arrFigures);
        PrintCApi(arrFigures);
    }
    if (spectra) PrintSpectra(*spectra);
    if (peaks) {
        std::optional<double> dRead1Mi;
        for (const TraceFigures& f : arrFigures)
            if (f.nPoints == peaks->nPoints) dRead1Mi = f.read.Min();
        PrintPeaks(*peaks, dRead1Mi);
    }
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
