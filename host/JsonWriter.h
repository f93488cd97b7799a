// JsonWriter: writes one JSON document to a stream as it goes, without building it in memory.
//
// Numbers are written as NumberFormat does (shortest round-trip form); not-a-number and the
// infinities, which JSON has no number for, are written as the strings "NaN", "Infinity" and
// "-Infinity". Strings are escaped; bytes that are not valid UTF-8 become U+FFFD. Objects put
// one member on a line; arrays of plain values stay on one line. Misuse (a value without its
// key, an unbalanced end) raises std::logic_error. The stream is the caller's and must outlive
// the writer. Not thread-safe.
//
//   JsonWriter json(out);
//   json.BeginObject();
//   json.MemberInteger("schema_version", 1);
//   json.Key("times_s").BeginArray().Number(0.0).Number(0.5).EndArray();
//   json.EndObject();
//   json.Finish();
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Pevo::Export {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    // Hands what is buffered to the stream; an unfinished document stays unfinished.
    ~JsonWriter();

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view sKey);
    JsonWriter& String(std::string_view sText);
    JsonWriter& Number(double dValue);
    JsonWriter& Integer(std::int64_t iValue);
    JsonWriter& Bool(bool bValue);
    JsonWriter& Null();

    // A key and its value in one call.
    JsonWriter& MemberString(std::string_view sKey, std::string_view sText);
    JsonWriter& MemberNumber(std::string_view sKey, double dValue);
    JsonWriter& MemberInteger(std::string_view sKey, std::int64_t iValue);
    JsonWriter& MemberBool(std::string_view sKey, bool bValue);
    JsonWriter& MemberNull(std::string_view sKey);

    // Ends the document with a line break and hands everything to the stream; raises
    // std::logic_error when an object or array is still open.
    void Finish();

private:
    struct Level {
        bool bObject = false;        // an object (else an array)
        std::size_t nItems = 0;      // members or elements written so far
        bool bHasContainer = false;  // an element was an object or array (arrays only)
        bool bKeyPending = false;    // a key was written and waits for its value (objects)
    };

    void BeforeValue(bool bContainer);
    void NewLine(std::size_t nDepth);
    void AppendString(std::string_view sText);
    void FlushIfFull();
    void Flush();

    static constexpr std::size_t s_BufferLimit = 64 * 1024;
    static constexpr std::size_t s_IndentWidth = 2;

    std::ostream& m_out;             // where the document goes; the caller's
    std::string m_sBuffer;           // text not yet handed to the stream
    std::vector<Level> m_arrLevels;  // the open objects and arrays, outermost first
    bool m_bRootWritten = false;     // the document's one top-level value was begun
};

// `sText` as a JSON string literal, quotes included.
std::string QuoteJsonString(std::string_view sText);

}  // namespace Norv::Pevo::Export
