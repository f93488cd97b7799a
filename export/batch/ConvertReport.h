// ConvertReport: convert-report.json, what a batch conversion did with each acquisition.
//
// Written by `duzu2 convert` and by the Python package's convert in the same schema
// (schema_version 1, kind "convert_report"; docs/cli.md): the formats, a summary of the counts
// per status, and a row per acquisition in the order found. Replaced atomically. Stateless.
//
//   WriteConvertReport("out", {"csv"}, arrRows);
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Pevo::Export {

inline constexpr std::string_view s_ConvertReportName = "convert-report.json";

struct ConvertReportRow {
    std::string sSource;  // the source it was found under, as given
    std::string sUnt;     // its .unt file
    std::string sExport;  // its export directory, relative to the output directory
    std::string sStatus;  // "converted", "salvaged", "skipped", "failed" or "not_started"
    std::optional<std::string> sErrorKind;  // for a failure: the kind and the one-line message
    std::string sErrorMessage;
    double dSeconds = 0.0;  // spent on it
};

// Writes OUT/convert-report.json; raises std::system_error when it cannot be written.
void WriteConvertReport(const std::filesystem::path& outDir,
                        const std::vector<std::string>& arrFormats,
                        const std::vector<ConvertReportRow>& arrRows);

}  // namespace Norv::Pevo::Export
