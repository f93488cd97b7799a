// The host's view of one source of spectra: its wavelength axis and where it comes from.
//
// Immutable; XAxis() returns the same array at every call. Dispose releases nothing.
#pragma once

#include <cstdint>
#include <string>

#include "contracts/HostArray.h"
#include "contracts/HostTypes.h"

namespace Norv::Pevo::Lc {

class ISpectrumSourceDeclaration {
public:
    virtual ~ISpectrumSourceDeclaration() = default;

    virtual const DoubleArray& XAxis() const = 0;
    virtual Unit XAxisUnit() const = 0;
    virtual const std::string& Description() const = 0;
    virtual const std::string& Instrument() const = 0;
    virtual const std::string& InstrumentId() const = 0;
    // The id to pass to IAnalysis::GetSpectrumCollection.
    virtual std::int32_t SpectrumCollectionId() const = 0;
    virtual double TimeOffset() const = 0;
    virtual void Dispose() = 0;
};

}  // namespace Norv::Pevo::Lc
