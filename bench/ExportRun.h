// ExportRun: `duzu2 export` as a child process, and the plain to_chars loop it is held against.
//
// RunChild runs the command through the small launcher duzu2_bench_run, which forks and
// executes it and waits for it with wait4, so that the command's own peak resident memory
// (ru_maxrss) comes back with its wall time, neither of them holding anything of this process.
// WriteCsvWithToChars writes the rows the export writes for a bench trace ("time_s,value" header,
// then "t,v" rows ended by CR LF, numbers in the shortest round-trip form) through a 64 KiB buffer
// and flushes the file to disk (fsync), as the export does. Single-threaded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchAcquisitions.h"

namespace Norv::Pevo::Bench {

struct ChildRun {
    double dSeconds = 0.0;  // wall time from the command's fork to the end of its wait4
    long nMaxRssKiB = 0;    // the child's peak resident memory
    int iExitStatus = -1;   // exit status, or -1 when it did not exit normally
};

// Runs arrArgs[0] with the arguments arrArgs, standard output and error sent to /dev/null.
ChildRun RunChild(const std::vector<std::string>& arrArgs);

// Returns the bytes written.
std::size_t WriteCsvWithToChars(const std::filesystem::path& path, const BenchTrace& trace);

// Writes nBytes of text already in memory to `path` through the same 64 KiB buffer and syncs
// it: the disk's pace for a file of that size, the most an export of it can reach.
void WriteBytesAndSync(const std::filesystem::path& path, std::size_t nBytes);

}  // namespace Norv::Pevo::Bench
