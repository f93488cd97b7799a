#include "host/NumberFormat.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Norv::Pevo::Export {
namespace {

// From here on not every integer is a double.
constexpr double s_TwoToThe53 = 9007199254740992.0;
// The most digits of a shortest form.
constexpr int s_MaxDigits = 17;
constexpr std::uint64_t s_Ten8 = 100000000;
constexpr std::uint64_t s_AsciiZeros = 0x3030303030303030u;  // eight '0's

using Word = std::uint64_t;

constexpr std::array<std::uint64_t, 20> MakePowersOfTen() {
    std::array<std::uint64_t, 20> arr{};
    std::uint64_t n = 1;
    for (auto& d : arr) {
        d = n;
        n *= 10;
    }
    return arr;
}
constexpr std::array<std::uint64_t, 20> s_PowersOfTen = MakePowersOfTen();

// The number of decimal digits of 0 < n < 10^19: log10 from the bit width (low by at most one),
// then one comparison.
int CountDigits(std::uint64_t n) noexcept {
    const int nGuess = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;
    return nGuess + (n >= s_PowersOfTen[static_cast<std::size_t>(nGuess)] ? 1 : 0);
}

// The digits of two numbers below 10^8, leading zeros kept, as two words of eight ASCII
// characters, the first digit in the lowest byte. Each number is cut in halves, quarters and
// eighths by multiplications that work on all the parts at once in lanes of a word (x * 10486
// >> 20 is x / 100 for x < 10^4, x * 103 >> 10 is x / 10 for x < 100); SSE2 takes both numbers
// in one register.
#if defined(__SSE2__)
std::pair<Word, Word> SixteenDigits(std::uint32_t nFirst, std::uint32_t nSecond) noexcept {
    const __m128i v = _mm_set_epi64x(nSecond, nFirst);
    // x / 10^4 = x * 0xd1b71759 >> 45 for every 32-bit x.
    const __m128i q =
        _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi32(static_cast<int>(0xd1b71759u))), 45);
    const __m128i r = _mm_sub_epi32(v, _mm_mul_epu32(q, _mm_set1_epi32(10000)));
    const __m128i x4 = _mm_or_si128(q, _mm_slli_epi64(r, 32));  // 4 digits a 32-bit lane
    const __m128i h4 = _mm_srli_epi32(_mm_mulhi_epu16(x4, _mm_set1_epi32(10486)), 4);
    const __m128i x2 = _mm_or_si128(  // 2 digits a 16-bit lane
        h4, _mm_slli_epi32(_mm_sub_epi32(x4, _mm_mullo_epi16(h4, _mm_set1_epi32(100))), 16));
    const __m128i h2 = _mm_srli_epi16(_mm_mullo_epi16(x2, _mm_set1_epi16(103)), 10);
    const __m128i x1 = _mm_or_si128(  // 1 digit a byte
        h2, _mm_slli_epi16(_mm_sub_epi16(x2, _mm_mullo_epi16(h2, _mm_set1_epi16(10))), 8));
    const __m128i ascii = _mm_add_epi8(x1, _mm_set1_epi8('0'));
    return {static_cast<Word>(_mm_cvtsi128_si64(ascii)),
            static_cast<Word>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(ascii, ascii)))};
}
#else
Word EightDigits(std::uint32_t n) noexcept {
    const Word x4 = (n / 10000) | (static_cast<Word>(n % 10000) << 32);
    const Word h4 = ((x4 * 10486) >> 20) & 0x0000007F0000007Fu;
    const Word x2 = h4 | ((x4 - h4 * 100) << 16);
    const Word h2 = ((x2 * 103) >> 10) & 0x000F000F000F000Fu;
    return (h2 | ((x2 - h2 * 10) << 8)) + s_AsciiZeros;
}

std::pair<Word, Word> SixteenDigits(std::uint32_t nFirst, std::uint32_t nSecond) noexcept {
    return {EightDigits(nFirst), EightDigits(nSecond)};
}
#endif

void StoreWord(char* p, Word w) noexcept {
    std::memcpy(p, &w, sizeof w);  // the characters in memory order on a little-endian machine
}

// The characters of `w` with a point put in after the first j (0 <= j <= 7); the last one
// moves out of the word.
Word WithPoint(Word w, int j) noexcept {
    const Word low = (Word{1} << (8 * j)) - 1;
    return (w & low) | (Word{'.'} << (8 * j)) | ((w & ~low) << 8);
}

constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> arr{};
    for (int i = 0; i < 100; ++i) {
        arr[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        arr[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return arr;
}
constexpr std::array<char, 200> s_DigitPairs = MakeDigitPairs();

// A finite, non-zero, positive double in the form std::to_chars(first, last, value) gives:
// the shortest digits that read back to the same double, laid out in fixed or scientific
// notation, whichever is shorter, fixed on a tie; the exponent with at least two digits.
// The digits come from fmt's Dragonbox; the layout is to_chars's own, which the tests hold it
// to byte for byte. The digits are made and laid out in registers and stored as whole words
// (no byte is read back from memory, which would wait for the stores): they cover 24
// characters from `p`, past the number's end too, within the s_NumberRoom the caller has
// after the sign.
char* WriteShortest(char* p, double dValue, NumberDigits decimal) noexcept {
    const int nDigits = CountDigits(decimal.nSignificand);
    const int iExponent = decimal.iExponent;          // value = digits x 10^iExponent
    const int iScientific = iExponent + nDigits - 1;  // value = d.ddd x 10^iScientific
    const int nExponentDigits = iScientific >= 100 || iScientific <= -100 ? 3 : 2;
    const int nScientific = nDigits + (nDigits > 1 ? 1 : 0) + 2 + nExponentDigits;
    const int nFixed = iExponent >= 0     ? nDigits + iExponent
                       : iScientific >= 0 ? nDigits + 1
                                          : 1 + nDigits - iScientific;  // "0." and zeros
    // The digits padded with zeros to 17, then to 24: the characters of words w0, w1, w2.
    const std::uint64_t n =
        decimal.nSignificand * s_PowersOfTen[static_cast<std::size_t>(s_MaxDigits - nDigits)];
    const std::uint64_t nHigh = n / s_Ten8;  // the first 9 digits
    const auto [a, b] = SixteenDigits(static_cast<std::uint32_t>(nHigh % s_Ten8),
                                      static_cast<std::uint32_t>(n % s_Ten8));
    const Word w0 = ('0' + nHigh / s_Ten8) | (a << 8);
    const Word w1 = (a >> 56) | (b << 8);
    const Word w2 = (b >> 56) | (s_AsciiZeros << 8);
    // The digits with a point after the first k, 1 <= k <= 16.
    const auto storeWithPoint = [&](int k) {
        StoreWord(p, k < 8 ? WithPoint(w0, k) : w0);
        StoreWord(p + 8, k < 8 ? (w0 >> 56) | (w1 << 8) : k < 16 ? WithPoint(w1, k - 8) : w1);
        StoreWord(p + 16, k < 16 ? (w1 >> 56) | (w2 << 8) : WithPoint(w2, 0));
    };
    if (nFixed <= nScientific) {
        if (iExponent >= 0) {
            if (iExponent > 0 && dValue >= s_TwoToThe53) {
                // An integer beyond 2^53 in fixed notation: to_chars writes its exact digits, not
                // the shortest ones padded with zeros. Rare (below 10^23), so to_chars writes it.
                return std::to_chars(p, p + s_LongestNumber, dValue).ptr;
            }
            StoreWord(p, w0);  // an integer of at most 17 digits
            StoreWord(p + 8, w1);
            StoreWord(p + 16, w2);
            return p + nFixed;
        }
        if (iScientific >= 0) {
            storeWithPoint(iScientific + 1);  // fewer whole digits than digits: at most 16
            return p + nDigits + 1;
        }
        // "0.", zeros, then the digits: the words moved up by that prefix, which is short
        // (fixed notation is not the longer): at most "0.0000", 6 characters.
        const int nShift = 8 * (1 - iScientific);
        const Word wPrefix =
            (s_AsciiZeros & ((Word{1} << nShift) - 1) & ~Word{0xFF00}) | (Word{'.'} << 8);
        StoreWord(p, wPrefix | (w0 << nShift));
        StoreWord(p + 8, (w0 >> (64 - nShift)) | (w1 << nShift));
        StoreWord(p + 16, (w1 >> (64 - nShift)) | (w2 << nShift));
        return p + nFixed;
    }
    char* pEnd = p + 1;
    if (nDigits > 1) {
        storeWithPoint(1);
        pEnd = p + nDigits + 1;
    } else {
        *p = static_cast<char>(w0);
    }
    *pEnd++ = 'e';
    *pEnd++ = iScientific < 0 ? '-' : '+';
    const auto nMagnitude = static_cast<std::size_t>(std::abs(iScientific));
    if (nExponentDigits == 3) *pEnd++ = static_cast<char>('0' + nMagnitude / 100);
    const std::size_t k = nMagnitude % 100 * 2;
    *pEnd++ = s_DigitPairs[k];
    *pEnd++ = s_DigitPairs[k + 1];
    return pEnd;
}

char* WriteWord(char* p, std::string_view sWord) noexcept {
    std::memcpy(p, sWord.data(), sWord.size());
    return p + sWord.size();
}

}  // namespace

NumberDigits DigitsOf(double dValue) noexcept {
    if (!std::isfinite(dValue) || dValue == 0.0) return {};
    const auto decimal = fmt::detail::dragonbox::to_decimal(std::abs(dValue));
    return {decimal.significand, decimal.exponent};
}

char* WriteNumber(char* p, double dValue, NumberDigits digits) noexcept {
    if (std::isnan(dValue)) return WriteWord(p, s_NanText);
    if (std::isinf(dValue))
        return WriteWord(p, dValue > 0 ? s_PositiveInfinityText : s_NegativeInfinityText);
    *p = '-';  // kept only for a negative number: no branch on the sign
    p += std::signbit(dValue) ? 1 : 0;
    dValue = std::abs(dValue);
    if (dValue == 0.0) {
        *p = '0';
        return p + 1;
    }
    return WriteShortest(p, dValue, digits);
}

char* WriteNumber(char* p, double dValue) noexcept {
    return WriteNumber(p, dValue, DigitsOf(dValue));
}

void AppendNumber(std::string& sOut, double dValue) {
    std::array<char, s_NumberRoom> arrBuffer{};
    sOut.append(arrBuffer.data(), WriteNumber(arrBuffer.data(), dValue));
}

void AppendInteger(std::string& sOut, std::int64_t iValue) {
    std::array<char, s_NumberRoom> arrBuffer{};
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
