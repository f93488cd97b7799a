#include "plot/PictureText.h"

#include <vector>

#include "host/Utf8.h"

namespace Norv::Pevo::Plot {
namespace {

constexpr std::string_view s_Replacement = "\uFFFD";
constexpr std::string_view s_Ellipsis = "\u2026";

}  // namespace

std::string PictureText::Shown(std::string_view sText) {
    std::string s;
    s.reserve(sText.size());
    for (std::size_t i = 0; i < sText.size();) {
        const auto c = static_cast<unsigned char>(sText[i]);
        const std::size_t n = Export::Utf8SequenceLength(sText, i);
        if (n == 0) {
            s += s_Replacement;  // one for each byte that is not UTF-8
            ++i;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            s += ' ';
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            s += s_Replacement;
            ++i;
        } else {
            s.append(sText.substr(i, n));
            i += n;
        }
    }
    return s;
}

std::string PictureText::Fit(std::string_view sText, double dWidth,
                             const std::function<double(const std::string&)>& measure) {
    const std::string sWhole(sText);
    if (measure(sWhole) <= dWidth) return sWhole;
    // Where each character starts: a start of k characters is the first arrStarts[k] bytes.
    std::vector<std::size_t> arrStarts;
    for (std::size_t i = 0; i < sText.size(); ++i) {
        if ((static_cast<unsigned char>(sText[i]) & 0xC0) != 0x80) arrStarts.push_back(i);
    }
    const auto cut = [&](std::size_t k) {
        return std::string(sText.substr(0, arrStarts[k])) + std::string(s_Ellipsis);
    };
    // The largest k below the number of characters whose cut fits, by halving [0, n).
    std::size_t nLow = 0;  // the cuts shorter than nLow fit (none known yet)
    std::size_t nHigh = arrStarts.size();
    while (nLow < nHigh) {
        const std::size_t k = nLow + (nHigh - nLow) / 2;
        if (measure(cut(k)) <= dWidth) {
            nLow = k + 1;
        } else {
            nHigh = k;
        }
    }
    return nLow == 0 ? std::string() : cut(nLow - 1);
}

}  // namespace Norv::Pevo::Plot
