// The host's view of the times (seconds) and values of one trace.
//
// Immutable; Times() and Values() return the same arrays at every call. Safe to read from
// several threads. Dispose releases nothing.
#pragma once

#include "contracts/HostArray.h"

namespace Norv::Pevo::Lc {

class ITraceDataCollection {
public:
    virtual ~ITraceDataCollection() = default;

    virtual const DoubleArray& Times() const = 0;
    virtual const DoubleArray& Values() const = 0;
    virtual void Dispose() = 0;
};

}  // namespace Norv::Pevo::Lc
