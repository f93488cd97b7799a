// TraceFileBlocks: the .unt file seen through the reader component directly, block by block,
// for what the analysis cannot show when it cannot be opened, and for the method record.
//
// Opening an analysis reads every trace, so one damaged block stops it. `duzu2 verify` then
// checks the file here: it creates the component's ReadWriteData object through the class
// registry (as the module does), opens the file and asks for each trace block in turn, so
// every block is checked and a damaged one is named by its index in the file. Reads only; owns the
// reader object and closes it when it goes. Use from one thread.
//
//   TraceFileBlocks blocks("run7/run7.unt");
//   for (std::int16_t i = 0; i < blocks.Count(); ++i) { auto check = blocks.Check(i); ... }
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/TraceFileReader.h"
#include "tools/DeclarationTable.h"

namespace Norv::Pevo::Tools {

struct TraceBlockCheck {
    std::optional<std::int16_t> code;    // the raw trace code, when the block could be read
    std::int32_t nPoints = 0;            // values in the block
    std::optional<ReadProblem> problem;  // why the block could not be read
};

class TraceFileBlocks {
public:
    // Creates the reader object and opens `sUntPath`; raises the module's ComponentError.
    explicit TraceFileBlocks(const std::string& sUntPath);
    TraceFileBlocks(const TraceFileBlocks&) = delete;
    TraceFileBlocks& operator=(const TraceFileBlocks&) = delete;
    ~TraceFileBlocks();

    // The trace blocks of the file; raises ComponentError.
    std::int16_t Count();
    // Reads trace block `i` (its checksum included) and says what it found; never raises for
    // a damaged block.
    TraceBlockCheck Check(std::int16_t i);
    // The method information record; raises ComponentError.
    Lc::DuzU2::PROCEDURESTRUCT MethodRecord() { return m_reader.MethodRecord(); }

private:
    Export::TraceFileReader m_reader;  // the open reader object
};

}  // namespace Norv::Pevo::Tools
