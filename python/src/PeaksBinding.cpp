#include "PeaksBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "peaks/BandSignal.h"
#include "peaks/PeakFinder.h"

namespace py = pybind11;

namespace Norv::Pevo::Python {
namespace {

using Peaks::Peak;
using Window = std::pair<double, double>;
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::vector<double> Copy(const DoubleArray& a, const char* pszName) {
    if (a.ndim() != 1)
        throw std::invalid_argument(std::string(pszName) + " must be a one-dimensional array");
    return {a.data(), a.data() + a.size()};
}

// A column of the table: a value per peak, None where a figure does not apply.
template <typename F>
py::list Column(const std::vector<Peak>& arrPeaks, F get) {
    py::list column;
    for (const Peak& peak : arrPeaks) {
        const std::optional<double> d = get(peak);
        if (d) {
            column.append(*d);
        } else {
            column.append(py::none());
        }
    }
    return column;
}

// The peak table's columns, one list per field, a peak's missing values None.
py::dict ColumnsOf(const Peaks::PeakTable& table) {
    const auto& p = table.arrPeaks;
    const auto plain = [&](double Peak::*pField) {
        return Column(p,
                      [pField](const Peak& peak) { return std::optional<double>(peak.*pField); });
    };
    const auto optional = [&](std::optional<double> Peak::*pField) {
        return Column(p, [pField](const Peak& peak) { return peak.*pField; });
    };
    const auto fit = [&](double Peaks::PeakFit::*pField) {
        return Column(p, [pField](const Peak& peak) -> std::optional<double> {
            if (!peak.fit) return std::nullopt;
            return (*peak.fit).*pField;
        });
    };
    py::dict columns;
    py::list numbers, baselines;
    for (const Peak& peak : p) {
        numbers.append(peak.iNumber);
        baselines.append(peak.sBaseline);
    }
    columns["peak"] = numbers;
    columns["retention_s"] = plain(&Peak::dRetention);
    columns["start_s"] = plain(&Peak::dStart);
    columns["end_s"] = plain(&Peak::dEnd);
    columns["area"] = plain(&Peak::dArea);
    columns["area_percent"] = plain(&Peak::dAreaPercent);
    columns["height"] = plain(&Peak::dHeight);
    columns["width_half_s"] = plain(&Peak::dWidthHalf);
    columns["width_5_s"] = plain(&Peak::dWidth5);
    columns["width_base_s"] = plain(&Peak::dWidthBase);
    columns["tailing"] = plain(&Peak::dTailing);
    columns["asymmetry"] = plain(&Peak::dAsymmetry);
    columns["plates_half"] = plain(&Peak::dPlatesHalf);
    columns["plates_tangent"] = plain(&Peak::dPlatesTangent);
    columns["resolution"] = optional(&Peak::dResolution);
    columns["signal_to_noise"] = optional(&Peak::dSignalToNoise);
    columns["capacity_factor"] = optional(&Peak::dCapacityFactor);
    columns["fit_retention_s"] = fit(&Peaks::PeakFit::dRetention);
    columns["fit_area"] = fit(&Peaks::PeakFit::dArea);
    columns["fit_sigma_s"] = fit(&Peaks::PeakFit::dSigma);
    columns["fit_tau_s"] = fit(&Peaks::PeakFit::dTau);
    columns["fit_residual"] = fit(&Peaks::PeakFit::dResidual);
    columns["baseline"] = baselines;
    return columns;
}

Peaks::PeakOptions MakeOptions(std::optional<double> peakWidth, double threshold,
                               std::optional<double> noise, std::optional<double> minHeight,
                               double minArea, const std::vector<Window>& windows, bool negative,
                               double skimRatio, bool deconvolve, std::optional<double> deadTime,
                               std::optional<Window> noiseWindow) {
    Peaks::PeakOptions options;
    options.dPeakWidth = peakWidth;
    options.dThreshold = threshold;
    options.dNoise = noise;
    options.dMinHeight = minHeight;
    options.dMinArea = minArea;
    for (const auto& [dFrom, dTo] : windows) options.arrWindows.push_back({dFrom, dTo});
    options.bNegativePeaks = negative;
    options.dSkimRatio = skimRatio;
    options.bDeconvolve = deconvolve;
    options.dDeadTime = deadTime;
    if (noiseWindow)
        options.noiseWindow = Peaks::TimeWindow{noiseWindow->first, noiseWindow->second};
    return options;
}

py::dict FindPeaksOf(const DoubleArray& times, const DoubleArray& values,
                     std::optional<double> peakWidth, double threshold, std::optional<double> noise,
                     std::optional<double> minHeight, double minArea,
                     const std::vector<Window>& windows, bool negative, double skimRatio,
                     bool deconvolve, std::optional<double> deadTime,
                     std::optional<Window> noiseWindow) {
    const std::vector<double> arrTimes = Copy(times, "times");
    const std::vector<double> arrValues = Copy(values, "values");
    const Peaks::PeakOptions options =
        MakeOptions(peakWidth, threshold, noise, minHeight, minArea, windows, negative, skimRatio,
                    deconvolve, deadTime, noiseWindow);
    Peaks::PeakTable table;
    {
        py::gil_scoped_release release;
        table = Peaks::FindPeaks(arrTimes, arrValues, options);
    }
    py::dict result;
    result["columns"] = ColumnsOf(table);
    result["noise"] = table.dNoise;
    result["peak_to_peak_noise"] = table.dPeakToPeakNoise;
    result["noise_window_s"] = py::make_tuple(table.noiseWindow.dFrom, table.noiseWindow.dTo);
    result["peak_width_s"] = table.dPeakWidth;
    result["smoothing_points"] = table.nWindowPoints;
    return result;
}

py::array_t<double> BandSignalOf(const DoubleArray& wavelengths, const DoubleArray& intensities,
                                 double wavelength, double bandwidth,
                                 std::optional<double> reference, double referenceBandwidth) {
    const std::vector<double> arrAxis = Copy(wavelengths, "wavelengths");
    if (intensities.ndim() != 2 || static_cast<std::size_t>(intensities.shape(1)) != arrAxis.size())
        throw std::invalid_argument("intensities must be a matrix of spectra x wavelengths");
    const Peaks::BandSignal signal(
        arrAxis, Peaks::BandOptions{wavelength, bandwidth, reference, referenceBandwidth});
    const auto nSpectra = static_cast<std::size_t>(intensities.shape(0));
    py::array_t<double> out(static_cast<py::ssize_t>(nSpectra));
    double* pOut = out.mutable_data();
    const double* pIn = intensities.data();
    {
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < nSpectra; ++i)
            pOut[i] = signal.Value({pIn + i * arrAxis.size(), arrAxis.size()});
    }
    return out;
}

// The value of `key` in `parameters` as a T, or `fallback` when it is not there (or None for an
// optional T).
template <typename T>
T Get(const py::dict& parameters, const char* key, T fallback) {
    if (!parameters.contains(key)) return fallback;
    try {
        return parameters[key].cast<T>();
    } catch (const py::cast_error&) {
        throw std::invalid_argument(std::string("the peak parameter ") + key +
                                    " has a value of the wrong type");
    }
}

}  // namespace

Peaks::PeakOptions PeakOptionsOf(const py::dict& parameters) {
    static const char* const s_arrKeys[] = {"peak_width", "threshold", "noise",       "min_height",
                                            "min_area",   "windows",   "negative",    "skim_ratio",
                                            "deconvolve", "dead_time", "noise_window"};
    for (const auto& item : parameters) {
        const std::string sKey = py::str(item.first);
        if (std::find(std::begin(s_arrKeys), std::end(s_arrKeys), sKey) == std::end(s_arrKeys)) {
            throw std::invalid_argument("unknown peak parameter \"" + sKey +
                                        "\" (known: those of Acquisition.peaks)");
        }
    }
    const Peaks::PeakOptions d;
    Peaks::PeakOptions options = MakeOptions(
        Get(parameters, "peak_width", d.dPeakWidth), Get(parameters, "threshold", d.dThreshold),
        Get(parameters, "noise", d.dNoise), Get(parameters, "min_height", d.dMinHeight),
        Get(parameters, "min_area", d.dMinArea), Get(parameters, "windows", std::vector<Window>{}),
        Get(parameters, "negative", d.bNegativePeaks), Get(parameters, "skim_ratio", d.dSkimRatio),
        Get(parameters, "deconvolve", d.bDeconvolve), Get(parameters, "dead_time", d.dDeadTime),
        Get(parameters, "noise_window", std::optional<Window>{}));
    Peaks::FindPeaks({}, {}, options);  // no points: the parameters alone are checked
    return options;
}

void RegisterPeaksBinding(py::module_& m) {
    m.def("find_peaks", &FindPeaksOf, py::arg("times"), py::arg("values"),
          py::arg("peak_width") = py::none(), py::arg("threshold") = 3.0,
          py::arg("noise") = py::none(), py::arg("min_height") = py::none(),
          py::arg("min_area") = 0.0, py::arg("windows") = std::vector<Window>{},
          py::arg("negative") = false, py::arg("skim_ratio") = 0.1, py::arg("deconvolve") = true,
          py::arg("dead_time") = py::none(), py::arg("noise_window") = py::none(),
          "The peak table of (times in s, values) as columns, and its noise (docs/peaks.md).");
    m.def("band_signal", &BandSignalOf, py::arg("wavelengths"), py::arg("intensities"),
          py::arg("wavelength"), py::arg("bandwidth") = 4.0, py::arg("reference") = py::none(),
          py::arg("reference_bandwidth") = 100.0,
          "Per spectrum, the band's mean absorbance less the reference band's (mAU).");
}

}  // namespace Norv::Pevo::Python
