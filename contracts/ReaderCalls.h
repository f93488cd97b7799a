// The call layer of the reader component: the one place where a negative status becomes a
// component error.
//
// Each function calls the raw method of the same name and, when its status is negative, raises
// ComponentError with that status, the system's message for it (Platform::SystemMessage) and,
// when the object's ISupportErrorInfo answers S_OK for the declaring interface, the description
// of the component's error object. Any other status is returned to the caller, whose own rules
// apply. GetSpectTime returns the time itself, as the call's result.
//
//   HRESULT hr = ReaderCalls::GetNumOfTraces(*pReader, &nTraces);   // raises for hr < 0
//   if (hr != S_OK) throw ComponentError(hr, "GetNumOfTraces: Could not get number of traces");
#pragma once

#include <cstdint>

#include "contracts/IRead2D2.h"
#include "contracts/IReadWriteData4.h"
#include "platform/ComPtr.h"

namespace Norv::Pevo::Lc::DuzU2::ReaderCalls {

// Raises for a negative hr, as described above; returns hr otherwise.
HRESULT CheckStatus(HRESULT hr, Platform::IUnknown& object, const IID& declaringIid);

HRESULT GetInstrumentInfo(IReadWriteData4& reader, VARIANT* pVal);
HRESULT GetMethodInfo(IReadWriteData4& reader, VARIANT* pVal);
HRESULT OpenFileRead(IReadWriteData4& reader, BSTR FileName);
HRESULT CloseFile(IReadWriteData4& reader);
HRESULT GetNumOfTraces(IReadWriteData4& reader, std::int16_t* NumTraces);
HRESULT GetTraceData(IReadWriteData4& reader, std::int32_t* pNumData, float** pData,
                     std::int16_t TraceNum, double* lfSliceWidth, std::int16_t* pTraceType);

HRESULT OpenFile(IRead2D2& reader, BSTR FileName);
HRESULT CloseFile(IRead2D2& reader);
HRESULT GetSpektrumData(IRead2D2& reader, std::int32_t SpektIndex, std::int32_t* pNumData,
                        float** pData);
HRESULT GetUVMinMax(IRead2D2& reader, double* pUVMin, double* pUVMax);
HRESULT GetTimeMinMax(IRead2D2& reader, double* pTimeMin, double* pTimeMax);
HRESULT GetNumOfSpectra(IRead2D2& reader, std::int32_t* pNumSpec);
HRESULT GetPointsPerSpectra(IRead2D2& reader, std::int32_t* pSpecPoints);
// The time of spectrum SpektIndex in milliseconds.
double GetSpectTime(IRead2D2& reader, std::int32_t SpektIndex);

// Creates a reader object: CoCreateInstance for IUnknown (no outer object, class context 23),
// OleRun, then QueryInterface for T; the IUnknown is released. Returns the first status that
// is not S_OK, or S_OK with `holder` set. Raises nothing.
template <class T>
HRESULT CreateReaderObject(const CLSID& clsid, Platform::ComPtr<T>& holder);

}  // namespace Norv::Pevo::Lc::DuzU2::ReaderCalls

#include "contracts/ReaderCalls.inl"
