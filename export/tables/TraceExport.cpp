/*
 * Writes traces as CSV or JSON, with times passed through a TimeScale built from the options and
 * the trace's own offset. CSV for a single trace and for many traces in one table ends in
 * WriteTraceRowRange, which can also write part of a trace, so that a file can be made in blocks.
 * The two writer classes put out their header on construction, take traces through Add and need
 * Finish after the last one. Times and values may differ in length: CSV fills the gap with empty
 * fields, while JSON writes each array at its own length.
 */
#include "export/tables/TraceExport.h"

#include <algorithm>
#include <array>
#include <span>

#include "export/format/ExportSchema.h"
#include "host/HostNames.h"
#include "host/MethodJson.h"

namespace Norv::Pevo::Export {

using Lc::ITraceDataCollection;
using Lc::ITraceDeclaration;

// Counts times and values separately because they may differ. The first and last time are the ends
// of the array as it stands, unscaled, and stay unset when there are no times.
TraceSummary Summarize(const ITraceDataCollection& data) {
    TraceSummary summary;
    summary.nPoints = data.Values().size();
    summary.nTimes = data.Times().size();
    if (!data.Times().empty()) {
        summary.dFirstTime = data.Times().front();
        summary.dLastTime = data.Times().back();
    }
    return summary;
}

void WriteDeclarationMembers(JsonWriter& json, const ITraceDeclaration& decl) {
    json.MemberInteger("trace_id", decl.TraceId());
    json.MemberString("description", decl.Description());
    json.MemberString("instrument", decl.Instrument());
    json.MemberString("instrument_id", decl.InstrumentId());
    json.MemberString("type", TraceTypeName(decl.Type()));
    json.MemberInteger("type_code", static_cast<std::int32_t>(decl.Type()));
    json.MemberString("unit", UnitName(decl.TraceUnit()));
    json.MemberInteger("unit_code", static_cast<std::int32_t>(decl.TraceUnit()));
    json.MemberString("unit_symbol", UnitSymbol(decl));
    json.MemberNumber("time_offset", decl.TimeOffset());
    json.MemberString("time_offset_unit", s_TimeOffsetUnit);
    // The casts are independent tests and not a chain, so a declaration that implements several of
    // these interfaces gets the members of each.
    if (const auto* pColumn = dynamic_cast<const Lc::ITraceDeclarationColumn*>(&decl)) {
        json.MemberInteger("column", pColumn->Column());
    }
    if (const auto* pPump = dynamic_cast<const Lc::ITraceDeclarationPump*>(&decl)) {
        json.MemberInteger("pump", pPump->Pump());
    }
    if (const auto* pSolvent = dynamic_cast<const Lc::ITraceDeclarationPumpSolvent*>(&decl)) {
        json.MemberInteger("solvent", pSolvent->Solvent());
    }
}

// The summary holds unscaled times, which are scaled here. Without times the members are written
// as null, under the same names.
void WriteSummaryMembers(JsonWriter& json, const TraceSummary& summary, const TimeScale& scale) {
    json.MemberInteger("points", static_cast<std::int64_t>(summary.nPoints));
    if (summary.dFirstTime)
        json.MemberNumber(scale.Name("first_time"), scale(*summary.dFirstTime));
    else
        json.MemberNull(scale.Name("first_time"));
    if (summary.dLastTime)
        json.MemberNumber(scale.Name("last_time"), scale(*summary.dLastTime));
    else
        json.MemberNull(scale.Name("last_time"));
}

// The longer array decides, so nothing is dropped: 5 times and 3 values make 5 rows, the last two
// with an empty value.
std::size_t TraceRowCount(const ITraceDataCollection& data) {
    return std::max(data.Times().size(), data.Values().size());
}

void WriteTraceRows(CsvWriter& csv, const ITraceDataCollection& data,
                    std::optional<std::int32_t> traceId, const TimeScale& scale,
                    std::optional<std::string_view> sUnit) {
    WriteTraceRowRange(csv, data, traceId, scale, sUnit, 0, TraceRowCount(data));
}

// Writes rows iFirst up to but not including iEnd. Ranges that follow one another without a gap
// give the same rows as one call over the whole trace.
void WriteTraceRowRange(CsvWriter& csv, const ITraceDataCollection& data,
                        std::optional<std::int32_t> traceId, const TimeScale& scale,
                        std::optional<std::string_view> sUnit, std::size_t iFirst,
                        std::size_t iEnd) {
    const auto& arrTimes = data.Times();
    const auto& arrValues = data.Values();
    // Only the end of this range has to lie within both arrays. With 10000 times and 9000 values,
    // a range ending at 8192 goes this way and the one from there to 10000 goes row by row, so
    // both ways must produce the same text.
    if (!traceId && !sUnit && iEnd <= std::min(arrTimes.size(), arrValues.size())) {
        // Rows of a time and a value only: whole rows at once, the times scaled a block at a time.
        constexpr std::size_t s_BlockRows = 1024;
        std::array<double, s_BlockRows> arrShown{};
        for (std::size_t i = iFirst; i < iEnd; i += s_BlockRows) {
            // The last piece is cut to what is left, so 2500 rows go as 1024, 1024 and 452. Only
            // the times need the buffer; the values are passed straight from the trace's array.
            const std::size_t n = std::min(s_BlockRows, iEnd - i);
            for (std::size_t k = 0; k < n; ++k) arrShown[k] = scale(arrTimes[i + k]);
            csv.NumberPairRows(std::span(arrShown.data(), n), std::span(arrValues.data() + i, n));
        }
        return;
    }
    for (std::size_t i = iFirst; i < iEnd; ++i) {
        // The order of id, time, value and unit must match the header of TraceCsvLongWriter.
        if (traceId) csv.Integer(*traceId);
        if (i < arrTimes.size())
            csv.Number(scale(arrTimes[i]));
        else
            csv.Field("");
        if (i < arrValues.size())
            csv.Number(arrValues[i]);
        else
            csv.Field("");
        if (sUnit) csv.Field(*sUnit);
        csv.EndRow();
    }
}

void WriteTraceCsv(std::ostream& out, const ITraceDeclaration& decl,
                   const ITraceDataCollection& data, const TimeOptions& times) {
    const TimeScale scale = TimeScaleFor(times, decl.TimeOffset());
    CsvWriter csv(out);
    WriteTraceCsvHeader(csv, decl, scale);
    WriteTraceRows(csv, data, std::nullopt, scale);
    csv.Flush();
}

void WriteTraceCsvHeader(CsvWriter& csv, const ITraceDeclaration& decl, const TimeScale& scale) {
    csv.Field(scale.Name("time")).Field(ValueColumnName(decl)).EndRow();
}

// One header serves traces with different offsets, so its scale has offset 0 and is used for the
// column's name only; Add builds the real scale for each trace.
TraceCsvLongWriter::TraceCsvLongWriter(std::ostream& out, const TimeOptions& times)
    : m_csv(out), m_times(times) {
    m_csv.Field(s_TraceIdColumn)
        .Field(TimeScale{times.bMinutes, 0.0}.Name("time"))
        .Field(s_GenericValueColumn)
        .Field("unit")
        .EndRow();
}

void TraceCsvLongWriter::Add(const ITraceDeclaration& decl, const ITraceDataCollection& data) {
    // The unit goes on each row because traces of different units share the one value column.
    WriteTraceRows(m_csv, data, decl.TraceId(), TimeScaleFor(m_times, decl.TimeOffset()),
                   UnitSymbol(decl));
}

void TraceCsvLongWriter::Finish() {
    m_csv.Flush();
}

// Leaves the document's object and its "traces" array open for Add; Finish closes them in reverse
// order, and without any Add the array is empty.
TraceJsonWriter::TraceJsonWriter(std::ostream& out, const TimeOptions& times)
    : m_json(out), m_times(times) {
    m_json.BeginObject();
    m_json.MemberInteger("schema_version", s_SchemaVersion);
    m_json.MemberString("kind", s_KindTraces);
    WriteTimeMembers(m_json, times);
    m_json.Key("traces").BeginArray();
}

void TraceJsonWriter::Add(const ITraceDeclaration& decl, const ITraceDataCollection& data,
                          const MethodDetector* pDetector) {
    const TimeScale scale = TimeScaleFor(m_times, decl.TimeOffset());
    m_json.BeginObject();
    WriteDeclarationMembers(m_json, decl);
    // Without a detector the member is left out altogether, not written as null.
    if (pDetector) {
        m_json.Key("detector").BeginObject();
        WriteDetectorMembers(m_json, *pDetector);
        m_json.EndObject();
    }
    WriteSummaryMembers(m_json, Summarize(data), scale);
    m_json.Key(scale.Name("times")).BeginArray();
    for (const double t : data.Times()) m_json.Number(scale(t));
    m_json.EndArray();
    m_json.Key("values").BeginArray();
    for (const double v : data.Values()) m_json.Number(v);
    m_json.EndArray();
    m_json.EndObject();
}

void TraceJsonWriter::Finish() {
    m_json.EndArray();
    m_json.EndObject();
    m_json.Finish();
}

}  // namespace Norv::Pevo::Export
