#include "contracts/ReaderCalls.h"

#include <string>

#include "contracts/Errors.h"
#include "platform/ErrorInfo.h"

namespace Norv::Pevo::Lc::DuzU2::ReaderCalls {
namespace {

using Platform::ComPtr;

// The description of the component's error object, when the object says it sets one for the
// declaring interface.
std::optional<std::string> ComponentDescription(Platform::IUnknown& object, const IID& iid) {
    ComPtr<Platform::ISupportErrorInfo> pSupport;
    if (Platform::QueryInterfaceTo(&object, pSupport) != Platform::S_OK) return std::nullopt;
    if (pSupport->InterfaceSupportsErrorInfo(iid) != Platform::S_OK) return std::nullopt;
    ComPtr<Platform::IErrorInfo> pErrorInfo;
    if (Platform::GetErrorInfo(0, pErrorInfo.ReleaseAndGetAddressOf()) != Platform::S_OK ||
        !pErrorInfo) {
        return std::nullopt;
    }
    Platform::Bstr bstrDescription;
    if (pErrorInfo->GetDescription(bstrDescription.ReleaseAndGetAddressOf()) != Platform::S_OK) {
        return std::nullopt;
    }
    return std::string(bstrDescription.View());
}

}  // namespace

HRESULT CheckStatus(HRESULT hr, Platform::IUnknown& object, const IID& declaringIid) {
    if (Platform::Failed(hr)) {
        throw ComponentError(hr, Platform::SystemMessage(hr),
                             ComponentDescription(object, declaringIid));
    }
    return hr;
}

HRESULT GetInstrumentInfo(IReadWriteData4& reader, VARIANT* pVal) {
    return CheckStatus(reader.GetInstrumentInfo(pVal), reader, IID_IReadWriteData);
}
HRESULT GetMethodInfo(IReadWriteData4& reader, VARIANT* pVal) {
    return CheckStatus(reader.GetMethodInfo(pVal), reader, IID_IReadWriteData);
}
HRESULT OpenFileRead(IReadWriteData4& reader, BSTR FileName) {
    return CheckStatus(reader.OpenFileRead(FileName), reader, IID_IReadWriteData);
}
HRESULT CloseFile(IReadWriteData4& reader) {
    return CheckStatus(reader.CloseFile(), reader, IID_IReadWriteData);
}
HRESULT GetNumOfTraces(IReadWriteData4& reader, std::int16_t* NumTraces) {
    return CheckStatus(reader.GetNumOfTraces(NumTraces), reader, IID_IReadWriteData);
}
HRESULT GetTraceData(IReadWriteData4& reader, std::int32_t* pNumData, float** pData,
                     std::int16_t TraceNum, double* lfSliceWidth, std::int16_t* pTraceType) {
    return CheckStatus(reader.GetTraceData(pNumData, pData, TraceNum, lfSliceWidth, pTraceType),
                       reader, IID_IReadWriteData);
}

HRESULT OpenFile(IRead2D2& reader, BSTR FileName) {
    return CheckStatus(reader.OpenFile(FileName), reader, IID_IRead2D);
}
HRESULT CloseFile(IRead2D2& reader) {
    return CheckStatus(reader.CloseFile(), reader, IID_IRead2D);
}
HRESULT GetSpektrumData(IRead2D2& reader, std::int32_t SpektIndex, std::int32_t* pNumData,
                        float** pData) {
    return CheckStatus(reader.GetSpektrumData(SpektIndex, pNumData, pData), reader, IID_IRead2D);
}
HRESULT GetUVMinMax(IRead2D2& reader, double* pUVMin, double* pUVMax) {
    return CheckStatus(reader.GetUVMinMax(pUVMin, pUVMax), reader, IID_IRead2D);
}
HRESULT GetTimeMinMax(IRead2D2& reader, double* pTimeMin, double* pTimeMax) {
    return CheckStatus(reader.GetTimeMinMax(pTimeMin, pTimeMax), reader, IID_IRead2D);
}
HRESULT GetNumOfSpectra(IRead2D2& reader, std::int32_t* pNumSpec) {
    return CheckStatus(reader.GetNumOfSpectra(pNumSpec), reader, IID_IRead2D);
}
HRESULT GetPointsPerSpectra(IRead2D2& reader, std::int32_t* pSpecPoints) {
    return CheckStatus(reader.GetPointsPerSpectra(pSpecPoints), reader, IID_IRead2D);
}
double GetSpectTime(IRead2D2& reader, std::int32_t SpektIndex) {
    double dResult = 0.0;
    CheckStatus(reader.GetSpectTime(SpektIndex, &dResult), reader, IID_IRead2D2);
    return dResult;
}

}  // namespace Norv::Pevo::Lc::DuzU2::ReaderCalls
