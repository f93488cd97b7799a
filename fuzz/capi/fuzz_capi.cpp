// libFuzzer target: the C interface (include/duzu2/duzu2.h) over hostile acquisitions. The input
// is a whole acquisition directory in the acquisition fuzz target's format (AcquisitionInput.h),
// whose corpus it shares; every function of the interface runs over it as a C host would call
// it, with the real reader component (inside libduzu2_c), through the header alone.
//
// A finding: a crash or a sanitizer report; a failure that is no kind of the interface's, or an
// internal error (an exception the interface did not expect); a failure without a message or
// that leaves an output set; a success whose results disagree with each other (the borrowed and
// the copied trace, a spectrum read alone and its row of the matrix).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzScratch.h"
#include "fuzz/acquisition/AcquisitionInput.h"
#include "fuzz/acquisition/InputChecksums.h"
#include "include/duzu2/duzu2.h"

namespace {

// The spectra read one by one, and the largest matrix read whole, per input: enough to reach
// every path without making each input slow.
constexpr std::size_t s_MaxSpectraAlone = 64;
constexpr std::size_t s_MaxMatrixValues = std::size_t{1} << 22;

[[noreturn]] void Finding(const char* pszWhat, const char* pszDetail) {
    std::fprintf(stderr, "fuzz_capi: %s: %s\n", pszWhat, pszDetail);
    DuzU2Fuzz::FuzzScratch::Remove();
    std::abort();
}

// Whether `status` is a failure the interface may give for a hostile acquisition; a finding
// otherwise.
bool Failed(duzu2_status status) {
    if (status == DUZU2_OK) {
        if (duzu2_last_error_kind() != DUZU2_OK) Finding("a success kept an error", "");
        return false;
    }
    if (status < DUZU2_INVALID_ARGUMENT || status > DUZU2_OUT_OF_MEMORY)
        Finding("a status that is no failure kind", duzu2_last_error_message());
    if (duzu2_last_error_kind() != status) Finding("the last error's kind differs", "");
    if (duzu2_last_error_message()[0] == '\0') Finding("a failure without a message", "");
    return true;
}

// The peak table of a trace (its values may be anything a damaged file gives): a table whose
// peaks all read, or a failure that leaves no table.
void ReadPeaks(const duzu2_trace* trace) {
    duzu2_peak_table* table = nullptr;
    if (Failed(duzu2_peaks_find(trace, nullptr, &table))) {
        if (table) Finding("a failed call set its output", "duzu2_peaks_find");
        return;
    }
    std::size_t n = 0;
    if (Failed(duzu2_peak_table_count(table, &n))) Finding("count failed", "");
    for (std::size_t i = 0; i <= n; ++i) {
        duzu2_peak peak;
        const duzu2_status status = duzu2_peak_table_get(table, i, &peak);
        if (i == n) {
            if (status != DUZU2_INDEX_OUT_OF_RANGE) Finding("a peak past the end read", "");
            break;
        }
        if (Failed(status) || !peak.baseline) Finding("a peak in range failed", "");
    }
    duzu2_peak_table_info info;
    if (Failed(duzu2_peak_table_get_info(table, &info))) Finding("the table's info failed", "");
    duzu2_peak_table_free(table);
}

// The band signal at 254 nm of whatever spectra there are, and its peaks.
void ReadBandSignal(duzu2_acquisition* acq) {
    duzu2_band_options band;
    if (Failed(duzu2_band_options_init(&band))) Finding("the band's defaults failed", "");
    band.wavelength_nm = 254.0;
    duzu2_trace* trace = nullptr;
    if (Failed(duzu2_band_signal_read(acq, &band, &trace))) {
        if (trace) Finding("a failed call set its output", "duzu2_band_signal_read");
        return;
    }
    std::size_t nTimes = 0;
    std::size_t nValues = 0;
    if (Failed(duzu2_trace_size(trace, &nTimes, &nValues)) || nTimes != nValues)
        Finding("the band signal's times and values differ in number", "");
    ReadPeaks(trace);
    duzu2_trace_free(trace);
}

void ReadTraces(duzu2_acquisition* acq) {
    duzu2_declarations* decls = nullptr;
    if (Failed(duzu2_declarations_read(acq, DUZU2_COUNT_POINTS, &decls))) {
        if (decls) Finding("a failed call set its output", "duzu2_declarations_read");
        return;
    }
    std::size_t count = 0;
    if (Failed(duzu2_declarations_count(decls, &count))) Finding("count failed", "");
    for (std::size_t i = 0; i <= count; ++i) {
        duzu2_declaration d;
        const duzu2_status status = duzu2_declaration_get(decls, i, &d);
        if (i == count) {
            if (status != DUZU2_INDEX_OUT_OF_RANGE) Finding("an index past the end read", "");
            break;
        }
        if (Failed(status)) Finding("a declaration in range failed", duzu2_last_error_message());
        if (!d.description || !d.unit_symbol || !d.kind) Finding("a text is NULL", "");
        duzu2_trace* trace = nullptr;
        if (Failed(duzu2_trace_read(acq, d.trace_id, &trace))) continue;
        const double* times = nullptr;
        const double* values = nullptr;
        std::size_t nTimes = 0;
        std::size_t nValues = 0;
        if (Failed(duzu2_trace_borrow(trace, &times, &nTimes, &values, &nValues)))
            Finding("borrow failed", "");
        if (d.points >= 0 && static_cast<std::size_t>(d.points) != nValues)
            Finding("the points counted differ from the trace read", "");
        std::vector<double> arrTimes(nTimes);
        std::vector<double> arrValues(nValues);
        std::size_t ct = nTimes;
        std::size_t cv = nValues;
        if (Failed(duzu2_trace_copy(trace, 0, arrTimes.data(), &ct, arrValues.data(), &cv)))
            Finding("copy failed", duzu2_last_error_message());
        if ((nTimes && std::memcmp(arrTimes.data(), times, nTimes * sizeof(double)) != 0) ||
            (nValues && std::memcmp(arrValues.data(), values, nValues * sizeof(double)) != 0))
            Finding("the copy differs from the borrowed arrays", "");
        if (nValues > 0) {
            cv = nValues - 1;
            if (duzu2_trace_copy(trace, 0, nullptr, &ct, arrValues.data(), &cv) !=
                    DUZU2_BUFFER_TOO_SMALL ||
                cv != nValues)
                Finding("a buffer too small was not refused", "");
        }
        ct = nTimes;
        cv = nValues;
        (void)Failed(duzu2_trace_copy(trace, DUZU2_TIMES_MINUTES | DUZU2_TIMES_APPLY_OFFSET,
                                      arrTimes.data(), &ct, nullptr, &cv));
        ReadPeaks(trace);
        duzu2_trace_free(trace);
    }
    duzu2_declarations_free(decls);
}

void ReadSpectra(duzu2_acquisition* acq) {
    duzu2_spectrum_sources* sources = nullptr;
    if (Failed(duzu2_spectrum_sources_read(acq, &sources))) return;
    std::size_t nSources = 0;
    (void)Failed(duzu2_spectrum_sources_count(sources, &nSources));
    for (std::size_t i = 0; i < nSources; ++i) {
        duzu2_spectrum_source source;
        const double* axis = nullptr;
        std::size_t nAxis = 0;
        if (Failed(duzu2_spectrum_source_get(sources, i, &source)) ||
            Failed(duzu2_spectrum_source_wavelengths(sources, i, &axis, &nAxis)))
            Finding("a source in range failed", "");
        std::size_t nSpectra = 0;
        if (Failed(duzu2_spectrum_count(acq, source.collection_id, &nSpectra))) continue;
        std::vector<std::vector<double>> arrAlone;
        for (std::size_t k = 0; k < nSpectra && k < s_MaxSpectraAlone; ++k) {
            double dTime = 0.0;
            std::size_t n = 0;
            if (Failed(duzu2_spectrum_read(acq, source.collection_id, k, &dTime, nullptr, &n)))
                break;
            std::vector<double> arrIntensity(n);
            if (Failed(duzu2_spectrum_read(acq, source.collection_id, k, &dTime,
                                           arrIntensity.data(), &n)))
                break;
            arrAlone.push_back(std::move(arrIntensity));
        }
        std::size_t rows = 0;
        std::size_t columns = 0;
        if (Failed(duzu2_spectra_matrix_size(acq, source.collection_id, &rows, &columns))) continue;
        if (rows * columns > s_MaxMatrixValues || columns != nAxis) continue;
        std::vector<double> arrMatrix(rows * columns);
        std::vector<double> arrTimes(rows);
        if (Failed(duzu2_spectra_matrix(acq, source.collection_id, DUZU2_ROW_MAJOR, arrTimes.data(),
                                        arrMatrix.data(), rows, columns)))
            continue;
        for (std::size_t k = 0; k < arrAlone.size() && k < rows; ++k) {
            if (arrAlone[k].size() != columns ||
                (columns && std::memcmp(arrAlone[k].data(), arrMatrix.data() + k * columns,
                                        columns * sizeof(double)) != 0))
                Finding("a spectrum differs from its row of the matrix", "");
        }
    }
    duzu2_spectrum_sources_free(sources);
}

void ReadRecords(duzu2_acquisition* acq) {
    duzu2_method* method = nullptr;
    if (!Failed(duzu2_method_read(acq, &method))) {
        std::size_t n = 0;
        (void)Failed(duzu2_method_detector_count(method, &n));
        for (std::size_t i = 0; i < n; ++i) {
            duzu2_detector d;
            if (Failed(duzu2_method_detector_get(method, i, &d)) || !d.name || !d.kind)
                Finding("a detector in range failed", "");
        }
        duzu2_method_free(method);
    }
    duzu2_sample_info* info = nullptr;
    if (!Failed(duzu2_sample_info_read(acq, &info))) {
        std::size_t n = 0;
        (void)Failed(duzu2_sample_info_field_count(info, &n));
        for (std::size_t i = 0; i < n; ++i) {
            const char* pszName = nullptr;
            const char* pszValue = nullptr;
            if (Failed(duzu2_sample_info_field_get(info, i, &pszName, &pszValue)))
                Finding("a field in range failed", "");
        }
        duzu2_sample_info_free(info);
    }
}

}  // namespace

// libFuzzer's own mutations with the checksums made right (MutateAcquisitionInput).
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* pData, std::size_t cbData,
                                               std::size_t cbMax, unsigned int uSeed) {
    return DuzU2Fuzz::MutateAcquisitionInput(pData, cbData, cbMax, uSeed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cbData) {
    const std::string sUntPath = DuzU2Reliability::WriteAcquisitionFiles(
        DuzU2Reliability::SplitAcquisitionInput(pData, cbData),
        DuzU2Fuzz::FuzzScratch::Path("capi"));
    duzu2_acquisition* acq = nullptr;
    if (Failed(duzu2_open(sUntPath.c_str(), &acq))) {
        if (acq) Finding("a failed open set its output", "");
        return 0;
    }
    ReadTraces(acq);
    ReadSpectra(acq);
    ReadBandSignal(acq);
    ReadRecords(acq);
    duzu2_close(acq);
    return 0;
}
