// The host's view of the spectra of one source.
//
// Item(i) makes a new spectrum object for index i (0 to NumberOfSpectra() - 1); the index is
// checked only when the spectrum is read. Dispose gives back the collection's hold on the file;
// use from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "contracts/ISpectrum.h"

namespace Norv::Pevo::Lc {

class ISpectrumCollection {
public:
    virtual ~ISpectrumCollection() = default;

    virtual std::int32_t NumberOfSpectra() const = 0;
    virtual std::shared_ptr<ISpectrum> Item(std::int32_t index) = 0;
    virtual void Dispose() = 0;
};

}  // namespace Norv::Pevo::Lc
