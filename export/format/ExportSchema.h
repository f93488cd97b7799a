// ExportSchema: the version and the fixed words of DuzU2's JSON documents, and the choices
// every export offers (CSV or JSON; the spectra as a matrix or as long rows).
//
// Every JSON document the exports write starts with "schema_version" and "kind"; the schema is
// documented in docs/cli.md. Raise s_SchemaVersion whenever a field changes meaning or goes.
// Constants only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/HostError.h"
#include "host/JsonWriter.h"
#include "host/TimeScale.h"

namespace Norv::Pevo::Export {

inline constexpr std::int64_t s_SchemaVersion = 1;

inline constexpr std::string_view s_KindTraceDeclarations = "trace_declarations";
inline constexpr std::string_view s_KindTraces = "traces";
inline constexpr std::string_view s_KindSpectra = "spectra";
inline constexpr std::string_view s_KindManifest = "manifest";

enum class ExportFormat { Csv, Json };
enum class SpectraLayout { Wide, Long };

// The file name extension of a format, without the dot.
constexpr std::string_view FormatExtension(ExportFormat format) {
    return format == ExportFormat::Csv ? "csv" : "json";
}

constexpr std::string_view LayoutName(SpectraLayout layout) {
    return layout == SpectraLayout::Wide ? "wide" : "long";
}

// Data that cannot be written in the form asked for (a spectrum whose length differs from its
// wavelength axis, for instance).
class ExportDataError : public HostError {
public:
    explicit ExportDataError(const std::string& sMessage)
        : HostError(HostErrorKind::Data, sMessage) {}
};

// "time_unit" and "time_offsets_applied", the members that say how every time of a document is
// shown.
inline void WriteTimeMembers(JsonWriter& json, const TimeOptions& times) {
    json.MemberString("time_unit", times.bMinutes ? "min" : "s");
    json.MemberBool("time_offsets_applied", times.bApplyOffsets);
}

}  // namespace Norv::Pevo::Export
