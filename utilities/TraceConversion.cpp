// Conversion of the component's float buffers into arrays of doubles in the host's units.
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>

#include "utilities/Utilities.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "contracts/Errors.h"
#include "utilities/WideningKernels.h"

namespace Norv::Pevo::Lc::DuzU2::Utilities {

namespace {

// Whole numbers, so that the loops below can take them as template arguments.
constexpr std::int32_t g_SecondsPerMinute = 60;  // time traces are stored in minutes
constexpr std::int32_t g_MicroPerMilli = 1000;   // the flow is stored in milli units

// Each converter widens first and multiplies in double, so that a result keeps the exact
// value of the stored float times the factor.
double IdentityConverter(float input) {
    return static_cast<double>(input);
}
double MinuteToSecondConverter(float input) {
    return static_cast<double>(input) * static_cast<double>(g_SecondsPerMinute);
}
double MilliToMicroConverter(float input) {
    return static_cast<double>(input) * static_cast<double>(g_MicroPerMilli);
}

// Refuses counts that cannot make an array, and buffers that cannot hold the count, before
// anything is read.
void CheckBuffer(std::int32_t numDataPoints, const float* pValues) {
    if (numDataPoints < 0) {
        throw ArgumentOutOfRangeError(fmt::format(
            "The number of data points must not be negative, but is {0}.", numDataPoints));
    }
    if (numDataPoints > 0 && pValues == nullptr) {
        throw InvalidArgumentError(
            fmt::format("No buffer was given for {0} data points.", numDataPoints));
    }
}

// The known converters as loops: the converter is a template argument, so the loop calls it
// directly and every value is exactly the converter's result.
template <Converter pConverter>
void ConvertInto(const float* pSrc, double* pDst, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) pDst[i] = pConverter(pSrc[i]);
}

// A result this large is far beyond the caches, and nobody reads it before it is complete:
// streaming stores write it without first reading each line into the cache, which takes a
// third of the memory traffic of the conversion away.
constexpr std::size_t s_StreamingBytes = std::size_t{4} << 20;  // 4 MiB

#if defined(__SSE2__)
// The same values as ConvertInto<pConverter> (nFactor is the converter's factor, 1 for the
// identity: widening is exact, and one multiplication in double rounds the same in both), four
// at a time, with streaming stores if bStream. Spelled out because the compiler's own
// vectorisation of the plain loop goes through the stack for the upper two floats.
template <Converter pConverter, std::int32_t nFactor, bool bStream>
void WidenInto(const float* pSrc, double* pDst, std::size_t n) noexcept {
    std::size_t i = 0;
    if constexpr (bStream) {
        for (; i < n && reinterpret_cast<std::uintptr_t>(pDst + i) % 16 != 0; ++i) {
            pDst[i] = pConverter(pSrc[i]);
        }
    }
    const __m128d vFactor = _mm_set1_pd(static_cast<double>(nFactor));
    for (; i + 4 <= n; i += 4) {
        const __m128 vIn = _mm_loadu_ps(pSrc + i);
        __m128d vLow = _mm_cvtps_pd(vIn);
        __m128d vHigh = _mm_cvtps_pd(_mm_movehl_ps(vIn, vIn));
        if constexpr (nFactor != 1) {
            vLow = _mm_mul_pd(vLow, vFactor);
            vHigh = _mm_mul_pd(vHigh, vFactor);
        }
        if constexpr (bStream) {
            _mm_stream_pd(pDst + i, vLow);
            _mm_stream_pd(pDst + i + 2, vHigh);
        } else {
            _mm_storeu_pd(pDst + i, vLow);
            _mm_storeu_pd(pDst + i + 2, vHigh);
        }
    }
    for (; i < n; ++i) pDst[i] = pConverter(pSrc[i]);
    if constexpr (bStream)
        _mm_sfence();  // the streamed values are in memory before the array is handed out
}
#endif

#if defined(DUZU2_WIDEN_AVX512)
// Set once at start-up; false before that, and the SSE2 loop is right on every CPU.
const bool g_bWidenAvx512 = Detail::CanWidenAvx512();

// The AVX-512F kernel, for results that stay in the caches: a spectrum's 300 values take about
// half the time of the SSE2 loop, eight values to each 512-bit store instead of two.
template <std::int32_t nFactor>
void WidenAvx512(const float* pSrc, double* pDst, std::size_t n) noexcept {
    if constexpr (nFactor == 1) {
        Detail::WidenAvx512(pSrc, pDst, n);
    } else {
        Detail::WidenScaledAvx512(pSrc, pDst, n, static_cast<double>(nFactor));
    }
}
#endif

template <Converter pConverter, std::int32_t nFactor>
DoubleArray ConvertAll(std::size_t nPoints, const float* pValues) {
    DoubleArray arrResult;
    ResizeUnwritten(arrResult, nPoints);
#if defined(__SSE2__)
    if (nPoints * sizeof(double) >= s_StreamingBytes) {
        WidenInto<pConverter, nFactor, true>(pValues, arrResult.data(), nPoints);
#if defined(DUZU2_WIDEN_AVX512)
    } else if (g_bWidenAvx512) {
        WidenAvx512<nFactor>(pValues, arrResult.data(), nPoints);
#endif
    } else {
        WidenInto<pConverter, nFactor, false>(pValues, arrResult.data(), nPoints);
    }
#else
    ConvertInto<pConverter>(pValues, arrResult.data(), nPoints);
#endif
    return arrResult;
}

// The converter is looked up once, by the caller; here it only picks the loop made for it.
DoubleArray ConvertWith(Converter pConverter, std::int32_t numDataPoints, const float* pValues) {
    CheckBuffer(numDataPoints, pValues);
    const auto nPoints = static_cast<std::size_t>(numDataPoints);
    if (nPoints == 0) return {};
    if (pConverter == &MinuteToSecondConverter) {
        return ConvertAll<&MinuteToSecondConverter, g_SecondsPerMinute>(nPoints, pValues);
    }
    if (pConverter == &MilliToMicroConverter) {
        return ConvertAll<&MilliToMicroConverter, g_MicroPerMilli>(nPoints, pValues);
    }
    if (pConverter == &IdentityConverter)
        return ConvertAll<&IdentityConverter, 1>(nPoints, pValues);
    DoubleArray arrResult;  // a converter of no known kind: one call per value
    ResizeUnwritten(arrResult, nPoints);
    for (std::size_t i = 0; i < nPoints; ++i) arrResult[i] = pConverter(pValues[i]);
    return arrResult;
}

}  // namespace

bool Detail::CanWidenAvx512() noexcept {
#if defined(DUZU2_WIDEN_AVX512)
    // The built-ins check that the system keeps the registers too (XGETBV), not only the CPU.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

Converter MapTraceDataConverter(std::int16_t kwTraceType) noexcept {
    if (IsTimeTraceCode(kwTraceType)) {
        return &MinuteToSecondConverter;
    }
    if (kwTraceType == s_CodeFlow) {  // the one trace stored in milli units
        return &MilliToMicroConverter;
    }
    return &IdentityConverter;
}

DoubleArray ScaleAndConvertTrace(std::int16_t kwTraceType, std::int32_t numDataPoints,
                                 const float* pValues) {
    return ConvertWith(MapTraceDataConverter(kwTraceType), numDataPoints, pValues);
}

DoubleArray ConvertData(std::int32_t numDataPoints, const float* pValues) {
    return ConvertWith(&IdentityConverter, numDataPoints, pValues);
}

}  // namespace Norv::Pevo::Lc::DuzU2::Utilities
