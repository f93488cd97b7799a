#include "plot/AcquisitionFigure.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "host/AcquisitionMethod.h"
#include "host/DisposeHold.h"
#include "host/TimeScale.h"
#include "plot/ColumnReducer.h"
#include "plot/FigureLayout.h"
#include "plot/HeatMap.h"
#include "plot/Palette.h"
#include "plot/PlotRequestError.h"
#include "plot/SampleName.h"
#include "plot/TraceQuantity.h"

namespace Norv::Pevo::Plot {
namespace {

using Export::DisposeHold;
using DeclarationList = std::vector<std::shared_ptr<Lc::ITraceDeclaration>>;

constexpr double s_DetectorWeight = 3.0;  // a detector panel against a pump panel
constexpr double s_PumpWeight = 2.0;
constexpr double s_ChromatogramWeight = 1.0;  // above the DAD map
constexpr double s_MapWeight = 2.4;
constexpr double s_Padding = 0.05;        // of a value range, above and below
constexpr double s_LargeValues = 1e5;     // from here on tick labels count in powers of ten
constexpr double s_PeakLabelRoom = 0.12;  // of a value range, above it for the peaks' labels

// How the picture shows the times of something whose time offset is `dOffsetMinutes`: in its
// unit, with the offset added when asked for.
Export::TimeScale ScaleOf(const PlotRequest& request, double dOffsetMinutes) {
    return Export::TimeScaleFor(
        Export::TimeOptions{request.timeUnit == TimeUnit::Minutes, request.bApplyOffsets},
        dOffsetMinutes);
}
const char* UnitName(TimeUnit unit) {
    return unit == TimeUnit::Minutes ? "min" : "s";
}

std::string TimeText(double d, TimeUnit unit) {
    std::string s = fmt::format("{:.{}f}", d, unit == TimeUnit::Minutes ? 2 : 1);
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s + " " + UnitName(unit);
}

// The legend's name of each trace: its description, and for a DAD trace the wavelength of its
// detector from the method record ("DAD (DAD1) 230 nm"); a UV trace's description already
// holds its own ("UV (254nm)").
class SeriesNames {
public:
    SeriesNames(Lc::IAnalysis& analysis, const std::string& sFile)
        : m_arrDecls(analysis.GetTraceDeclarations()),
          m_method(Export::ReadAcquisitionMethod(analysis, sFile)) {}

    std::string operator()(const std::shared_ptr<Lc::ITraceDeclaration>& pDecl) const {
        const Lc::ITraceDeclaration& decl = *pDecl;
        std::string sName = decl.Description().empty() ? fmt::format("trace {}", decl.TraceId())
                                                       : decl.Description();
        if (decl.Type() != Lc::TraceType::DadChromatogram) return sName;
        const auto it = std::find(m_arrDecls.begin(), m_arrDecls.end(), pDecl);
        if (it == m_arrDecls.end()) return sName;
        const Export::MethodDetector* pDetector = Export::DetectorOfDeclaration(
            m_method, m_arrDecls, static_cast<std::size_t>(it - m_arrDecls.begin()));
        if (pDetector && pDetector->HasWavelength())
            sName += fmt::format(" {} nm", pDetector->iWavelength);
        return sName;
    }

private:
    DeclarationList m_arrDecls;  // as the analysis declares them, for the detector table's order
    Export::AcquisitionMethod m_method;
};

// The declarations asked for, in the order asked (each once), or all of them.
DeclarationList ChooseTraces(const DeclarationList& arrDecls,
                             const std::vector<std::int32_t>& arrIds) {
    if (arrIds.empty()) return arrDecls;
    DeclarationList arrChosen;
    for (const std::int32_t id : arrIds) {
        const auto it = std::find_if(arrDecls.begin(), arrDecls.end(),
                                     [&](const auto& p) { return p->TraceId() == id; });
        if (it == arrDecls.end()) {
            throw PlotRequestError(
                arrDecls.empty()
                    ? fmt::format("no trace with id {}: the acquisition declares no traces", id)
                    : fmt::format("no trace with id {}: the acquisition's traces are 0 to {} "
                                  "(see 'duzu2 traces')",
                                  id, arrDecls.size() - 1));
        }
        if (std::find(arrChosen.begin(), arrChosen.end(), *it) == arrChosen.end())
            arrChosen.push_back(*it);
    }
    return arrChosen;
}

// The earliest and latest time of the traces (in the picture's unit), reading each once.
std::optional<std::pair<double, double>> TimeSpan(Lc::IAnalysis& analysis,
                                                  const DeclarationList& arrTraces,
                                                  const PlotRequest& request) {
    double dLow = std::numeric_limits<double>::infinity();
    double dHigh = -dLow;
    for (const auto& pDecl : arrTraces) {
        const Export::TimeScale scale = ScaleOf(request, pDecl->TimeOffset());
        const DisposeHold<Lc::ITraceDataCollection> data(
            analysis.GetTraceDataCollection(pDecl->TraceId()));
        for (const double t : data->Times()) {
            if (!std::isfinite(t)) continue;
            dLow = std::min(dLow, scale(t));
            dHigh = std::max(dHigh, scale(t));
        }
    }
    if (!(dLow <= dHigh)) return std::nullopt;
    return std::pair{dLow, dHigh};
}

// The window of the picture: what was asked, the rest from the data; never empty.
std::pair<double, double> Window(const PlotRequest& request,
                                 const std::optional<std::pair<double, double>>& span) {
    double dLow = request.dFrom.value_or(span ? span->first : 0.0);
    double dHigh = request.dTo.value_or(span ? span->second : dLow + 1.0);
    if (!(dLow < dHigh) && request.dFrom && request.dTo) {
        throw PlotRequestError("the time window is empty: --from must be earlier than --to");
    }
    if (!(dLow < dHigh)) {
        if (request.dFrom || request.dTo) {
            throw PlotRequestError(fmt::format(
                "nothing to draw {} {}: the data run from {} to {}",
                request.dFrom ? "after" : "before",
                TimeText(request.dFrom ? dLow : dHigh, request.timeUnit),
                TimeText(span->first, request.timeUnit), TimeText(span->second, request.timeUnit)));
        }
        dLow -= 0.5;  // a single point in time: a unit's width around it
        dHigh += 0.5;
    }
    return {dLow, dHigh};
}

// A peak's retention time as its label shows it: as the time axis counts, without the unit.
std::string PeakLabel(double d, TimeUnit unit) {
    const std::string s = TimeText(d, unit);
    return s.substr(0, s.rfind(' '));
}

// The series' points reduced to the picture's columns and, with `bPeaks` and a peak search,
// its peaks in the picture's time unit; `arrTimes` are the module's (s), `scale` the picture's.
void ReduceLine(std::span<const double> arrTimes, std::span<const double> arrValues,
                const Export::TimeScale& scale, double dLow, double dHigh, int nColumns,
                const PlotRequest& request, bool bPeaks, const std::string& sWhat, Series& series) {
    ColumnReducer reducer(dLow, dHigh, nColumns);
    const std::size_t n = std::min(arrTimes.size(), arrValues.size());
    for (std::size_t i = 0; i < n; ++i) reducer.Add(scale(arrTimes[i]), arrValues[i]);
    series.line = reducer.Take();
    if (!bPeaks || !request.findPeaks) return;
    // The peak search's clock: seconds, the offset added as the picture adds it.
    const Export::TimeScale seconds{false, scale.dShiftSeconds};
    const Export::TimeScale unit{scale.bMinutes, 0.0};
    std::vector<double> arrClock;
    arrClock.reserve(n);
    for (std::size_t i = 0; i < n; ++i) arrClock.push_back(seconds(arrTimes[i]));
    for (PeakMark mark : request.findPeaks(arrClock, arrValues.first(n), sWhat)) {
        mark.dApex = unit(mark.dApex);
        mark.dStart = unit(mark.dStart);
        mark.dEnd = unit(mark.dEnd);
        if (mark.dEnd < dLow || mark.dStart > dHigh) continue;
        series.arrPeaks.push_back({mark, PeakLabel(mark.dApex, request.timeUnit)});
    }
}

void ReduceTrace(Lc::IAnalysis& analysis, const Lc::ITraceDeclaration& decl, double dLow,
                 double dHigh, int nColumns, const PlotRequest& request, bool bPeaks,
                 Series& series) {
    const DisposeHold<Lc::ITraceDataCollection> data(
        analysis.GetTraceDataCollection(decl.TraceId()));
    const auto& arrTimes = data->Times();
    const auto& arrValues = data->Values();
    ReduceLine({arrTimes.data(), arrTimes.size()}, {arrValues.data(), arrValues.size()},
               ScaleOf(request, decl.TimeOffset()), dLow, dHigh, nColumns, request, bPeaks,
               fmt::format("trace {} ({})", decl.TraceId(), decl.Description()), series);
}

std::string Superscript(int i) {
    static const char* const s_Digits[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                           "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string s = i < 0 ? "\u207B" : "";
    for (const char c : std::to_string(std::abs(i))) s += s_Digits[c - '0'];
    return s;
}

// The y axis of a panel: the values of its lines with a margin; composition always 0-100 %;
// large values counted in powers of ten (thousands at a time).
Axis FitAxis(const Panel& panel, const TraceQuantity& quantity) {
    double dLow = std::numeric_limits<double>::infinity();
    double dHigh = -dLow;
    for (const Series& series : panel.arrSeries) {
        if (series.line.Empty()) continue;
        dLow = std::min(dLow, series.line.dMin);
        dHigh = std::max(dHigh, series.line.dMax);
    }
    if (!(dLow <= dHigh)) {
        dLow = 0.0;
        dHigh = 1.0;
    }
    const bool bPeaks = std::any_of(panel.arrSeries.begin(), panel.arrSeries.end(),
                                    [](const Series& series) { return !series.arrPeaks.empty(); });
    if (bPeaks) dHigh += (dHigh - dLow) * s_PeakLabelRoom;
    if (quantity.kind == TraceQuantity::Kind::Composition) {
        dLow = std::min(dLow, 0.0);
        dHigh = std::max(dHigh, 100.0);
    }
    const double dPad =
        dHigh > dLow ? (dHigh - dLow) * s_Padding : std::max(1.0, std::fabs(dHigh) * s_Padding);
    Axis axis{dLow - dPad, dHigh + dPad, quantity.AxisTitle(), 0};
    const double dLargest = std::max(std::fabs(axis.dLow), std::fabs(axis.dHigh));
    if (dLargest >= s_LargeValues) {
        axis.iExponent = 3 * static_cast<int>(std::floor(std::log10(dLargest) / 3.0));
        axis.sTitle = quantity.sQuantity + " (10" + Superscript(axis.iExponent) + " " +
                      (quantity.sUnit.empty() ? std::string("no unit") : quantity.sUnit) + ")";
    }
    return axis;
}

Figure Frame(Lc::IAnalysis& analysis, const PlotRequest& request, const std::string& sFile) {
    Figure figure;
    figure.iWidth = request.iWidth;
    figure.iHeight = request.iHeight;
    const auto sName = SampleName::From(analysis.SampleInfo());
    figure.sTitle =
        sName && !sName->empty() ? *sName : std::filesystem::path(sFile).stem().string();
    figure.sSubtitle = sFile;
    figure.x.sTitle = fmt::format("Time ({})", UnitName(request.timeUnit));
    return figure;
}

// A panel of lines for the traces, drawn in the palette's order.
Panel LinePanel(const DeclarationList& arrTraces, double dWeight, const TraceQuantity& quantity,
                const SeriesNames& names) {
    Panel panel;
    panel.dWeight = dWeight;
    panel.y.sTitle = quantity.AxisTitle();
    for (std::size_t i = 0; i < arrTraces.size(); ++i) {
        panel.arrSeries.push_back(Series{names(arrTraces[i]), Palette::Line(i), {}, {}});
    }
    return panel;
}

// The declared traces' lines, then the host's (which follow them in the panel); the peaks of
// each when the panel is a detector's.
void FillLines(Lc::IAnalysis& analysis, Panel& panel, const DeclarationList& arrTraces, double dLow,
               double dHigh, int nColumns, const PlotRequest& request, bool bPeaks,
               std::span<const HostTrace> arrHost = {}) {
    for (std::size_t i = 0; i < arrTraces.size(); ++i) {
        ReduceTrace(analysis, *arrTraces[i], dLow, dHigh, nColumns, request, bPeaks,
                    panel.arrSeries[i]);
    }
    for (std::size_t k = 0; k < arrHost.size(); ++k) {
        const HostTrace& host = arrHost[k];
        ReduceLine(host.arrTimes, host.arrValues, ScaleOf(request, host.dTimeOffsetMinutes), dLow,
                   dHigh, nColumns, request, bPeaks, host.sName,
                   panel.arrSeries[arrTraces.size() + k]);
    }
}

// The earliest and latest time of the host's traces, joined to `span`.
std::optional<std::pair<double, double>> WithHostTraces(
    std::optional<std::pair<double, double>> span, const PlotRequest& request) {
    for (const HostTrace& host : request.arrHostTraces) {
        const Export::TimeScale scale = ScaleOf(request, host.dTimeOffsetMinutes);
        for (const double t : host.arrTimes) {
            if (!std::isfinite(t)) continue;
            if (!span) span = std::pair{scale(t), scale(t)};
            span->first = std::min(span->first, scale(t));
            span->second = std::max(span->second, scale(t));
        }
    }
    return span;
}

Figure Chromatograms(Lc::IAnalysis& analysis, const PlotRequest& request, Figure figure,
                     const std::string& sFile, const FontSet& fonts) {
    const SeriesNames names(analysis, sFile);
    const DeclarationList arrChosen =
        ChooseTraces(analysis.GetTraceDeclarations(), request.arrTraceIds);
    const auto& arrHost = request.arrHostTraces;
    if (arrChosen.empty() && arrHost.empty())
        throw PlotRequestError("the acquisition declares no traces to draw");
    std::map<TraceQuantity::Kind, DeclarationList> mapGroups;
    for (const auto& pDecl : arrChosen) mapGroups[TraceQuantity::Of(*pDecl).kind].push_back(pDecl);
    // The host's traces are absorbances, drawn after the declared ones.
    constexpr TraceQuantity::Kind s_HostKind = TraceQuantity::Kind::Absorbance;
    if (!arrHost.empty()) mapGroups[s_HostKind];
    for (const auto& [kind, arrTraces] : mapGroups) {
        const TraceQuantity quantity = TraceQuantity::OfKind(kind);
        Panel panel = LinePanel(arrTraces, quantity.IsDetector() ? s_DetectorWeight : s_PumpWeight,
                                quantity, names);
        if (kind == s_HostKind) {
            for (const HostTrace& host : arrHost) {
                panel.arrSeries.push_back(
                    Series{host.sName, Palette::Line(panel.arrSeries.size()), {}, {}});
            }
        }
        figure.arrPanels.push_back(std::move(panel));
    }
    const int nColumns = FigureLayout::Of(figure, fonts).PlotColumns();
    const auto span = request.dFrom && request.dTo
                          ? std::nullopt
                          : WithHostTraces(TimeSpan(analysis, arrChosen, request), request);
    const auto [dLow, dHigh] = Window(request, span);
    figure.x.dLow = dLow;
    figure.x.dHigh = dHigh;
    std::size_t nPoints = 0;
    std::size_t iPanel = 0;
    for (const auto& [kind, arrTraces] : mapGroups) {
        Panel& panel = figure.arrPanels[iPanel++];
        const bool bDetector = TraceQuantity::OfKind(kind).IsDetector();
        FillLines(analysis, panel, arrTraces, dLow, dHigh, nColumns, request, bDetector,
                  kind == s_HostKind ? std::span<const HostTrace>(arrHost)
                                     : std::span<const HostTrace>());
        for (const Series& series : panel.arrSeries) nPoints += series.line.nPoints;
        panel.y = FitAxis(panel, TraceQuantity::OfKind(kind));
    }
    if (nPoints == 0 && (request.dFrom || request.dTo)) {
        throw PlotRequestError(
            fmt::format("nothing to draw: no point of the traces chosen lies between {} and {}",
                        TimeText(dLow, request.timeUnit), TimeText(dHigh, request.timeUnit)));
    }
    return figure;
}

// The spectrum source, its collection and what the collection holds; PlotRequestError when
// the acquisition has no spectra.
struct Spectra {
    std::shared_ptr<Lc::ISpectrumSourceDeclaration> pSource;
    std::shared_ptr<Lc::ISpectrumCollection> pCollection;
    std::int32_t nSpectra = 0;
    double dWaveLow = 0.0;
    double dWaveHigh = 0.0;
};

Spectra OpenSpectra(Lc::IAnalysis& analysis, const std::string& sFile, const char* pszWanted) {
    const auto arrSources = analysis.GetSpectrumSourceDeclarations();
    const std::string sNone = fmt::format(
        "the acquisition {} has no spectra, so there is no {} to draw", sFile, pszWanted);
    if (arrSources.empty()) throw PlotRequestError(sNone);
    Spectra spectra;
    spectra.pSource = arrSources.front();
    spectra.pCollection = analysis.GetSpectrumCollection(spectra.pSource->SpectrumCollectionId());
    if (!spectra.pCollection) throw PlotRequestError(sNone);
    spectra.nSpectra = spectra.pCollection->NumberOfSpectra();
    const auto& arrAxis = spectra.pSource->XAxis();
    const auto [itLow, itHigh] = std::minmax_element(arrAxis.begin(), arrAxis.end());
    if (spectra.nSpectra <= 0 || arrAxis.empty() || !std::isfinite(*itLow) ||
        !std::isfinite(*itHigh)) {
        try {
            spectra.pCollection->Dispose();
        } catch (...) {
        }
        throw PlotRequestError(sNone);
    }
    spectra.dWaveLow = *itLow;
    spectra.dWaveHigh = *itHigh;
    return spectra;
}

double SpectrumTime(Lc::ISpectrumCollection& collection, std::int32_t i) {
    const DisposeHold<Lc::ISpectrum> spectrum(collection.Item(i));
    return spectrum->Time();
}

Axis WavelengthAxis(const Spectra& spectra) {
    const double dPad = spectra.dWaveHigh > spectra.dWaveLow ? 0.0 : 1.0;
    return Axis{spectra.dWaveLow - dPad, spectra.dWaveHigh + dPad, "Wavelength (nm)", 0};
}

// The chromatograms drawn above the map: those asked for, else every DAD chromatogram.
DeclarationList TracesAboveMap(Lc::IAnalysis& analysis, const PlotRequest& request) {
    const DeclarationList arrDecls = analysis.GetTraceDeclarations();
    if (!request.arrTraceIds.empty()) return ChooseTraces(arrDecls, request.arrTraceIds);
    DeclarationList arrAbove;
    for (const auto& pDecl : arrDecls) {
        if (pDecl->Type() == Lc::TraceType::DadChromatogram) arrAbove.push_back(pDecl);
    }
    return arrAbove;
}

// The times of the first and the last spectrum, in the request's unit, the earlier first.
std::pair<double, double> SpectraTimeRange(Lc::ISpectrumCollection& collection,
                                           const Spectra& spectra, const Export::TimeScale& scale) {
    double dFirst = scale(SpectrumTime(collection, 0));
    double dLast = scale(SpectrumTime(collection, spectra.nSpectra - 1));
    if (dFirst > dLast) std::swap(dFirst, dLast);
    return {dFirst, dLast};
}

// An empty map over the window: as many columns as spectra fall into the window, at most one
// per pixel; each cell centred on its spectrum, so the map lines up with the chromatogram
// above. The map panel is the figure's last.
std::shared_ptr<HeatMap> MapGrid(const Figure& figure, const FigureLayout& layout,
                                 const Spectra& spectra, std::pair<double, double> spectraTimes) {
    const auto [dFirst, dLast] = spectraTimes;
    const double dLow = figure.x.dLow;
    const double dHigh = figure.x.dHigh;
    const double dShare =
        dLast > dFirst ? std::clamp((dHigh - dLow) / (dLast - dFirst), 0.0, 1.0) : 1.0;
    const int nColumns = std::clamp(static_cast<int>(std::lround(spectra.nSpectra * dShare)), 1,
                                    layout.PlotColumns());
    // One wavelength (or one value repeated) is one row a nanometre high around it.
    const int nRows = spectra.dWaveHigh > spectra.dWaveLow
                          ? std::clamp(static_cast<int>(spectra.pSource->XAxis().size()), 1,
                                       layout.PlotRows(figure.arrPanels.size() - 1))
                          : 1;
    const double dHalfColumn =
        nColumns > 1 ? (dHigh - dLow) / (nColumns - 1) / 2.0 : (dHigh - dLow) / 2.0;
    const double dHalfRow =
        nRows > 1 ? (spectra.dWaveHigh - spectra.dWaveLow) / (nRows - 1) / 2.0 : 0.5;
    return std::make_shared<HeatMap>(dLow - dHalfColumn, dHigh + dHalfColumn, nColumns,
                                     spectra.dWaveLow - dHalfRow, spectra.dWaveHigh + dHalfRow,
                                     nRows);
}

// Every spectrum whose time lies on the map, added to its column.
void FillMap(HeatMap& map, Lc::ISpectrumCollection& collection, const Spectra& spectra,
             const Export::TimeScale& scale) {
    const auto& arrAxis = spectra.pSource->XAxis();
    for (std::int32_t i = 0; i < spectra.nSpectra; ++i) {
        const DisposeHold<Lc::ISpectrum> spectrum(collection.Item(i));
        const double t = scale(spectrum->Time());
        if (t < map.TimeLow() || t > map.TimeHigh()) continue;
        map.AddSpectrum(t, arrAxis, spectrum->Intensity());
    }
}

Figure DadMap(Lc::IAnalysis& analysis, const PlotRequest& request, Figure figure,
              const std::string& sFile, const FontSet& fonts) {
    const DeclarationList arrAbove = TracesAboveMap(analysis, request);
    const Spectra spectra = OpenSpectra(analysis, sFile, "DAD map");
    const DisposeHold<Lc::ISpectrumCollection> collection(spectra.pCollection);
    const Export::TimeScale scale = ScaleOf(request, spectra.pSource->TimeOffset());
    const auto spectraTimes = SpectraTimeRange(*collection.Get(), spectra, scale);
    const auto [dLow, dHigh] = Window(request, spectraTimes);
    figure.x.dLow = dLow;
    figure.x.dHigh = dHigh;

    const TraceQuantity absorbance = TraceQuantity::OfKind(TraceQuantity::Kind::Absorbance);
    if (!arrAbove.empty()) {
        figure.arrPanels.push_back(
            LinePanel(arrAbove, s_ChromatogramWeight, absorbance, SeriesNames(analysis, sFile)));
    }
    Panel mapPanel;
    mapPanel.dWeight = s_MapWeight;
    mapPanel.y = WavelengthAxis(spectra);
    mapPanel.sColourBarTitle = absorbance.AxisTitle();
    figure.arrPanels.push_back(std::move(mapPanel));
    const FigureLayout layout = FigureLayout::Of(figure, fonts);

    auto pMap = MapGrid(figure, layout, spectra, spectraTimes);
    FillMap(*pMap, *collection.Get(), spectra, scale);
    if (pMap->Empty()) {
        throw PlotRequestError(fmt::format("nothing to draw: no spectrum lies between {} and {}",
                                           TimeText(dLow, request.timeUnit),
                                           TimeText(dHigh, request.timeUnit)));
    }
    figure.arrPanels.back().pHeatMap = std::move(pMap);
    if (!arrAbove.empty()) {
        Panel& above = figure.arrPanels.front();
        FillLines(analysis, above, arrAbove, dLow, dHigh, layout.PlotColumns(), request, true);
        above.y = FitAxis(above, absorbance);
    }
    return figure;
}

// The spectra nearest to the times asked, each once, in the order first asked; one pass over
// the spectra's times. PlotRequestError for a time outside the spectra's times.
std::vector<std::int32_t> NearestSpectra(Lc::ISpectrumCollection& collection,
                                         const Spectra& spectra, const Export::TimeScale& scale,
                                         const PlotRequest& request) {
    const std::size_t nWanted = request.arrSpectrumTimes.size();
    std::vector<std::int32_t> arrNearest(nWanted, -1);
    std::vector<double> arrDistance(nWanted, std::numeric_limits<double>::infinity());
    double dFirst = std::numeric_limits<double>::infinity();
    double dLast = -dFirst;
    for (std::int32_t i = 0; i < spectra.nSpectra; ++i) {
        const double t = scale(SpectrumTime(collection, i));
        if (!std::isfinite(t)) continue;
        dFirst = std::min(dFirst, t);
        dLast = std::max(dLast, t);
        for (std::size_t k = 0; k < nWanted; ++k) {
            const double d = std::fabs(t - request.arrSpectrumTimes[k]);
            if (d < arrDistance[k]) {
                arrDistance[k] = d;
                arrNearest[k] = i;
            }
        }
    }
    std::vector<std::int32_t> arrIndices;
    for (std::size_t k = 0; k < nWanted; ++k) {
        const double t = request.arrSpectrumTimes[k];
        if (arrNearest[k] < 0 || t < dFirst || t > dLast) {
            throw PlotRequestError(
                dFirst <= dLast
                    ? fmt::format("no spectrum at {}: the spectra run from {} to {}",
                                  TimeText(t, request.timeUnit), TimeText(dFirst, request.timeUnit),
                                  TimeText(dLast, request.timeUnit))
                    : fmt::format("no spectrum at {}: the spectra have no times",
                                  TimeText(t, request.timeUnit)));
        }
        if (std::find(arrIndices.begin(), arrIndices.end(), arrNearest[k]) == arrIndices.end()) {
            arrIndices.push_back(arrNearest[k]);
        }
    }
    return arrIndices;
}

// The panel of the spectra chosen, named but without points yet (the names set the legend's
// width, and with it the columns the points are reduced to).
Panel NamedSpectrumPanel(Lc::ISpectrumCollection& collection,
                         const std::vector<std::int32_t>& arrIndices,
                         const Export::TimeScale& scale, const PlotRequest& request) {
    Panel panel;
    panel.y.sTitle = TraceQuantity::OfKind(TraceQuantity::Kind::Absorbance).AxisTitle();
    panel.arrSeries.resize(arrIndices.size());
    for (std::size_t k = 0; k < arrIndices.size(); ++k) {
        const double t = scale(SpectrumTime(collection, arrIndices[k]));
        panel.arrSeries[k].sName = "Spectrum at " + TimeText(t, request.timeUnit);
        panel.arrSeries[k].colour = Palette::Line(k);
    }
    return panel;
}

Figure SpectraAt(Lc::IAnalysis& analysis, const PlotRequest& request, Figure figure,
                 const std::string& sFile, const FontSet& fonts) {
    if (request.arrSpectrumTimes.empty()) throw PlotRequestError("no spectrum time given");
    const Spectra spectra = OpenSpectra(analysis, sFile, "spectrum");
    const DisposeHold<Lc::ISpectrumCollection> collection(spectra.pCollection);
    const Export::TimeScale scale = ScaleOf(request, spectra.pSource->TimeOffset());
    const std::vector<std::int32_t> arrIndices =
        NearestSpectra(*collection.Get(), spectra, scale, request);
    figure.x = WavelengthAxis(spectra);
    figure.arrPanels.push_back(NamedSpectrumPanel(*collection.Get(), arrIndices, scale, request));
    const int nColumns = FigureLayout::Of(figure, fonts).PlotColumns();
    const auto& arrAxis = spectra.pSource->XAxis();
    Panel& panel = figure.arrPanels.front();
    for (std::size_t k = 0; k < arrIndices.size(); ++k) {
        ColumnReducer reducer(figure.x.dLow, figure.x.dHigh, nColumns);
        const DisposeHold<Lc::ISpectrum> spectrum(collection->Item(arrIndices[k]));
        reducer.AddAll(arrAxis, spectrum->Intensity());
        panel.arrSeries[k].line = reducer.Take();
    }
    panel.y = FitAxis(panel, TraceQuantity::OfKind(TraceQuantity::Kind::Absorbance));
    return figure;
}

}  // namespace

Figure AcquisitionFigure::Build(Lc::IAnalysis& analysis, const PlotRequest& request,
                                const std::string& sFile, const FontSet& fonts) {
    Figure figure = Frame(analysis, request, sFile);
    switch (request.picture) {
        case PlotRequest::Picture::DadMap:
            return DadMap(analysis, request, std::move(figure), sFile, fonts);
        case PlotRequest::Picture::Spectra:
            return SpectraAt(analysis, request, std::move(figure), sFile, fonts);
        case PlotRequest::Picture::Chromatograms:
            break;
    }
    return Chromatograms(analysis, request, std::move(figure), sFile, fonts);
}

}  // namespace Norv::Pevo::Plot
