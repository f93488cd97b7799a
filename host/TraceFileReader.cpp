/*
 * Drives the reader component for one file: the constructor creates the object and opens the file,
 * the methods query it, and the destructor closes it. Failed statuses are raised as exceptions.
 * Records arrive in a VARIANT and trace values in task memory, and both are released here whether
 * the call succeeds or throws.
 */
#include "host/TraceFileReader.h"

#include "contracts/Errors.h"
#include "contracts/ReaderCalls.h"
#include "platform/Bstr.h"
#include "platform/ComInit.h"
#include "platform/TaskMemory.h"
#include "platform/Variant.h"
#include "trace/GetInfoHelper.h"
#include "utilities/Utilities.h"

namespace Norv::Pevo::Export {

namespace DuzU2 = Lc::DuzU2;
namespace ReaderCalls = Lc::DuzU2::ReaderCalls;

TraceFileReader::TraceFileReader(const std::string& sUntPath) {
    // COM has to be initialised before the object is created. The result is dropped, so a thread
    // that already did so is no error.
    static_cast<void>(Platform::CoInitialize(nullptr));
    Platform::HRESULT hr = ReaderCalls::CreateReaderObject(DuzU2::CLSID_ReadWriteData, m_pReader);
    if (hr != Platform::S_OK)
        throw DuzU2::ComponentError(hr, "the trace reader could not be created");
    Platform::Bstr bstrPath(sUntPath);
    hr = ReaderCalls::OpenFileRead(*m_pReader, bstrPath.Get());
    // A throw from the constructor skips the destructor, so CloseFile is not called for a file
    // that did not open.
    if (hr != Platform::S_OK)
        throw DuzU2::ComponentError(hr, "the trace reader could not open " + sUntPath);
}

TraceFileReader::~TraceFileReader() {
    // A destructor is noexcept by default, so an escaping exception would end the program.
    try {
        static_cast<void>(ReaderCalls::CloseFile(*m_pReader));
    } catch (...) {
        // Closing a file only read has nothing to lose.
    }
}

namespace {

// A record through `call` (GetMethodInfo or GetInstrumentInfo), unpacked as the analysis does.
template <class Record, class Call>
Record ReadRecord(DuzU2::IReadWriteData4& reader, Call call) {
    Platform::VARIANT var;
    // Initialised before the try block so that VariantClear is valid even when the call throws
    // before filling it. The status is handed to GetInfoHelper along with the variant.
    Platform::VariantInit(&var);
    Record info;
    try {
        const Platform::HRESULT hr = call(reader, &var);
        DuzU2::GetInfoHelper(info, var, hr);
    } catch (...) {
        Platform::VariantClear(&var);
        throw;
    }
    Platform::VariantClear(&var);
    return info;
}

}  // namespace

DuzU2::PROCEDURESTRUCT TraceFileReader::MethodRecord() {
    // The record type and the call must be changed together, as the template does not tie one to
    // the other.
    return ReadRecord<DuzU2::PROCEDURESTRUCT>(*m_pReader, &ReaderCalls::GetMethodInfo);
}

DuzU2::SHORTHWDSETUP_2 TraceFileReader::InstrumentRecord() {
    return ReadRecord<DuzU2::SHORTHWDSETUP_2>(*m_pReader, &ReaderCalls::GetInstrumentInfo);
}

std::int16_t TraceFileReader::TraceCount() {
    std::int16_t nTraces = 0;
    const Platform::HRESULT hr = ReaderCalls::GetNumOfTraces(*m_pReader, &nTraces);
    if (hr != Platform::S_OK)
        throw DuzU2::ComponentError(hr, "the number of traces could not be read");
    return nTraces;
}

TraceBlock TraceFileReader::ReadTrace(std::int16_t i) {
    TraceBlock block;
    // Starts as null so that freeing it is harmless when the call fails before allocating.
    float* pData = nullptr;
    std::int32_t nPoints = 0;
    try {
        const Platform::HRESULT hr = ReaderCalls::GetTraceData(*m_pReader, &nPoints, &pData, i,
                                                               &block.dSliceWidth, &block.code);
        if (hr != Platform::S_OK)
            throw DuzU2::ComponentError(hr, "the trace block could not be read");
        // Conversion stays inside the try block because it can throw while the component's buffer
        // is still held here.
        block.arrValues = DuzU2::Utilities::ScaleAndConvertTrace(block.code, nPoints, pData);
    } catch (...) {
        Platform::CoTaskMemFree(pData);
        throw;
    }
    Platform::CoTaskMemFree(pData);
    return block;
}

}  // namespace Norv::Pevo::Export
