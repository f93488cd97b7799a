#include "export/ExportEntry.h"

#include <algorithm>
#include <memory>

#include "export/walk/FormatRegistry.h"
#include "export/walk/SalvagedAcquisition.h"
#include "host/AcquisitionPath.h"
#include "host/DisposeHold.h"

namespace Norv::Pevo::Export {

namespace fs = std::filesystem;

void CheckExportRequest(const ExportRequest& request) {
    const auto& arrFormats = request.options.arrFormats;
    if (request.bRefuseNoFormat && arrFormats.empty())
        throw ExportRequestError("no export format given");
    for (const auto& sFormat : arrFormats) {
        if (!FindExportFormat(sFormat)) {
            throw ExportRequestError("unknown export format \"" + sFormat +
                                     "\" (known: " + ExportFormatNames() + ")");
        }
    }
    const bool bMzml = std::find(arrFormats.begin(), arrFormats.end(), "mzml") != arrFormats.end();
    for (const auto& sOption : request.arrMzmlOptionsSet) {
        if (!bMzml) {
            throw ExportRequestError(sOption + " applies to the mzml format only, which " +
                                     std::string(request.sFormatOption) + " does not name");
        }
    }
    if (request.options.signal && request.options.bSalvage) {
        throw ExportRequestError(std::string(request.sSignalOption) + " cannot be given with " +
                                 std::string(request.sSalvageOption) +
                                 ": a rescue's spectra may not all read, and the DAD signal is "
                                 "made of all of them");
    }
    try {
        CheckFormatsCarryTimes(arrFormats, request.options.Times(), request.timeOptionNames);
    } catch (const std::invalid_argument& e) {
        throw ExportRequestError(e.what());
    }
}

ExportOutcome RunExport(const ExportRequest& request) {
    CheckExportRequest(request);
    if (request.placement != ExportPlacement::Direct)
        CheckExportPlace(request.outDir);  // before the analysis is opened
    ExportOutcome outcome;
    // Found once, here: the analysis takes the files as they are.
    if (request.files) {
        outcome.files = *request.files;
    } else if (request.bResolvePath) {
        outcome.files = LocateAcquisition(request.sAcquisition);
    } else {
        outcome.files = Lc::DuzU2::LocateAcquisitionFilesKeepingListingError(request.sAcquisition);
    }
    if (outcome.files.listingError) throw *outcome.files.listingError;
    const Lc::DuzU2::AcquisitionFiles& files = outcome.files;
    const DisposeHold<Lc::IAnalysis> pAnalysis(
        std::shared_ptr<Lc::IAnalysis>(OpenAnalysisOrRescue(files, request.options.bSalvage)));
    auto refuse = [&](const fs::path& path) {
        if (request.refuseInput) request.refuseInput(files, path);
    };
    switch (request.placement) {
        case ExportPlacement::Direct:
            CheckExportTarget(request.outDir, Lc::DuzU2::DirectoryOf(files.sUntPath),
                              request.bForce, request.sForceOption, request.bNameFirstEntry);
            fs::create_directories(request.outDir);
            outcome.record =
                ExportAcquisition(*pAnalysis, files, request.outDir, request.options, refuse);
            break;
        case ExportPlacement::IntoPlace:
            outcome.record =
                ExportIntoPlace(*pAnalysis, files, request.outDir, request.options, refuse);
            break;
        case ExportPlacement::Staged:
            outcome.staged =
                StageExport(*pAnalysis, files, request.outDir, request.options, refuse);
            break;
    }
    return outcome;
}

}  // namespace Norv::Pevo::Export
