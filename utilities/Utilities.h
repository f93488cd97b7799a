// Utilities: stateless functions of the reader module, safe to call from any thread.
//
// The mapping of raw trace codes (the signed 16-bit code the reader component gives each trace)
// to host trace kinds and to the codes of their time traces; the conversion of raw float
// buffers into doubles in the host's units; the decoding of the records' 8-bit texts.
//
//   auto arrSeconds = Utilities::ScaleAndConvertTrace(257, n, pValues);  // minutes -> seconds
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/HostArray.h"
#include "contracts/HostTypes.h"

namespace Norv::Pevo::Lc::DuzU2::Utilities {

// Raw trace code of "no time trace in the file" (code 1) and of a pair without time trace.
inline constexpr std::int16_t s_NoTimeTrace = -32768;

// Host trace kind of a raw trace code; TraceType 65535 for codes without a kind. Total.
Lc::TraceType MapTraceType(std::int16_t kwTraceType) noexcept;
// Raw code of the time trace holding the times of a trace; 0 when none is known, -32768 for
// code 1. Total.
std::int16_t MapToTimeTraceType(std::int16_t kwTraceType) noexcept;
// Whether the code is one of the time-trace codes 16, 32, 64 and 257.
bool IsTimeTraceCode(std::int16_t kwTraceType) noexcept;

using Converter = double (*)(float input);
// The converter for a raw trace code: minutes to seconds for time traces, milli to micro for
// the flow, the identity otherwise. Total.
Converter MapTraceDataConverter(std::int16_t kwTraceType) noexcept;

// numDataPoints values of pValues, converted as the code says. pValues is not read for a count
// of 0. Raises ArgumentOutOfRangeError for a negative count.
DoubleArray ScaleAndConvertTrace(std::int16_t kwTraceType, std::int32_t numDataPoints,
                                 const float* pValues);
// numDataPoints values of pValues widened to double; the same rules otherwise.
DoubleArray ConvertData(std::int32_t numDataPoints, const float* pValues);

// An 8-bit text of the records (Windows-1252) as UTF-8.
std::string DecodeAnsi(std::string_view sText);
// Lower case of an ASCII/UTF-8 text, culture-invariant (only A-Z and the Latin-1 capitals
// are folded).
std::string ToLowerInvariant(std::string_view sText);

}  // namespace Norv::Pevo::Lc::DuzU2::Utilities
