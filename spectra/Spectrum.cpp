#include "spectra/Spectrum.h"

#include <utility>

namespace Norv::Pevo::Lc::DuzU2 {

Spectrum::Spectrum(std::int32_t index, std::shared_ptr<UvDataWrapper> pUvDataWrapper)
    : m_SpecIndex(index), m_pUvDataWrapper(std::move(pUvDataWrapper)) {
    m_pUvDataWrapper->AddRef();
}

double Spectrum::Time() const {
    return m_pUvDataWrapper->GetSpectrumTime(m_SpecIndex) * s_MilliSecondsToSeconds;
}

DoubleArray Spectrum::Intensity() const {
    return m_pUvDataWrapper->GetSpectrumData(m_SpecIndex);
}

void Spectrum::Dispose() {
    if (m_bDisposed) return;  // a second release would take another holder's reference
    m_bDisposed = true;
    m_pUvDataWrapper->ReleaseRef();
}

}  // namespace Norv::Pevo::Lc::DuzU2
