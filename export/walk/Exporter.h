// Exporter: one walk over an acquisition that feeds the writers of every format asked for,
// then copies sampleinfo.xml and writes manifest.json, last, describing every file written.
//
// Each spectrum and each trace is read once through the host interfaces and handed to all
// writers (FormatWriter.h), so memory stays near one trace or spectrum whatever the number of
// formats. The caller owns the analysis and the directory (which must exist); every file is
// written atomically. Used by `duzu2 export`, `duzu2 convert` and the Python package. One
// export per thread; separate analyses may be exported on separate threads.
//
//   ExportOptions options;
//   options.arrFormats = {"csv", "mzml"};
//   ExportRecord record = ExportAcquisition(analysis, files, "out/run7", options, refuse);
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "contracts/IAnalysis.h"
#include "export/format/ExportOptions.h"
#include "export/format/FormatWriter.h"
#include "export/format/SpectraSummary.h"
#include "export/tables/TraceExport.h"
#include "export/walk/Salvage.h"

namespace Norv::Pevo::Export {

inline constexpr std::string_view s_ManifestName = "manifest.json";
inline constexpr std::string_view s_SampleInfoName = Lc::AcquisitionLayout::s_SampleInfoFilename;

struct ExportedTrace {
    std::shared_ptr<Lc::ITraceDeclaration> pDecl;
    TraceSummary summary;
};

// Everything the manifest lists.
struct ExportRecord {
    std::vector<std::string> arrFormats;    // as asked for
    std::vector<ExportedTrace> arrTraces;   // in table order
    std::optional<ExportedTrace> signal;    // the DAD band signal (ExportOptions::signal)
    std::optional<SpectraSummary> spectra;  // the spectrum source, when there is one
    std::vector<WrittenFile> arrFiles;      // every file but the manifest, in the order written
    std::optional<ExportProblem> sampleInfoError;  // sampleinfo.xml exists but could not be read
    std::optional<AcquisitionMethod> method;       // the method record, when it could be read
    std::optional<ExportProblem> methodError;      // why the method record could not be read
    // A rescue (ExportOptions::bSalvage): what could not be exported, in the order met; the
    // notes of a rescue without the analysis; the spectra of the source, read or not; whether a
    // format asked for the spectra.
    std::vector<LostItem> arrLost;
    std::optional<SalvageNotes> rescue;
    std::int32_t nSpectraInSource = 0;
    bool bSpectraAsked = false;

    // Whether sampleinfo.xml was copied.
    bool SampleInfoCopied() const { return FirstFile("sample_info").has_value(); }
    // The file of `sContent` (and trace id) written by the first format that wrote one.
    std::optional<std::string> FirstFile(std::string_view sContent,
                                         std::optional<std::int32_t> traceId = std::nullopt) const;
    // The spectra exported: all of them when a format wrote them (a spectra matrix, or a file of
    // the whole acquisition such as mzML), else 0; not every format has a place for them.
    std::int32_t SpectraWritten() const;
    // Whether a rescue left something out or read without the analysis: the manifest then says
    // "partial": true, and the commands exit with status 1.
    bool Partial() const noexcept { return rescue.has_value() || !arrLost.empty(); }
};

// Exports the acquisition open in `analysis` into `dir`. The directory is never left holding a
// manifest that does not describe it: an earlier manifest.json is removed first (and the
// directory synced), the files it listed that this export does not write again are removed at
// the end (plain names only, never an input file), and the new manifest is written last. A
// failure in between removes the files of the earlier export and those written so far, and
// leaves a directory without manifest; other files in it stay. An unreadable sampleinfo.xml does
// not stop the export: it is in ExportRecord::sampleInfoError and in the manifest. `refuseInput`
// raises for a path that is one of the acquisition's files. With options.bSalvage a trace or
// spectrum that cannot be read is left out and listed (ExportRecord::arrLost, Salvage.h) instead
// of failing the export, and an `analysis` that is a SalvagedAcquisition brings its notes along;
// an analysis that reads whole is exported as without it. Raises the module's errors,
// std::system_error for a file that cannot be written, ExportDataError for data no format can hold
// and std::invalid_argument for an unknown format name.
ExportRecord ExportAcquisition(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                               const std::filesystem::path& dir, const ExportOptions& options,
                               std::function<void(const std::filesystem::path&)> refuseInput);
// The same, with every file's sync left to `pDeferred`: the files' writeback has started when
// this returns, and they and the directory are on disk once the caller's pDeferred->SyncAll(dir)
// has returned. For a directory nobody sees until it is complete, such as the staging directory
// of ExportIntoPlace. Null syncs each file as it is committed.
ExportRecord ExportAcquisition(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                               const std::filesystem::path& dir, const ExportOptions& options,
                               std::function<void(const std::filesystem::path&)> refuseInput,
                               DeferredSync* pDeferred);

// A name an export may have written and may remove again: one path component, not hidden.
bool IsPlainExportName(std::string_view sName);

}  // namespace Norv::Pevo::Export
