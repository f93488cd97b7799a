#include "tools/DeclarationTable.h"

#include <fmt/format.h>

#include "export/ExportSchema.h"
#include "export/HostNames.h"
#include "export/JsonWriter.h"
#include "tools/TextTable.h"

namespace Norv::Pevo::Tools {

std::vector<DeclarationRow> ReadDeclarationRows(Lc::IAnalysis& analysis) {
    std::vector<DeclarationRow> arrRows;
    for (const auto& pDecl : analysis.GetTraceDeclarations()) {
        const auto pData = analysis.GetTraceDataCollection(pDecl->TraceId());
        arrRows.push_back({pDecl, Export::Summarize(*pData)});
        pData->Dispose();
    }
    return arrRows;
}

std::string TableNumber(double dValue) { return fmt::format("{:.6g}", dValue); }

void PrintDeclarationTable(std::ostream& out, const std::vector<DeclarationRow>& arrRows) {
    TextTable table({{"id", true},
                     {"description", false},
                     {"instrument", false},
                     {"kind", false},
                     {"unit", false},
                     {"offset", true},
                     {"points", true},
                     {"first_s", true},
                     {"last_s", true}});
    for (const auto& row : arrRows) {
        const auto& decl = *row.pDecl;
        const auto optional = [](const std::optional<double>& d) { return d ? TableNumber(*d) : "-"; };
        table.AddRow({std::to_string(decl.TraceId()), decl.Description(), decl.Instrument(),
                      Export::TraceTypeName(decl.Type()), Export::UnitName(decl.TraceUnit()),
                      TableNumber(decl.TimeOffset()), std::to_string(row.summary.nPoints),
                      optional(row.summary.dFirstTime), optional(row.summary.dLastTime)});
    }
    table.Print(out, "  ");
}

void WriteDeclarationsJson(std::ostream& out, const std::vector<DeclarationRow>& arrRows) {
    Export::JsonWriter json(out);
    json.BeginObject();
    json.MemberInteger("schema_version", Export::s_SchemaVersion);
    json.MemberString("kind", Export::s_KindTraceDeclarations);
    json.Key("declarations").BeginArray();
    for (const auto& row : arrRows) {
        json.BeginObject();
        Export::WriteDeclarationMembers(json, *row.pDecl);
        Export::WriteSummaryMembers(json, row.summary);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
}

}  // namespace Norv::Pevo::Tools
