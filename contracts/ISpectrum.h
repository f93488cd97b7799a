// The host's view of one spectrum: its time (seconds) and its intensities.
//
// Each access reads the spectra file again. Dispose gives back the spectrum's hold on the
// file; use from one thread at a time, like the analysis it came from.
#pragma once

#include "contracts/HostArray.h"

namespace Norv::Pevo::Lc {

class ISpectrum {
public:
    virtual ~ISpectrum() = default;

    virtual double Time() const = 0;
    // A new array at every call.
    virtual DoubleArray Intensity() const = 0;
    virtual void Dispose() = 0;
};

}  // namespace Norv::Pevo::Lc
