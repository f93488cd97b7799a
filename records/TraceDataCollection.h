// TraceDataCollection: the times (seconds) and values of one trace, as handed to the host.
//
// Takes over the arrays it is given. When there are more than one time and the first time is
// strictly greater than the second, the first point of both arrays is dropped (the values are
// then cut to the length of the times). Absent times (a trace without time trace whose times
// cannot be computed) are kept as an empty times array with the values whole: nothing is
// dropped and no value is lost. Immutable afterwards; safe to read from several threads.
#pragma once

#include <optional>
#include <vector>

#include "contracts/HostArray.h"
#include "contracts/ITraceDataCollection.h"

namespace Norv::Pevo::Lc::DuzU2 {

class TraceDataCollection final : public ITraceDataCollection {
public:
    // Raises InvalidArgumentError when a point is dropped and the values are fewer than the
    // times.
    TraceDataCollection(std::optional<DoubleArray> arrTimes, DoubleArray arrValues);

    const DoubleArray& Times() const override { return m_arrTimes; }
    const DoubleArray& Values() const override { return m_arrValues; }
    void Dispose() override { Dispose(true); }

protected:
    virtual void Dispose(bool /*disposing*/) {}  // holds no resource

private:
    DoubleArray m_arrTimes;   // time of each point
    DoubleArray m_arrValues;  // value of each point
};

}  // namespace Norv::Pevo::Lc::DuzU2
