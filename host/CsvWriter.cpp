/*
 * Formats CSV fields straight into a fixed buffer and passes it to the stream in large blocks.
 * Each single-field call goes through BeginField, which makes room and places the separator, and
 * EndRow closes the row and flushes once the limit is reached. NumberPairRows bypasses those calls
 * and writes batches of rows itself, so it must keep the same buffer and row state.
 */
#include "host/CsvWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "host/NumberFormat.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_CharsNeedingQuotes = ",\"\r\n";

}  // namespace

std::string QuoteCsvField(std::string_view sText) {
    if (sText.find_first_of(s_CharsNeedingQuotes) == std::string_view::npos) {
        return std::string(sText);
    }
    // For example, a"b becomes "a""b"; the two bytes reserved extra are the enclosing quotes, and
    // doubled quotes may still grow the string.
    std::string sQuoted;
    sQuoted.reserve(sText.size() + 2);
    sQuoted += '"';
    for (const char c : sText) {
        if (c == '"') sQuoted += '"';
        sQuoted += c;
    }
    sQuoted += '"';
    return sQuoted;
}

CsvWriter::CsvWriter(std::ostream& out) : m_out(out), m_arrBuffer(s_BufferSize) {}

CsvWriter::~CsvWriter() {
    Flush();
}

// A separator and a number fit in the room left, whatever the row's length.
void CsvWriter::BeginField() {
    if (m_nUsed + 1 + s_NumberRoom > s_BufferSize) Flush();
    // The comma is stored unconditionally but counted only after an earlier field; in a new row
    // the next write starts on top of it.
    m_arrBuffer[m_nUsed] = ',';
    m_nUsed += m_bRowHasField ? 1 : 0;
    m_bRowHasField = true;
}

void CsvWriter::Append(std::string_view sText) {
    if (m_nUsed + sText.size() > s_BufferSize) Flush();
    // Text this long has already forced the flush above, so writing it directly keeps the output
    // in order.
    if (sText.size() > s_BufferSize) {
        m_out.write(sText.data(), static_cast<std::streamsize>(sText.size()));
        return;
    }
    std::copy(sText.begin(), sText.end(),
              m_arrBuffer.begin() + static_cast<std::ptrdiff_t>(m_nUsed));
    m_nUsed += sText.size();
}

CsvWriter& CsvWriter::Field(std::string_view sText) {
    BeginField();
    if (sText.find_first_of(s_CharsNeedingQuotes) == std::string_view::npos)
        Append(sText);
    else
        Append(QuoteCsvField(sText));
    return *this;
}

CsvWriter& CsvWriter::Number(double dValue) {
    BeginField();
    char* const pBuffer = m_arrBuffer.data();
    m_nUsed = static_cast<std::size_t>(WriteNumber(pBuffer + m_nUsed, dValue) - pBuffer);
    return *this;
}

CsvWriter& CsvWriter::Integer(std::int64_t iValue) {
    BeginField();
    const auto result =
        std::to_chars(m_arrBuffer.data() + m_nUsed, m_arrBuffer.data() + s_BufferSize, iValue);
    m_nUsed = static_cast<std::size_t>(result.ptr - m_arrBuffer.data());
    return *this;
}

CsvWriter& CsvWriter::EndRow() {
    // Needed because Append may have filled the buffer to its last byte.
    if (m_nUsed + s_RowEnd.size() > s_BufferSize) Flush();
    std::memcpy(m_arrBuffer.data() + m_nUsed, s_RowEnd.data(), s_RowEnd.size());
    m_nUsed += s_RowEnd.size();
    m_bRowHasField = false;
    FlushIfFull();
    return *this;
}

// Must be called between rows: no separator is written before the first number. Surplus values of
// the longer span are ignored.
CsvWriter& CsvWriter::NumberPairRows(std::span<const double> arrFirst,
                                     std::span<const double> arrSecond) {
    // The rows found together: the room they take stays within the buffer's slack.
    constexpr std::size_t s_RowsTogether = 32;
    constexpr std::size_t s_RowText = 2 * s_LongestNumber + 1 + s_RowEnd.size();
    // A batch fits in the slack above s_BufferLimit, so once FlushIfFull has run, the next batch
    // needs no flush of its own.
    static_assert(s_RowsTogether * s_RowText + s_NumberRoom <= s_BufferSize - s_BufferLimit);
    const std::size_t nRows = std::min(arrFirst.size(), arrSecond.size());
    std::array<NumberDigits, 2 * s_RowsTogether> arrDigits;
    // 70 rows go out as batches of 32, 32 and 6, with the digits of both columns interleaved in
    // arrDigits.
    for (std::size_t iFrom = 0; iFrom < nRows; iFrom += s_RowsTogether) {
        const std::size_t nHere = std::min(s_RowsTogether, nRows - iFrom);
        for (std::size_t k = 0; k < nHere; ++k) {
            arrDigits[2 * k] = DigitsOf(arrFirst[iFrom + k]);
            arrDigits[2 * k + 1] = DigitsOf(arrSecond[iFrom + k]);
        }
        // Matters for the first batch, since Field and Number can leave the buffer filled beyond
        // the limit.
        if (m_nUsed + nHere * s_RowText + s_NumberRoom > s_BufferSize) Flush();
        char* const pBuffer = m_arrBuffer.data();
        char* p = pBuffer + m_nUsed;
        for (std::size_t k = 0; k < nHere; ++k) {
            p = WriteNumber(p, arrFirst[iFrom + k], arrDigits[2 * k]);
            *p++ = ',';
            p = WriteNumber(p, arrSecond[iFrom + k], arrDigits[2 * k + 1]);
            std::memcpy(p, s_RowEnd.data(), s_RowEnd.size());
            p += s_RowEnd.size();
        }
        m_nUsed = static_cast<std::size_t>(p - pBuffer);
        FlushIfFull();
    }
    m_bRowHasField = false;
    return *this;
}

void CsvWriter::FlushIfFull() {
    if (m_nUsed >= s_BufferLimit) Flush();
}

void CsvWriter::Flush() {
    // m_bRowHasField is left alone, so a flush in the middle of a row does not lose the next
    // comma.
    if (m_nUsed == 0) return;
    m_out.write(m_arrBuffer.data(), static_cast<std::streamsize>(m_nUsed));
    m_nUsed = 0;
}

}  // namespace Norv::Pevo::Export
