#include "tools/DeclarationTable.h"

#include <fmt/format.h>

#include <algorithm>

#include "contracts/Errors.h"
#include "export/format/ExportSchema.h"
#include "host/HostNames.h"
#include "tools/ErrorReport.h"
#include "tools/TerminalText.h"
#include "tools/TextTable.h"

namespace Norv::Pevo::Tools {

std::vector<DeclarationRow> ReadDeclarationRows(Lc::IAnalysis& analysis) {
    std::vector<DeclarationRow> arrRows;
    for (const auto& pDecl : analysis.GetTraceDeclarations()) {
        DeclarationRow row{pDecl, {}, std::nullopt};
        try {
            const auto pData = analysis.GetTraceDataCollection(pDecl->TraceId());
            row.summary = Export::Summarize(*pData);
            pData->Dispose();
        } catch (const Lc::DuzU2::DuzU2Error& e) {
            row.problem = ProblemOf(e);
        }
        arrRows.push_back(std::move(row));
    }
    return arrRows;
}

std::size_t CountProblems(const std::vector<DeclarationRow>& arrRows) {
    return static_cast<std::size_t>(std::count_if(
        arrRows.begin(), arrRows.end(), [](const auto& row) { return row.problem.has_value(); }));
}

ReadProblem ProblemOf(const Lc::DuzU2::DuzU2Error& error) {
    return {std::string(Lc::DuzU2::KindName(error.Kind())), DescribeModuleError(error),
            ComponentStatusText(error)};
}

void WriteProblemMembers(Export::JsonWriter& json, const ReadProblem& problem) {
    json.MemberString("kind", problem.sKind);
    json.MemberString("message", problem.sMessage);
    if (!problem.sStatus.empty()) json.MemberString("status", problem.sStatus);
}

std::string TableNumber(double dValue) {
    return fmt::format("{:.6g}", dValue);
}

void PrintDeclarationTable(std::ostream& out, const std::vector<DeclarationRow>& arrRows,
                           const Export::TimeOptions& times) {
    const Export::TimeScale shown{times.bMinutes, 0.0};
    TextTable table({{"id", true},
                     {"description", false},
                     {"instrument", false},
                     {"kind", false},
                     {"unit", false},
                     {"offset_min", true},
                     {"points", true},
                     {shown.Name("first"), true},
                     {shown.Name("last"), true}});
    for (const auto& row : arrRows) {
        const auto& decl = *row.pDecl;
        const Export::TimeScale scale = Export::TimeScaleFor(times, decl.TimeOffset());
        const auto optional = [&](const std::optional<double>& d) {
            return d ? TableNumber(scale(*d)) : "-";
        };
        const std::string_view sSymbol = Export::UnitSymbol(decl);
        table.AddRow({std::to_string(decl.TraceId()), decl.Description(), decl.Instrument(),
                      Export::TraceTypeName(decl.Type()),
                      sSymbol.empty() ? "-" : std::string(sSymbol), TableNumber(decl.TimeOffset()),
                      row.problem ? "error" : std::to_string(row.summary.nPoints),
                      row.problem ? "-" : optional(row.summary.dFirstTime),
                      row.problem ? "-" : optional(row.summary.dLastTime)});
    }
    table.Print(out, "  ");
    if (times.bApplyOffsets) out << "  (times include each trace's time offset)\n";
    for (const auto& row : arrRows) {
        if (!row.problem) continue;
        out << "  trace " << row.pDecl->TraceId() << " ("
            << EscapeForTerminal(row.pDecl->Description()) << "): " << row.problem->sKind << ": "
            << EscapeForTerminal(row.problem->sMessage) << '\n';
    }
}

void WriteDeclarationObjects(Export::JsonWriter& json, const std::vector<DeclarationRow>& arrRows,
                             const Export::TimeOptions& times) {
    for (const auto& row : arrRows) {
        json.BeginObject();
        Export::WriteDeclarationMembers(json, *row.pDecl);
        if (row.problem) {
            json.Key("error").BeginObject();
            WriteProblemMembers(json, *row.problem);
            json.EndObject();
        } else {
            Export::WriteSummaryMembers(json, row.summary,
                                        Export::TimeScaleFor(times, row.pDecl->TimeOffset()));
        }
        json.EndObject();
    }
}

void WriteDeclarationsJson(std::ostream& out, const std::vector<DeclarationRow>& arrRows,
                           const Export::TimeOptions& times) {
    Export::JsonWriter json(out);
    json.BeginObject();
    json.MemberInteger("schema_version", Export::s_SchemaVersion);
    json.MemberString("kind", Export::s_KindTraceDeclarations);
    Export::WriteTimeMembers(json, times);
    json.Key("declarations").BeginArray();
    WriteDeclarationObjects(json, arrRows, times);
    json.EndArray();
    json.EndObject();
    json.Finish();
}

}  // namespace Norv::Pevo::Tools
