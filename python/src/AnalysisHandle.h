// AnalysisHandle: one open acquisition as the Python package sees it.
//
// Owns the library's Analysis and serialises every call into it with a mutex of its own, so
// that Python threads sharing one acquisition take turns as the library requires, while each
// call runs with the GIL released (the GIL is let go before the mutex is taken and taken back
// after the mutex is let go, so the two never wait on each other). Each request reads the
// files afresh, as the library does; nothing is cached between requests. Every array handed
// out is a read-only view over the library's memory (ArrayViews.h). Spectrum collections and
// spectra are released before a call returns, so nothing holds the spectra file open between
// calls. Close is final; the library's own error answers every later call.
//
//   AnalysisHandle acq("/data/run7/run7.unt");
//   py::tuple trace = acq.Trace(0);   // (times, values)
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "analysis/Analysis.h"

namespace Norv::Pevo::Python {

namespace py = pybind11;

// A spectrum whose intensities do not match the wavelength axis in length: the spectra matrix
// cannot hold it.
class SpectraShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AnalysisHandle {
public:
    // Opens the acquisition sPath names (its .unt file, or the directory holding exactly one),
    // finding its files once; raises the library's error when it cannot.
    explicit AnalysisHandle(const std::string& sPath);
    // The .unt file opened, as bytes.
    pybind11::bytes UntPath() const { return pybind11::bytes(m_sUntPath); }
    AnalysisHandle(const AnalysisHandle&) = delete;
    AnalysisHandle& operator=(const AnalysisHandle&) = delete;
    ~AnalysisHandle();

    // The trace declarations: a list of dicts (trace_id, description, instrument, ...,
    // unit_symbol, and detector: the method's detector entry of a chromatogram, or None).
    py::list Declarations();
    // The method record, read anew: flow_rate, flow_rate_unit and detectors (entry, kind,
    // kind_code, name, instrument, wavelength_nm or None, trace_ids). Raises the module's
    // error when the record cannot be read.
    py::dict Method();
    // (times, values) of trace `traceId`, read anew.
    py::tuple Trace(std::int32_t traceId);
    // None without spectra; else a dict: collection_id, description, instrument,
    // instrument_id, time_offset, x_axis_unit, x_axis_unit_code, wavelengths, count.
    py::object SpectrumSource();
    // The time (seconds) of every spectrum of collection `collectionId`, in one pass.
    py::array SpectrumTimes(std::int32_t collectionId);
    // (time, intensities) of spectrum `index` of the collection, read anew.
    py::tuple Spectrum(std::int32_t collectionId, std::int32_t index);
    // (indices, times, intensities) of the spectra whose time lies in [dFrom, dTo] (either
    // bound may be absent): the matrix (spectra x wavelengths) filled in one pass. Raises
    // SpectraShapeError for a spectrum whose length differs from the wavelength axis, and,
    // before allocating, for a matrix larger than the spectra file could fill.
    py::tuple SpectraMatrix(std::int32_t collectionId, std::optional<double> dFrom,
                            std::optional<double> dTo);
    // Refresh, as the library answers it.
    void Refresh();
    // The bytes of the sample information, read anew.
    py::bytes SampleInfo();
    // Closes the files; a second call does nothing.
    void Close();
    bool Closed() const noexcept { return m_bClosed.load(); }

    // For the benchmark: what the library's own calls cost on this acquisition, in seconds
    // (best of nRuns), measured entirely in C++.
    double TimeTraceRequest(std::int32_t traceId, int nRuns);
    // The per-spectrum loop (Item, Time, Intensity, Dispose); with bIntoMatrix each spectrum
    // is also copied into a matrix allocated once beforehand, as a C++ host wanting the
    // matrix would do.
    double TimeSpectrumLoop(std::int32_t collectionId, int nRuns, bool bIntoMatrix);

private:
    void CheckMatrixFitsFile(std::size_t nRows, std::size_t nColumns) const;

    std::mutex m_mutex;                                // one library call at a time
    std::unique_ptr<Lc::DuzU2::Analysis> m_pAnalysis;  // the open acquisition
    std::string m_sUntPath;                            // the trace file
    std::optional<std::string> m_sU2Path;              // the spectra file, when one is used
    std::atomic<bool> m_bClosed{false};                // Close has run
};

// A copy of `times` (seconds, as the module gives them) as an output shows them, by the
// command's rule (host/TimeScale.h): with bApplyOffset the offset (minutes) added, with
// bMinutes in minutes. The copy is made with the GIL released.
py::array ScaleTimes(const py::array_t<double, py::array::c_style | py::array::forcecast>& times,
                     bool bMinutes, double dOffsetMinutes, bool bApplyOffset);

}  // namespace Norv::Pevo::Python
