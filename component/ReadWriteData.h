// ReadWriteData: the reader component's class for .unt trace files, behind IReadWriteData4 and
// ISupportErrorInfo (docs/file-format.md gives the file layout).
//
// Created through the class registry (CLSID_ReadWriteData) with one reference for its creator;
// releasing the last reference closes the file. Buffers and arrays it hands out belong to the
// caller (CoTaskMemFree, SafeArrayDestroy). Failures return a status and set an error object
// declared by IID_IReadWriteData. One object is used from one thread at a time. Writing is done
// by AcquisitionWriter.h, beside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "component/BlockFile.h"
#include "component/ComObject.h"
#include "contracts/IReadWriteData4.h"
#include "platform/ErrorInfo.h"

namespace Norv::Pevo::Component {

class ReadWriteData final
    : public ComObject<ReadWriteData, Lc::DuzU2::IReadWriteData4, Lc::DuzU2::IID_IReadWriteData> {
public:
    // IReadWriteData
    Platform::HRESULT GetInstrumentInfo(Platform::VARIANT* pVal) override;
    Platform::HRESULT GetMethodInfo(Platform::VARIANT* pVal) override;
    Platform::HRESULT OpenFileRead(Platform::BSTR FileName) override;
    Platform::HRESULT CloseFile() override;
    Platform::HRESULT GetNumOfTraces(std::int16_t* NumTraces) override;
    Platform::HRESULT GetTraceData(std::int32_t* pNumData, float** pData, std::int16_t TraceNum,
                                   double* lfSliceWidth, std::int16_t* pTraceType) override;

private:
    friend ComObject;
    ReadWriteData() = default;
    ~ReadWriteData() = default;

    ComponentStatus CheckDirectory();
    ComponentStatus CheckOpen(const char* pszMethod) const;
    ComponentStatus ReadRecord(const BlockEntry* pEntry, std::size_t nSize,
                               Platform::VARIANT* pVal) const;
    ComponentStatus ReadTrace(std::int16_t iTrace, std::int32_t* pNumData, float** pData,
                              double* pdSliceWidth, std::int16_t* piTraceType) const;
    Platform::HRESULT Fail(const ComponentStatus& status) const noexcept;

    std::unique_ptr<BlockFile> m_pFile;          // the open file, or null
    const BlockEntry* m_pMethodEntry = nullptr;  // in m_pFile's directory
    const BlockEntry* m_pInstrumentEntry = nullptr;
    std::vector<const BlockEntry*> m_arrTraces;  // trace blocks in file order
};

}  // namespace Norv::Pevo::Component
