// NumberFormat: the one way DuzU2's exports write a number.
//
// Finite doubles are written in the shortest form that reads back to the same double, byte for
// byte as std::to_chars writes it (fixed or scientific, whichever is shorter), with "." as
// decimal mark whatever the locale. Not-a-number and infinities
// have no JSON or CSV number form: they are written as the words "NaN", "Infinity" and
// "-Infinity" (quoted as strings in JSON). Pure functions, safe from any thread.
//
//   std::string s;
//   AppendNumber(s, 0.1);    // "0.1"
//   AppendNumber(s, 1e300);  // "1e+300"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Norv::Pevo::Export {

inline constexpr std::string_view s_NanText = "NaN";
inline constexpr std::string_view s_PositiveInfinityText = "Infinity";
inline constexpr std::string_view s_NegativeInfinityText = "-Infinity";

// The room WriteNumber needs at `p`: it stores whole words, past the number's end too (the
// next text overwrites them). A number itself takes at most s_LongestNumber characters
// ("-1.7976931348623157e+308").
inline constexpr std::size_t s_LongestNumber = 24;
inline constexpr std::size_t s_NumberRoom = 48;

// Writes `dValue` as AppendNumber does at `p`, which has room for s_NumberRoom characters;
// returns the end of the number. The fast path of the writers of many numbers.
char* WriteNumber(char* p, double dValue) noexcept;

// The same in two steps, for a writer of many numbers: the shortest digits of a block of
// numbers first (each independent of the others, so that the processor works on several at
// once), then their text one after the other. DigitsOf a NaN, an infinity or a zero is empty.
struct NumberDigits {
    std::uint64_t nSignificand = 0;
    int iExponent = 0;  // |value| = nSignificand x 10^iExponent
};
NumberDigits DigitsOf(double dValue) noexcept;
// `digits` must be DigitsOf(dValue).
char* WriteNumber(char* p, double dValue, NumberDigits digits) noexcept;

// Appends `dValue` to `sOut`: the shortest round-trip form, or one of the three words above.
void AppendNumber(std::string& sOut, double dValue);
void AppendInteger(std::string& sOut, std::int64_t iValue);

// The same as a new string.
std::string FormatNumber(double dValue);

}  // namespace Norv::Pevo::Export
