// Conversion of the component's float buffers into arrays of doubles in the host's units.
#include "utilities/Utilities.h"

#include <fmt/format.h>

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

std::vector<double> ConvertWith(Converter pConverter, std::int32_t numDataPoints,
                                const float* pValues) {
    CheckBuffer(numDataPoints, pValues);
    const auto nPoints = static_cast<std::size_t>(numDataPoints);
    std::vector<double> arrResult(nPoints);
    for (std::size_t i = 0; i < nPoints; ++i) {
        arrResult[i] = pConverter(pValues[i]);
    }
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
