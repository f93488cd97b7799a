// TraceExport: trace declarations and trace data as CSV and JSON.
//
// Writes what the host interfaces hand out, one trace at a time, into a caller's stream; keeps
// nothing but the trace being written. Times are the module's (seconds, no time offset
// applied) unless TimeOptions ask for minutes or for the offsets to be added; the names of
// time columns and members carry the unit ("time_s", "times_min"). Values are in the trace's
// own unit, whose symbol is in the value column's name and in "unit_symbol". Not thread-safe;
// the stream is the caller's.
//
//   WriteTraceCsv(out, *pDecl, *analysis.GetTraceDataCollection(pDecl->TraceId()));
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>

#include "contracts/ITraceDataCollection.h"
#include "contracts/ITraceDeclaration.h"
#include "host/AcquisitionMethod.h"
#include "host/CsvWriter.h"
#include "host/JsonWriter.h"
#include "host/TimeScale.h"

namespace Norv::Pevo::Export {

// What a table shows of a trace's data.
struct TraceSummary {
    std::size_t nPoints = 0;           // values of the trace
    std::size_t nTimes = 0;            // times of the trace (differs only in a damaged file)
    std::optional<double> dFirstTime;  // seconds; none for a trace without times
    std::optional<double> dLastTime;
};

TraceSummary Summarize(const Lc::ITraceDataCollection& data);

// The members of a declaration (trace_id, description, ..., unit and unit_symbol,
// time_offset and time_offset_unit, and column, pump, solvent for the declarations that have
// them) into the object the writer has open.
void WriteDeclarationMembers(JsonWriter& json, const Lc::ITraceDeclaration& decl);
// The members of a summary: points, first_time_<unit>, last_time_<unit> (null when there are
// none), the times shown as `scale` says.
void WriteSummaryMembers(JsonWriter& json, const TraceSummary& summary,
                         const TimeScale& scale = {});

// One trace as CSV: header "time_<unit>,<value column>", then a row per point. Times and
// values of unequal length give rows with an empty field where one of them has run out.
void WriteTraceCsv(std::ostream& out, const Lc::ITraceDeclaration& decl,
                   const Lc::ITraceDataCollection& data, const TimeOptions& times = {});

// Several traces as one long CSV: header "trace_id,time_<unit>,value,unit", a row per point,
// each with the symbol of its trace's unit.
class TraceCsvLongWriter {
public:
    explicit TraceCsvLongWriter(std::ostream& out, const TimeOptions& times = {});
    void Add(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data);
    void Finish();

private:
    CsvWriter m_csv;      // the rows
    TimeOptions m_times;  // how the times are shown
};

// Traces as one JSON document of kind "traces".
class TraceJsonWriter {
public:
    explicit TraceJsonWriter(std::ostream& out, const TimeOptions& times = {});
    // With `pDetector`, the trace's object has a "detector" member: the method record's entry
    // that describes it (name, kind, instrument, wavelength_nm).
    void Add(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data,
             const MethodDetector* pDetector = nullptr);
    void Finish();

private:
    JsonWriter m_json;    // the document, open at the "traces" array
    TimeOptions m_times;  // how the times are shown
};

// The rows of one trace into a CSV writer, with the trace id first and the unit symbol last
// when they are given.
void WriteTraceRows(CsvWriter& csv, const Lc::ITraceDataCollection& data,
                    std::optional<std::int32_t> traceId, const TimeScale& scale = {},
                    std::optional<std::string_view> sUnit = std::nullopt);
// Rows iFirst to iEnd (excluded) of those: a block of a file written in pieces.
void WriteTraceRowRange(CsvWriter& csv, const Lc::ITraceDataCollection& data,
                        std::optional<std::int32_t> traceId, const TimeScale& scale,
                        std::optional<std::string_view> sUnit, std::size_t iFirst,
                        std::size_t iEnd);
// The rows of WriteTraceRows: the longer of the times and the values.
std::size_t TraceRowCount(const Lc::ITraceDataCollection& data);
// The header row of WriteTraceCsv.
void WriteTraceCsvHeader(CsvWriter& csv, const Lc::ITraceDeclaration& decl, const TimeScale& scale);

}  // namespace Norv::Pevo::Export
