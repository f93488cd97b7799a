/*
 * Ties an open trace file to the life of an object: the constructor starts COM, creates the reader
 * and opens the file, in that order because each step needs the one before, and the destructor
 * closes it.
 */
#include "export/TraceFileReader.h"

#include "contracts/Errors.h"
#include "contracts/ReaderCalls.h"
#include "platform/Bstr.h"
#include "platform/ComInit.h"
#include "platform/Variant.h"
#include "trace/GetInfoHelper.h"

namespace Norv::Pevo::Export {

namespace DuzU2 = Lc::DuzU2;
namespace ReaderCalls = Lc::DuzU2::ReaderCalls;

TraceFileReader::TraceFileReader(const std::string& sUntPath) {
    // The result is dropped because COM answers with a code other than S_OK on a thread where it
    // already runs, which is no reason to stop.
    static_cast<void>(Platform::CoInitialize(nullptr));
    Platform::HRESULT hr = ReaderCalls::CreateReaderObject(DuzU2::CLSID_ReadWriteData, m_pReader);
    if (hr != Platform::S_OK)
        throw DuzU2::ComponentError(hr, "the trace reader could not be created");
    Platform::Bstr bstrPath(sUntPath);
    hr = ReaderCalls::OpenFileRead(*m_pReader, bstrPath.Get());
    if (hr != Platform::S_OK)
        throw DuzU2::ComponentError(hr, "the trace reader could not open " + sUntPath);
}

TraceFileReader::~TraceFileReader() {
    try {
        static_cast<void>(ReaderCalls::CloseFile(*m_pReader));
    } catch (...) {
        // Closing a file only read has nothing to lose.
    }
}

DuzU2::PROCEDURESTRUCT TraceFileReader::MethodRecord() {
    Platform::VARIANT var;
    // Initialised before the try block, so that VariantClear has a valid variant to release on
    // both the normal and the throwing path.
    Platform::VariantInit(&var);
    DuzU2::PROCEDURESTRUCT info;
    try {
        const Platform::HRESULT hr = ReaderCalls::GetMethodInfo(*m_pReader, &var);
        DuzU2::GetInfoHelper(info, var, hr);
    } catch (...) {
        Platform::VariantClear(&var);
        throw;
    }
    Platform::VariantClear(&var);
    return info;
}

}  // namespace Norv::Pevo::Export
