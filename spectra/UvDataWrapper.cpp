#include "spectra/UvDataWrapper.h"

#include <fmt/format.h>

#include <filesystem>

#include "contracts/Errors.h"
#include "contracts/ReaderCalls.h"
#include "platform/Bstr.h"
#include "platform/DebugOutput.h"
#include "platform/TaskMemory.h"
#include "utilities/Utilities.h"

namespace Norv::Pevo::Lc::DuzU2 {

namespace {

// The component's time range is in minutes; the wrapper answers milliseconds.
constexpr double g_MinutesToMilliSeconds = 60000.0;

using Platform::S_OK;

// Files of this version carry no spectrum times of their own: they are computed.
constexpr std::int32_t s_ComputedTimesVersion = 256;

constexpr const char* s_CreateFailed = "VEDIZODEVUZUve::Read2D";
constexpr const char* s_OpenFailed = "VEDIZODEVUZUve::ReadWriteData, u2, OpenFile";
constexpr const char* s_TimeMinMaxFailed =
    "GetTimeMinMax: Could not get spectrum time for version {0}";
constexpr const char* s_NumOfSpectraFailed = "Could not get number of spectra from collection";
constexpr const char* s_UvMinMaxFailed = "CalculateUvXAxis: Could not min/max wavelength";
constexpr const char* s_PointsFailed = "CalculateUvXAxis: Could not get number of data points";
constexpr const char* s_SpectrumDataFailed =
    "GetSpektrumData: Could not get spectrum intensity data";
constexpr const char* s_AlreadyClosed = "check open failed: u2 file is already closed";
constexpr const char* s_DebugClosing = "closing u2 file";
constexpr const char* s_DebugDispose = "UvDataWrapper::~UvDataWrapper()";
constexpr const char* s_DebugLastResort = "UvDataWrapper::!UvDataWrapper()";

// The file index of a visible index when the first spectrum is hidden. Wraps like the
// component's own 32-bit arithmetic instead of overflowing.
std::int32_t NextIndex(std::int32_t index) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(index) + 1u);
}

}  // namespace

UvDataWrapper::UvDataWrapper(const std::string& path, std::uint32_t version)
    : m_ppRead2D(std::make_unique<Platform::ComPtr<IRead2D2>>()),
      m_sPath(path),
      m_Version(static_cast<std::int32_t>(version)),
      m_DeltaRT(0.0),
      m_StartRT(0.0),
      m_IgnoreFirstSpectrum(false),
      m_RefCount(0) {
    try {
        HRESULT hr = ReaderCalls::CreateReaderObject(CLSID_Read2D, *m_ppRead2D);
        if (hr != S_OK) throw ComponentError(hr, s_CreateFailed);
        OpenFile(path);
        std::error_code ec;
        const std::uintmax_t nLength = std::filesystem::file_size(path, ec);
        if (!ec) m_nFileLength = nLength;
        m_RefCount = 1;  // the creator's
        InitRetentionTimeDelta();
        DecideFirstSpectrum();
    } catch (...) {
        // No wrapper comes out of a failed construction: clean up as the last resort would.
        Platform::OutputDebugStringA(s_DebugLastResort);
        ReleaseWithoutClose();
        throw;
    }
}

UvDataWrapper::~UvDataWrapper() {
    if (m_bDisposed) return;
    Platform::OutputDebugStringA(s_DebugLastResort);
    ReleaseWithoutClose();
}

void UvDataWrapper::AddRef() noexcept {
    ++m_RefCount;
}

void UvDataWrapper::ReleaseRef() noexcept {
    if (m_RefCount == 0) return;
    --m_RefCount;
    if (m_RefCount == 0) Close();
}

void UvDataWrapper::GetUVMinMax(double& min, double& max) {
    CheckOpen();
    double dMin = 0.0;
    double dMax = 0.0;
    HRESULT hr = ReaderCalls::GetUVMinMax(**m_ppRead2D, &dMin, &dMax);
    if (hr != S_OK) throw ComponentError(hr, s_UvMinMaxFailed);
    min = dMin;
    max = dMax;
}

std::int32_t UvDataWrapper::GetPointsPerSpectra() {
    CheckOpen();
    std::int32_t nPoints = 0;
    HRESULT hr = ReaderCalls::GetPointsPerSpectra(**m_ppRead2D, &nPoints);
    if (hr != S_OK) throw ComponentError(hr, s_PointsFailed);
    return nPoints;
}

std::int32_t UvDataWrapper::GetNumOfSpectra() {
    const std::int32_t nSpectra = GetNumOfSpectraNonSkipping();
    return m_IgnoreFirstSpectrum ? nSpectra - 1 : nSpectra;
}

double UvDataWrapper::GetSpectrumTime(std::int32_t index) {
    return GetSpectrumTimeNonSkipping(m_IgnoreFirstSpectrum ? NextIndex(index) : index);
}

DoubleArray UvDataWrapper::GetSpectrumData(std::int32_t index) {
    return GetSpectrumDataNonSkipping(m_IgnoreFirstSpectrum ? NextIndex(index) : index);
}

void UvDataWrapper::Close() noexcept {
    if (!m_ppRead2D) return;
    Platform::OutputDebugStringA(s_DebugClosing);
    try {
        ReaderCalls::CloseFile(**m_ppRead2D);  // its status does not matter
    } catch (...) {
        // A file that fails to close is closed as far as this wrapper is concerned.
    }
    m_ppRead2D.reset();
    m_RefCount = 0;
}

void UvDataWrapper::Dispose() noexcept {
    if (m_bDisposed) return;
    m_bDisposed = true;
    Platform::OutputDebugStringA(s_DebugDispose);
    Close();
}

void UvDataWrapper::OpenFile(const std::string& path) {
    Platform::Bstr bstrPath(path);  // freed on every way out of this call
    // A file name that could not be allocated is out of memory, not an empty name.
    if (!bstrPath.Get()) {
        throw ComponentError(Platform::E_OUTOFMEMORY,
                             Platform::SystemMessage(Platform::E_OUTOFMEMORY));
    }
    HRESULT hr = ReaderCalls::OpenFile(**m_ppRead2D, bstrPath.Get());
    if (hr != S_OK) throw ComponentError(hr, s_OpenFailed);
}

void UvDataWrapper::InitRetentionTimeDelta() {
    if (m_Version != s_ComputedTimesVersion) return;
    double dMin = 0.0;
    double dMax = 0.0;
    HRESULT hr = ReaderCalls::GetTimeMinMax(**m_ppRead2D, &dMin, &dMax);
    if (hr != S_OK) {
        throw ComponentError(hr, fmt::format(fmt::runtime(s_TimeMinMaxFailed), m_Version));
    }
    m_StartRT = dMin;
    const std::int32_t nSpectra = GetNumOfSpectraNonSkipping();
    if (nSpectra > 1) m_DeltaRT = (dMax - dMin) / static_cast<double>(nSpectra - 1);
    m_StartRT *= g_MinutesToMilliSeconds;
    m_DeltaRT *= g_MinutesToMilliSeconds;
}

void UvDataWrapper::DecideFirstSpectrum() {
    if (GetNumOfSpectraNonSkipping() <= 1) return;
    const double dTime0 = GetSpectrumTimeNonSkipping(0);
    const double dTime1 = GetSpectrumTimeNonSkipping(1);
    m_IgnoreFirstSpectrum = dTime0 >= dTime1;  // false when either is NaN
}

std::int32_t UvDataWrapper::GetNumOfSpectraNonSkipping() {
    CheckOpen();
    std::int32_t nSpectra = 0;
    HRESULT hr = ReaderCalls::GetNumOfSpectra(**m_ppRead2D, &nSpectra);
    if (hr != S_OK) throw ComponentError(hr, s_NumOfSpectraFailed);
    return nSpectra;
}

double UvDataWrapper::GetSpectrumTimeNonSkipping(std::int32_t index) {
    CheckOpen();
    if (m_Version == s_ComputedTimesVersion) {
        return m_StartRT + m_DeltaRT * static_cast<double>(index);
    }
    return ReaderCalls::GetSpectTime(**m_ppRead2D, index);
}

DoubleArray UvDataWrapper::GetSpectrumDataNonSkipping(std::int32_t index) {
    CheckOpen();
    std::int32_t nCount = 0;
    float* pData = nullptr;
    HRESULT hr = S_OK;
    try {
        hr = ReaderCalls::GetSpektrumData(**m_ppRead2D, index, &nCount, &pData);
    } catch (...) {
        Platform::CoTaskMemFree(pData);  // handed out together with the failure
        throw;
    }
    Platform::TaskMemPtr<float> pValues(pData);  // freed once copied, or on the way out
    if (hr != S_OK) throw ComponentError(hr, s_SpectrumDataFailed);
    return Utilities::ConvertData(nCount, pValues.get());
}

void UvDataWrapper::CheckOpen() const {
    if (!m_ppRead2D) throw InvalidOperationError(s_AlreadyClosed);
}

void UvDataWrapper::ReleaseWithoutClose() noexcept {
    try {
        m_ppRead2D.reset();
    } catch (...) {
        // The last resort must not fail.
    }
}

}  // namespace Norv::Pevo::Lc::DuzU2
