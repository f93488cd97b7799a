// Utf8: the one check of UTF-8 byte sequences that the writers of text for people and for
// other software (JSON, the terminal) share. Pure; safe from any thread.
//
//   const std::size_t n = Utf8SequenceLength(sText, i);  // 0: not UTF-8 here
#pragma once

#include <cstddef>
#include <string_view>

namespace Norv::Pevo::Export {

// Length of the valid UTF-8 sequence that starts at `i` (1 for ASCII), or 0 when the bytes
// there are not one: no overlong forms, no UTF-16 surrogates, nothing above U+10FFFF. `i` must
// be inside `sText`.
std::size_t Utf8SequenceLength(std::string_view sText, std::size_t i);

}  // namespace Norv::Pevo::Export
