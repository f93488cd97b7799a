/*
 * Carries the C option structures to and from the options of the peak search and the band signal.
 * The defaults functions copy default-constructed C++ options into a C structure, set its size,
 * and write NaN for what the caller has yet to give. The reading functions go the other way: they
 * test the size before the other fields, and NaN becomes an empty optional. Peak options then pass
 * through the search itself with no points, so a bad parameter fails here as a CallError.
 */
#include "capi/PeakOptions.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "capi/CallGuard.h"

namespace Norv::Pevo::CApi {
namespace {

constexpr double s_NotGiven = std::numeric_limits<double>::quiet_NaN();

// Uses isnan because NaN compares unequal even to itself, so a test against s_NotGiven with ==
// would never match.
std::optional<double> Given(double d) {
    if (std::isnan(d)) return std::nullopt;
    return d;
}

}  // namespace

// Only a size that is too small is refused. A zeroed structure has size 0 and fails here, while a
// larger size passes and its extra bytes are not read.
void RequireSize(std::size_t nGiven, std::size_t nStructure, const char* pszName,
                 const char* pszInit) {
    if (nGiven < nStructure) {
        throw CallError(DUZU2_INVALID_ARGUMENT,
                        std::string(pszName) + "->size is " + std::to_string(nGiven) +
                            ", not the size of its structure (" + std::to_string(nStructure) +
                            "): fill it with " + pszInit + " first");
    }
}

duzu2_peak_options PeakOptionsDefaults() noexcept {
    const Peaks::PeakOptions d;
    duzu2_peak_options o{};
    o.size = sizeof o;
    o.peak_width_s = s_NotGiven;
    o.threshold = d.dThreshold;
    o.noise = s_NotGiven;
    o.min_height = s_NotGiven;
    o.min_area = d.dMinArea;
    o.windows = nullptr;
    o.window_count = 0;
    o.negative = d.bNegativePeaks ? 1 : 0;
    o.skim_ratio = d.dSkimRatio;
    o.deconvolve = d.bDeconvolve ? 1 : 0;
    o.dead_time_s = s_NotGiven;
    o.has_noise_window = 0;
    o.noise_window = duzu2_time_window{s_NotGiven, s_NotGiven};
    o.noise_window_widths = d.dNoiseWindowWidths;
    return o;
}

duzu2_band_options BandOptionsDefaults() noexcept {
    const Peaks::BandOptions d;
    duzu2_band_options o{};
    o.size = sizeof o;
    o.wavelength_nm = s_NotGiven;
    o.bandwidth_nm = d.dBandwidth;
    o.reference_nm = s_NotGiven;
    o.reference_bandwidth_nm = d.dReferenceBandwidth;
    return o;
}

Peaks::PeakOptions PeakOptionsOf(const duzu2_peak_options* pOptions) {
    Peaks::PeakOptions result;
    // NULL skips both the size test and the trial search below.
    if (!pOptions) return result;
    const duzu2_peak_options& o = *pOptions;
    RequireSize(o.size, sizeof o, "options", "duzu2_peak_options_init");
    result.dPeakWidth = Given(o.peak_width_s);
    result.dThreshold = o.threshold;
    result.dNoise = Given(o.noise);
    result.dMinHeight = Given(o.min_height);
    result.dMinArea = o.min_area;
    // The array pointer matters only with a count above 0. The windows are copied, so the result
    // does not depend on the caller's array afterwards.
    if (o.window_count > 0) {
        Require(o.windows, "options->windows");
        for (std::size_t i = 0; i < o.window_count; ++i)
            result.arrWindows.push_back({o.windows[i].from_s, o.windows[i].to_s});
    }
    result.bNegativePeaks = o.negative != 0;
    result.dSkimRatio = o.skim_ratio;
    result.bDeconvolve = o.deconvolve != 0;
    result.dDeadTime = Given(o.dead_time_s);
    // The flag alone decides here: with it at 0, whatever stands in noise_window is ignored.
    if (o.has_noise_window)
        result.noiseWindow = Peaks::TimeWindow{o.noise_window.from_s, o.noise_window.to_s};
    result.dNoiseWindowWidths = o.noise_window_widths;
    try {
        Peaks::FindPeaks({}, {}, result);  // no points: the parameters alone are checked
    } catch (const std::invalid_argument& e) {
        throw CallError(DUZU2_INVALID_ARGUMENT, e.what());
    }
    return result;
}

Peaks::BandOptions BandOptionsOf(const duzu2_band_options* pOptions) {
    Require(pOptions, "options");
    const duzu2_band_options& o = *pOptions;
    RequireSize(o.size, sizeof o, "options", "duzu2_band_options_init");
    // BandOptionsDefaults leaves the wavelength at NaN, so a structure that was initialised but
    // not filled in stops here.
    if (std::isnan(o.wavelength_nm)) {
        throw CallError(DUZU2_INVALID_ARGUMENT,
                        "options->wavelength_nm is not set: the band needs its wavelength");
    }
    Peaks::BandOptions band;
    band.dWavelength = o.wavelength_nm;
    band.dBandwidth = o.bandwidth_nm;
    band.dReference = Given(o.reference_nm);
    band.dReferenceBandwidth = o.reference_bandwidth_nm;
    return band;
}

}  // namespace Norv::Pevo::CApi
