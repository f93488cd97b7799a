// The spectra file interface of the reader component: IRead2D and its descendant IRead2D2,
// which the module holds.
//
// Raw methods, as in IReadWriteData4.h: callers go through ReaderCalls.h. Spectrum buffers are
// task memory and belong to the caller, also when the call failed. Times are minutes for
// GetTimeMinMax and milliseconds for GetSpectTime. One object holds one file; use it from one
// thread at a time.
#pragma once

#include <cstdint>

#include "contracts/ReaderComponentIds.h"
#include "platform/Bstr.h"
#include "platform/IUnknown.h"

namespace Norv::Pevo::Lc::DuzU2 {

using Platform::BSTR;
using Platform::HRESULT;

class IRead2D : public Platform::IUnknown {
public:
    static constexpr const IID& Iid = IID_IRead2D;

    virtual HRESULT OpenFile(BSTR FileName) = 0;
    virtual HRESULT CloseFile() = 0;
    virtual HRESULT GetSpektrumData(std::int32_t SpektIndex, std::int32_t* pNumData,
                                    float** pData) = 0;
    virtual HRESULT GetUVMinMax(double* pUVMin, double* pUVMax) = 0;
    virtual HRESULT GetTimeMinMax(double* pTimeMin, double* pTimeMax) = 0;
    virtual HRESULT GetNumOfSpectra(std::int32_t* pNumSpec) = 0;
    virtual HRESULT GetPointsPerSpectra(std::int32_t* pSpecPoints) = 0;

protected:
    ~IRead2D() = default;
};

class IRead2D2 : public IRead2D {
public:
    static constexpr const IID& Iid = IID_IRead2D2;

    // The time of spectrum SpektIndex in milliseconds.
    virtual HRESULT GetSpectTime(std::int32_t SpektIndex, double* pResult) = 0;

protected:
    ~IRead2D2() = default;
};

}  // namespace Norv::Pevo::Lc::DuzU2
