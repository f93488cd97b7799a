// ExportSupport: what the export and convert bindings share: the check of format names, the
// export request of a call and its run with the library's errors, the record of what was
// written as a dict, and the command's rule for which .unt file a path names.
// Every error is the library's (InvalidArgumentError), as the bindings' callers expect.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "contracts/IAnalysis.h"
#include "export/ExportEntry.h"
#include "export/walk/Exporter.h"
#include "peaks/BandSignal.h"
#include "peaks/PeakFinder.h"

namespace Norv::Pevo::Python {

// Raises InvalidArgumentError for a name that is not an export format and, with
// bRefuseNoFormat, for no format at all.
void CheckFormatNames(const std::vector<std::string>& arrFormats, bool bRefuseNoFormat = false);

// Raises InvalidArgumentError for a request no export can do (Export::CheckExportRequest).
void CheckPythonRequest(const Export::ExportRequest& request);

// The export request of a Python call: the acquisition's path (its .unt file or its directory,
// found by the export), the directory, the
// formats, salvage, the times (minutes, apply_offsets), and the mzML arrays: mzml_compression
// "none" or "zlib", mzml_precision 64 or 32, None when not given (each refused without "mzml" among
// the formats), the peak tables (`peaks`: their options, or none) and the DAD band signal as a
// trace (`signal`). Raises InvalidArgumentError for a value outside these.
Export::ExportRequest PythonExportRequest(const std::string& sPath, const std::string& sOutDir,
                                          const std::vector<std::string>& arrFormats, bool bSalvage,
                                          const Export::TimeOptions& times,
                                          const std::optional<std::string>& mzmlCompression,
                                          const std::optional<int>& mzmlPrecision,
                                          const std::optional<Peaks::PeakOptions>& peaks,
                                          const std::optional<Peaks::BandOptions>& signal);

// The peak options of the `peaks` argument of export() and convert(): None for no peak table,
// else a dict of the parameters of Acquisition.peaks (PeakOptionsOf). Needs the GIL.
std::optional<Peaks::PeakOptions> PeakOptionsArgument(const pybind11::object& peaks);

// The band of the `signal` argument of export() and convert(): None for no band signal, else a
// dict with the parameters of Acquisition.signal (wavelength, bandwidth, reference,
// reference_bandwidth; the wavelength required). Needs the GIL.
std::optional<Peaks::BandOptions> BandOptionsArgument(const pybind11::object& signal);

// Runs the export (Export::RunExport) with the library's errors for Python: InvalidArgumentError
// for a request or a target directory that cannot be used and for writing over one of the
// acquisition's files, FileSystemError for an export place that is taken.
Export::ExportOutcome RunPythonExport(Export::ExportRequest request);

// What an export wrote, for Python: directory, formats, traces, spectra, sample_info, files,
// and for a rescue partial, lost (what, kind, message) and rescued (the summary, or None).
pybind11::dict DescribeRecord(const Export::ExportRecord& record, const std::filesystem::path& dir);

// The .unt file (as bytes) that the path (bytes) names, as the duzu2 command resolves ACQ;
// raises InvalidArgumentError with the command's message when it names none.
pybind11::bytes ResolveUntPathOf(const std::string& sPath);

// The sample information (bytes) flattened by the hosts' one rule (FlattenSampleInfo):
// ([(name, value), ...], "") for a well-formed document, (None, why) for one that is not.
pybind11::tuple SampleFieldsOf(const pybind11::bytes& data);

}  // namespace Norv::Pevo::Python
