/*
 * Looks up export formats in one constant table, which pairs each name with the function that
 * makes its writer and with flags for the time options the format can carry. Name lookup, the list
 * of names, writer creation and the refusal of time options all read this table. MakeFormatWriter
 * rejects an unknown name, while the check of the time options passes over it, so the two checks
 * complement each other.
 */
#include "export/walk/FormatRegistry.h"

#include <stdexcept>

#include "export/andi/AndiWriter.h"
#include "export/mzml/MzmlWriter.h"
#include "export/tables/FilesPerTraceWriter.h"

namespace Norv::Pevo::Export {
namespace {

// Every format has a place for both time options, and each writer says per file how it wrote
// the times, which the manifest and the console line pass on.
const FormatEntry s_arrFormats[] = {
    {"csv", "a CSV file per trace and the spectra matrix as CSV", &MakeCsvWriter, true, true},
    {"json", "a JSON document per trace and the spectra as JSON", &MakeJsonWriter, true, true},
    {"mzml", "one indexed mzML document of every trace and spectrum", &Mzml::MakeMzmlWriter, true,
     true},
    {"andi", "an ANDI chromatography (AIA netCDF) file per trace", &MakeAndiWriter, true, true},
};

}  // namespace

std::span<const FormatEntry> ExportFormats() {
    return s_arrFormats;
}

const FormatEntry* FindExportFormat(std::string_view sName) {
    for (const auto& entry : s_arrFormats) {
        if (entry.sName == sName) return &entry;
    }
    return nullptr;
}

std::unique_ptr<FormatWriter> MakeFormatWriter(std::string_view sName, ExportContext& context) {
    const FormatEntry* pEntry = FindExportFormat(sName);
    if (!pEntry) {
        throw std::invalid_argument("unknown export format \"" + std::string(sName) +
                                    "\" (known: " + ExportFormatNames() + ")");
    }
    return pEntry->make(context);
}

std::string ExportFormatNames() {
    std::string sNames;
    for (const auto& entry : s_arrFormats) {
        // The separator goes in front of each name but the first, which gives "csv, json, mzml,
        // andi".
        if (!sNames.empty()) sNames += ", ";
        sNames += entry.sName;
    }
    return sNames;
}

// Stops at the first format, in the order asked for, that lacks a place for an option in use. A
// name without an entry matches nothing and so causes no refusal here.
std::optional<std::string> TimeOptionsRefusal(std::span<const FormatEntry> arrEntries,
                                              const std::vector<std::string>& arrFormats,
                                              const TimeOptions& times,
                                              const TimeOptionNames& names) {
    for (const auto& sFormat : arrFormats) {
        for (const auto& entry : arrEntries) {
            if (entry.sName != sFormat) continue;
            // Both options are gathered before refusing, so a format that carries neither is
            // refused once, with "--minutes and --apply-offsets" in the message.
            std::string sOptions;
            if (times.bMinutes && !entry.bCarriesMinutes) sOptions = names.sMinutes;
            if (times.bApplyOffsets && !entry.bCarriesAppliedOffsets)
                sOptions +=
                    std::string(sOptions.empty() ? "" : " and ") + std::string(names.sApplyOffsets);
            if (!sOptions.empty()) {
                return "the " + sFormat + " format has no place for " + sOptions +
                       ": leave the option out or write the other formats on their own";
            }
        }
    }
    return std::nullopt;
}

void CheckFormatsCarryTimes(const std::vector<std::string>& arrFormats, const TimeOptions& times,
                            const TimeOptionNames& names) {
    if (const auto sReason = TimeOptionsRefusal(s_arrFormats, arrFormats, times, names))
        throw std::invalid_argument(*sReason);
}

}  // namespace Norv::Pevo::Export
