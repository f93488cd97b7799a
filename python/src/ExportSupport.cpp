#include "ExportSupport.h"

#include <pybind11/stl.h>

#include "contracts/Errors.h"
#include "export/AcquisitionPath.h"
#include "export/FormatRegistry.h"

namespace Norv::Pevo::Python {

namespace fs = std::filesystem;
namespace py = pybind11;
using Lc::DuzU2::InvalidArgumentError;

void CheckFormatNames(const std::vector<std::string>& arrFormats) {
    for (const auto& sFormat : arrFormats) {
        if (!Export::FindExportFormat(sFormat)) {
            throw InvalidArgumentError("unknown export format \"" + sFormat +
                                       "\" (known: " + Export::ExportFormatNames() + ")");
        }
    }
}

DisposeAtEnd::~DisposeAtEnd() {
    try {
        m_analysis.Dispose();
    } catch (...) {
        // Release is the last step.
    }
}

std::function<void(const fs::path&)> RefuseInputFiles(const Lc::DuzU2::AcquisitionFiles& files) {
    return [&files](const fs::path& path) {
        if (Export::IsAcquisitionFile(files, path)) {
            throw InvalidArgumentError("refusing to write " + path.string() +
                                       ": it is a file of the acquisition being read");
        }
    };
}

py::dict DescribeRecord(const Export::ExportRecord& record, const fs::path& dir) {
    py::list written;
    for (const auto& file : record.arrFiles) {
        py::dict d;
        d["name"] = file.sName;
        d["content"] = file.sContent;
        d["format"] = file.sFormat;
        d["trace_id"] = file.traceId ? py::object(py::int_(*file.traceId)) : py::object(py::none());
        written.append(d);
    }
    py::dict result;
    result["directory"] = dir.string();
    result["formats"] = record.arrFormats;
    result["traces"] = record.arrTraces.size();
    result["spectra"] = record.SpectraWritten();  // as the command counts them
    result["sample_info"] = record.SampleInfoCopied();
    result["files"] = written;
    // A rescue's partial export: how much was rescued and what was lost, as the manifest says.
    result["partial"] = record.Partial();
    py::list lost;
    for (const auto& item : record.arrLost) {
        py::dict d;
        d["what"] = Export::DescribeLost(item);
        d["kind"] = item.problem.sKind;
        d["message"] = item.problem.sMessage;
        lost.append(d);
    }
    result["lost"] = lost;
    result["rescued"] = record.Partial() ? py::object(py::str(Export::RescueSummary(record)))
                                         : py::object(py::none());
    return result;
}

py::bytes ResolveUntPathOf(const std::string& sPath) {
    std::string sUntPath;
    {
        py::gil_scoped_release release;
        try {
            sUntPath = Export::ResolveUntPath(sPath);
        } catch (const Export::AcquisitionPathError& e) {
            throw InvalidArgumentError(e.what());
        }
    }
    return py::bytes(sUntPath);
}

}  // namespace Norv::Pevo::Python
