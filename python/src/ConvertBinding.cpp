#include "ConvertBinding.h"

#include <pybind11/stl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ExportSupport.h"
#include "analysis/AcquisitionFiles.h"
#include "contracts/Errors.h"
#include "export/ExportEntry.h"
#include "export/batch/ArchiveSearch.h"
#include "export/batch/ConvertReport.h"
#include "export/batch/StagedExport.h"
#include "export/walk/Exporter.h"
#include "export/walk/FormatRegistry.h"

namespace Norv::Pevo::Python {
namespace {

namespace fs = std::filesystem;
namespace py = pybind11;

py::dict ExportIntoPlaceAt(const std::string& sUntPath, const std::string& sExportDir,
                           const std::vector<std::string>& arrFormats, std::size_t nJobsAtOnce,
                           bool bSalvage, bool bMinutes, bool bApplyOffsets,
                           const std::optional<std::string>& mzmlCompression,
                           const std::optional<int>& mzmlPrecision, const py::object& peaks,
                           const py::object& signal, std::size_t nJobs) {
    const std::optional<Peaks::PeakOptions> peakOptions = PeakOptionsArgument(peaks);
    const std::optional<Peaks::BandOptions> band = BandOptionsArgument(signal);
    Export::ExportRecord record;
    {
        py::gil_scoped_release release;
        Export::ExportRequest request =
            PythonExportRequest(sUntPath, sExportDir, arrFormats, bSalvage,
                                Export::TimeOptions{bMinutes, bApplyOffsets}, mzmlCompression,
                                mzmlPrecision, peakOptions, band);
        request.placement = Export::ExportPlacement::IntoPlace;
        request.bRefuseNoFormat = true;
        request.options.bHelperThreads = Export::HelperThreadsBeside(nJobsAtOnce);
        request.options.nWorkers = Export::WorkersBeside(nJobs, nJobsAtOnce);
        record = RunPythonExport(std::move(request)).record;
    }
    return DescribeRecord(record, sExportDir);
}

void CheckExportRequestOf(const std::vector<std::string>& arrFormats, bool bMinutes,
                          bool bApplyOffsets, const std::optional<std::string>& mzmlCompression,
                          const std::optional<int>& mzmlPrecision, const py::object& peaks,
                          const py::object& signal, bool bSalvage) {
    Export::ExportRequest request = PythonExportRequest(
        "", "", arrFormats, bSalvage, Export::TimeOptions{bMinutes, bApplyOffsets}, mzmlCompression,
        mzmlPrecision, PeakOptionsArgument(peaks), BandOptionsArgument(signal));
    request.bRefuseNoFormat = true;
    CheckPythonRequest(request);
}

bool IsExportUpToDateAt(const std::string& sUntPath, const std::string& sExportDir,
                        const std::vector<std::string>& arrFormats) {
    py::gil_scoped_release release;
    CheckFormatNames(arrFormats, true);
    return Export::IsExportUpToDate(sExportDir, Lc::DuzU2::LocateAcquisitionFiles(sUntPath),
                                    arrFormats);
}

std::vector<std::string> ExportFormatList() {
    std::vector<std::string> arrNames;
    for (const auto& entry : Export::ExportFormats()) arrNames.emplace_back(entry.sName);
    return arrNames;
}

// The acquisitions of the sources as (source, unt path, export directory, refusal) tuples, found
// as `duzu2 convert` finds them; the refusal is None, or why the acquisition is not converted
// (its export directory is another's or lies inside another's), worded as the command words it.
std::vector<py::tuple> FindAcquisitionsIn(const std::vector<std::string>& arrSources,
                                          const std::string& sOut, bool bRecursive) {
    std::vector<Export::FoundAcquisition> arrFound;
    {
        py::gil_scoped_release release;
        arrFound = Export::FindAcquisitions(arrSources, sOut, bRecursive, "recursive=True");
    }
    std::vector<py::tuple> arrRows;
    for (const auto& found : arrFound) {
        py::object refusal =
            found.sharesExportWith ? py::object(py::str(found.sRefusal)) : py::object(py::none());
        arrRows.push_back(py::make_tuple(found.sSource, found.untPath.string(),
                                         found.exportDir.string(), refusal));
    }
    return arrRows;
}

std::string CanonicalOutput(const std::string& sOut) {
    return Export::CanonicalOutputDirectory(sOut).string();
}

// The output directory's lock for one batch, as `duzu2 convert` takes it; release() (or the
// end of the process) gives it up.
class OutputLockHandle {
public:
    explicit OutputLockHandle(const std::string& sOut) {
        m_pLock = std::make_unique<Export::OutputDirectoryLock>(sOut, "duzu2 convert");
    }
    void Release() { m_pLock.reset(); }

private:
    std::unique_ptr<Export::OutputDirectoryLock> m_pLock;
};

// Writes out/convert-report.json from rows of dicts with the keys of the report's rows.
void WriteReport(const std::string& sOut, const std::vector<std::string>& arrFormats,
                 const py::list& rows) {
    std::vector<Export::ConvertReportRow> arrRows;
    for (const py::handle item : rows) {
        const py::dict row = py::reinterpret_borrow<py::dict>(item);
        Export::ConvertReportRow reportRow;
        reportRow.sSource = row["source"].cast<std::string>();
        reportRow.sUnt = row["unt"].cast<std::string>();
        reportRow.sExport = row["export"].cast<std::string>();
        reportRow.sStatus = row["status"].cast<std::string>();
        if (!row["error_kind"].is_none()) {
            reportRow.sErrorKind = row["error_kind"].cast<std::string>();
            reportRow.sErrorMessage = row["error_message"].cast<std::string>();
        }
        reportRow.dSeconds = row["seconds"].cast<double>();
        arrRows.push_back(std::move(reportRow));
    }
    py::gil_scoped_release release;
    Export::WriteConvertReport(sOut, arrFormats, arrRows);
}

}  // namespace

void RegisterConvertBinding(py::module_& m) {
    m.def(
        "find_acquisitions", &FindAcquisitionsIn, py::arg("sources"), py::arg("out"),
        py::arg("recursive"),
        "The acquisitions of the sources as `duzu2 convert` finds them: (source, unt, export_dir,\n"
        "refusal) tuples; refusal is None or why that one is not converted (its export_dir is\n"
        "another's or lies inside another's).");
    m.def("canonical_output", &CanonicalOutput, py::arg("out"),
          "The output directory as the search uses it: absolute, its links resolved.");
    py::class_<OutputLockHandle>(m, "OutputLock",
                                 "An exclusive lock on an output directory for one batch, as\n"
                                 "`duzu2 convert` takes it; FileSystemError when another holds it.")
        .def(py::init<const std::string&>(), py::arg("out"))
        .def("release", &OutputLockHandle::Release, "Gives the lock up.");
    m.def(
        "remove_abandoned_staging",
        [](const std::string& sDir) {
            py::gil_scoped_release release;
            return Export::RemoveAbandonedStaging(sDir);
        },
        py::arg("dir"),
        "Removes the staging directories in dir whose runs are gone; returns how many.");
    m.def("write_convert_report", &WriteReport, py::arg("out"), py::arg("formats"), py::arg("rows"),
          "Writes out/convert-report.json in the command's schema from a list of row dicts.");
    m.def("export_into_place", &ExportIntoPlaceAt, py::arg("path"), py::arg("export_dir"),
          py::arg("formats"), py::arg("jobs_at_once") = 1, py::arg("salvage") = false,
          py::arg("minutes") = false, py::arg("apply_offsets") = false,
          py::arg("mzml_compression") = py::none(), py::arg("mzml_precision") = py::none(),
          py::arg("peaks") = py::none(), py::arg("signal") = py::none(), py::arg("jobs") = 0,
          "Exports the acquisition whose .unt file is path into export_dir in one step, as\n"
          "`duzu2 convert` does for each acquisition; returns what was written. jobs_at_once:\n"
          "how many exports run side by side on this machine (helper threads only while they\n"
          "leave cores idle). jobs: the threads the batch shares (0: one per core), divided\n"
          "among the exports at once to write their files, as `convert -j` divides them.\n"
          "salvage: rescue a damaged acquisition (--salvage).\n"
          "minutes, apply_offsets, mzml_compression, mzml_precision, peaks, signal: as for\n"
          "export().");
    m.def("check_export_request", &CheckExportRequestOf, py::arg("formats"),
          py::arg("minutes") = false, py::arg("apply_offsets") = false,
          py::arg("mzml_compression") = py::none(), py::arg("mzml_precision") = py::none(),
          py::arg("peaks") = py::none(), py::arg("signal") = py::none(), py::arg("salvage") = false,
          "Raises InvalidArgumentError, as export_into_place would for each acquisition, for\n"
          "formats, times, mzML, peak and band options (the band not with salvage) that no\n"
          "export can take; before a batch begins.");
    m.def("is_export_up_to_date", &IsExportUpToDateAt, py::arg("path"), py::arg("export_dir"),
          py::arg("formats"),
          "True when export_dir holds a complete export of these formats newer than every\n"
          "file of the acquisition whose .unt file is path.");
    m.def("export_formats", &ExportFormatList, "The names of the export formats.");
}

}  // namespace Norv::Pevo::Python
