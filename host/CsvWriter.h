// CsvWriter: writes comma-separated rows to a stream, one field at a time (RFC 4180).
//
// Rows end in CRLF. A text field is enclosed in double quotes when it holds a comma, a double
// quote, CR or LF, and its double quotes are doubled; numbers are written as NumberFormat does
// ("." as decimal mark). Rows are gathered in a small buffer and handed to the stream in blocks,
// so memory stays bounded however many rows are written. The stream is the caller's and must
// outlive the writer. Not thread-safe.
//
//   CsvWriter csv(out);
//   csv.Field("time_s").Field("signal").EndRow();
//   csv.Number(0.5).Number(12.25).EndRow();
//   csv.Flush();
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Pevo::Export {

class CsvWriter {
public:
    explicit CsvWriter(std::ostream& out);
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;
    // Hands what is buffered to the stream.
    ~CsvWriter();

    CsvWriter& Field(std::string_view sText);
    CsvWriter& Number(double dValue);
    CsvWriter& Integer(std::int64_t iValue);
    CsvWriter& EndRow();
    // Whole rows of two numbers, arrFirst[i] and arrSecond[i], as Number, Number, EndRow would
    // write them, only faster: the digits of a few rows are found together. Starts a row.
    CsvWriter& NumberPairRows(std::span<const double> arrFirst, std::span<const double> arrSecond);
    // Hands the buffered rows to the stream (not flushing the stream itself).
    void Flush();

    static constexpr std::string_view s_RowEnd = "\r\n";

private:
    void BeginField();
    void Append(std::string_view sText);
    void FlushIfFull();

    // Rows go to the stream in blocks of this many bytes at least; the buffer holds a number
    // more, and the room a number is written into.
    static constexpr std::size_t s_BufferLimit = 64 * 1024;
    static constexpr std::size_t s_BufferSize = s_BufferLimit + 4096;

    std::ostream& m_out;            // where the rows go; the caller's
    std::vector<char> m_arrBuffer;  // s_BufferSize; rows not yet handed to the stream
    std::size_t m_nUsed = 0;        // bytes of it that hold them
    bool m_bRowHasField = false;    // a separator goes before the next field
};

// `sText` as one CSV field: quoted when it must be, else unchanged.
std::string QuoteCsvField(std::string_view sText);

}  // namespace Norv::Pevo::Export
