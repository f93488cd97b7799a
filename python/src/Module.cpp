// duzu2._core: the library's host interfaces for Python. The public face is the duzu2
// package (duzu2/__init__.py); this module is its engine and is not meant to be used alone.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "AnalysisHandle.h"
#include "ArrayViews.h"
#include "ConvertBinding.h"
#include "ErrorTranslation.h"
#include "ExportBinding.h"
#include "ExportSupport.h"
#include "PeaksBinding.h"
#include "platform/WarmBlocks.h"

namespace py = pybind11;
using Norv::Pevo::Python::AnalysisHandle;

PYBIND11_MODULE(_core, m) {
    m.doc() = "The DuzU2 reader library for Python (engine of the duzu2 package).";
    m.attr("__version__") = DUZU2_VERSION;
    Norv::Pevo::Python::RegisterErrorTranslation();

    py::class_<AnalysisHandle>(m, "Analysis", "One open acquisition; every read releases the GIL.")
        .def(py::init<const std::string&>(), py::arg("path"),
             "Opens the acquisition path names: its .unt file, or the directory holding one.")
        .def("unt_path", &AnalysisHandle::UntPath, "The .unt file opened, as bytes.")
        .def("declarations", &AnalysisHandle::Declarations,
             "The trace declarations, as a list of dicts.")
        .def("trace", &AnalysisHandle::Trace, py::arg("trace_id"),
             "(times, values) of a trace: read-only float64 views over the library's arrays.")
        .def("spectrum_source", &AnalysisHandle::SpectrumSource,
             "None without spectra; otherwise a dict describing the spectrum source.")
        .def("spectrum_times", &AnalysisHandle::SpectrumTimes, py::arg("collection_id"),
             "The time (seconds) of every spectrum.")
        .def("spectrum", &AnalysisHandle::Spectrum, py::arg("collection_id"), py::arg("index"),
             "(time, intensities) of one spectrum, read anew.")
        .def("spectra_matrix", &AnalysisHandle::SpectraMatrix, py::arg("collection_id"),
             py::arg("from_s") = py::none(), py::arg("to_s") = py::none(),
             "(indices, times, intensities) of the spectra in the window, bounds included.")
        .def("sample_info", &AnalysisHandle::SampleInfo,
             "The bytes of sampleinfo.xml, read anew (empty without the file).")
        .def("method", &AnalysisHandle::Method,
             "The method record: flow rate and detectors, each with the trace ids it describes.")
        .def("refresh", &AnalysisHandle::Refresh, "Refresh, as the library answers it.")
        .def("close", &AnalysisHandle::Close, "Closes the files; a second call does nothing.")
        .def_property_readonly("closed", &AnalysisHandle::Closed)
        .def("time_trace_request", &AnalysisHandle::TimeTraceRequest, py::arg("trace_id"),
             py::arg("runs"), "Seconds of the library's own trace request (best of runs).")
        .def("time_spectrum_loop", &AnalysisHandle::TimeSpectrumLoop, py::arg("collection_id"),
             py::arg("runs"), py::arg("into_matrix") = false,
             "Seconds of the library's own per-spectrum loop over all spectra (best of runs);\n"
             "with into_matrix, each spectrum is also copied into a matrix made beforehand.");

    m.def("export", &Norv::Pevo::Python::ExportAcquisitionTo, py::arg("path"), py::arg("out_dir"),
          py::arg("formats") = std::vector<std::string>{"csv"}, py::arg("force") = false,
          py::arg("salvage") = false, py::arg("minutes") = false, py::arg("apply_offsets") = false,
          py::arg("mzml_compression") = py::none(), py::arg("mzml_precision") = py::none(),
          py::arg("peaks") = py::none(), py::arg("signal") = py::none(), py::arg("jobs") = 0,
          "Exports the acquisition path names (its .unt file or its directory) into out_dir,\n"
          "as `duzu2 export` does; returns what was written. salvage: rescue a damaged\n"
          "acquisition (--salvage).\n"
          "jobs: threads that write the CSV and JSON files (-j; 0: one per core).\n"
          "minutes, apply_offsets: times in minutes, each trace's offset added (--minutes,\n"
          "--apply-offsets).\n"
          "mzml_compression (\"none\", \"zlib\") and mzml_precision (64, 32): the mzML arrays\n"
          "(--mzml-compression, --mzml-precision); None leaves the default.\n"
          "peaks: None, or a dict of the peak parameters of Acquisition.peaks: a peak table per\n"
          "chromatogram trace in every format (--peaks).\n"
          "signal: None, or a dict of the band of Acquisition.signal (wavelength, bandwidth,\n"
          "reference, reference_bandwidth): the DAD band signal as one more trace (--wavelength).");
    m.def("scale_times", &Norv::Pevo::Python::ScaleTimes, py::arg("times"), py::arg("minutes"),
          py::arg("offset_min"), py::arg("apply_offset"),
          "A copy of times (s) as the duzu2 command shows them with --minutes/--apply-offsets.");
    Norv::Pevo::Python::RegisterConvertBinding(m);
    Norv::Pevo::Python::RegisterPeaksBinding(m);
    m.def("resolve_unt_path", &Norv::Pevo::Python::ResolveUntPathOf, py::arg("path"),
          "The .unt file (bytes) that path (bytes) names, as the duzu2 command resolves ACQ.");
    m.def("sample_fields", &Norv::Pevo::Python::SampleFieldsOf, py::arg("data"),
          "([(name, value), ...], '') of sampleinfo.xml's bytes, or (None, why) when they are\n"
          "not a well-formed document; the rule every export uses.");
    m.def(
        "live_buffers",
        [] {
            const auto live = Norv::Pevo::Python::CountLiveBuffers();
            return py::make_tuple(live.nOwners, live.cbBytes);
        },
        "(owners, bytes): library memory kept alive by arrays handed out now.");
    m.def("release_warm_blocks", &Norv::Pevo::Platform::ReleaseWarmBlocks,
          "Gives the library's kept warm memory back to the system.");
    m.def("set_warm_memory_limit", &Norv::Pevo::Platform::SetWarmMemoryLimit, py::arg("bytes"),
          "The most memory (bytes) the library keeps warm for the next large request; 0 keeps "
          "none. By default 3/8 of the machine's (or the control group's) memory.");
    m.def("warm_memory_limit", &Norv::Pevo::Platform::WarmMemoryLimit,
          "The most memory (bytes) the library keeps warm for the next large request.");
}
