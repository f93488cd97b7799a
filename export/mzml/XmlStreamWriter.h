// XmlStreamWriter: an XML document written front to back into a stream, indented two spaces a
// level, with its byte count and SHA-1 kept as the bytes go out.
//
// Texts and attribute values are escaped (&, <, >, " and, in attributes, tab, CR and LF as
// character references, so that a reader gets them back as they were); what XML 1.0 cannot hold
// at all (control characters other than tab, CR and LF, bytes that are not UTF-8, U+FFFE and
// U+FFFF) becomes U+FFFD. Offset() is the position in the document of the next byte, which is
// what an index of the document records. Bytes are buffered and handed in large pieces to a
// helper thread that digests them and writes them to the stream (DigestingSink), which the
// caller owns and must not touch until Flush has returned; made without helpers, it digests and
// writes each piece itself as it is handed off. Not thread-safe.
//
//   XmlStreamWriter xml(file.Stream());
//   xml.Open("run", {{"id", "run7"}});
//   xml.Empty("cvParam", {{"cvRef", "MS"}, {"accession", "MS:1000016"}});
//   xml.Close("run");
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "export/mzml/DigestingSink.h"

namespace Norv::Pevo::Export::Mzml {

struct XmlAttribute {
    std::string_view sName;
    std::string_view sValue;  // escaped when written
};

class XmlStreamWriter {
public:
    explicit XmlStreamWriter(std::ostream& out, bool bHelpers = true);
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

    // A start tag on a line of its own; what follows is one level deeper. Returns the offset of
    // its "<".
    std::uint64_t Open(std::string_view sName,
                       std::initializer_list<XmlAttribute> arrAttributes = {});
    // The end tag of the innermost open element.
    void Close(std::string_view sName);
    // An empty element (<name .../>) on a line of its own.
    std::uint64_t Empty(std::string_view sName,
                        std::initializer_list<XmlAttribute> arrAttributes = {});
    // <name>text</name> on a line of its own, the text escaped.
    void Element(std::string_view sName, std::string_view sText);

    // The start of a line at the current depth: what an element written piece by piece begins with.
    void Indent();
    // Bytes as they are (markup the caller has made well-formed).
    void Raw(std::string_view sBytes);
    // Character data or an attribute value, escaped.
    void Text(std::string_view sText);
    void AttributeValue(std::string_view sValue);
    // Room for n bytes (n at most BufferSize()) written directly, then Commit(n).
    char* Claim(std::size_t n);
    void Commit(std::size_t n) noexcept { m_nUsed += n; }

    // The position of the next byte in the document.
    std::uint64_t Offset() const noexcept { return m_nFlushed + m_nUsed; }
    // Hands every buffered byte to the stream and waits until they are written; raises what
    // writing raised.
    void Flush();
    // Flushes and returns the SHA-1 of every byte written so far; later bytes are not digested.
    std::string DigestHex();

    static constexpr std::size_t BufferSize() noexcept { return s_BufferSize; }

private:
    static constexpr std::size_t s_BufferSize = 256 * 1024;

    // A start or empty tag on a line of its own, ended by sEnd; returns the offset of its "<".
    std::uint64_t Tag(std::string_view sName, std::initializer_list<XmlAttribute> arrAttributes,
                      std::string_view sEnd);
    void HandOff();
    void Append(std::string_view s);
    void AppendEscaped(std::string_view s, bool bAttribute);
    void WriteAttributes(std::initializer_list<XmlAttribute> arrAttributes);

    std::unique_ptr<char[]> m_pBuffer;  // bytes not yet handed to the stream
    std::size_t m_nUsed = 0;            // of m_pBuffer
    std::uint64_t m_nFlushed = 0;       // bytes handed to the stream
    int m_iDepth = 0;                   // open elements
    DigestingSink m_sink;               // digests and writes what is handed off
};

// A double in the XML Schema lexical form: the shortest decimal that reads back to the same
// value ("0.1", "600", "6.000000089406967", "1e+300"), "NaN", "INF" or "-INF".
std::string XsdDouble(double d);

}  // namespace Norv::Pevo::Export::Mzml
