// Conversion of the component's float buffers into arrays of doubles in the host's units.
#include "utilities/Utilities.h"

#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "contracts/Errors.h"

namespace Norv::Pevo::Lc::DuzU2::Utilities {

namespace {

constexpr double g_SecondsPerMinute = 60.0;  // time traces are stored in minutes
constexpr double g_MicroPerMilli = 1000.0;   // the flow is stored in milli units

constexpr std::int16_t s_CodeFlow = 261;  // the one trace stored in milli units

// Each converter widens first and multiplies in double, so that a result keeps the exact
// value of the stored float times the factor.
double IdentityConverter(float input) { return static_cast<double>(input); }
double MinuteToSecondConverter(float input) {
    return static_cast<double>(input) * g_SecondsPerMinute;
}
double MilliToMicroConverter(float input) { return static_cast<double>(input) * g_MicroPerMilli; }

// Refuses counts that cannot make an array, and buffers that cannot hold the count, before
// anything is read.
void CheckBuffer(std::int32_t numDataPoints, const float* pValues) {
    if (numDataPoints < 0) {
        throw ArgumentOutOfRangeError(fmt::format(
            "The number of data points must not be negative, but is {0}.", numDataPoints));
    }
    if (numDataPoints > 0 && pValues == nullptr) {
        throw InvalidArgumentError(fmt::format(
            "No buffer was given for {0} data points.", numDataPoints));
    }
}

// Reads the floats of a buffer as the doubles that a converter makes of them, for building the
// result in one pass: a vector built from a range of these constructs its elements in place,
// with no zero-filling first. The converter is a template argument, so the loop calls it
// directly (the compiler may vectorise it) and every value is exactly the converter's result.
template <Converter pConverter>
class ConvertingIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;

    explicit ConvertingIterator(const float* p) : m_p(p) {}

    double operator*() const { return pConverter(*m_p); }
    double operator[](difference_type n) const { return pConverter(m_p[n]); }
    ConvertingIterator& operator++() {
        ++m_p;
        return *this;
    }
    ConvertingIterator operator++(int) { return ConvertingIterator(m_p++); }
    ConvertingIterator& operator--() {
        --m_p;
        return *this;
    }
    ConvertingIterator operator--(int) { return ConvertingIterator(m_p--); }
    ConvertingIterator& operator+=(difference_type n) {
        m_p += n;
        return *this;
    }
    ConvertingIterator& operator-=(difference_type n) {
        m_p -= n;
        return *this;
    }
    friend ConvertingIterator operator+(ConvertingIterator it, difference_type n) { return it += n; }
    friend ConvertingIterator operator+(difference_type n, ConvertingIterator it) { return it += n; }
    friend ConvertingIterator operator-(ConvertingIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(ConvertingIterator a, ConvertingIterator b) { return a.m_p - b.m_p; }
    friend auto operator<=>(ConvertingIterator a, ConvertingIterator b) = default;

private:
    const float* m_p;  // the next float to convert
};

// Arrays of this size or more are prepared before they are written.
constexpr std::size_t s_LargeArrayBytes = std::size_t{2} << 20;  // 2 MiB

// A new array's memory is fresh: each first touch of a page faults, and for a large array the
// faults cost several times the conversion itself. Asking the kernel for huge pages and for
// all pages at once, before the first write, makes that cost small. The array's contents are
// not changed (there are none yet); a kernel without these calls simply ignores the advice.
void PrepareLargeArray(double* pData, std::size_t nBytes) {
    if (nBytes < s_LargeArrayBytes) return;
    static const auto s_nPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto uBegin = (reinterpret_cast<std::uintptr_t>(pData) + s_nPage - 1) & ~(s_nPage - 1);
    const auto uEnd = (reinterpret_cast<std::uintptr_t>(pData) + nBytes) & ~(s_nPage - 1);
    if (uEnd <= uBegin) return;
    void* pBegin = reinterpret_cast<void*>(uBegin);
    ::madvise(pBegin, uEnd - uBegin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    ::madvise(pBegin, uEnd - uBegin, MADV_POPULATE_WRITE);
#endif
}

template <Converter pConverter>
std::vector<double> ConvertAll(std::size_t nPoints, const float* pValues) {
    std::vector<double> arrResult;
    arrResult.reserve(nPoints);
    PrepareLargeArray(arrResult.data(), nPoints * sizeof(double));
    arrResult.insert(arrResult.end(), ConvertingIterator<pConverter>(pValues),
                     ConvertingIterator<pConverter>(pValues + nPoints));
    return arrResult;
}

// The converter is looked up once, by the caller; here it only picks the loop made for it.
std::vector<double> ConvertWith(Converter pConverter, std::int32_t numDataPoints,
                                const float* pValues) {
    CheckBuffer(numDataPoints, pValues);
    const auto nPoints = static_cast<std::size_t>(numDataPoints);
    if (nPoints == 0) return {};
    if (pConverter == &MinuteToSecondConverter) return ConvertAll<&MinuteToSecondConverter>(nPoints, pValues);
    if (pConverter == &MilliToMicroConverter) return ConvertAll<&MilliToMicroConverter>(nPoints, pValues);
    if (pConverter == &IdentityConverter) return ConvertAll<&IdentityConverter>(nPoints, pValues);
    std::vector<double> arrResult;  // a converter of no known kind: one call per value
    arrResult.reserve(nPoints);
    PrepareLargeArray(arrResult.data(), nPoints * sizeof(double));
    for (std::size_t i = 0; i < nPoints; ++i) arrResult.push_back(pConverter(pValues[i]));
    return arrResult;
}

}  // namespace

Converter MapTraceDataConverter(std::int16_t kwTraceType) noexcept {
    if (IsTimeTraceCode(kwTraceType)) {
        return &MinuteToSecondConverter;
    }
    if (kwTraceType == s_CodeFlow) {
        return &MilliToMicroConverter;
    }
    return &IdentityConverter;
}

std::vector<double> ScaleAndConvertTrace(std::int16_t kwTraceType, std::int32_t numDataPoints,
                                         const float* pValues) {
    return ConvertWith(MapTraceDataConverter(kwTraceType), numDataPoints, pValues);
}

std::vector<double> ConvertData(std::int32_t numDataPoints, const float* pValues) {
    return ConvertWith(&IdentityConverter, numDataPoints, pValues);
}

}  // namespace Norv::Pevo::Lc::DuzU2::Utilities
