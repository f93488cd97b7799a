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

// Raw trace codes known to the module, the one table of them. Compared as whole values, never
// as bit sets.
inline constexpr std::int16_t s_CodeNoTimeTrace = 1;  // detector chromatogram without time trace
inline constexpr std::int16_t s_CodeDad = 2;          // DAD chromatogram
inline constexpr std::int16_t s_CodeChrom4 = 4;       // detector chromatogram, times in code 16
inline constexpr std::int16_t s_CodeChromDummy = 8;   // TRACETYPE_CHROM_DUMMY, a placeholder
inline constexpr std::int16_t s_CodeTime16 = 16;      // times of the code-4 traces
inline constexpr std::int16_t s_CodeTime32 = 32;      // times of the code-2 traces
inline constexpr std::int16_t s_CodeTime64 = 64;      // times of the code-128 traces
inline constexpr std::int16_t s_CodeChrom128 = 128;   // detector chromatogram, times in code 64
inline constexpr std::int16_t s_CodeTimeLc = 257;     // times of the LC traces 258 to 265
inline constexpr std::int16_t s_CodePump1Pressure = 258;
inline constexpr std::int16_t s_CodePump2Pressure = 259;
inline constexpr std::int16_t s_CodeColumnPressure = 260;
inline constexpr std::int16_t s_CodeFlow = 261;
inline constexpr std::int16_t s_CodeSolventA = 262;
inline constexpr std::int16_t s_CodeSolventB = 263;
inline constexpr std::int16_t s_CodeSolventC = 264;
inline constexpr std::int16_t s_CodeSolventD = 265;

// Raw trace code of "no time trace in the file" (code 1) and of a pair without time trace.
inline constexpr std::int16_t s_NoTimeTrace = -32768;

// Host trace kind of a raw trace code; TraceType 65535 for codes without a kind. Total.
Lc::TraceType MapTraceType(std::int16_t kwTraceType) noexcept;
// Raw code of the time trace holding the times of a trace; 0 when none is known, -32768 for
// code 1. Total.
std::int16_t MapToTimeTraceType(std::int16_t kwTraceType) noexcept;
// Whether the code is one of the time-trace codes 16, 32, 64 and 257.
bool IsTimeTraceCode(std::int16_t kwTraceType) noexcept;
// Whether the code is that of a detector chromatogram the analysis declares: 1, 2, 4 or 128.
bool IsChromatogramCode(std::int16_t kwTraceType) noexcept;
// Whether the code is that of an LC trace (pressures, flow, solvents): 258 to 265.
bool IsLcTraceCode(std::int16_t kwTraceType) noexcept;
// Whether the analysis declares a trace of this code: a chromatogram or an LC trace. Time
// traces, placeholders (code 8) and unknown codes are not declared.
bool IsDeclaredTraceCode(std::int16_t kwTraceType) noexcept;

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
