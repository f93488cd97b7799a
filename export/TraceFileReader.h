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

#include <memory>
#include <string>

#include "contracts/IReadWriteData4.h"
#include "contracts/PROCEDURESTRUCT.h"
#include "platform/ComPtr.h"

namespace Norv::Pevo::Export {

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

private:
    Platform::ComPtr<Lc::DuzU2::IReadWriteData4> m_pReader;  // open until destruction
};

}  // namespace Norv::Pevo::Export
