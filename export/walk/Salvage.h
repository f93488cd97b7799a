// Salvage: what an export asked to rescue a damaged acquisition (`--salvage`) lost, and what it
// could not tell about what it wrote.
//
// A rescue writes every trace and spectrum that reads and lists each one that does not, with its
// error; nothing damaged is written as if it were good. When the analysis cannot be opened, the
// acquisition is read block by block (SalvagedAcquisition.h), and some declarations can then be
// described only in part: their unknown fields are named here and in the manifest. Plain values;
// any thread.
//
//   ExportRecord record = ExportAcquisition(*pAnalysis, files, dir, options, refuse);
//   if (record.Partial()) std::cout << RescueSummary(record) << '\n';
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "contracts/Errors.h"
#include "export/format/FormatWriter.h"

namespace Norv::Pevo::Export {

class JsonWriter;
struct ExportRecord;

// The kind word of the rescue's own findings (a trace whose times cannot be told, ...).
inline constexpr std::string_view s_KindDataProblem = "data error";

// One trace, trace block or spectrum that a rescue could not export, and why.
struct LostItem {
    // "trace", "trace block", "spectrum", "spectra", or a record or file the rescue could not
    // read: "trace file", "method record", "instrument record", "sample file".
    std::string sWhat;
    std::optional<std::int32_t> traceId;    // the trace's id, when it can be told
    std::optional<std::int32_t> iBlock;     // its block among the trace file's trace blocks
    std::optional<std::int32_t> iSpectrum;  // the spectrum's index
    ExportProblem problem;

    // Whether it stands for a trace (a damaged trace block may have held one).
    bool IsTrace() const noexcept { return sWhat == "trace" || sWhat == "trace block"; }
};

// Fields of a declaration or of the spectrum source that a rescue could not tell: they are
// written as empty texts, a NaN time offset and unit "none", and named in the manifest.
struct UnknownFields {
    std::vector<std::string> arrFields;  // "trace_id", "description", "instrument", ...
    std::string sReason;
};

// What a rescue without the analysis found while it declared the traces.
struct SalvageNotes {
    ExportProblem openError;                          // why the analysis could not be opened
    std::vector<LostItem> arrLost;                    // damaged blocks and files, in file order
    std::map<std::int32_t, std::int32_t> blockOf;     // trace id -> its trace block
    std::map<std::int32_t, UnknownFields> unknownOf;  // trace id -> what is not known of it
    std::optional<UnknownFields> spectraUnknown;      // what is not known of the spectrum source
};

// The module's error as the manifest records it: its kind word and the most telling message
// (the component's own description when it gave one).
ExportProblem ProblemOfError(const Lc::DuzU2::DuzU2Error& error);

// What was lost, for a message: "trace block 16 (trace 12 unless it held times)", "trace 4
// (block 7)", "spectrum 599", "the spectra", "the method record".
std::string DescribeLost(const LostItem& item);

// "rescued 12 of 13 traces and 600 of 600 spectra" (the spectra only when the formats hold
// them; "and none of the spectra" when none could be written).
std::string RescueSummary(const ExportRecord& record);

// The manifest's "partial" and "salvage" members of a partial export, into the open object.
void WriteSalvageMembers(JsonWriter& json, const ExportRecord& record);
// The rescue's "block" and "unknown" members of declaration `traceId`, into its open object;
// nothing for an export of an analysis that opened.
void WriteSalvageDeclarationMembers(JsonWriter& json, const ExportRecord& record,
                                    std::int32_t traceId);
// The same for the spectrum source.
void WriteSalvageSourceMembers(JsonWriter& json, const ExportRecord& record);

}  // namespace Norv::Pevo::Export
