// CApiRun: the C interface's trace read (include/duzu2/duzu2.h) beside the C++ host's
// GetTraceDataCollection on the same acquisition, in rounds taken in turn: the borrowed form
// (duzu2_trace_read, duzu2_trace_borrow, duzu2_trace_free) and the copied form (the same with
// duzu2_trace_copy into the caller's buffers, allocated once as a host that reuses them would).
// Single-threaded.
//
//   CApiFigures fig = MeasureCApiTrace(untPath, nPoints, 20);
#pragma once

#include <cstddef>
#include <filesystem>

#include "bench/BenchClock.h"

namespace Norv::Pevo::Bench {

struct CApiFigures {
    Samples cpp;       // GetTraceDataCollection(0), the values touched
    Samples borrowed;  // the C interface's borrowed form
    Samples copied;    // the C interface's copied form, into buffers allocated once
};

// Trace 0 of the acquisition at `untPath` (nPoints points), each form nRounds times in turn.
CApiFigures MeasureCApiTrace(const std::filesystem::path& untPath, std::size_t nPoints,
                             int nRounds);

}  // namespace Norv::Pevo::Bench
