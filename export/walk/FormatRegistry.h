// FormatRegistry: the table of export formats, by the name a user gives (`--format csv`).
//
// Each entry makes the writer of its format for one export. Stateless; safe from any thread.
//
//   auto pWriter = MakeFormatWriter("json", context);
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/format/FormatWriter.h"

namespace Norv::Pevo::Export {

struct FormatEntry {
    std::string_view sName;         // as the user gives it: "csv"
    std::string_view sDescription;  // one line for --help
    std::unique_ptr<FormatWriter> (*make)(ExportContext& context);
    // Whether the format has a place for times in minutes (--minutes) and for times with the
    // time offsets added (--apply-offsets). An export refuses an option that one of its formats
    // cannot carry, before it writes anything. A format that carries an option records per
    // file what it applied (WrittenFile::sTimeUnit, bTimeOffsetsApplied).
    bool bCarriesMinutes = true;
    bool bCarriesAppliedOffsets = true;
};

// Every format, in the order --help lists them.
std::span<const FormatEntry> ExportFormats();
// The entry named `sName`, or null.
const FormatEntry* FindExportFormat(std::string_view sName);
// The writer of the format named `sName`; raises std::invalid_argument for an unknown name.
std::unique_ptr<FormatWriter> MakeFormatWriter(std::string_view sName, ExportContext& context);
// "csv, json, ...": the names, for messages and help texts.
std::string ExportFormatNames();
// The time options as a host spells them, for the refusal.
struct TimeOptionNames {
    std::string_view sMinutes = "--minutes";
    std::string_view sApplyOffsets = "--apply-offsets";
};

// Why the formats named cannot carry the time options asked for ("the andi format cannot carry
// --minutes"), or nothing when every one can; `arrEntries` is the format table to consult, and
// the options are named as `names` spells them.
std::optional<std::string> TimeOptionsRefusal(std::span<const FormatEntry> arrEntries,
                                              const std::vector<std::string>& arrFormats,
                                              const TimeOptions& times,
                                              const TimeOptionNames& names = TimeOptionNames{});
// As above, for the export's own format table; raises std::invalid_argument with the reason,
// naming the options as `names` spells them.
void CheckFormatsCarryTimes(const std::vector<std::string>& arrFormats, const TimeOptions& times,
                            const TimeOptionNames& names = TimeOptionNames{});

}  // namespace Norv::Pevo::Export
