/*
 * Turns the losses gathered in an ExportRecord into the summary line, the description of a lost
 * item and the salvage members of the manifest. The counts come from the list of lost items and
 * the traces written, so the summary and the JSON agree. The writing functions add members to an
 * object the caller has already opened, and add nothing when the record has nothing to tell.
 */
#include "export/walk/Salvage.h"

#include <fmt/format.h>

#include <algorithm>

#include "export/walk/Exporter.h"
#include "host/JsonWriter.h"

namespace Norv::Pevo::Export {
namespace {

// A damaged trace block counts as one lost trace although it may have held times, so the total in
// the summary can be higher than the number of real traces.
std::size_t TracesLost(const ExportRecord& record) {
    return static_cast<std::size_t>(
        std::count_if(record.arrLost.begin(), record.arrLost.end(),
                      [](const LostItem& item) { return item.IsTrace(); }));
}

// Looks for the loss of the whole spectrum source; a single lost "spectrum" does not count.
bool SpectraFileLost(const ExportRecord& record) {
    return std::any_of(record.arrLost.begin(), record.arrLost.end(),
                       [](const LostItem& item) { return item.sWhat == "spectra"; });
}

void WriteProblem(JsonWriter& json, const ExportProblem& problem) {
    json.MemberString("kind", problem.sKind);
    json.MemberString("message", problem.sMessage);
}

void WriteUnknown(JsonWriter& json, const UnknownFields& unknown) {
    json.Key("unknown").BeginArray();
    for (const auto& sField : unknown.arrFields) json.String(sField);
    json.EndArray();
    json.MemberString("unknown_reason", unknown.sReason);
}

}  // namespace

ExportProblem ProblemOfError(const Lc::DuzU2::DuzU2Error& error) {
    std::string sMessage = error.what();
    if (const auto* pComponent = dynamic_cast<const Lc::DuzU2::ComponentError*>(&error)) {
        // The component's own description replaces the general message only when it has text, so
        // the message is not blanked by an empty one.
        if (pComponent->Description() && !pComponent->Description()->empty())
            sMessage = *pComponent->Description();
    }
    return {std::string(Lc::DuzU2::KindName(error.Kind())), sMessage};
}

// A "trace block" item must have its block set and a "trace" item its id, because both are read
// here without a test.
std::string DescribeLost(const LostItem& item) {
    if (item.sWhat == "trace block") {
        return item.traceId ? fmt::format("trace block {} (trace {} unless it held times)",
                                          *item.iBlock, *item.traceId)
                            : fmt::format("trace block {}", *item.iBlock);
    }
    if (item.sWhat == "trace") {
        return item.iBlock ? fmt::format("trace {} (block {})", *item.traceId, *item.iBlock)
                           : fmt::format("trace {}", *item.traceId);
    }
    if (item.iSpectrum) return fmt::format("spectrum {}", *item.iSpectrum);
    return "the " + item.sWhat;
}

std::string RescueSummary(const ExportRecord& record) {
    const std::size_t nTraces = record.arrTraces.size();
    // The total is what was written plus what was lost: 12 written and 1 lost give "rescued 12 of
    // 13 traces".
    std::string sText =
        fmt::format("rescued {} of {} traces", nTraces, nTraces + TracesLost(record));
    // This comes before the count, since nSpectraInSource says nothing useful once the source as a
    // whole is lost.
    if (SpectraFileLost(record)) return sText + " and none of the spectra";
    if (record.bSpectraAsked && record.nSpectraInSource > 0) {
        sText +=
            fmt::format(" and {} of {} spectra", record.SpectraWritten(), record.nSpectraInSource);
    }
    return sText;
}

void WriteSalvageMembers(JsonWriter& json, const ExportRecord& record) {
    if (!record.Partial()) return;
    json.MemberBool("partial", true);
    json.Key("salvage").BeginObject();
    json.MemberString("summary", RescueSummary(record));
    if (record.rescue) {
        json.Key("analysis_error").BeginObject();
        WriteProblem(json, record.rescue->openError);
        json.EndObject();
    } else {
        // The analysis opened and only single items failed to read; the key stays, with null, so
        // that readers find it in each partial manifest.
        json.MemberNull("analysis_error");
    }
    json.MemberInteger("traces_written", static_cast<std::int64_t>(record.arrTraces.size()));
    json.MemberInteger("traces_lost", static_cast<std::int64_t>(TracesLost(record)));
    json.MemberInteger("spectra_written", record.SpectraWritten());
    json.MemberInteger("spectra_in_source", record.nSpectraInSource);
    json.Key("lost").BeginArray();
    for (const auto& item : record.arrLost) {
        json.BeginObject();
        json.MemberString("what", item.sWhat);
        // An item that stands for a trace has trace_id even when the id cannot be told, then as
        // null. The block and the index appear only when they are set.
        if (item.IsTrace()) {
            if (item.traceId)
                json.MemberInteger("trace_id", *item.traceId);
            else
                json.MemberNull("trace_id");
        }
        if (item.iBlock) json.MemberInteger("block", *item.iBlock);
        if (item.iSpectrum) json.MemberInteger("index", *item.iSpectrum);
        WriteProblem(json, item.problem);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

void WriteSalvageDeclarationMembers(JsonWriter& json, const ExportRecord& record,
                                    std::int32_t traceId) {
    // Block numbers and unknown fields exist only for a rescue without the analysis.
    if (!record.rescue) return;
    const auto itBlock = record.rescue->blockOf.find(traceId);
    if (itBlock != record.rescue->blockOf.end()) json.MemberInteger("block", itBlock->second);
    const auto itUnknown = record.rescue->unknownOf.find(traceId);
    if (itUnknown != record.rescue->unknownOf.end()) WriteUnknown(json, itUnknown->second);
}

void WriteSalvageSourceMembers(JsonWriter& json, const ExportRecord& record) {
    if (record.rescue && record.rescue->spectraUnknown)
        WriteUnknown(json, *record.rescue->spectraUnknown);
}

}  // namespace Norv::Pevo::Export
