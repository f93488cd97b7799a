// SpectrumCollection: the spectra of the .u2 file, counted once at creation and handed out one
// by one by visible index.
//
// It shares the spectra wrapper and holds one reference on its open file from creation until
// Dispose. Item makes a new Spectrum, owned by the caller, with a reference of its own that
// outlives the collection. Used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "contracts/ISpectrumCollection.h"
#include "spectra/UvDataWrapper.h"

namespace Norv::Pevo::Lc::DuzU2 {

class SpectrumCollection final : public Lc::ISpectrumCollection {
public:
    // Reads the number of visible spectra, then takes a reference on the wrapper. Raises what
    // GetNumOfSpectra raises, and then holds no reference. The wrapper must not be null.
    explicit SpectrumCollection(std::shared_ptr<UvDataWrapper> pUvDataWrapper);
    SpectrumCollection(const SpectrumCollection&) = delete;
    SpectrumCollection& operator=(const SpectrumCollection&) = delete;

    // The count read at creation.
    std::int32_t NumberOfSpectra() const override { return m_NumberOfSpectra; }
    // A new spectrum for `index`; the index is not checked and no component call is made.
    std::shared_ptr<Lc::ISpectrum> Item(std::int32_t index) override;
    // Gives the collection's reference back, the first time only.
    void Dispose() override;

private:
    std::shared_ptr<UvDataWrapper> m_pUvDataWrapper;  // shared; one reference held on it
    std::int32_t m_NumberOfSpectra;                   // visible spectra at creation
    bool m_bDisposed = false;                         // the reference was given back
};

}  // namespace Norv::Pevo::Lc::DuzU2
