// DeclarationTable: the trace declarations of an analysis with what their data hold (points,
// first and last time), as a table for people or as a JSON document.
//
// Reading the rows reads every trace once, one at a time; only the summaries are kept. The
// declarations are the analysis's shared records. Use from one thread.
//
//   auto arrRows = ReadDeclarationRows(acq.Analysis());
//   PrintDeclarationTable(std::cout, arrRows);
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "contracts/IAnalysis.h"
#include "export/TraceExport.h"

namespace Norv::Pevo::Tools {

struct DeclarationRow {
    std::shared_ptr<Lc::ITraceDeclaration> pDecl;
    Export::TraceSummary summary;
};

std::vector<DeclarationRow> ReadDeclarationRows(Lc::IAnalysis& analysis);

// A number as the tables show it: up to 6 significant digits.
std::string TableNumber(double dValue);

void PrintDeclarationTable(std::ostream& out, const std::vector<DeclarationRow>& arrRows);
// A JSON document of kind "trace_declarations".
void WriteDeclarationsJson(std::ostream& out, const std::vector<DeclarationRow>& arrRows);

}  // namespace Norv::Pevo::Tools
