/*
 * Summarises the first spectrum source an analysis declares, holding each collection or spectrum
 * only as long as it is read.
 */
#include "export/format/SpectraSummary.h"

namespace Norv::Pevo::Export {

double SpectrumTime(Lc::ISpectrumCollection& collection, std::int32_t i) {
    const SpectrumHold spectrum(collection.Item(i));
    return spectrum->Time();
}

std::optional<SpectraSummary> ReadSpectraSummary(Lc::IAnalysis& analysis) {
    const auto arrSources = analysis.GetSpectrumSourceDeclarations();
    if (arrSources.empty()) return std::nullopt;
    SpectraSummary summary;
    summary.pSource = arrSources.front();
    const CollectionHold collection(
        analysis.GetSpectrumCollection(summary.pSource->SpectrumCollectionId()));
    // Without a collection the source is still reported, with a count of 0 and no times.
    if (!collection.Get()) return summary;
    summary.nSpectra = collection.Get()->NumberOfSpectra();
    if (summary.nSpectra > 0) {
        summary.dFirstTime = SpectrumTime(*collection.Get(), 0);
        // With a single spectrum this is index 0 again, so both times are equal.
        summary.dLastTime = SpectrumTime(*collection.Get(), summary.nSpectra - 1);
    }
    return summary;
}

}  // namespace Norv::Pevo::Export
