/*
 * Classifies the lead byte, which fixes the sequence length and narrows the second byte's range
 * where needed; later bytes need only be 80 to BF.
 */
#include "host/Utf8.h"

namespace Norv::Pevo::Export {

std::size_t Utf8SequenceLength(std::string_view sText, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(sText[k]); };
    const unsigned char c = byte(i);
    std::size_t n = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // E0 9F BF would spell U+07FF, which fits in two bytes.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no UTF-16 surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Precedes the reads of later bytes, so a sequence cut short gives 0.
    if (i + n > sText.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return n;
}

}  // namespace Norv::Pevo::Export
