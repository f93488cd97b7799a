#include "bench/BatchRun.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/ExportRun.h"
#include "demo/DemoAcquisition.h"
#include "export/walk/FormatRegistry.h"

namespace Norv::Pevo::Bench {
namespace {

namespace fs = std::filesystem;

constexpr double s_GB = 1e9;
constexpr double s_TargetSpeedupPerJob = 0.75;  // of N, up to 8 jobs
constexpr std::size_t s_MaxJobsWithTarget = 8;
constexpr std::size_t s_TinyAcquisitions = 200;
constexpr std::size_t s_DiskBytesPerWriter = std::size_t{512} << 20;
constexpr std::size_t s_DiskBlock = std::size_t{4} << 20;

// 13 traces: the detector traces at 288k points, the MS trace at 144k, pumps, flow and solvents
// at 72k; 3,000 spectra of 300 points.
constexpr Tools::DemoSize s_RealisticSize{
    .iPointsPerTrace = 288'000, .iSpectra = 3000, .iPointsPerSpectrum = 300};
constexpr Tools::DemoSize s_TinySize{.iPointsPerTrace = 2, .iSpectra = 2, .iPointsPerSpectrum = 2};

// nCopies copies of one generated acquisition, each in its own directory below `root`.
void WriteArchive(const fs::path& root, std::size_t nCopies, const Tools::DemoSize& size) {
    const fs::path first = root / "run-0000";
    Tools::WriteDemoAcquisition(first, size);
    for (std::size_t i = 1; i < nCopies; ++i) {
        fs::copy(first, root / fmt::format("run-{:04}", i), fs::copy_options::recursive);
    }
}

// " --peaks" for {"--peaks"}: the arguments as they follow a command's others.
std::string ArgsText(const std::vector<std::string>& arrArgs) {
    std::string sText;
    for (const auto& sArg : arrArgs) sText += " " + sArg;
    return sText;
}

std::uintmax_t BytesBelow(const fs::path& dir) {
    std::uintmax_t nBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) nBytes += entry.file_size();
    }
    return nBytes;
}

double RunConvert(const BatchOptions& options, const fs::path& archive, const fs::path& out,
                  std::size_t nJobs, const std::string& sFormat,
                  const std::vector<std::string>& arrExtraArgs = {}) {
    std::vector<std::string> arrArgs{
        options.sCli, "convert", archive.string(),      "-r",       "-o",
        out.string(), "-j",      std::to_string(nJobs), "--format", sFormat};
    arrArgs.insert(arrArgs.end(), arrExtraArgs.begin(), arrExtraArgs.end());
    const ChildRun run = RunChild(arrArgs);
    if (run.iExitStatus != 0)
        throw std::runtime_error(fmt::format("duzu2 convert exited with {}", run.iExitStatus));
    return run.dSeconds;
}

// GB/s that nWriters threads reach writing and syncing their own files at once.
double DiskWriteBandwidth(const fs::path& dir, std::size_t nWriters) {
    fs::create_directories(dir);
    std::vector<char> block(s_DiskBlock, 'x');
    const double dSeconds = TimeOnce([&] {
        std::vector<std::thread> arrThreads;
        for (std::size_t w = 0; w < nWriters; ++w) {
            arrThreads.emplace_back([&, w] {
                const fs::path path = dir / fmt::format("disk-{}", w);
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0) return;
                for (std::size_t n = 0; n < s_DiskBytesPerWriter; n += s_DiskBlock) {
                    if (::write(fd, block.data(), block.size()) < 0) break;
                }
                ::fsync(fd);
                ::close(fd);
            });
        }
        for (auto& thread : arrThreads) thread.join();
    });
    fs::remove_all(dir);
    return static_cast<double>(nWriters * s_DiskBytesPerWriter) / dSeconds / s_GB;
}

// The run of a format and variant with nJobs, if it was measured.
const BatchFigure* FindRun(const BatchFigures& figures, const std::string& sFormat,
                           std::size_t iVariant, std::size_t nJobs) {
    for (const BatchFigure& f : figures.arrRuns) {
        if (f.sFormat == sFormat && f.iVariant == iVariant && f.nJobs == nJobs) return &f;
    }
    return nullptr;
}

// The plain batch among the variants, if it was measured.
std::optional<std::size_t> PlainVariant(const BatchFigures& figures) {
    for (std::size_t v = 0; v < figures.arrVariants.size(); ++v) {
        if (figures.arrVariants[v].arrArgs.empty()) return v;
    }
    return std::nullopt;
}

// The speed-up of a run over -j 1 of the same format and variant, as best / median of the
// rounds' ratios; nullopt without a run with -j 1.
std::optional<std::pair<double, double>> Speedup(const BatchFigures& figures,
                                                 const BatchFigure& f) {
    const BatchFigure* pOne = FindRun(figures, f.sFormat, f.iVariant, 1);
    if (!pOne) return std::nullopt;
    return std::pair{pOne->seconds.Min() / f.seconds.Min(), MedianRatio(pOne->seconds, f.seconds)};
}

// The rows of one variant: per format and N the time, the speed-up over -j 1 and its target,
// and beside a variant other than the plain batch, the plain batch's speed-up and time at the
// same N (taken in turn with it).
void PrintVariant(const BatchFigures& figures, std::size_t iVariant) {
    const BatchVariant& variant = figures.arrVariants[iVariant];
    const std::optional<std::size_t> iPlain = PlainVariant(figures);
    const bool bBeside = iPlain && *iPlain != iVariant;
    std::size_t nRounds = 0;
    for (const BatchFigure& f : figures.arrRuns)
        nRounds = std::max(nRounds, f.seconds.arrSeconds.size());
    fmt::print(
        "\n({}) duzu2 convert{} -j N on {} acquisitions (13 traces of 72k-288k points, 3,000 "
        "spectra of 300 points){}{}, speed-up over -j 1{}; best / median of {} round{}\n",
        variant.cRow, ArgsText(variant.arrArgs), figures.nAcquisitions,
        variant.sWhat.empty() ? "" : ": ", variant.sWhat,
        bBeside ? fmt::format(" beside the plain batch's ({}), each N in turn with it",
                              figures.arrVariants[*iPlain].cRow)
                : "",
        nRounds, nRounds == 1 ? "" : "s");
    fmt::print("  the disk takes {:.2f} GB/s from as many writers as cores (fsync included)\n",
               figures.dDiskGBps);
    fmt::print("  {:>6}  {:>4}  {:>17}  {:>6}  {:>8}  {:>12}  {:>10}{}  {}\n", "format", "N",
               "s best/med", "acq/s", "out GB/s", "speed-up", "disk bound",
               bBeside ? fmt::format("  {:>12}  {:>12}", "plain's", "time/plain") : "",
               "target >= 0.75 x N up to 8, or x the disk bound where that is less");
    for (const BatchFigure& f : figures.arrRuns) {
        if (f.iVariant != iVariant) continue;
        const BatchFigure* pOne = FindRun(figures, f.sFormat, f.iVariant, 1);
        const auto speedup = Speedup(figures, f);
        if (!pOne || !speedup) continue;
        const double dOutGBps = static_cast<double>(f.nBytesOut) / f.seconds.Min() / s_GB;
        const double dOneGBps = static_cast<double>(pOne->nBytesOut) / pOne->seconds.Min() / s_GB;
        const double dDiskBound = figures.dDiskGBps / dOneGBps;  // the speed-up the disk allows
        // 0.75 N, or where the disk allows less than N, 0.75 of what it allows.
        const double dJobs = static_cast<double>(std::min(f.nJobs, s_MaxJobsWithTarget));
        const bool bDiskBound = dDiskBound < dJobs;
        const double dTarget = s_TargetSpeedupPerJob * std::min(dJobs, dDiskBound);
        const bool bMet = speedup->first >= dTarget;
        std::string sBeside;
        if (bBeside) {
            const BatchFigure* pPlain = FindRun(figures, f.sFormat, *iPlain, f.nJobs);
            const auto plain = pPlain ? Speedup(figures, *pPlain) : std::nullopt;
            sBeside = plain
                          ? fmt::format("  {:>5.2f} / {:<4.2f}  {:>5.2f} / {:<4.2f}", plain->first,
                                        plain->second, f.seconds.Min() / pPlain->seconds.Min(),
                                        MedianRatio(f.seconds, pPlain->seconds))
                          : fmt::format("  {:>12}  {:>12}", "-", "-");
        }
        fmt::print(
            "  {:>6}  {:>4}  {:>8.2f} {:>8.2f}  {:>6.1f}  {:>8.2f}  {:>5.2f} / {:<4.2f}  "
            "{:>10.2f}{}  "
            "{}{}\n",
            f.sFormat, f.nJobs, f.seconds.Min(), f.seconds.Median(),
            static_cast<double>(figures.nAcquisitions) / f.seconds.Min(), dOutGBps, speedup->first,
            speedup->second, dDiskBound, sBeside, bMet ? "met" : "NOT met",
            bDiskBound ? fmt::format(" (disk-bound: {:.2f} of the disk's bound)",
                                     speedup->first / dDiskBound)
                       : "");
    }
}

}  // namespace

std::vector<BatchVariant> BatchVariants() {
    return {{'f', {}, ""},
            {'m', {"--peaks"}, "a peak table per chromatogram trace, found with the defaults"}};
}

BatchFigures MeasureBatch(const BatchOptions& options) {
    BatchFigures figures;
    figures.nAcquisitions = options.nAcquisitions;
    figures.arrVariants = options.arrVariants;
    figures.bFixedCost = options.bFixedCost;
    const fs::path archive = options.scratch / "archive";
    const fs::path out = options.scratch / "archive-out";
    if (!options.arrVariants.empty()) {
        WriteArchive(archive, options.nAcquisitions, s_RealisticSize);
        for (const auto& sFormat : options.arrFormats) {
            if (!Export::FindExportFormat(sFormat)) continue;  // a format this build does not have
            // Each N with each variant in turn, round after round: a busy spell of the machine
            // then slows one round of every N rather than all the runs of one.
            const std::size_t iFirst = figures.arrRuns.size();
            for (const std::size_t nJobs : options.arrJobs) {
                for (std::size_t v = 0; v < options.arrVariants.size(); ++v)
                    figures.arrRuns.push_back({sFormat, v, nJobs, {}, 0});
            }
            for (int iRound = 0; iRound < std::max(1, options.nRounds); ++iRound) {
                for (std::size_t k = iFirst; k < figures.arrRuns.size(); ++k) {
                    BatchFigure& figure = figures.arrRuns[k];
                    const BatchVariant& variant = options.arrVariants[figure.iVariant];
                    fmt::print(stderr, "converting {} acquisitions to {}{} with -j {} (round {})\n",
                               options.nAcquisitions, sFormat, ArgsText(variant.arrArgs),
                               figure.nJobs, iRound + 1);
                    figure.seconds.arrSeconds.push_back(
                        RunConvert(options, archive, out, figure.nJobs, sFormat, variant.arrArgs));
                    figure.nBytesOut = BytesBelow(out);
                    fs::remove_all(out);
                }
            }
        }
        fs::remove_all(archive);
        // The fastest of the rounds: the stricter bound.
        for (int iRound = 0; iRound < std::max(1, options.nRounds); ++iRound) {
            figures.dDiskGBps =
                std::max(figures.dDiskGBps,
                         DiskWriteBandwidth(options.scratch / "disk",
                                            std::max(1u, std::thread::hardware_concurrency())));
        }
    }
    if (!options.bFixedCost) return figures;

    const fs::path tiny = options.scratch / "tiny";
    WriteArchive(tiny, s_TinyAcquisitions, s_TinySize);
    const double dBatch = RunConvert(options, tiny, out, 1, "csv");
    fs::remove_all(out);
    fs::remove_all(tiny);
    figures.dFixedPerAcquisition = dBatch / static_cast<double>(s_TinyAcquisitions);
    figures.dProcessStart = BestOf(5, [] {
        if (RunChild({"/bin/true"}).iExitStatus != 0) throw std::runtime_error("/bin/true failed");
    });
    return figures;
}

void PrintBatch(const BatchFigures& figures) {
    constexpr char s_FixedCostRow = 'g';
    // The rows in the order of their letters.
    for (std::size_t v = 0; v < figures.arrVariants.size(); ++v) {
        if (figures.arrVariants[v].cRow < s_FixedCostRow) PrintVariant(figures, v);
    }
    if (figures.bFixedCost) {
        fmt::print(
            "\n(g) the fixed cost of one acquisition in a batch (tiny acquisitions, -j 1): {:.2f} "
            "ms, {:.2f} x starting a process (/bin/true, {:.2f} ms)\n",
            figures.dFixedPerAcquisition * 1e3,
            figures.dFixedPerAcquisition / figures.dProcessStart, figures.dProcessStart * 1e3);
    }
    for (std::size_t v = 0; v < figures.arrVariants.size(); ++v) {
        if (figures.arrVariants[v].cRow > s_FixedCostRow) PrintVariant(figures, v);
    }
}

}  // namespace Norv::Pevo::Bench
