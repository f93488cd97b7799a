// TraceFileReader: the .unt file open through the reader component's ReadWriteData object,
// directly, for what the host interfaces do not offer (the method record, a check block by
// block).
//
// Creates the reader object through the class registry, as the module does, opens the file for
// reading and closes it when it goes. Reads only. Use from one thread.
//
//   TraceFileReader reader("run7/run7.unt");
//   Lc::DuzU2::PROCEDURESTRUCT method = reader.MethodRecord();
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "contracts/HostArray.h"
#include "contracts/IReadWriteData4.h"
#include "contracts/PROCEDURESTRUCT.h"
#include "contracts/SHORTHWDSETUP_2.h"
#include "platform/ComPtr.h"

namespace Norv::Pevo::Export {

// One trace block as the reader component hands it out: its raw trace code, its values
// converted to the host's units (time traces in seconds) and its slice width.
struct TraceBlock {
    std::int16_t code = 0;
    Lc::DoubleArray arrValues;
    double dSliceWidth = 0.0;
};

class TraceFileReader {
public:
    // Creates the reader object and opens `sUntPath`; raises the module's ComponentError.
    explicit TraceFileReader(const std::string& sUntPath);
    TraceFileReader(const TraceFileReader&) = delete;
    TraceFileReader& operator=(const TraceFileReader&) = delete;
    ~TraceFileReader();

    // The open reader object, for calls through ReaderCalls.
    Lc::DuzU2::IReadWriteData4& Reader() noexcept { return *m_pReader; }
    // The method information record; raises ComponentError.
    Lc::DuzU2::PROCEDURESTRUCT MethodRecord();
    // The instrument information record; raises ComponentError.
    Lc::DuzU2::SHORTHWDSETUP_2 InstrumentRecord();
    // The trace blocks of the file; raises ComponentError.
    std::int16_t TraceCount();
    // Trace block `i`, read once (its checksum included) and converted as the analysis converts
    // it; raises ComponentError for a block that cannot be read, and the module's errors of the
    // conversion.
    TraceBlock ReadTrace(std::int16_t i);

private:
    Platform::ComPtr<Lc::DuzU2::IReadWriteData4> m_pReader;  // open until destruction
};

}  // namespace Norv::Pevo::Export
