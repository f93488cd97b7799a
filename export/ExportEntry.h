// ExportEntry: the one way a host exports an acquisition: the request in, the outcome out.
//
// `duzu2 export`, `duzu2 convert` and the Python package each fill an ExportRequest from their
// own options and translate the errors into their own; the sequence between (check the request,
// find the acquisition, check the place, open or rescue the analysis, walk it, release it) is
// this one. One export per call; separate requests may run on separate threads.
//
//   ExportRequest request;
//   request.sAcquisition = "runs/run7";
//   request.outDir = "out/run7";
//   request.options.arrFormats = {"csv", "mzml"};
//   ExportOutcome outcome = RunExport(request);
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "export/batch/StagedExport.h"
#include "export/format/ExportOptions.h"
#include "export/walk/Exporter.h"
#include "export/walk/FormatRegistry.h"
#include "host/HostError.h"

namespace Norv::Pevo::Export {

// The request asks for what no export can do (an unknown format, times a format cannot carry,
// an mzML option without mzML); the message names the option as the host spells it.
class ExportRequestError : public HostError {
public:
    explicit ExportRequestError(const std::string& sMessage)
        : HostError(HostErrorKind::Usage, sMessage) {}
};

// Where the files go.
enum class ExportPlacement {
    Direct,     // into outDir as it is (created when missing), as `duzu2 export` writes
    IntoPlace,  // built beside outDir and moved into place in one step (ExportIntoPlace)
    Staged,     // built beside outDir; the outcome's StagedExport moves it into place
};

struct ExportRequest {
    // The acquisition: its .unt file or the directory holding exactly one (LocateAcquisition);
    // with bResolvePath false, a .unt path the host has found already (a batch's search).
    std::string sAcquisition;
    bool bResolvePath = true;
    // The acquisition's files when the host has them already (it holds the acquisition open):
    // taken as they are, and sAcquisition is not looked at.
    std::optional<Lc::DuzU2::AcquisitionFiles> files;
    std::filesystem::path outDir;
    // Formats, times, mzML arrays, salvage, helper threads, progress.
    ExportOptions options;
    ExportPlacement placement = ExportPlacement::Direct;
    // Direct: write into a directory that is not empty. The refusal names sForceOption and,
    // with bNameFirstEntry, the first entry that makes it not empty.
    bool bForce = false;
    std::string_view sForceOption = "--force";
    bool bNameFirstEntry = true;
    // The mzML options the caller set, as the host spells them ("--mzml-compression"): each is
    // refused when the formats do not name mzml, with sFormatOption ("--format") as the option
    // that names the formats.
    std::vector<std::string> arrMzmlOptionsSet;
    std::string_view sFormatOption = "--format";
    // The time options as the host spells them, for a format that cannot carry them.
    TimeOptionNames timeOptionNames;
    // The band signal and the rescue as the host spells them: a rescue's spectra may not all
    // read, so the two are refused together.
    std::string_view sSignalOption = "--wavelength";
    std::string_view sSalvageOption = "--salvage";
    // A format list may not be empty (a batch has nothing to default to).
    bool bRefuseNoFormat = false;
    // Raises for a path the export may not write, given the acquisition's files; null refuses
    // nothing beyond what every export refuses.
    std::function<void(const Lc::DuzU2::AcquisitionFiles&, const std::filesystem::path&)>
        refuseInput;
};

struct ExportOutcome {
    // What was written (Direct, IntoPlace); for Staged, what Finish will return is in `staged`.
    ExportRecord record;
    std::optional<StagedExport> staged;
    // The acquisition's files as the export found them.
    Lc::DuzU2::AcquisitionFiles files;
};

// Checks the request before anything is opened: raises ExportRequestError for an unknown or
// missing format, times a format cannot carry, an mzML option without mzml, or the band
// signal asked of a rescue.
void CheckExportRequest(const ExportRequest& request);

// Runs the export the request asks for. Raises ExportRequestError (CheckExportRequest),
// AcquisitionPathError for a path that names no acquisition, ExportTargetError (Direct) and
// ExportPlaceError (IntoPlace, Staged) for a place that cannot be used, and what the walk raises
// (ExportAcquisition). The analysis is released however the call ends.
ExportOutcome RunExport(const ExportRequest& request);

}  // namespace Norv::Pevo::Export
