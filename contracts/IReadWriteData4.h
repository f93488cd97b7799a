// The trace file interface of the reader component: IReadWriteData and its descendant
// IReadWriteData4, which the module holds.
//
// Raw methods: each returns the component's status and writes its out-parameters. Callers go
// through ReaderCalls.h, which raises negative statuses. Buffers returned in *pData are task
// memory and belong to the caller (CoTaskMemFree), also when the call failed. One object holds
// one file; use it from one thread at a time.
#pragma once

#include <cstdint>

#include "contracts/ReaderComponentIds.h"
#include "platform/Bstr.h"
#include "platform/IUnknown.h"
#include "platform/Variant.h"

namespace Norv::Pevo::Lc::DuzU2 {

using Platform::BSTR;
using Platform::HRESULT;
using Platform::VARIANT;

class IReadWriteData : public Platform::IUnknown {
public:
    static constexpr const IID& Iid = IID_IReadWriteData;

    // The instrument information record: VT_ARRAY | VT_VARIANT whose data area is the record.
    virtual HRESULT GetInstrumentInfo(VARIANT* pVal) = 0;
    // The method information record, packed the same way.
    virtual HRESULT GetMethodInfo(VARIANT* pVal) = 0;
    virtual HRESULT OpenFileRead(BSTR FileName) = 0;
    virtual HRESULT CloseFile() = 0;
    virtual HRESULT GetNumOfTraces(std::int16_t* NumTraces) = 0;
    // Trace TraceNum: *pNumData float values in *pData (task memory), its slice width and its
    // raw trace code.
    virtual HRESULT GetTraceData(std::int32_t* pNumData, float** pData, std::int16_t TraceNum,
                                 double* lfSliceWidth, std::int16_t* pTraceType) = 0;

protected:
    ~IReadWriteData() = default;
};

class IReadWriteData4 : public IReadWriteData {
public:
    static constexpr const IID& Iid = IID_IReadWriteData4;

protected:
    ~IReadWriteData4() = default;
};

}  // namespace Norv::Pevo::Lc::DuzU2
