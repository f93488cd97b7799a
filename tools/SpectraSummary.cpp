#include "tools/SpectraSummary.h"

namespace Norv::Pevo::Tools {

CollectionHold::~CollectionHold() {
    try {
        if (m_pCollection) m_pCollection->Dispose();
    } catch (...) {
        // Release is the last step; a failure here has nowhere to go.
    }
}

double SpectrumTime(Lc::ISpectrumCollection& collection, std::int32_t i) {
    const auto pSpectrum = collection.Item(i);
    struct Release {
        Lc::ISpectrum& spectrum;
        ~Release() {
            try {
                spectrum.Dispose();
            } catch (...) {
            }
        }
    } release{*pSpectrum};
    return pSpectrum->Time();
}

std::optional<SpectraSummary> ReadSpectraSummary(Lc::IAnalysis& analysis) {
    const auto arrSources = analysis.GetSpectrumSourceDeclarations();
    if (arrSources.empty()) return std::nullopt;
    SpectraSummary summary;
    summary.pSource = arrSources.front();
    const CollectionHold collection(analysis.GetSpectrumCollection(summary.pSource->SpectrumCollectionId()));
    if (!collection.Get()) return summary;
    summary.nSpectra = collection.Get()->NumberOfSpectra();
    if (summary.nSpectra > 0) {
        summary.dFirstTime = SpectrumTime(*collection.Get(), 0);
        summary.dLastTime = SpectrumTime(*collection.Get(), summary.nSpectra - 1);
    }
    return summary;
}

}  // namespace Norv::Pevo::Tools
