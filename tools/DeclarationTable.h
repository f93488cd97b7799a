// DeclarationTable: the trace declarations of an analysis with what their data hold (points,
// first and last time), as a table for people or as a JSON document.
//
// Reading the rows reads every trace once, one at a time; only the summaries are kept. A trace
// whose data cannot be read keeps its declaration, with the error in place of the summary, so
// one bad trace never hides the others (the caller then ends with exit status 1). The
// declarations are the analysis's shared records. Texts from the file are escaped in the table
// (TerminalText.h). Use from one thread.
//
//   auto arrRows = ReadDeclarationRows(acq.Analysis());
//   PrintDeclarationTable(std::cout, arrRows, {});
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "contracts/Errors.h"
#include "contracts/IAnalysis.h"
#include "export/tables/TraceExport.h"
#include "host/JsonWriter.h"
#include "host/TimeScale.h"

namespace Norv::Pevo::Tools {

// Why something could not be read, as the error line would say it.
struct ReadProblem {
    std::string sKind;     // "component error", "invalid argument", ...
    std::string sMessage;  // the component's description, or the module's message
    std::string sStatus;   // "0x80040204" for a component error, else empty
};

struct DeclarationRow {
    std::shared_ptr<Lc::ITraceDeclaration> pDecl;
    Export::TraceSummary summary;
    std::optional<ReadProblem> problem;  // the data could not be read
};

std::vector<DeclarationRow> ReadDeclarationRows(Lc::IAnalysis& analysis);
// How many rows have a problem.
std::size_t CountProblems(const std::vector<DeclarationRow>& arrRows);

// A module error as a ReadProblem; call inside a catch of DuzU2Error.
ReadProblem ProblemOf(const Lc::DuzU2::DuzU2Error& error);
// {"kind", "message", "status"} members of an "error" object into the open object.
void WriteProblemMembers(Export::JsonWriter& json, const ReadProblem& problem);

// A number as the tables show it: up to 6 significant digits.
std::string TableNumber(double dValue);

// The table, then a line per trace that could not be read ("trace 3 (MS (TIC)): ...").
void PrintDeclarationTable(std::ostream& out, const std::vector<DeclarationRow>& arrRows,
                           const Export::TimeOptions& times);
// The declarations array's objects (each with "error" where the data could not be read) into
// the open array of `json`.
void WriteDeclarationObjects(Export::JsonWriter& json, const std::vector<DeclarationRow>& arrRows,
                             const Export::TimeOptions& times);
// A JSON document of kind "trace_declarations".
void WriteDeclarationsJson(std::ostream& out, const std::vector<DeclarationRow>& arrRows,
                           const Export::TimeOptions& times);

}  // namespace Norv::Pevo::Tools
