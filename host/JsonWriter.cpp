/*
 * Builds JSON text in a buffer and hands it to the stream in large pieces. Each value passes
 * through BeforeValue, which uses the innermost open level to check that a value may stand there
 * and to write the separator and line break due. In an object, Key does the separating and must
 * come before each value. Begin calls push a level and End calls pop it, so the stack's depth is
 * also the indentation. Finish closes a complete document.
 */
#include "host/JsonWriter.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "host/NumberFormat.h"
#include "host/Utf8.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_ReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr unsigned char s_FirstPrintable = 0x20;

void AppendEscaped(std::string& sOut, char c) {
    static constexpr std::array<char, 16> s_Hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                   '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    switch (c) {
        case '"':
            sOut += "\\\"";
            return;
        case '\\':
            sOut += "\\\\";
            return;
        case '\n':
            sOut += "\\n";
            return;
        case '\r':
            sOut += "\\r";
            return;
        case '\t':
            sOut += "\\t";
            return;
        case '\b':
            sOut += "\\b";
            return;
        case '\f':
            sOut += "\\f";
            return;
        default:
            break;
    }
    // Where char is signed, a byte from 0x80 up would be negative, pass the test below and index
    // the table wrongly.
    const auto u = static_cast<unsigned char>(c);
    if (u < s_FirstPrintable) {
        sOut += "\\u00";
        sOut += s_Hex[u >> 4];
        sOut += s_Hex[u & 0xF];
        return;
    }
    sOut += c;
}

void AppendJsonString(std::string& sOut, std::string_view sText) {
    sOut += '"';
    for (std::size_t i = 0; i < sText.size();) {
        const std::size_t n = Utf8SequenceLength(sText, i);
        if (n == 0) {
            // Only one byte is skipped, so reading resumes at the very next one and valid text
            // after a bad byte is kept.
            sOut += s_ReplacementCharacter;
            ++i;
        } else if (n == 1) {
            AppendEscaped(sOut, sText[i]);
            ++i;
        } else {
            sOut.append(sText.substr(i, n));
            i += n;
        }
    }
    sOut += '"';
}

}  // namespace

std::string QuoteJsonString(std::string_view sText) {
    std::string sOut;
    AppendJsonString(sOut, sText);
    return sOut;
}

JsonWriter::JsonWriter(std::ostream& out) : m_out(out) {
    // The extra room lets a short append cross the limit without reallocating; a long string still
    // makes the buffer grow.
    m_sBuffer.reserve(s_BufferLimit + 1024);
}

JsonWriter::~JsonWriter() {
    Flush();
}

void JsonWriter::NewLine(std::size_t nDepth) {
    m_sBuffer += '\n';
    m_sBuffer.append(nDepth * s_IndentWidth, ' ');
}

// Prepares the place for a value in the enclosing level. Plain array elements share a line until a
// container appears; from then on each element starts its own line. So 1, 2, an object and 3 are
// separated by ", ", then by a comma and line break twice.
void JsonWriter::BeforeValue(bool bContainer) {
    if (m_arrLevels.empty()) {
        if (m_bRootWritten) throw std::logic_error("JsonWriter: a second top-level value");
        m_bRootWritten = true;
        return;
    }
    Level& level = m_arrLevels.back();
    if (level.bObject) {
        // Key has already written the comma and counted the member, so this branch only uses up
        // the pending key.
        if (!level.bKeyPending) throw std::logic_error("JsonWriter: an object member without key");
        level.bKeyPending = false;
        return;
    }
    if (bContainer) {
        if (level.nItems > 0) m_sBuffer += ',';
        NewLine(m_arrLevels.size());
        level.bHasContainer = true;
    } else if (level.nItems > 0) {
        m_sBuffer += level.bHasContainer ? "," : ", ";
        if (level.bHasContainer) NewLine(m_arrLevels.size());
    }
    ++level.nItems;
}

JsonWriter& JsonWriter::Key(std::string_view sKey) {
    // The last test also refuses two keys in a row.
    if (m_arrLevels.empty() || !m_arrLevels.back().bObject || m_arrLevels.back().bKeyPending) {
        throw std::logic_error("JsonWriter: a key outside an object");
    }
    Level& level = m_arrLevels.back();
    if (level.nItems > 0) m_sBuffer += ',';
    NewLine(m_arrLevels.size());
    AppendJsonString(m_sBuffer, sKey);
    m_sBuffer += ": ";
    ++level.nItems;
    level.bKeyPending = true;
    return *this;
}

JsonWriter& JsonWriter::BeginObject() {
    // This must run before the push, since it works on the level that will contain the new object.
    BeforeValue(true);
    m_sBuffer += '{';
    m_arrLevels.push_back(Level{true});
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    if (m_arrLevels.empty() || !m_arrLevels.back().bObject || m_arrLevels.back().bKeyPending) {
        throw std::logic_error("JsonWriter: EndObject without an open object");
    }
    // Read before the pop, which destroys the level. After it the stack size is the depth of the
    // line that opened the object, so the brace lines up there; an empty object stays "{}".
    const bool bHadMembers = m_arrLevels.back().nItems > 0;
    m_arrLevels.pop_back();
    if (bHadMembers) NewLine(m_arrLevels.size());
    m_sBuffer += '}';
    FlushIfFull();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue(true);
    m_sBuffer += '[';
    m_arrLevels.push_back(Level{false});
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    if (m_arrLevels.empty() || m_arrLevels.back().bObject) {
        throw std::logic_error("JsonWriter: EndArray without an open array");
    }
    // An array of plain values closes on its own line; only one that held a container breaks
    // before the bracket.
    const bool bHadContainer = m_arrLevels.back().bHasContainer;
    m_arrLevels.pop_back();
    if (bHadContainer) NewLine(m_arrLevels.size());
    m_sBuffer += ']';
    FlushIfFull();
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view sText) {
    BeforeValue(false);
    AppendJsonString(m_sBuffer, sText);
    FlushIfFull();
    return *this;
}

JsonWriter& JsonWriter::Number(double dValue) {
    // Leaves before BeforeValue because String calls it itself; a second call inside an object
    // would find no pending key and throw.
    if (!std::isfinite(dValue)) return String(FormatNumber(dValue));
    BeforeValue(false);
    AppendNumber(m_sBuffer, dValue);
    FlushIfFull();
    return *this;
}

JsonWriter& JsonWriter::Integer(std::int64_t iValue) {
    BeforeValue(false);
    AppendInteger(m_sBuffer, iValue);
    FlushIfFull();
    return *this;
}

JsonWriter& JsonWriter::Bool(bool bValue) {
    BeforeValue(false);
    m_sBuffer += bValue ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue(false);
    m_sBuffer += "null";
    return *this;
}

JsonWriter& JsonWriter::MemberString(std::string_view sKey, std::string_view sText) {
    return Key(sKey).String(sText);
}

JsonWriter& JsonWriter::MemberNumber(std::string_view sKey, double dValue) {
    return Key(sKey).Number(dValue);
}

JsonWriter& JsonWriter::MemberInteger(std::string_view sKey, std::int64_t iValue) {
    return Key(sKey).Integer(iValue);
}

JsonWriter& JsonWriter::MemberBool(std::string_view sKey, bool bValue) {
    return Key(sKey).Bool(bValue);
}

JsonWriter& JsonWriter::MemberNull(std::string_view sKey) {
    return Key(sKey).Null();
}

void JsonWriter::Finish() {
    // The root flag is set when the top-level value begins, so the empty stack is needed as well
    // to show that it has ended.
    if (!m_arrLevels.empty() || !m_bRootWritten) {
        throw std::logic_error("JsonWriter: Finish with the document incomplete");
    }
    m_sBuffer += '\n';
    Flush();
}

void JsonWriter::FlushIfFull() {
    // Tested after an append, so the buffer may exceed the limit by the last piece.
    if (m_sBuffer.size() >= s_BufferLimit) Flush();
}

void JsonWriter::Flush() {
    if (m_sBuffer.empty()) return;
    // This passes the text on without flushing the stream itself; the stream's state tells whether
    // the write succeeded.
    m_out.write(m_sBuffer.data(), static_cast<std::streamsize>(m_sBuffer.size()));
    m_sBuffer.clear();
}

}  // namespace Norv::Pevo::Export
