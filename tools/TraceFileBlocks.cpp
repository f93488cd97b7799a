#include "tools/TraceFileBlocks.h"

#include "contracts/Errors.h"
#include "contracts/ReaderCalls.h"
#include "platform/TaskMemory.h"

namespace Norv::Pevo::Tools {

namespace DuzU2 = Lc::DuzU2;
namespace ReaderCalls = Lc::DuzU2::ReaderCalls;

TraceFileBlocks::TraceFileBlocks(const std::string& sUntPath) : m_reader(sUntPath) {}

TraceFileBlocks::~TraceFileBlocks() = default;

std::int16_t TraceFileBlocks::Count() {
    std::int16_t nTraces = 0;
    const Platform::HRESULT hr = ReaderCalls::GetNumOfTraces(m_reader.Reader(), &nTraces);
    if (hr != Platform::S_OK)
        throw DuzU2::ComponentError(hr, "the number of traces could not be read");
    return nTraces;
}

TraceBlockCheck TraceFileBlocks::Check(std::int16_t i) {
    TraceBlockCheck check;
    float* pData = nullptr;
    try {
        std::int32_t nPoints = 0;
        double dSliceWidth = 0.0;
        std::int16_t code = 0;
        const Platform::HRESULT hr =
            ReaderCalls::GetTraceData(m_reader.Reader(), &nPoints, &pData, i, &dSliceWidth, &code);
        Platform::CoTaskMemFree(pData);
        pData = nullptr;
        if (hr != Platform::S_OK)
            throw DuzU2::ComponentError(hr, "the trace block could not be read");
        check.code = code;
        check.nPoints = nPoints;
    } catch (const DuzU2::DuzU2Error& e) {
        Platform::CoTaskMemFree(pData);
        check.problem = ProblemOf(e);
    }
    return check;
}

bool IsDeclaredTraceCode(std::int16_t code) {
    const bool bChromatogram = code == 1 || code == 2 || code == 4 || code == 128;
    const bool bMisc = code >= 258 && code <= 265;
    return bChromatogram || bMisc;
}

}  // namespace Norv::Pevo::Tools
