// The C interface's peak tables and DAD band signal: the C option structures into the peak
// search's and the band's options (peaks/), the tables handed out peak by peak.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "capi/CallGuard.h"
#include "capi/Handles.h"
#include "capi/PeakOptions.h"
#include "export/format/BandTrace.h"
#include "host/DisposeHold.h"
#include "include/duzu2/duzu2.h"
#include "peaks/PeakFinder.h"

namespace {

using namespace Norv::Pevo;
using CApi::CallError;
using CApi::Guarded;
using CApi::Require;

constexpr double s_NotGiven = std::numeric_limits<double>::quiet_NaN();

// Gives an empty optional back to C as NaN, the reverse of how the options are read.
double OrNotGiven(const std::optional<double>& d) {
    return d ? *d : s_NotGiven;
}

// The table of these times and values; a fault of the values (not finite, times that do not
// increase) is reported as `dataFault` with `sWhat` before the search's message.
duzu2_peak_table* FindTable(std::span<const double> arrTimes, std::span<const double> arrValues,
                            const duzu2_peak_options* options, duzu2_status dataFault,
                            const std::string& sWhat) {
    // Stands outside the try so that a bad option keeps its own DUZU2_INVALID_ARGUMENT. Moved
    // inside, a fault could be reported as one of the data. What the search refuses after this
    // point is put down to the times and values.
    const Peaks::PeakOptions peakOptions = CApi::PeakOptionsOf(options);  // checked first
    auto pTable = std::make_unique<duzu2_peak_table>();
    try {
        pTable->table = Peaks::FindPeaks(arrTimes, arrValues, peakOptions);
    } catch (const std::invalid_argument& e) {
        // With `sWhat` "trace 3" the message reads "trace 3: " and then the search's text; an
        // empty `sWhat` leaves out the colon as well.
        throw CallError(dataFault, sWhat.empty() ? std::string(e.what()) : sWhat + ": " + e.what());
    }
    // Ownership passes to the caller here, who ends it with duzu2_peak_table_free. Until this line
    // the unique_ptr frees the table if the search throws.
    return pTable.release();
}

// The spans only view the collection's arrays, so `data` has to outlive the call. Values that come
// from an acquisition are the file's, hence DUZU2_DATA_ERROR for a fault in them.
duzu2_peak_table* FindTable(const Lc::ITraceDataCollection& data, const duzu2_peak_options* options,
                            const std::string& sWhat) {
    const auto& arrTimes = data.Times();
    const auto& arrValues = data.Values();
    return FindTable({arrTimes.data(), arrTimes.size()}, {arrValues.data(), arrValues.size()},
                     options, DUZU2_DATA_ERROR, sWhat);
}

}  // namespace

extern "C" {

duzu2_status duzu2_peak_options_init(duzu2_peak_options* options) {
    return Guarded(nullptr, [&] {
        Require(options, "options");
        *options = CApi::PeakOptionsDefaults();
        return DUZU2_OK;
    });
}

duzu2_status duzu2_peaks_read(duzu2_acquisition* acq, int32_t trace_id,
                              const duzu2_peak_options* options, duzu2_peak_table** out) {
    // This argument is evaluated before the lambda has tested `acq`, so it needs a null test of
    // its own.
    return Guarded(acq ? acq->sUntPath.c_str() : nullptr, [&] {
        Require(acq, "acq");
        Require(out, "out");
        // The converted options are dropped, and FindTable converts the structure again. This call
        // is here for its exceptions: without it a bad option would be noticed only after the
        // trace had been fetched.
        CApi::PeakOptionsOf(options);  // a parameter out of range is refused before any read
        // Held through the search as well. pData is declared after the lock and so is released
        // before it, while the mutex is still ours.
        std::lock_guard lock(acq->mutex);
        const Export::DisposeHold<Lc::ITraceDataCollection> pData(
            acq->pAnalysis->GetTraceDataCollection(trace_id));
        *out = FindTable(*pData, options, "trace " + std::to_string(trace_id));
        return DUZU2_OK;
    });
}

// Works on the data the trace handle already holds, so it needs neither an acquisition nor its
// mutex.
duzu2_status duzu2_peaks_find(const duzu2_trace* trace, const duzu2_peak_options* options,
                              duzu2_peak_table** out) {
    return Guarded(nullptr, [&] {
        Require(trace, "trace");
        Require(out, "out");
        *out = FindTable(*trace->pData, options, "the trace");
        return DUZU2_OK;
    });
}

// Here the caller supplies the numbers, so times that do not increase are DUZU2_INVALID_ARGUMENT,
// where the trace functions report DUZU2_DATA_ERROR for the same fault.
duzu2_status duzu2_peaks_find_values(const double* times, const double* values, size_t count,
                                     const duzu2_peak_options* options, duzu2_peak_table** out) {
    return Guarded(nullptr, [&] {
        // A count of 0 makes both arrays optional, as a span of a null pointer and length 0 is
        // valid.
        if (count > 0) {
            Require(times, "times");
            Require(values, "values");
        }
        Require(out, "out");
        *out = FindTable({times, count}, {values, count}, options, DUZU2_INVALID_ARGUMENT, "");
        return DUZU2_OK;
    });
}

// NULL is allowed, since delete ignores it. Texts handed out by duzu2_peak_table_get point into
// the table and end with it.
void duzu2_peak_table_free(duzu2_peak_table* table) {
    delete table;
}

duzu2_status duzu2_peak_table_count(const duzu2_peak_table* table, size_t* count) {
    return Guarded(nullptr, [&] {
        Require(table, "table");
        Require(count, "count");
        *count = table->table.arrPeaks.size();
        return DUZU2_OK;
    });
}

// Fills a local structure and copies it out at the end, so a failing call leaves `*out` as it was.
duzu2_status duzu2_peak_table_get(const duzu2_peak_table* table, size_t index, duzu2_peak* out) {
    return Guarded(nullptr, [&] {
        Require(table, "table");
        Require(out, "out");
        // Has to come before the subscript below, which checks nothing itself.
        CApi::RequireIndex(index, table->table.arrPeaks.size(), "peak");
        const Peaks::Peak& p = table->table.arrPeaks[index];
        duzu2_peak c{};
        c.number = p.iNumber;
        c.retention_s = p.dRetention;
        c.start_s = p.dStart;
        c.end_s = p.dEnd;
        c.baseline_start = p.dBaselineStart;
        c.baseline_end = p.dBaselineEnd;
        c.area = p.dArea;
        c.area_percent = p.dAreaPercent;
        c.height = p.dHeight;
        c.width_half_s = p.dWidthHalf;
        c.width_5_s = p.dWidth5;
        c.width_base_s = p.dWidthBase;
        c.tailing = p.dTailing;
        c.asymmetry = p.dAsymmetry;
        c.plates_half = p.dPlatesHalf;
        c.plates_tangent = p.dPlatesTangent;
        c.resolution = OrNotGiven(p.dResolution);
        c.signal_to_noise = OrNotGiven(p.dSignalToNoise);
        c.capacity_factor = OrNotGiven(p.dCapacityFactor);
        // Borrowed from the table, not copied: the pointer is valid only until the table is freed.
        c.baseline = p.sBaseline.c_str();
        // Initialised by position, so the order must follow the fields of PeakFit: a field added
        // or moved there has to be matched here. A peak without a fit thus reports NaN for its six
        // measures, 0 cluster peaks and not converged.
        const Peaks::PeakFit none{s_NotGiven, s_NotGiven, s_NotGiven, s_NotGiven,
                                  s_NotGiven, s_NotGiven, 0,          false};
        // Both arms are const objects that already exist, so the reference binds to one of them
        // without a copy. `none` has to live as long as `fit` is read.
        const Peaks::PeakFit& fit = p.fit ? *p.fit : none;
        c.fitted = p.fit ? 1 : 0;
        c.fit_retention_s = fit.dRetention;
        c.fit_area = fit.dArea;
        c.fit_centre_s = fit.dCentre;
        c.fit_sigma_s = fit.dSigma;
        c.fit_tau_s = fit.dTau;
        c.fit_residual = fit.dResidual;
        c.fit_cluster_peaks = fit.nClusterPeaks;
        c.fit_converged = fit.bConverged ? 1 : 0;
        *out = c;
        return DUZU2_OK;
    });
}

// Reports what belongs to the table as a whole. Like the peak getter it writes `*out` only once
// the structure is complete.
duzu2_status duzu2_peak_table_get_info(const duzu2_peak_table* table, duzu2_peak_table_info* out) {
    return Guarded(nullptr, [&] {
        Require(table, "table");
        Require(out, "out");
        const Peaks::PeakTable& t = table->table;
        duzu2_peak_table_info info{};
        info.noise = t.dNoise;
        info.peak_to_peak_noise = t.dPeakToPeakNoise;
        info.noise_window_from_s = t.noiseWindow.dFrom;
        info.noise_window_to_s = t.noiseWindow.dTo;
        info.peak_width_s = t.dPeakWidth;
        info.smoothing_points = t.nWindowPoints;
        *out = info;
        return DUZU2_OK;
    });
}

duzu2_status duzu2_band_options_init(duzu2_band_options* options) {
    return Guarded(nullptr, [&] {
        Require(options, "options");
        *options = CApi::BandOptionsDefaults();
        return DUZU2_OK;
    });
}

// Makes a trace handle from the acquisition's spectra, which duzu2_peaks_find can then search like
// any other trace. The options are read before the lock is taken, so a bad one costs no access to
// the acquisition.
duzu2_status duzu2_band_signal_read(duzu2_acquisition* acq, const duzu2_band_options* options,
                                    duzu2_trace** out) {
    const char* pszPath = nullptr;
    // Errors name the spectra file when there is one, and otherwise the main file.
    if (acq) pszPath = acq->sU2Path ? acq->sU2Path->c_str() : acq->sUntPath.c_str();
    return Guarded(pszPath, [&] {
        Require(acq, "acq");
        Require(out, "out");
        const Peaks::BandOptions band = CApi::BandOptionsOf(options);
        std::lock_guard lock(acq->mutex);
        const auto arrSources = acq->pAnalysis->GetSpectrumSourceDeclarations();
        // Builds the error without throwing it, so that both tests below can share one message.
        const auto noSpectra = [&] {
            return CallError(DUZU2_INVALID_ARGUMENT,
                             "the acquisition " + acq->sUntPath + " has no spectra");
        };
        if (arrSources.empty()) throw noSpectra();
        // The band is read from the first source alone; later ones are not looked at.
        const auto& pSource = arrSources.front();
        if (pSource->XAxisUnit() != Lc::Unit::Wavelength) {
            throw CallError(DUZU2_INVALID_ARGUMENT,
                            "the spectra of " + acq->sUntPath + " have no wavelength axis");
        }
        {
            // Opened only to learn whether the collection exists. The block releases it again
            // before ReadBandTrace goes to the same analysis.
            const Export::DisposeHold<Lc::ISpectrumCollection> pCollection(
                acq->pAnalysis->GetSpectrumCollection(pSource->SpectrumCollectionId()));
            if (!pCollection.Get()) throw noSpectra();
        }
        Export::BandTrace trace = Export::ReadBandTrace(*acq->pAnalysis, *pSource, band);
        auto pTrace = std::make_unique<duzu2_trace>();
        // Must come before the next line, which moves `trace` away.
        pTrace->dTimeOffsetMinutes = trace.dTimeOffset;
        pTrace->pData = Export::MakeBandData(std::move(trace));
        *out = pTrace.release();
        return DUZU2_OK;
    });
}

}  // extern "C"
