// The host's view of the times (seconds) and values of one trace.
//
// Immutable; Times() and Values() return the same arrays at every call. Safe to read from
// several threads. Dispose releases nothing.
#pragma once

#include <vector>

namespace Norv::Pevo::Lc {

class ITraceDataCollection {
public:
    virtual ~ITraceDataCollection() = default;

    virtual const std::vector<double>& Times() const = 0;
    virtual const std::vector<double>& Values() const = 0;
    virtual void Dispose() = 0;
};

}  // namespace Norv::Pevo::Lc
