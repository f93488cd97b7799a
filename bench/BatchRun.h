// BatchRun: figures of `duzu2 convert` on a generated archive, run as child processes.
//
// (f) the speed-up of `convert -j N` over -j 1 on nAcquisitions copies of a realistically sized
// acquisition (13 traces of 72k-288k points, 3,000 spectra of 300 points), with the disk's
// write bandwidth measured in the same run as the bound where writing limits the batch; (m) the
// same with more arguments to convert (`--peaks`: a peak table per chromatogram trace), each N
// in turn with the plain conversion, so that the two speed-ups are taken under the same load;
// (g) the fixed cost of converting one tiny acquisition inside a batch against starting a
// process (/bin/true). Single-threaded here; the parallelism is the command's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchClock.h"

namespace Norv::Pevo::Bench {

// One way of converting the archive: what convert is given besides the format and the row of
// figures it prints as.
struct BatchVariant {
    char cRow = 'f';
    std::vector<std::string> arrArgs;  // none for the plain batch
    std::string sWhat;                 // what they add, for the row's heading
};

// The plain batch of (f) and the peak tables of (m).
std::vector<BatchVariant> BatchVariants();

struct BatchOptions {
    std::filesystem::path scratch;                       // the archive and its exports go below it
    std::string sCli;                                    // the duzu2 binary
    std::size_t nAcquisitions = 200;                     // of the realistic size
    std::vector<std::size_t> arrJobs;                    // the N to measure; 1 first
    std::vector<std::string> arrFormats{"csv", "mzml"};  // each measured on its own
    // Each N of a format runs once with each variant, in turn, round after round: a variant's
    // speed-up and the plain batch's are then taken under the same load of the machine.
    std::vector<BatchVariant> arrVariants = BatchVariants();
    bool bFixedCost = true;  // (g)
    int nRounds = 3;         // each N of a format measured in turn this often: best / median
};

struct BatchFigure {
    std::string sFormat;
    std::size_t iVariant = 0;  // in BatchFigures::arrVariants
    std::size_t nJobs = 0;
    Samples seconds;               // the whole batch, a figure per round
    std::uintmax_t nBytesOut = 0;  // what it wrote
};

struct BatchFigures {
    std::vector<BatchVariant> arrVariants;
    std::vector<BatchFigure> arrRuns;  // per format, N in the order asked, per variant
    double dDiskGBps = 0.0;            // writing with as many writers as cores, fsync included
    std::size_t nAcquisitions = 0;
    bool bFixedCost = false;            // (g) measured
    double dFixedPerAcquisition = 0.0;  // seconds, tiny acquisitions converted with -j 1
    double dProcessStart = 0.0;         // seconds for fork, exec and wait of /bin/true
};

BatchFigures MeasureBatch(const BatchOptions& options);
void PrintBatch(const BatchFigures& figures);

}  // namespace Norv::Pevo::Bench
