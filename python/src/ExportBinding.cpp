#include "ExportBinding.h"

#include <filesystem>
#include <utility>

#include "ExportSupport.h"
#include "export/ExportEntry.h"

namespace Norv::Pevo::Python {

namespace py = pybind11;

py::dict ExportAcquisitionTo(const std::string& sPath, const std::string& sOutDir,
                             const std::vector<std::string>& arrFormats, bool bForce, bool bSalvage,
                             bool bMinutes, bool bApplyOffsets,
                             const std::optional<std::string>& mzmlCompression,
                             const std::optional<int>& mzmlPrecision, const py::object& peaks,
                             const py::object& signal, std::size_t nJobs) {
    const std::optional<Peaks::PeakOptions> peakOptions = PeakOptionsArgument(peaks);
    const std::optional<Peaks::BandOptions> band = BandOptionsArgument(signal);
    Export::ExportRecord record;
    {
        py::gil_scoped_release release;
        Export::ExportRequest request = PythonExportRequest(
            sPath, sOutDir, arrFormats, bSalvage, Export::TimeOptions{bMinutes, bApplyOffsets},
            mzmlCompression, mzmlPrecision, peakOptions, band);
        request.bForce = bForce;
        request.options.nWorkers = nJobs;
        record = RunPythonExport(std::move(request)).record;
    }
    return DescribeRecord(record, sOutDir);
}

}  // namespace Norv::Pevo::Python
