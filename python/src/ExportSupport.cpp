#include "ExportSupport.h"

#include <pybind11/stl.h>

#include <string>
#include <system_error>

#include "PeaksBinding.h"
#include "contracts/Errors.h"
#include "export/walk/FormatRegistry.h"
#include "host/AcquisitionPath.h"
#include "host/SampleInfoFields.h"

namespace Norv::Pevo::Python {

namespace fs = std::filesystem;
namespace py = pybind11;
using Lc::DuzU2::InvalidArgumentError;

namespace {

void RefuseInputFile(const Lc::DuzU2::AcquisitionFiles& files, const fs::path& path) {
    if (Export::IsAcquisitionFile(files, path)) {
        throw InvalidArgumentError("refusing to write " + path.string() +
                                   ": it is a file of the acquisition being read");
    }
}

}  // namespace

void CheckPythonRequest(const Export::ExportRequest& request) {
    Export::CheckExportRequest(request);
}

void CheckFormatNames(const std::vector<std::string>& arrFormats, bool bRefuseNoFormat) {
    Export::ExportRequest request;
    request.options.arrFormats = arrFormats;
    request.bRefuseNoFormat = bRefuseNoFormat;
    CheckPythonRequest(request);
}

Export::ExportRequest PythonExportRequest(const std::string& sPath, const std::string& sOutDir,
                                          const std::vector<std::string>& arrFormats, bool bSalvage,
                                          const Export::TimeOptions& times,
                                          const std::optional<std::string>& mzmlCompression,
                                          const std::optional<int>& mzmlPrecision,
                                          const std::optional<Peaks::PeakOptions>& peaks,
                                          const std::optional<Peaks::BandOptions>& signal) {
    Export::ExportRequest request;
    request.sAcquisition = sPath;
    request.outDir = sOutDir;
    request.options.arrFormats = arrFormats;
    request.options.bSalvage = bSalvage;
    request.options.bMinutes = times.bMinutes;
    request.options.bApplyOffsets = times.bApplyOffsets;
    request.timeOptionNames = {"minutes=True", "apply_offsets=True"};
    request.sForceOption = "force=True";
    request.bNameFirstEntry = false;
    request.sFormatOption = "formats";
    request.sSignalOption = "signal";
    request.sSalvageOption = "salvage=True";
    request.refuseInput = RefuseInputFile;
    request.options.peaks = peaks;
    request.options.signal = signal;
    if (mzmlCompression) {
        if (*mzmlCompression != "none" && *mzmlCompression != "zlib")
            throw InvalidArgumentError("mzml_compression must be \"none\" or \"zlib\", not \"" +
                                       *mzmlCompression + "\"");
        request.options.mzmlCompression = *mzmlCompression == "zlib"
                                              ? Export::MzmlCompression::Zlib
                                              : Export::MzmlCompression::None;
        request.arrMzmlOptionsSet.emplace_back("mzml_compression");
    }
    if (mzmlPrecision) {
        if (*mzmlPrecision != 64 && *mzmlPrecision != 32)
            throw InvalidArgumentError("mzml_precision must be 64 or 32, not " +
                                       std::to_string(*mzmlPrecision));
        request.options.mzmlPrecision =
            *mzmlPrecision == 32 ? Export::MzmlPrecision::Float32 : Export::MzmlPrecision::Float64;
        request.arrMzmlOptionsSet.emplace_back("mzml_precision");
    }
    return request;
}

std::optional<Peaks::PeakOptions> PeakOptionsArgument(const py::object& peaks) {
    if (peaks.is_none()) return std::nullopt;
    if (!py::isinstance<py::dict>(peaks))
        throw InvalidArgumentError("peaks must be None or a dict of peak parameters");
    return PeakOptionsOf(peaks.cast<py::dict>());
}

std::optional<Peaks::BandOptions> BandOptionsArgument(const py::object& signal) {
    if (signal.is_none()) return std::nullopt;
    if (!py::isinstance<py::dict>(signal))
        throw InvalidArgumentError("signal must be None or a dict of band parameters");
    const py::dict parameters = signal.cast<py::dict>();
    for (const auto& item : parameters) {
        const std::string sKey = py::str(item.first);
        if (sKey != "wavelength" && sKey != "bandwidth" && sKey != "reference" &&
            sKey != "reference_bandwidth") {
            throw InvalidArgumentError("unknown signal parameter \"" + sKey +
                                       "\" (known: those of Acquisition.signal)");
        }
    }
    if (!parameters.contains("wavelength")) throw InvalidArgumentError("signal needs a wavelength");
    Peaks::BandOptions band;
    try {
        band.dWavelength = parameters["wavelength"].cast<double>();
        if (parameters.contains("bandwidth"))
            band.dBandwidth = parameters["bandwidth"].cast<double>();
        if (parameters.contains("reference") && !parameters["reference"].is_none())
            band.dReference = parameters["reference"].cast<double>();
        if (parameters.contains("reference_bandwidth"))
            band.dReferenceBandwidth = parameters["reference_bandwidth"].cast<double>();
    } catch (const py::cast_error&) {
        throw InvalidArgumentError("a signal parameter has a value that is not a number");
    }
    return band;
}

Export::ExportOutcome RunPythonExport(Export::ExportRequest request) {
    return Export::RunExport(request);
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
        sUntPath = Export::LocateAcquisition(sPath).sUntPath;
    }
    return py::bytes(sUntPath);
}

py::tuple SampleFieldsOf(const py::bytes& data) {
    const std::string_view bytes(data);
    Export::SampleInfoDocument doc;
    std::optional<std::vector<Export::SampleInfoField>> arrFields;
    {
        py::gil_scoped_release release;
        doc = Export::ReadSampleInfoDocument(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        arrFields = Export::FlattenSampleInfo(doc);
    }
    if (!arrFields) {
        const std::string sWhy =
            doc.bDocumentType ? "a document type declaration is not accepted" : doc.sFault;
        return py::make_tuple(py::none(), sWhy);
    }
    py::list fields;
    for (const auto& field : *arrFields) fields.append(py::make_tuple(field.sName, field.sValue));
    return py::make_tuple(fields, "");
}

}  // namespace Norv::Pevo::Python
