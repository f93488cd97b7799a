/*
 * Turns a trace's times and values into a peak table and writes it out as CSV or JSON. Peaks are
 * searched for on seconds with the trace's shift already added, and the table stays in that form;
 * minutes appear only at writing, through ShownPeakTime, so the shift is not added twice. Both
 * writers take their per-peak figures from one list, Columns, so a column added there reaches both
 * outputs under the same name. FindTracePeaks stores in the PeakTrace the scale that the writers
 * later convert with.
 */
#include "export/format/PeakTables.h"

#include <functional>
#include <optional>

#include "export/format/ExportSchema.h"
#include "host/CsvWriter.h"
#include "host/HostNames.h"
#include "host/JsonWriter.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_KindPeaks = "peaks";
constexpr std::string_view s_PeakTableSuffix = ".peaks";

// The columns of one peak, in CSV order and with the JSON member names.
struct PeakColumn {
    std::string sName;
    // An empty result means the peak has no such figure, which differs from zero: CSV then gets an
    // empty field and JSON a null.
    std::function<std::optional<double>(const Peaks::Peak&)> value;
};

// Built for one scale, since the time columns take both their names and their conversion from it.
// The helpers turn a member pointer into a getter, and the getters copy the scale because they
// outlive the reference passed in.
std::vector<PeakColumn> Columns(const TimeScale& scale) {
    const auto time = [scale](double Peaks::Peak::*pField) {
        return [scale, pField](const Peaks::Peak& p) -> std::optional<double> {
            return ShownPeakTime(p.*pField, scale);
        };
    };
    const auto plain = [](double Peaks::Peak::*pField) {
        return [pField](const Peaks::Peak& p) -> std::optional<double> { return p.*pField; };
    };
    // These fields are already optional, so a missing figure passes straight through.
    const auto optional = [](std::optional<double> Peaks::Peak::*pField) {
        return [pField](const Peaks::Peak& p) { return p.*pField; };
    };
    // Tests for the fit before calling the getter, so the getters may take a PeakFit by reference,
    // and a peak without a fit leaves every fit column empty.
    const auto fit = [](auto get) {
        return [get](const Peaks::Peak& p) -> std::optional<double> {
            if (!p.fit) return std::nullopt;
            return get(*p.fit);
        };
    };
    // Widths, sigma and tau are durations, yet they can share the conversion of the times because
    // it changes the unit and adds no shift.
    return {
        {scale.Name("retention"), time(&Peaks::Peak::dRetention)},
        {scale.Name("start"), time(&Peaks::Peak::dStart)},
        {scale.Name("end"), time(&Peaks::Peak::dEnd)},
        {"area", plain(&Peaks::Peak::dArea)},
        {"area_percent", plain(&Peaks::Peak::dAreaPercent)},
        {"height", plain(&Peaks::Peak::dHeight)},
        {scale.Name("width_half"), time(&Peaks::Peak::dWidthHalf)},
        {scale.Name("width_5"), time(&Peaks::Peak::dWidth5)},
        {scale.Name("width_base"), time(&Peaks::Peak::dWidthBase)},
        {"tailing", plain(&Peaks::Peak::dTailing)},
        {"asymmetry", plain(&Peaks::Peak::dAsymmetry)},
        {"plates_half", plain(&Peaks::Peak::dPlatesHalf)},
        {"plates_tangent", plain(&Peaks::Peak::dPlatesTangent)},
        {"resolution", optional(&Peaks::Peak::dResolution)},
        {"signal_to_noise", optional(&Peaks::Peak::dSignalToNoise)},
        {"capacity_factor", optional(&Peaks::Peak::dCapacityFactor)},
        {scale.Name("fit_retention"),
         fit([scale](const Peaks::PeakFit& f) { return ShownPeakTime(f.dRetention, scale); })},
        {"fit_area", fit([](const Peaks::PeakFit& f) { return f.dArea; })},
        {scale.Name("fit_sigma"),
         fit([scale](const Peaks::PeakFit& f) { return ShownPeakTime(f.dSigma, scale); })},
        {scale.Name("fit_tau"),
         fit([scale](const Peaks::PeakFit& f) { return ShownPeakTime(f.dTau, scale); })},
        {"fit_residual", fit([](const Peaks::PeakFit& f) { return f.dResidual; })},
    };
}

}  // namespace

bool HasPeakTable(const Lc::ITraceDeclaration& decl) {
    // Names the units to leave out, so a unit added later gets a peak table unless it is listed
    // here.
    switch (decl.TraceUnit()) {
        case Lc::Unit::Pressure:
        case Lc::Unit::Flow:
        case Lc::Unit::SolventComposition:
            return false;
        default:
            return true;
    }
}

std::vector<double> PeakClockTimes(std::span<const double> arrTimes, const TimeScale& scale) {
    // Keeps the shift but turns minutes off, so the result is in seconds even when the output will
    // show minutes.
    const TimeScale seconds{false, scale.dShiftSeconds};
    std::vector<double> arr;
    arr.reserve(arrTimes.size());
    for (const double t : arrTimes) arr.push_back(seconds(t));
    return arr;
}

PeakTrace FindTracePeaks(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data,
                         const TimeOptions& times, const Peaks::PeakOptions& options) {
    PeakTrace trace;
    trace.sId = std::to_string(decl.TraceId());
    trace.sDescription = decl.Description();
    trace.sUnit = std::string(UnitSymbol(decl));
    // Needed before the search below, which takes the shift from it.
    trace.scale = TimeScaleFor(times, decl.TimeOffset());
    const auto& arrTimes = data.Times();
    const auto& arrValues = data.Values();
    // The shifted times are a temporary that lives until FindPeaks returns, while the values are
    // viewed in place. The options go in unconverted.
    trace.table = Peaks::FindPeaks(PeakClockTimes({arrTimes.data(), arrTimes.size()}, trace.scale),
                                   {arrValues.data(), arrValues.size()}, options);
    return trace;
}

double ShownPeakTime(double dSeconds, const TimeScale& scale) {
    // Leaves the shift alone because PeakClockTimes has applied it. With minutes on, 90 s becomes
    // 1.5; otherwise it stays 90.
    return scale.bMinutes ? dSeconds / s_SecondsPerMinute : dSeconds;
}

void WritePeakCsv(std::ostream& out, const std::vector<PeakTrace>& arrTraces,
                  const TimeOptions& times) {
    CsvWriter csv(out);
    // One header serves all traces, while each row is converted with its own trace's scale. The
    // traces must therefore have been found with the same minutes setting as times, or the header
    // would name the wrong unit.
    const auto arrHeader = Columns(TimeScale{times.bMinutes, 0.0});
    csv.Field("trace_id").Field("peak");
    for (const auto& column : arrHeader) csv.Field(column.sName);
    csv.Field("baseline").Field("unit").EndRow();
    for (const PeakTrace& trace : arrTraces) {
        const auto arrColumns = Columns(trace.scale);
        for (const Peaks::Peak& p : trace.table.arrPeaks) {
            csv.Field(trace.sId).Integer(p.iNumber);
            for (const auto& column : arrColumns) {
                const auto d = column.value(p);
                // Tests presence, not value, so a figure of 0 is still written. The empty field
                // keeps the later columns aligned with the header.
                if (d) {
                    csv.Number(*d);
                } else {
                    csv.Field("");
                }
            }
            csv.Field(p.sBaseline).Field(trace.sUnit).EndRow();
        }
    }
    csv.Flush();
}

void WritePeakJson(std::ostream& out, const std::vector<PeakTrace>& arrTraces,
                   const TimeOptions& times) {
    JsonWriter json(out);
    json.BeginObject();
    json.MemberInteger("schema_version", s_SchemaVersion);
    json.MemberString("kind", s_KindPeaks);
    WriteTimeMembers(json, times);
    json.Key("traces").BeginArray();
    for (const PeakTrace& trace : arrTraces) {
        const auto& table = trace.table;
        const auto& scale = trace.scale;
        json.BeginObject();
        json.MemberString("trace_id", trace.sId);
        json.MemberString("description", trace.sDescription);
        json.MemberString("unit", trace.sUnit);
        json.MemberNumber("noise", table.dNoise);
        json.MemberNumber("peak_to_peak_noise", table.dPeakToPeakNoise);
        json.MemberNumber(scale.Name("noise_window_from"),
                          ShownPeakTime(table.noiseWindow.dFrom, scale));
        json.MemberNumber(scale.Name("noise_window_to"),
                          ShownPeakTime(table.noiseWindow.dTo, scale));
        json.MemberNumber(scale.Name("peak_width"), ShownPeakTime(table.dPeakWidth, scale));
        json.MemberInteger("smoothing_points", table.nWindowPoints);
        json.Key("peaks").BeginArray();
        // Built once per trace and reused for its peaks, as the scale is the same for all of them.
        const auto arrColumns = Columns(scale);
        for (const Peaks::Peak& p : table.arrPeaks) {
            json.BeginObject();
            json.MemberInteger("peak", p.iNumber);
            for (const auto& column : arrColumns) {
                const auto d = column.value(p);
                if (d) {
                    json.MemberNumber(column.sName, *d);
                } else {
                    // The key stays with a null, so each peak object has the same column members
                    // whether or not a figure exists.
                    json.MemberNull(column.sName);
                }
            }
            json.MemberString("baseline", p.sBaseline);
            // Unlike the fit columns, these two members are left out entirely when there is no
            // fit, and the CSV does not carry them.
            if (p.fit) {
                json.MemberInteger("fit_cluster_peaks", p.fit->nClusterPeaks);
                json.MemberBool("fit_converged", p.fit->bConverged);
            }
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
}

void WritePeakParameters(JsonWriter& json, const Peaks::PeakOptions& options,
                         const TimeOptions& times) {
    // Used for key names and the unit only; the option times are written without any shift.
    const TimeScale scale{times.bMinutes, 0.0};
    const auto number = [&](std::string_view sKey, const std::optional<double>& d) {
        if (d)
            json.MemberNumber(sKey, *d);
        else
            json.MemberNull(sKey);
    };
    // Keeps an unset option unset, so that number writes it as null instead of converting it.
    const auto time = [&](const std::optional<double>& d) {
        return d ? std::optional<double>(ShownPeakTime(*d, scale)) : std::nullopt;
    };
    // Writes a from and to pair: with minutes on, 30 s to 90 s becomes [0.5, 1.5].
    const auto window = [&](const Peaks::TimeWindow& w) {
        json.BeginArray();
        json.Number(ShownPeakTime(w.dFrom, scale));
        json.Number(ShownPeakTime(w.dTo, scale));
        json.EndArray();
    };
    number(scale.Name("peak_width"), time(options.dPeakWidth));
    json.MemberNumber("threshold", options.dThreshold);
    number("noise", options.dNoise);
    number("min_height", options.dMinHeight);
    json.MemberNumber("min_area", options.dMinArea);
    json.Key(scale.Name("windows")).BeginArray();
    // With no windows given, this leaves an empty array, not a null.
    for (const auto& w : options.arrWindows) window(w);
    json.EndArray();
    json.MemberBool("negative", options.bNegativePeaks);
    json.MemberNumber("skim_ratio", options.dSkimRatio);
    json.MemberBool("deconvolution", options.bDeconvolve);
    number(scale.Name("dead_time"), time(options.dDeadTime));
    // The key is written first, so one value must follow in either branch.
    json.Key(scale.Name("noise_window"));
    if (options.noiseWindow)
        window(*options.noiseWindow);
    else
        json.Null();
    json.MemberNumber("noise_window_widths", options.dNoiseWindowWidths);
}

std::string PeakTableFileName(const std::string& sTraceFile) {
    const auto iDot = sTraceFile.rfind('.');
    if (iDot == std::string::npos) return sTraceFile + std::string(s_PeakTableSuffix);
    // Splits at the last dot, so "run.1.csv" gives "run.1.peaks.csv"; a name without a dot just
    // gains the suffix.
    return sTraceFile.substr(0, iDot) + std::string(s_PeakTableSuffix) + sTraceFile.substr(iDot);
}

}  // namespace Norv::Pevo::Export
