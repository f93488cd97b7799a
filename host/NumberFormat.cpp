#include "host/NumberFormat.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace Norv::Pevo::Export {
namespace {

// Longest shortest-form double: sign, 17 digits, point, "e-308": 24 characters; some room.
constexpr std::size_t s_NumberBufferSize = 32;
// From here on not every integer is a double.
constexpr double s_TwoToThe53 = 9007199254740992.0;

// "00" to "99", for writing two digits at a time.
constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> arr{};
    for (int i = 0; i < 100; ++i) {
        arr[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        arr[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return arr;
}
constexpr std::array<char, 200> s_DigitPairs = MakeDigitPairs();

// Writes the decimal digits of `n` (no leading zeros) ending just before `pEnd`; returns the
// first digit's position.
char* WriteDigitsBackwards(char* pEnd, std::uint64_t n) noexcept {
    while (n >= 100) {
        const auto k = static_cast<std::size_t>(n % 100) * 2;
        n /= 100;
        *--pEnd = s_DigitPairs[k + 1];
        *--pEnd = s_DigitPairs[k];
    }
    if (n >= 10) {
        const auto k = static_cast<std::size_t>(n) * 2;
        *--pEnd = s_DigitPairs[k + 1];
        *--pEnd = s_DigitPairs[k];
    } else {
        *--pEnd = static_cast<char>('0' + n);
    }
    return pEnd;
}

// The number of decimal digits of `n` > 0.
int CountDigits(std::uint64_t n) noexcept {
    int nDigits = 1;
    for (; n >= 10000; n /= 10000) nDigits += 4;
    return nDigits + (n >= 10) + (n >= 100) + (n >= 1000);
}

// A finite, non-zero, positive double in the form std::to_chars(first, last, value) gives:
// the shortest digits that read back to the same double, laid out in fixed or scientific
// notation, whichever is shorter, fixed on a tie; the exponent with at least two digits.
// The digits come from fmt's Dragonbox, about twice as fast as libstdc++'s Ryu; the layout is
// to_chars's own, which the tests hold it to byte for byte. `p` has room for 32 characters.
char* WriteShortest(char* p, double dValue) noexcept {
    const auto decimal = fmt::detail::dragonbox::to_decimal(dValue);
    const int nDigits = CountDigits(decimal.significand);
    const int iExponent = decimal.exponent;           // value = digits x 10^iExponent
    const int iScientific = iExponent + nDigits - 1;  // value = d.ddd x 10^iScientific
    const int nExponentDigits = std::abs(iScientific) >= 100 ? 3 : 2;
    const int nScientific = nDigits + (nDigits > 1 ? 1 : 0) + 2 + nExponentDigits;
    const int nFixed = iExponent >= 0     ? nDigits + iExponent
                       : iScientific >= 0 ? nDigits + 1
                                          : 1 + nDigits - iScientific;  // "0." and zeros
    if (nFixed <= nScientific) {
        if (iExponent > 0 && dValue >= s_TwoToThe53) {
            // An integer beyond 2^53 in fixed notation: to_chars writes its exact digits, not
            // the shortest ones padded with zeros. Rare (below 10^23), so to_chars writes it.
            return std::to_chars(p, p + s_NumberBufferSize, dValue).ptr;
        }
        if (iExponent >= 0) {
            char* const pEnd = p + nDigits;
            WriteDigitsBackwards(pEnd, decimal.significand);
            std::memset(pEnd, '0', static_cast<std::size_t>(iExponent));
            return pEnd + iExponent;
        }
        if (iScientific >= 0) {
            // The digits one place to the right, then the whole part back over the gap.
            const auto nWhole = static_cast<std::size_t>(iScientific + 1);
            char* const pEnd = p + nDigits + 1;
            WriteDigitsBackwards(pEnd, decimal.significand);
            std::memmove(p, p + 1, nWhole);
            p[nWhole] = '.';
            return pEnd;
        }
        const auto nZeros = static_cast<std::size_t>(-iScientific - 1);
        std::memset(p, '0', nZeros + 2);
        p[1] = '.';
        char* const pEnd = p + 2 + nZeros + nDigits;
        WriteDigitsBackwards(pEnd, decimal.significand);
        return pEnd;
    }
    char* pEnd = p + nDigits + (nDigits > 1 ? 1 : 0);
    WriteDigitsBackwards(pEnd, decimal.significand);
    if (nDigits > 1) {
        p[0] = p[1];
        p[1] = '.';
    }
    *pEnd++ = 'e';
    *pEnd++ = iScientific < 0 ? '-' : '+';
    const auto nMagnitude = static_cast<std::uint64_t>(std::abs(iScientific));
    if (nExponentDigits == 3) *pEnd++ = static_cast<char>('0' + nMagnitude / 100);
    const auto k = static_cast<std::size_t>(nMagnitude % 100) * 2;
    *pEnd++ = s_DigitPairs[k];
    *pEnd++ = s_DigitPairs[k + 1];
    return pEnd;
}

}  // namespace

void AppendNumber(std::string& sOut, double dValue) {
    if (std::isnan(dValue)) {
        sOut += s_NanText;
        return;
    }
    if (std::isinf(dValue)) {
        sOut += dValue > 0 ? s_PositiveInfinityText : s_NegativeInfinityText;
        return;
    }
    std::array<char, s_NumberBufferSize> arrBuffer{};
    char* p = arrBuffer.data();
    if (std::signbit(dValue)) {
        *p++ = '-';
        dValue = -dValue;
    }
    if (dValue == 0.0)
        *p++ = '0';
    else
        p = WriteShortest(p, dValue);
    sOut.append(arrBuffer.data(), p);
}

void AppendInteger(std::string& sOut, std::int64_t iValue) {
    std::array<char, s_NumberBufferSize> arrBuffer{};
    const auto result =
        std::to_chars(arrBuffer.data(), arrBuffer.data() + arrBuffer.size(), iValue);
    sOut.append(arrBuffer.data(), result.ptr);
}

std::string FormatNumber(double dValue) {
    std::string sOut;
    AppendNumber(sOut, dValue);
    return sOut;
}

}  // namespace Norv::Pevo::Export
