// SpectraSummary: the spectrum source of an analysis, if it offers one, with its number of
// spectra and the times of the first and the last.
//
// Reads only those two spectra's times; the source declaration is the analysis's shared
// record. Use from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "contracts/IAnalysis.h"
#include "host/DisposeHold.h"

namespace Norv::Pevo::Export {

struct SpectraSummary {
    std::shared_ptr<Lc::ISpectrumSourceDeclaration> pSource;
    std::int32_t nSpectra = 0;
    std::optional<double> dFirstTime;  // seconds; none without spectra
    std::optional<double> dLastTime;
};

// None when the analysis offers no spectra.
std::optional<SpectraSummary> ReadSpectraSummary(Lc::IAnalysis& analysis);

// A spectrum collection or a spectrum, disposed when it goes out of scope.
using CollectionHold = DisposeHold<Lc::ISpectrumCollection>;
using SpectrumHold = DisposeHold<Lc::ISpectrum>;

// The time of spectrum i of a collection; the spectrum is released at once.
double SpectrumTime(Lc::ISpectrumCollection& collection, std::int32_t i);

}  // namespace Norv::Pevo::Export
