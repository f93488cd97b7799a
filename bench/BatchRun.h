// BatchRun: figures of `duzu2 convert` on a generated archive, run as child processes.
//
// (f) the speed-up of `convert -j N` over -j 1 on nAcquisitions copies of a realistically sized
// acquisition (13 traces of 72k-288k points, 3,000 spectra of 300 points), with the disk's
// write bandwidth measured in the same run as the bound where writing limits the batch; (g) the
// fixed cost of converting one tiny acquisition inside a batch against starting a process
// (/bin/true). Single-threaded here; the parallelism is the command's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace Norv::Pevo::Bench {

struct BatchOptions {
    std::filesystem::path scratch;                       // the archive and its exports go below it
    std::string sCli;                                    // the duzu2 binary
    std::size_t nAcquisitions = 200;                     // of the realistic size
    std::vector<std::size_t> arrJobs;                    // the N to measure; 1 first
    std::vector<std::string> arrFormats{"csv", "mzml"};  // each measured on its own
    int nRounds = 2;  // each N of a format measured in turn this often; the fastest counts
};

struct BatchFigure {
    std::string sFormat;
    std::size_t nJobs = 0;
    double dSeconds = 0.0;         // the whole batch
    std::uintmax_t nBytesOut = 0;  // what it wrote
};

struct BatchFigures {
    std::vector<BatchFigure> arrRuns;  // per format, N in the order asked
    double dDiskGBps = 0.0;            // writing with as many writers as cores, fsync included
    std::size_t nAcquisitions = 0;
    double dFixedPerAcquisition = 0.0;  // seconds, tiny acquisitions converted with -j 1
    double dProcessStart = 0.0;         // seconds for fork, exec and wait of /bin/true
};

BatchFigures MeasureBatch(const BatchOptions& options);
void PrintBatch(const BatchFigures& figures);

}  // namespace Norv::Pevo::Bench
