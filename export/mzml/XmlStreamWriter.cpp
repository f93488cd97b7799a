#include "export/mzml/XmlStreamWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Norv::Pevo::Export::Mzml {
namespace {

constexpr std::string_view s_Replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t s_IndentWidth = 2;

bool IsPlain(unsigned char c, bool bAttribute) noexcept {
    if (c >= 0x80) return false;
    if (c < 0x20) return !bAttribute && (c == '\t' || c == '\n');
    return c != '&' && c != '<' && c != '>' && c != '"';
}

// The length of the well-formed UTF-8 sequence at s[i] that XML 1.0 allows, or 0.
std::size_t XmlCharLength(std::string_view s, std::size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t u = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        u = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        u = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        u = b0 & 0x07u;
    } else
        return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        u = (u << 6) | (b & 0x3Fu);
    }
    const bool bShortest =
        (n == 2 && u >= 0x80) || (n == 3 && u >= 0x800) || (n == 4 && u >= 0x10000);
    const bool bAllowed =
        u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF) && u != 0xFFFE && u != 0xFFFF;
    return bShortest && bAllowed ? n : 0;
}

}  // namespace

XmlStreamWriter::XmlStreamWriter(std::ostream& out, bool bHelpers)
    : m_pBuffer(new char[s_BufferSize]), m_sink(out, s_BufferSize, bHelpers) {}

std::uint64_t XmlStreamWriter::Open(std::string_view sName,
                                    std::initializer_list<XmlAttribute> arrAttributes) {
    const std::uint64_t nOffset = Tag(sName, arrAttributes, ">\n");
    ++m_iDepth;
    return nOffset;
}

void XmlStreamWriter::Close(std::string_view sName) {
    if (m_iDepth == 0) throw std::logic_error("XmlStreamWriter: closed more elements than opened");
    --m_iDepth;
    Indent();
    Append("</");
    Append(sName);
    Append(">\n");
}

std::uint64_t XmlStreamWriter::Empty(std::string_view sName,
                                     std::initializer_list<XmlAttribute> arrAttributes) {
    return Tag(sName, arrAttributes, "/>\n");
}

std::uint64_t XmlStreamWriter::Tag(std::string_view sName,
                                   std::initializer_list<XmlAttribute> arrAttributes,
                                   std::string_view sEnd) {
    Indent();
    const std::uint64_t nOffset = Offset();
    Append("<");
    Append(sName);
    WriteAttributes(arrAttributes);
    Append(sEnd);
    return nOffset;
}

void XmlStreamWriter::Element(std::string_view sName, std::string_view sText) {
    Indent();
    Append("<");
    Append(sName);
    Append(">");
    AppendEscaped(sText, false);
    Append("</");
    Append(sName);
    Append(">\n");
}

void XmlStreamWriter::Indent() {
    const std::size_t n = static_cast<std::size_t>(m_iDepth) * s_IndentWidth;
    std::memset(Claim(n), ' ', n);
    Commit(n);
}

void XmlStreamWriter::Raw(std::string_view sBytes) {
    Append(sBytes);
}

void XmlStreamWriter::Text(std::string_view sText) {
    AppendEscaped(sText, false);
}

void XmlStreamWriter::AttributeValue(std::string_view sValue) {
    AppendEscaped(sValue, true);
}

char* XmlStreamWriter::Claim(std::size_t n) {
    if (n > s_BufferSize)
        throw std::logic_error("XmlStreamWriter: claimed more than the buffer holds");
    if (m_nUsed + n > s_BufferSize) HandOff();
    return m_pBuffer.get() + m_nUsed;
}

void XmlStreamWriter::HandOff() {
    if (m_nUsed == 0) return;
    m_pBuffer = m_sink.Exchange(std::move(m_pBuffer), m_nUsed);
    m_nFlushed += m_nUsed;
    m_nUsed = 0;
}

void XmlStreamWriter::Flush() {
    HandOff();
    m_sink.Drain();
}

std::string XmlStreamWriter::DigestHex() {
    HandOff();
    return m_sink.FinishDigest();
}

void XmlStreamWriter::Append(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = std::min(s.size(), s_BufferSize);
        std::memcpy(Claim(n), s.data(), n);
        Commit(n);
        s.remove_prefix(n);
    }
}

void XmlStreamWriter::AppendEscaped(std::string_view s, bool bAttribute) {
    std::size_t iRun = 0;  // start of the plain run not yet written
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (IsPlain(c, bAttribute)) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = XmlCharLength(s, i);
            if (n > 0) {
                i += n;
                continue;
            }
        }
        Append(s.substr(iRun, i - iRun));
        switch (c) {
            case '&':
                Append("&amp;");
                break;
            case '<':
                Append("&lt;");
                break;
            case '>':
                Append("&gt;");
                break;
            case '"':
                Append("&quot;");
                break;
            case '\t':
                Append("&#9;");
                break;
            case '\n':
                Append("&#10;");
                break;
            case '\r':
                Append("&#13;");
                break;
            default:
                Append(s_Replacement);
                break;
        }
        ++i;
        iRun = i;
    }
    Append(s.substr(iRun));
}

void XmlStreamWriter::WriteAttributes(std::initializer_list<XmlAttribute> arrAttributes) {
    for (const auto& attribute : arrAttributes) {
        Append(" ");
        Append(attribute.sName);
        Append("=\"");
        AppendEscaped(attribute.sValue, true);
        Append("\"");
    }
}

std::string XsdDouble(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    char aText[32];
    const auto result = std::to_chars(aText, aText + sizeof(aText), d);
    return std::string(aText, result.ptr);
}

}  // namespace Norv::Pevo::Export::Mzml
