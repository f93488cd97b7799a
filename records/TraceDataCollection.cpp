#include "records/TraceDataCollection.h"

#include <fmt/format.h>

#include "contracts/Errors.h"

namespace Norv::Pevo::Lc::DuzU2 {

namespace {

// Whether the first point must go: more than one time, and the first strictly (and, for a
// not-a-number, unordered never) greater than the second.
bool FirstPointDropped(const DoubleArray& arrTimes) {
    return arrTimes.size() > 1 && arrTimes[0] > arrTimes[1];
}

// Elements 1 to n of arr, n = count; arr holds at least count + 1 elements.
DoubleArray WithoutFirst(const DoubleArray& arr, std::size_t count) {
    const auto first = arr.begin() + 1;
    return DoubleArray(first, first + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

TraceDataCollection::TraceDataCollection(std::optional<DoubleArray> arrTimes, DoubleArray arrValues)
    : m_arrTimes(arrTimes ? std::move(*arrTimes) : DoubleArray{}),
      m_arrValues(std::move(arrValues)) {
    if (!FirstPointDropped(m_arrTimes)) {
        return;
    }
    if (m_arrValues.size() < m_arrTimes.size()) {
        throw InvalidArgumentError(fmt::format(
            "The trace has {0} times but only {1} values, too few to drop its first point.",
            m_arrTimes.size(), m_arrValues.size()));
    }
    const std::size_t nKept = m_arrTimes.size() - 1;
    DoubleArray arrTimesKept = WithoutFirst(m_arrTimes, nKept);
    DoubleArray arrValuesKept = WithoutFirst(m_arrValues, nKept);
    m_arrTimes = std::move(arrTimesKept);
    m_arrValues = std::move(arrValuesKept);
}

}  // namespace Norv::Pevo::Lc::DuzU2
