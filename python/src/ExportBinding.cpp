#include "ExportBinding.h"

#include <filesystem>

#include "ExportSupport.h"
#include "analysis/AcquisitionFiles.h"
#include "analysis/Analysis.h"
#include "contracts/Errors.h"
#include "export/ExportDirectory.h"
#include "export/Exporter.h"
#include "export/SalvagedAcquisition.h"

namespace Norv::Pevo::Python {

namespace fs = std::filesystem;
namespace py = pybind11;

py::dict ExportAcquisitionTo(const std::string& sUntPath, const std::string& sOutDir,
                             const std::vector<std::string>& arrFormats, bool bForce,
                             bool bSalvage) {
    const fs::path dir(sOutDir);
    Export::ExportRecord record;
    {
        py::gil_scoped_release release;
        CheckFormatNames(arrFormats);  // before anything is opened or created
        const Lc::DuzU2::AcquisitionFiles files = Lc::DuzU2::LocateAcquisitionFiles(sUntPath);
        const auto pAnalysis = Export::OpenAnalysisOrRescue(files, bSalvage);
        const DisposeAtEnd hold(*pAnalysis);
        try {
            Export::CheckExportTarget(dir, Lc::DuzU2::DirectoryOf(files.sUntPath), bForce,
                                      "force=True", false);
        } catch (const Export::ExportTargetError& e) {
            throw Lc::DuzU2::InvalidArgumentError(e.what());
        }
        fs::create_directories(dir);
        Export::ExportOptions options;
        options.arrFormats = arrFormats;
        options.bSalvage = bSalvage;
        record =
            Export::ExportAcquisition(*pAnalysis, files, dir, options, RefuseInputFiles(files));
    }
    return DescribeRecord(record, dir);
}

}  // namespace Norv::Pevo::Python
