#include "plot/SvgDocument.h"

#include <fmt/format.h>

#include <map>
#include <stdexcept>

#include "plot/PictureText.h"

namespace Norv::Pevo::Plot {
namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '-' || c == '_' || c == '.';
}

// The name starting at i (letters, digits, '-', '_', '.'), as far as it goes.
std::string_view NameAt(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && IsNameChar(s[j])) ++j;
    return s.substr(i, j - i);
}

// "image13" -> "image"; empty unless the name is letters followed by digits only.
std::string_view CounterPrefix(std::string_view sName) {
    std::size_t i = 0;
    while (i < sName.size() && IsLetter(sName[i])) ++i;
    if (i == 0 || i == sName.size()) return {};
    for (std::size_t j = i; j < sName.size(); ++j) {
        if (!IsDigit(sName[j])) return {};
    }
    return sName.substr(0, i);
}

std::string Number(double d) {
    return fmt::format("{:.2f}", d);
}

const char* AnchorName(TextMark::Anchor anchor) {
    switch (anchor) {
        case TextMark::Anchor::Start:
            return "start";
        case TextMark::Anchor::Middle:
            return "middle";
        case TextMark::Anchor::End:
            return "end";
    }
    return "start";
}

std::string Layer(const FigureMarks& marks) {
    std::string s =
        "<g id=\"duzu2-marks\" fill=\"#000\" fill-opacity=\"0\" stroke=\"none\" "
        "font-family=\"DejaVu Sans\">\n";
    for (const AreaMark& area : marks.arrAreas) {
        s += fmt::format(
            "<rect class=\"{}\" data-panel=\"{}\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>\n",
            area.sRole, area.iPanel, Number(area.dLeft), Number(area.dTop), Number(area.dWidth),
            Number(area.dHeight));
    }
    for (const TextMark& text : marks.arrTexts) {
        const std::string sTurn = text.bUpright ? fmt::format(" transform=\"rotate(-90 {} {})\"",
                                                              Number(text.x), Number(text.y))
                                                : std::string();
        s += fmt::format(
            "<text class=\"{}\" data-panel=\"{}\" x=\"{}\" y=\"{}\" font-size=\"{}\" "
            "text-anchor=\"{}\"{}>{}</text>\n",
            text.sRole, text.iPanel, Number(text.x), Number(text.y), Number(text.dSize),
            AnchorName(text.anchor), sTurn, SvgDocument::Escape(text.sText));
    }
    return s + "</g>\n";
}

}  // namespace

std::string SvgDocument::Escape(std::string_view sGiven) {
    const std::string sText = PictureText::Shown(sGiven);  // what XML may hold at all
    std::string s;
    s.reserve(sText.size());
    for (const char c : sText) {
        switch (c) {
            case '&':
                s += "&amp;";
                break;
            case '<':
                s += "&lt;";
                break;
            case '>':
                s += "&gt;";
                break;
            case '"':
                s += "&quot;";
                break;
            default:
                s += c;
        }
    }
    return s;
}

std::string SvgDocument::RenumberIds(std::string_view sSvg) {
    // First the definitions, in document order; then every id="..." and #name rewritten.
    std::map<std::string, std::string, std::less<>> mapNew;
    std::map<std::string, int, std::less<>> mapCount;
    constexpr std::string_view s_Id = "id=\"";
    for (std::size_t i = sSvg.find(s_Id); i != std::string_view::npos; i = sSvg.find(s_Id, i + 1)) {
        const std::string_view sName = NameAt(sSvg, i + s_Id.size());
        const std::string_view sPrefix = CounterPrefix(sName);
        if (sPrefix.empty() || mapNew.contains(sName)) continue;
        const int iNext = ++mapCount[std::string(sPrefix)];
        mapNew.emplace(std::string(sName), std::string(sPrefix) + std::to_string(iNext));
    }
    std::string sOut;
    sOut.reserve(sSvg.size());
    std::size_t i = 0;
    while (i < sSvg.size()) {
        std::size_t iName = std::string_view::npos;
        if (sSvg.compare(i, s_Id.size(), s_Id) == 0 && (i == 0 || !IsNameChar(sSvg[i - 1]))) {
            sOut.append(s_Id);
            iName = i + s_Id.size();
        } else if (sSvg[i] == '#') {
            sOut += '#';
            iName = i + 1;
        }
        if (iName == std::string_view::npos) {
            sOut += sSvg[i++];
            continue;
        }
        const std::string_view sName = NameAt(sSvg, iName);
        const auto it = mapNew.find(sName);
        sOut.append(it != mapNew.end() ? std::string_view(it->second) : sName);
        i = iName + sName.size();
    }
    return sOut;
}

std::string SvgDocument::Finish(std::string_view sFromCairo, std::string_view sTitle,
                                const FigureMarks& marks) {
    std::string sSvg = RenumberIds(sFromCairo);
    const std::size_t iOpen = sSvg.find("<svg");
    const std::size_t iOpenEnd = iOpen == std::string::npos ? iOpen : sSvg.find('>', iOpen);
    const std::size_t iClose = sSvg.rfind("</svg>");
    if (iOpenEnd == std::string::npos || iClose == std::string::npos || iClose < iOpenEnd) {
        throw std::runtime_error("cairo wrote no SVG document");
    }
    sSvg.insert(iClose, Layer(marks));
    sSvg.insert(iOpenEnd + 1, "\n<title>" + Escape(sTitle) + "</title>");
    return sSvg;
}

}  // namespace Norv::Pevo::Plot
