// TraceExport: trace declarations and trace data as CSV and JSON.
//
// Writes what the host interfaces hand out, one trace at a time, into a caller's stream; keeps
// nothing but the trace being written. Times are the module's (seconds, no time offset
// applied); values are in the trace's own unit. Not thread-safe; the stream is the caller's.
//
//   WriteTraceCsv(out, *pDecl, *analysis.GetTraceDataCollection(pDecl->TraceId()));
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>

#include "contracts/ITraceDataCollection.h"
#include "contracts/ITraceDeclaration.h"
#include "export/CsvWriter.h"
#include "export/JsonWriter.h"

namespace Norv::Pevo::Export {

// What a table shows of a trace's data.
struct TraceSummary {
    std::size_t nPoints = 0;              // values of the trace
    std::size_t nTimes = 0;               // times of the trace (differs only in a damaged file)
    std::optional<double> dFirstTime;     // seconds; none for a trace without times
    std::optional<double> dLastTime;
};

TraceSummary Summarize(const Lc::ITraceDataCollection& data);

// The members of a declaration (trace_id, description, ..., and column, pump, solvent for
// the declarations that have them) into the object the writer has open.
void WriteDeclarationMembers(JsonWriter& json, const Lc::ITraceDeclaration& decl);
// The members of a summary: points, first_time_s, last_time_s (null when there are none).
void WriteSummaryMembers(JsonWriter& json, const TraceSummary& summary);

// One trace as CSV: header "time_s,<value column>", then a row per point. Times and values of
// unequal length give rows with an empty field where one of them has run out.
void WriteTraceCsv(std::ostream& out, const Lc::ITraceDeclaration& decl,
                   const Lc::ITraceDataCollection& data);

// Several traces as one long CSV: header "trace_id,time_s,value", a row per point.
class TraceCsvLongWriter {
public:
    explicit TraceCsvLongWriter(std::ostream& out);
    void Add(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data);
    void Finish();

private:
    CsvWriter m_csv;  // the rows
};

// Traces as one JSON document of kind "traces".
class TraceJsonWriter {
public:
    explicit TraceJsonWriter(std::ostream& out);
    void Add(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data);
    void Finish();

private:
    JsonWriter m_json;  // the document, open at the "traces" array
};

// The rows of one trace into a CSV writer, with the trace id first when one is given.
void WriteTraceRows(CsvWriter& csv, const Lc::ITraceDataCollection& data,
                    std::optional<std::int32_t> traceId);

}  // namespace Norv::Pevo::Export
