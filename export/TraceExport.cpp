#include "export/TraceExport.h"

#include <algorithm>

#include "export/ExportSchema.h"
#include "export/HostNames.h"

namespace Norv::Pevo::Export {

using Lc::ITraceDataCollection;
using Lc::ITraceDeclaration;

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
    json.MemberNumber("time_offset", decl.TimeOffset());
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

void WriteSummaryMembers(JsonWriter& json, const TraceSummary& summary) {
    json.MemberInteger("points", static_cast<std::int64_t>(summary.nPoints));
    if (summary.dFirstTime) json.MemberNumber("first_time_s", *summary.dFirstTime);
    else json.MemberNull("first_time_s");
    if (summary.dLastTime) json.MemberNumber("last_time_s", *summary.dLastTime);
    else json.MemberNull("last_time_s");
}

void WriteTraceRows(CsvWriter& csv, const ITraceDataCollection& data,
                    std::optional<std::int32_t> traceId) {
    const auto& arrTimes = data.Times();
    const auto& arrValues = data.Values();
    const std::size_t nRows = std::max(arrTimes.size(), arrValues.size());
    for (std::size_t i = 0; i < nRows; ++i) {
        if (traceId) csv.Integer(*traceId);
        if (i < arrTimes.size()) csv.Number(arrTimes[i]);
        else csv.Field("");
        if (i < arrValues.size()) csv.Number(arrValues[i]);
        else csv.Field("");
        csv.EndRow();
    }
}

void WriteTraceCsv(std::ostream& out, const ITraceDeclaration& decl,
                   const ITraceDataCollection& data) {
    CsvWriter csv(out);
    csv.Field(s_TimeColumn).Field(ValueColumnName(decl.TraceUnit())).EndRow();
    WriteTraceRows(csv, data, std::nullopt);
    csv.Flush();
}

TraceCsvLongWriter::TraceCsvLongWriter(std::ostream& out) : m_csv(out) {
    m_csv.Field(s_TraceIdColumn).Field(s_TimeColumn).Field(s_GenericValueColumn).EndRow();
}

void TraceCsvLongWriter::Add(const ITraceDeclaration& decl, const ITraceDataCollection& data) {
    WriteTraceRows(m_csv, data, decl.TraceId());
}

void TraceCsvLongWriter::Finish() { m_csv.Flush(); }

TraceJsonWriter::TraceJsonWriter(std::ostream& out) : m_json(out) {
    m_json.BeginObject();
    m_json.MemberInteger("schema_version", s_SchemaVersion);
    m_json.MemberString("kind", s_KindTraces);
    m_json.Key("traces").BeginArray();
}

void TraceJsonWriter::Add(const ITraceDeclaration& decl, const ITraceDataCollection& data) {
    m_json.BeginObject();
    WriteDeclarationMembers(m_json, decl);
    WriteSummaryMembers(m_json, Summarize(data));
    m_json.Key("times_s").BeginArray();
    for (const double t : data.Times()) m_json.Number(t);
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
