// ExportOptions: what an export is asked to write. Plain data, copied freely.
//
//   ExportOptions options;
//   options.arrFormats = {"csv", "json"};
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/TimeScale.h"
#include "peaks/BandSignal.h"
#include "peaks/PeakFinder.h"

namespace Norv::Pevo::Export {

// How the mzML format stores its binary arrays (`--mzml-compression`, `--mzml-precision`).
enum class MzmlCompression { None, Zlib };
enum class MzmlPrecision { Float64, Float32 };

// How much an export reads, known once the walk has looked at the analysis: its steps are
// nTraces + nSpectra (the spectra a format asked for); nSpectrumValues counts every spectrum's
// values (spectra times wavelengths) whether asked for or not.
struct ExportSize {
    std::size_t nTraces = 0;
    std::size_t nSpectra = 0;
    std::size_t nSpectrumValues = 0;
};

struct ExportOptions {
    // Names from the format table (FormatRegistry.h), each written once, in this order.
    std::vector<std::string> arrFormats{"csv"};
    // Times in minutes instead of seconds (--minutes).
    bool bMinutes = false;
    // Each declaration's time offset added to its times (--apply-offsets); the manifest says so.
    bool bApplyOffsets = false;
    TimeOptions Times() const noexcept { return TimeOptions{bMinutes, bApplyOffsets}; }
    // Called once before the first step with the size of the work, so that a host sizes its
    // progress display without reading the analysis itself.
    std::function<void(const ExportSize&)> started;
    // Called after each spectrum and each trace with (steps done, steps in all).
    std::function<void(std::size_t, std::size_t)> progress;
    // mzML: the arrays zlib-compressed or not, as 64-bit or 32-bit floats.
    MzmlCompression mzmlCompression = MzmlCompression::None;
    MzmlPrecision mzmlPrecision = MzmlPrecision::Float64;
    // Rescue a damaged acquisition (--salvage): a trace or spectrum that cannot be read is left
    // out and listed in the manifest instead of failing the export (Salvage.h). An acquisition
    // that reads whole is exported exactly as without it.
    bool bSalvage = false;
    // Whether an export may overlap its own work on helper threads (mzML: digesting and writing
    // the document while the next piece is made, and reading the source files for their SHA-1).
    // One export alone finishes sooner with them; a batch that already keeps every core busy with
    // one export each turns them off, since there they only hand buffers to one another.
    bool bHelperThreads = true;
    // A peak table per chromatogram trace (--peaks), found with these options (times in seconds,
    // on each trace's clock: with its offset added under bApplyOffsets); none without.
    std::optional<Peaks::PeakOptions> peaks;
    // The DAD band signal of the spectra (--wavelength) as one more trace in every format, after
    // the declared ones (BandTrace.h); none without.
    std::optional<Peaks::BandOptions> signal;
    // The threads that format and write the CSV and JSON files of one export while the walk
    // reads the analysis on its own (`-j`): 1 does everything on the walk's thread, 0 takes one
    // per core. The files are the same byte for byte whatever the number.
    std::size_t nWorkers = 0;
};

// The workers an export with `nWorkers` asked runs: one per core for 0.
inline std::size_t WorkersOf(std::size_t nWorkers) noexcept {
    return nWorkers != 0 ? nWorkers : std::max(1u, std::thread::hardware_concurrency());
}

// nWorkers for each of nJobsAtOnce exports that share nJobs threads (`convert -j`): the threads
// divided among them, at least one each, so that a batch never runs more than about nJobs
// threads that format; a batch of one acquisition gives it all of them.
inline std::size_t WorkersBeside(std::size_t nJobs, std::size_t nJobsAtOnce) noexcept {
    return std::max<std::size_t>(1, WorkersOf(nJobs) / std::max<std::size_t>(1, nJobsAtOnce));
}

// bHelperThreads for each of nJobsAtOnce exports run side by side: on while they leave cores
// idle. With fewer jobs than cores the helpers still shorten the whole batch; with a job on
// every core they cost more than they overlap (see docs/performance.md, "Batch conversion").
inline bool HelperThreadsBeside(std::size_t nJobsAtOnce) noexcept {
    return nJobsAtOnce < std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace Norv::Pevo::Export
