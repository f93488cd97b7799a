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

#include <cstdint>
#include <string>
#include <string_view>

namespace Norv::Pevo::Export {

inline constexpr std::string_view s_NanText = "NaN";
inline constexpr std::string_view s_PositiveInfinityText = "Infinity";
inline constexpr std::string_view s_NegativeInfinityText = "-Infinity";

// Appends `dValue` to `sOut`: the shortest round-trip form, or one of the three words above.
void AppendNumber(std::string& sOut, double dValue);
void AppendInteger(std::string& sOut, std::int64_t iValue);

// The same as a new string.
std::string FormatNumber(double dValue);

}  // namespace Norv::Pevo::Export
