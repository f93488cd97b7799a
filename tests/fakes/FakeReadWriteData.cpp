#include "tests/fakes/FakeReadWriteData.h"

#include <cstring>
#include <utility>

#include "platform/TaskMemory.h"
#include "platform/Variant.h"

namespace DuzU2Test {

namespace P = Norv::Pevo::Platform;
namespace L = Norv::Pevo::Lc::DuzU2;

namespace {

constexpr P::VARTYPE s_RecordVariantType = P::VT_ARRAY | P::VT_VARIANT;

FakeAnswer OutOfRange(const std::string& sWhat) {
    FakeAnswer answer;
    answer.hr = P::E_INVALIDARG;
    answer.sDescription = sWhat + " does not exist";
    return answer;
}

}  // namespace

P::HRESULT FakeReadWriteData::OpenFileRead(BSTR FileName) {
    FakeAnswer answer =
        m_core.Next(FakeCall::OpenFileRead, "OpenFileRead(" + std::string(P::View(FileName)) + ")");
    if (answer.hr == P::S_OK) m_core.SetOpen(true);
    return m_core.Finish(answer, L::IID_IReadWriteData);
}

P::HRESULT FakeReadWriteData::CloseFile() {
    FakeAnswer answer = m_core.Next(FakeCall::CloseFile, "CloseFile");
    if (answer.hr == P::S_OK) m_core.SetOpen(false);
    return m_core.Finish(answer, L::IID_IReadWriteData);
}

P::HRESULT FakeReadWriteData::GetNumOfTraces(std::int16_t* NumTraces) {
    FakeAnswer answer = m_core.Next(FakeCall::GetNumOfTraces, "GetNumOfTraces");
    if (answer.hr == P::S_OK && !m_core.IsOpen()) answer = NotOpenAnswer();
    if (FakeObjectCore::Writes(answer)) {
        const auto nDefault = static_cast<std::int32_t>(m_core.State().acquisition.arrTraces.size());
        *NumTraces = static_cast<std::int16_t>(answer.nCount.value_or(nDefault));
    }
    return m_core.Finish(answer, L::IID_IReadWriteData);
}

P::HRESULT FakeReadWriteData::GetTraceData(std::int32_t* pNumData, float** pData,
                                           std::int16_t TraceNum, double* lfSliceWidth,
                                           std::int16_t* pTraceType) {
    FakeAnswer answer =
        m_core.Next(FakeCall::GetTraceData, "GetTraceData(" + std::to_string(TraceNum) + ")");
    if (answer.hr == P::S_OK && !m_core.IsOpen()) answer = NotOpenAnswer();
    const auto& arrTraces = m_core.State().acquisition.arrTraces;
    const bool bExists = TraceNum >= 0 && static_cast<std::size_t>(TraceNum) < arrTraces.size();
    const bool bScripted = answer.arrValues || answer.nCount;
    if (answer.hr == P::S_OK && !bExists && !bScripted) {
        answer = OutOfRange("trace " + std::to_string(TraceNum));
    }
    if (!FakeObjectCore::Writes(answer)) return m_core.Finish(answer, L::IID_IReadWriteData);

    const FakeTrace trace = bExists ? arrTraces[static_cast<std::size_t>(TraceNum)] : FakeTrace{};
    const std::vector<float>& arrValues = answer.arrValues ? *answer.arrValues : trace.arrValues;
    if (!FakeObjectCore::AllocateBuffer(arrValues, pData)) return P::E_OUTOFMEMORY;
    *pNumData = answer.nCount.value_or(static_cast<std::int32_t>(arrValues.size()));
    *lfSliceWidth = answer.dFirst.value_or(trace.dSliceWidth);
    *pTraceType = answer.iTraceType.value_or(trace.iCode);
    return m_core.Finish(answer, L::IID_IReadWriteData);
}

P::HRESULT FakeReadWriteData::GetInstrumentInfo(VARIANT* pVal) {
    const auto& record = m_core.State().acquisition.instrument.m_arrBytes;
    return Record(FakeCall::GetInstrumentInfo, "GetInstrumentInfo", record.data(), record.size(),
                  pVal);
}

P::HRESULT FakeReadWriteData::GetMethodInfo(VARIANT* pVal) {
    const auto& record = m_core.State().acquisition.method.m_arrBytes;
    return Record(FakeCall::GetMethodInfo, "GetMethodInfo", record.data(), record.size(), pVal);
}

P::HRESULT FakeReadWriteData::Record(FakeCall call, const char* pszName,
                                     const unsigned char* pRecord, std::size_t cbRecord,
                                     VARIANT* pVal) {
    FakeAnswer answer = m_core.Next(call, pszName);
    if (answer.hr == P::S_OK && !m_core.IsOpen()) answer = NotOpenAnswer();
    if (FakeObjectCore::Writes(answer) && !FillRecord(answer, pRecord, cbRecord, pVal)) {
        return P::E_OUTOFMEMORY;
    }
    return m_core.Finish(answer, L::IID_IReadWriteData);
}

bool FakeReadWriteData::FillRecord(const FakeAnswer& answer, const unsigned char* pRecord,
                                   std::size_t cbRecord, VARIANT* pVal) {
    if (answer.arrRecord) {
        pRecord = answer.arrRecord->data();
        cbRecord = answer.arrRecord->size();
    }
    pVal->vt = answer.vtRecord.value_or(s_RecordVariantType);
    pVal->parray = nullptr;
    if ((pVal->vt & P::VT_ARRAY) == 0 || answer.bNoRecordArray) return true;

    // The record's bytes are the array's data area, whatever its declared element type.
    const bool bVariants = pVal->vt == s_RecordVariantType;
    const std::size_t cbElement = bVariants ? sizeof(VARIANT) : 1;
    const auto nElements = static_cast<std::uint32_t>((cbRecord + cbElement - 1) / cbElement);
    P::SAFEARRAY* psa = P::SafeArrayCreateVector(bVariants ? P::VT_VARIANT : P::VT_UI1, 0, nElements);
    if (!psa) return false;
    void* pvData = nullptr;
    P::SafeArrayAccessData(psa, &pvData);
    if (cbRecord > 0) std::memcpy(pvData, pRecord, cbRecord);
    P::SafeArrayUnaccessData(psa);
    pVal->parray = psa;
    return true;
}

}  // namespace DuzU2Test
