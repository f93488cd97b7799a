// FakeRead2D: the scripted fake of the reader component's Read2D class (.u2 files): IRead2D2
// with ISupportErrorInfo and IRunnableObject.
//
// Made only by the class factory that a FakeComponent registers; answers from the session's
// script and acquisition (see FakeComponent.h). Deletes itself at its last Release. One thread.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "contracts/IRead2D2.h"
#include "platform/ErrorInfo.h"
#include "tests/fakes/FakeComObject.h"

namespace DuzU2Test {

class FakeRead2D final
    : public FakeComObject<FakeRead2D, Norv::Pevo::Lc::DuzU2::IRead2D2,
                           Norv::Pevo::Lc::DuzU2::IID_IRead2D, FakeClass::Read2D> {
public:
    using HRESULT = Norv::Pevo::Platform::HRESULT;
    using IID = Norv::Pevo::Platform::IID;
    using BSTR = Norv::Pevo::Platform::BSTR;

    static constexpr const char* s_pszInterface = "IRead2D2";
    static constexpr const char* s_pszBaseInterface = "IRead2D";

    HRESULT OpenFile(BSTR FileName) override;
    HRESULT CloseFile() override;
    HRESULT GetSpektrumData(std::int32_t SpektIndex, std::int32_t* pNumData,
                            float** pData) override;
    HRESULT GetUVMinMax(double* pUVMin, double* pUVMax) override;
    HRESULT GetTimeMinMax(double* pTimeMin, double* pTimeMax) override;
    HRESULT GetNumOfSpectra(std::int32_t* pNumSpec) override;
    HRESULT GetPointsPerSpectra(std::int32_t* pSpecPoints) override;
    HRESULT GetSpectTime(std::int32_t SpektIndex, double* pResult) override;

private:
    friend FakeComObject;
    explicit FakeRead2D(std::shared_ptr<FakeState> pState) : FakeComObject(std::move(pState)) {}
    ~FakeRead2D() = default;
    // Logs and answers a reading call; a call without an open file answers E_UNEXPECTED.
    FakeAnswer NextRead(FakeCall call, const std::string& sText);
    // The spectrum at a file index, or null.
    const FakeSpectrum* Spectrum(std::int32_t index) const;
};

}  // namespace DuzU2Test
