// UvDataWrapper: the reference-counted owner of the reader component's Read2D object for one
// .u2 spectra file.
//
// It answers the wavelength range, the points per spectrum, the number of spectra and each
// spectrum's time (milliseconds) and intensities. Version-256 files have computed times; a first
// spectrum whose time is not below the second's is hidden, shifting the visible indices by one.
// Storage is shared through std::shared_ptr by the analysis, the collections and the spectra;
// the explicit count (AddRef/ReleaseRef) alone decides when the file closes, and Close closes it
// whatever the count. Destroying a wrapper that was never disposed is the last-resort clean-up:
// the reader object is released without CloseFile. Used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contracts/HostArray.h"
#include "contracts/IRead2D2.h"
#include "platform/ComPtr.h"

namespace Norv::Pevo::Lc::DuzU2 {

class UvDataWrapper {
public:
    // Creates the reader object, opens `path`, takes the creator's reference (count 1) and
    // decides whether the first spectrum is hidden. Raises the component errors of the
    // construction; a reader object created before the failure is released without CloseFile.
    UvDataWrapper(const std::string& path, std::uint32_t version);
    UvDataWrapper(const UvDataWrapper&) = delete;
    UvDataWrapper& operator=(const UvDataWrapper&) = delete;
    // The last-resort clean-up, unless Dispose ran.
    ~UvDataWrapper();

    void AddRef() noexcept;
    // Count minus one if positive; closes the file when it reaches 0.
    void ReleaseRef() noexcept;
    std::uint32_t RefCount() const noexcept { return m_RefCount; }
    // The .u2 file, and its length right after it was opened (what bounds the counts it
    // gives), none when the system could not tell it.
    const std::string& Path() const noexcept { return m_sPath; }
    std::optional<std::uintmax_t> FileLength() const noexcept { return m_nFileLength; }

    void GetUVMinMax(double& min, double& max);
    std::int32_t GetPointsPerSpectra();
    // Visible spectra.
    std::int32_t GetNumOfSpectra();
    // Milliseconds; visible index, not checked against the count.
    double GetSpectrumTime(std::int32_t index);
    DoubleArray GetSpectrumData(std::int32_t index);

    // Closes the file and releases the reader object at once, whatever the count.
    void Close() noexcept;
    // Deterministic release: debug line "UvDataWrapper::~UvDataWrapper()", then Close.
    void Dispose() noexcept;

private:
    std::int32_t GetNumOfSpectraNonSkipping();
    double GetSpectrumTimeNonSkipping(std::int32_t index);
    DoubleArray GetSpectrumDataNonSkipping(std::int32_t index);
    void CheckOpen() const;
    // Opens the file through the reader; the path's BSTR is freed on every way out.
    void OpenFile(const std::string& path);
    void InitRetentionTimeDelta();
    // Hides the file's spectrum 0 when its time is not below that of spectrum 1.
    void DecideFirstSpectrum();
    void ReleaseWithoutClose() noexcept;

    std::unique_ptr<Platform::ComPtr<IRead2D2>> m_ppRead2D;  // the open reader, or null
    std::string m_sPath;                                     // the .u2 file
    std::optional<std::uintmax_t> m_nFileLength;  // its length, taken right after it was opened
    std::int32_t m_Version;                       // file version from the header test
    double m_DeltaRT;                             // ms between spectra, version 256 only
    double m_StartRT;                             // ms of file spectrum 0, version 256 only
    bool m_IgnoreFirstSpectrum;                   // file spectrum 0 is hidden
    std::uint32_t m_RefCount;                     // holders; 0 when closed
    bool m_bDisposed = false;                     // Dispose ran: the destructor does nothing more
};

}  // namespace Norv::Pevo::Lc::DuzU2
