#include "host/CsvWriter.h"

#include "host/NumberFormat.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_CharsNeedingQuotes = ",\"\r\n";

}  // namespace

std::string QuoteCsvField(std::string_view sText) {
    if (sText.find_first_of(s_CharsNeedingQuotes) == std::string_view::npos) {
        return std::string(sText);
    }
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

CsvWriter::CsvWriter(std::ostream& out) : m_out(out) {
    m_sBuffer.reserve(s_BufferLimit + 1024);
}

CsvWriter::~CsvWriter() {
    Flush();
}

void CsvWriter::BeginField() {
    if (m_bRowHasField) m_sBuffer += ',';
    m_bRowHasField = true;
}

CsvWriter& CsvWriter::Field(std::string_view sText) {
    BeginField();
    m_sBuffer += QuoteCsvField(sText);
    return *this;
}

CsvWriter& CsvWriter::Number(double dValue) {
    BeginField();
    AppendNumber(m_sBuffer, dValue);
    return *this;
}

CsvWriter& CsvWriter::Integer(std::int64_t iValue) {
    BeginField();
    AppendInteger(m_sBuffer, iValue);
    return *this;
}

CsvWriter& CsvWriter::EndRow() {
    m_sBuffer += s_RowEnd;
    m_bRowHasField = false;
    FlushIfFull();
    return *this;
}

void CsvWriter::FlushIfFull() {
    if (m_sBuffer.size() >= s_BufferLimit) Flush();
}

void CsvWriter::Flush() {
    if (m_sBuffer.empty()) return;
    m_out.write(m_sBuffer.data(), static_cast<std::streamsize>(m_sBuffer.size()));
    m_sBuffer.clear();
}

}  // namespace Norv::Pevo::Export
