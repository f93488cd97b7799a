#include "ExportBinding.h"

#include <filesystem>
#include <utility>

#include "ExportSupport.h"
#include "export/ExportEntry.h"

namespace Norv::Pevo::Python {

namespace py = pybind11;

py::dict ExportAcquisitionTo(const std::string& sUntPath, const std::string& sOutDir,
                             const std::vector<std::string>& arrFormats, bool bForce, bool bSalvage,
                             bool bMinutes, bool bApplyOffsets,
                             const std::optional<std::string>& mzmlCompression,
                             const std::optional<int>& mzmlPrecision, std::size_t nJobs) {
    Export::ExportRecord record;
    {
        py::gil_scoped_release release;
        Export::ExportRequest request = PythonExportRequest(
            sUntPath, sOutDir, arrFormats, bSalvage, Export::TimeOptions{bMinutes, bApplyOffsets},
            mzmlCompression, mzmlPrecision);
        request.bForce = bForce;
        request.options.nWorkers = nJobs;
        record = RunPythonExport(std::move(request)).record;
    }
    return DescribeRecord(record, sOutDir);
}

}  // namespace Norv::Pevo::Python
