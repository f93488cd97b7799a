/*
 * Streams the batch report as one JSON document into an AtomicFile. The summary comes before the
 * rows it counts, so the counts are taken from arrRows in passes of their own, and the rows are
 * then written in the order given. The document must be finished before the commit, which is the
 * last step.
 */
#include "export/batch/ConvertReport.h"

#include <algorithm>
#include <cstdint>

#include "export/format/ExportVersion.h"
#include "export/io/AtomicFile.h"
#include "host/JsonWriter.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_KindConvertReport = "convert_report";
constexpr std::int64_t s_ReportSchemaVersion = 1;
constexpr std::string_view s_SalvagedStatus = "salvaged";
// Sets the order of the summary's keys. A row with a status not listed here still appears under
// acquisitions but is counted nowhere.
constexpr std::string_view s_arrStatuses[] = {"converted", s_SalvagedStatus, "skipped", "failed",
                                              "not_started"};

}  // namespace

void WriteConvertReport(const std::filesystem::path& outDir,
                        const std::vector<std::string>& arrFormats,
                        const std::vector<ConvertReportRow>& arrRows) {
    AtomicFile file(outDir / s_ConvertReportName);
    JsonWriter json(file.Stream());
    json.BeginObject();
    json.MemberInteger("schema_version", s_ReportSchemaVersion);
    json.MemberString("kind", s_KindConvertReport);
    json.MemberString("generator", "duzu2 " + std::string(s_DuzU2Version));
    json.Key("formats").BeginArray();
    for (const auto& sFormat : arrFormats) json.String(sFormat);
    json.EndArray();
    json.Key("summary").BeginObject();
    for (const std::string_view sStatus : s_arrStatuses) {
        // Other zero counts are written: rows converted, converted and failed give converted 2,
        // skipped 0, failed 1 and not_started 0.
        const auto nCount =
            std::count_if(arrRows.begin(), arrRows.end(),
                          [&](const ConvertReportRow& row) { return row.sStatus == sStatus; });
        // Only a rescue salvages: a batch without one keeps the summary it always had.
        if (sStatus == s_SalvagedStatus && nCount == 0) continue;
        json.MemberInteger(sStatus, static_cast<std::int64_t>(nCount));
    }
    json.EndObject();
    json.Key("acquisitions").BeginArray();
    for (const auto& row : arrRows) {
        json.BeginObject();
        json.MemberString("source", row.sSource);
        json.MemberString("unt", row.sUnt);
        json.MemberString("export", row.sExport);
        json.MemberString("status", row.sStatus);
        // The kind decides, not the status: without a kind any message is dropped, and the key is
        // still written, as null.
        if (row.sErrorKind) {
            json.Key("error").BeginObject();
            json.MemberString("kind", *row.sErrorKind);
            json.MemberString("message", row.sErrorMessage);
            json.EndObject();
        } else {
            json.MemberNull("error");
        }
        json.MemberNumber("seconds", row.dSeconds);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
    file.Commit();
}

}  // namespace Norv::Pevo::Export
