#include "tools/PeaksCommand.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <iostream>
#include <span>

#include "export/format/ExportSchema.h"
#include "export/tables/TraceExport.h"
#include "host/CsvWriter.h"
#include "host/DisposeHold.h"
#include "host/HostNames.h"
#include "host/JsonWriter.h"
#include "tools/CliError.h"
#include "tools/DeclarationTable.h"
#include "tools/ErrorReport.h"
#include "tools/OpenAcquisition.h"
#include "tools/OutputTarget.h"
#include "tools/SignalCommand.h"
#include "tools/TextTable.h"
#include "tools/TraceCommand.h"

namespace Norv::Pevo::Tools {
namespace {

constexpr std::string_view s_KindPeaks = "peaks";
constexpr std::string_view s_SignalId = "signal";

// One trace to find peaks in, with what the outputs say about it.
struct PeakTrace {
    std::string sId;           // the trace id, or "signal"
    std::string sDescription;  // as `duzu2 traces` shows it, or the band
    std::string sUnit;         // of the values
    Export::TimeScale scale;   // how its times are shown
    Peaks::PeakTable table;
};

double ParseNumber(std::string_view s, const std::string& sWhat) {
    double d = 0.0;
    const auto [pEnd, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || pEnd != s.data() + s.size() || !std::isfinite(d))
        throw CliError::Usage(sWhat + ": '" + std::string(s) + "' is not a finite number");
    return d;
}

// "FROM,TO" in the shown unit, as a window in seconds.
Peaks::TimeWindow ParseWindow(const std::string& sWindow, const char* pszOption,
                              const Export::TimeScale& scale) {
    const auto iComma = sWindow.find(',');
    if (iComma == std::string::npos) {
        throw CliError::Usage(std::string(pszOption) + " takes FROM,TO; got '" + sWindow + "'");
    }
    const double dFrom = ParseNumber(std::string_view(sWindow).substr(0, iComma), pszOption);
    const double dTo = ParseNumber(std::string_view(sWindow).substr(iComma + 1), pszOption);
    if (dFrom > dTo) throw CliError::Usage(std::string(pszOption) + ": FROM is later than TO");
    // The peak table's clock is already shifted: only the unit changes.
    const Export::TimeScale unit{scale.bMinutes, 0.0};
    return {unit.ToSeconds(dFrom), unit.ToSeconds(dTo)};
}

// The parameters in seconds for a trace shown with `scale` (windows are on the shown clock).
Peaks::PeakOptions OptionsFor(Peaks::PeakOptions options, const Export::TimeScale& scale,
                              const std::optional<double>& dPeakWidth,
                              const std::optional<double>& dDeadTime,
                              const std::vector<std::string>& arrWindows,
                              const std::optional<std::string>& sNoiseWindow) {
    const double dPerUnit = scale.bMinutes ? Export::s_SecondsPerMinute : 1.0;
    if (dPeakWidth) options.dPeakWidth = *dPeakWidth * dPerUnit;
    if (dDeadTime) options.dDeadTime = *dDeadTime * dPerUnit;
    for (const auto& sWindow : arrWindows)
        options.arrWindows.push_back(ParseWindow(sWindow, "--window", scale));
    if (sNoiseWindow) options.noiseWindow = ParseWindow(*sNoiseWindow, "--noise-window", scale);
    return options;
}

// The trace's times as the peak table's clock: seconds, shifted by the offset when asked.
std::vector<double> ShiftedTimes(std::span<const double> arrTimes, const Export::TimeScale& scale) {
    const Export::TimeScale seconds{false, scale.dShiftSeconds};
    std::vector<double> arr;
    arr.reserve(arrTimes.size());
    for (const double t : arrTimes) arr.push_back(seconds(t));
    return arr;
}

Peaks::PeakTable Find(const std::vector<double>& arrTimes, std::span<const double> arrValues,
                      const Peaks::PeakOptions& options, const std::string& sWhat) {
    try {
        return Peaks::FindPeaks(arrTimes, arrValues, options);
    } catch (const std::invalid_argument& e) {
        throw CliError::Data(sWhat + ": " + e.what());
    }
}

// A time or duration of the peak table (seconds, on the shifted clock) in the shown unit.
double Shown(double dSeconds, const Export::TimeScale& scale) {
    return scale.bMinutes ? dSeconds / Export::s_SecondsPerMinute : dSeconds;
}

std::string Optional(const std::optional<double>& d) {
    return d ? TableNumber(*d) : std::string("-");
}

void PrintTables(std::ostream& out, const std::vector<PeakTrace>& arrTraces) {
    bool bFirst = true;
    for (const PeakTrace& trace : arrTraces) {
        const auto& scale = trace.scale;
        const auto& table = trace.table;
        const std::string u(scale.Symbol());
        if (!bFirst) out << '\n';
        bFirst = false;
        out << fmt::format("trace {}: {} - {} peaks; noise h {}{} from {} to {} {}\n", trace.sId,
                           trace.sDescription, table.arrPeaks.size(),
                           TableNumber(table.dPeakToPeakNoise),
                           trace.sUnit.empty() ? "" : " " + trace.sUnit,
                           TableNumber(Shown(table.noiseWindow.dFrom, scale)),
                           TableNumber(Shown(table.noiseWindow.dTo, scale)), u);
        if (table.arrPeaks.empty()) continue;
        TextTable text({{"#", true},
                        {"tR (" + u + ")", true},
                        {trace.sUnit.empty() ? "area (s)" : "area (" + trace.sUnit + "*s)", true},
                        {"area %", true},
                        {"height", true},
                        {"W0.5 (" + u + ")", true},
                        {"tailing", true},
                        {"N", true},
                        {"Rs", true},
                        {"S/N", true},
                        {"k", true},
                        {"baseline", false},
                        {"fit tR (" + u + ")", true},
                        {"fit area", true}});
        for (const Peaks::Peak& p : table.arrPeaks) {
            text.AddRow({std::to_string(p.iNumber), TableNumber(Shown(p.dRetention, scale)),
                         TableNumber(p.dArea), TableNumber(p.dAreaPercent), TableNumber(p.dHeight),
                         TableNumber(Shown(p.dWidthHalf, scale)), TableNumber(p.dTailing),
                         TableNumber(p.dPlatesHalf), Optional(p.dResolution),
                         Optional(p.dSignalToNoise), Optional(p.dCapacityFactor), p.sBaseline,
                         p.fit ? TableNumber(Shown(p.fit->dRetention, scale)) : "-",
                         p.fit ? TableNumber(p.fit->dArea) : "-"});
        }
        text.Print(out, "  ");
    }
}

// The columns of one peak, in CSV order and with the JSON member names.
struct PeakColumn {
    std::string sName;
    std::function<std::optional<double>(const Peaks::Peak&)> value;
};

std::vector<PeakColumn> Columns(const Export::TimeScale& scale) {
    const auto time = [scale](double Peaks::Peak::*pField) {
        return [scale, pField](const Peaks::Peak& p) -> std::optional<double> {
            return Shown(p.*pField, scale);
        };
    };
    const auto width = [scale](double Peaks::Peak::*pField) {
        return [scale, pField](const Peaks::Peak& p) -> std::optional<double> {
            return Shown(p.*pField, scale);
        };
    };
    const auto plain = [](double Peaks::Peak::*pField) {
        return [pField](const Peaks::Peak& p) -> std::optional<double> { return p.*pField; };
    };
    const auto optional = [](std::optional<double> Peaks::Peak::*pField) {
        return [pField](const Peaks::Peak& p) { return p.*pField; };
    };
    const auto fit = [](auto get) {
        return [get](const Peaks::Peak& p) -> std::optional<double> {
            if (!p.fit) return std::nullopt;
            return get(*p.fit);
        };
    };
    return {
        {scale.Name("retention"), time(&Peaks::Peak::dRetention)},
        {scale.Name("start"), time(&Peaks::Peak::dStart)},
        {scale.Name("end"), time(&Peaks::Peak::dEnd)},
        {"area", plain(&Peaks::Peak::dArea)},
        {"area_percent", plain(&Peaks::Peak::dAreaPercent)},
        {"height", plain(&Peaks::Peak::dHeight)},
        {scale.Name("width_half"), width(&Peaks::Peak::dWidthHalf)},
        {scale.Name("width_5"), width(&Peaks::Peak::dWidth5)},
        {scale.Name("width_base"), width(&Peaks::Peak::dWidthBase)},
        {"tailing", plain(&Peaks::Peak::dTailing)},
        {"asymmetry", plain(&Peaks::Peak::dAsymmetry)},
        {"plates_half", plain(&Peaks::Peak::dPlatesHalf)},
        {"plates_tangent", plain(&Peaks::Peak::dPlatesTangent)},
        {"resolution", optional(&Peaks::Peak::dResolution)},
        {"signal_to_noise", optional(&Peaks::Peak::dSignalToNoise)},
        {"capacity_factor", optional(&Peaks::Peak::dCapacityFactor)},
        {scale.Name("fit_retention"),
         fit([scale](const Peaks::PeakFit& f) { return Shown(f.dRetention, scale); })},
        {"fit_area", fit([](const Peaks::PeakFit& f) { return f.dArea; })},
        {scale.Name("fit_sigma"),
         fit([scale](const Peaks::PeakFit& f) { return Shown(f.dSigma, scale); })},
        {scale.Name("fit_tau"),
         fit([scale](const Peaks::PeakFit& f) { return Shown(f.dTau, scale); })},
        {"fit_residual", fit([](const Peaks::PeakFit& f) { return f.dResidual; })},
    };
}

void WriteCsv(std::ostream& out, const std::vector<PeakTrace>& arrTraces,
              const Export::TimeOptions& times) {
    Export::CsvWriter csv(out);
    const auto arrHeader = Columns(Export::TimeScale{times.bMinutes, 0.0});
    csv.Field("trace_id").Field("peak");
    for (const auto& column : arrHeader) csv.Field(column.sName);
    csv.Field("baseline").Field("unit").EndRow();
    for (const PeakTrace& trace : arrTraces) {
        const auto arrColumns = Columns(trace.scale);
        for (const Peaks::Peak& p : trace.table.arrPeaks) {
            csv.Field(trace.sId).Integer(p.iNumber);
            for (const auto& column : arrColumns) {
                const auto d = column.value(p);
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

void WriteJson(std::ostream& out, const std::vector<PeakTrace>& arrTraces,
               const Export::TimeOptions& times) {
    Export::JsonWriter json(out);
    json.BeginObject();
    json.MemberInteger("schema_version", Export::s_SchemaVersion);
    json.MemberString("kind", s_KindPeaks);
    Export::WriteTimeMembers(json, times);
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
        json.MemberNumber(scale.Name("noise_window_from"), Shown(table.noiseWindow.dFrom, scale));
        json.MemberNumber(scale.Name("noise_window_to"), Shown(table.noiseWindow.dTo, scale));
        json.MemberNumber(scale.Name("peak_width"), Shown(table.dPeakWidth, scale));
        json.MemberInteger("smoothing_points", table.nWindowPoints);
        json.Key("peaks").BeginArray();
        const auto arrColumns = Columns(scale);
        for (const Peaks::Peak& p : table.arrPeaks) {
            json.BeginObject();
            json.MemberInteger("peak", p.iNumber);
            for (const auto& column : arrColumns) {
                const auto d = column.value(p);
                if (d) {
                    json.MemberNumber(column.sName, *d);
                } else {
                    json.MemberNull(column.sName);
                }
            }
            json.MemberString("baseline", p.sBaseline);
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

// The peaks of one declared trace, its times shown as `times` asks; optionsAt gives the
// search's options for the trace's time scale.
template <class OptionsAt>
PeakTrace PeaksOfTrace(Lc::IAnalysis& analysis, const Lc::ITraceDeclaration& decl,
                       const Export::TimeOptions& times, const OptionsAt& optionsAt) {
    PeakTrace trace;
    trace.sId = std::to_string(decl.TraceId());
    trace.sDescription = decl.Description();
    trace.sUnit = std::string(Export::UnitSymbol(decl));
    trace.scale = Export::TimeScaleFor(times, decl.TimeOffset());
    const Export::DisposeHold<Lc::ITraceDataCollection> pData(
        analysis.GetTraceDataCollection(decl.TraceId()));
    const auto& arrValues = pData->Values();
    trace.table =
        Find(ShiftedTimes({pData->Times().data(), pData->Times().size()}, trace.scale),
             {arrValues.data(), arrValues.size()}, optionsAt(trace.scale), "trace " + trace.sId);
    return trace;
}

// The peak tables in the format asked: "json", "csv", or the tables for people.
void WritePeaks(std::ostream& out, const std::string& sFormat,
                const std::vector<PeakTrace>& arrTraces, const Export::TimeOptions& times) {
    if (sFormat == "json") {
        WriteJson(out, arrTraces, times);
    } else if (sFormat == "csv") {
        WriteCsv(out, arrTraces, times);
    } else {
        PrintTables(out, arrTraces);
    }
}

}  // namespace

CLI::App* PeaksCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "peaks",
        "Find and integrate the peaks of traces (and of a DAD signal) and write the peak table "
        "with the system-suitability figures (docs/peaks.md)");
    AddAcquisitionOption(*sub, m_sAcq);
    sub->add_option("TRACE", m_arrIds, "trace ids, as `duzu2 traces` lists them");
    AddBandOptions(*sub, m_dWavelength, m_band, m_dReference, false);
    sub->add_option("--peak-width", m_dPeakWidth,
                    "expected width at half height (s, or min with --minutes); estimated from "
                    "the largest peak when not given");
    sub->add_option("--threshold", m_options.dThreshold,
                    "slope threshold, in standard deviations of the slope's noise")
        ->capture_default_str();
    sub->add_option("--noise", m_options.dNoise,
                    "standard deviation of the baseline noise (trace unit); estimated when not "
                    "given");
    sub->add_option("--min-height", m_options.dMinHeight,
                    "smallest height kept (trace unit); 10 noise deviations when not given");
    sub->add_option("--min-area", m_options.dMinArea, "smallest area kept (trace unit * s)")
        ->capture_default_str();
    sub->add_option("--window", m_arrWindows,
                    "FROM,TO: keep only peaks whose apex lies in it (repeatable)");
    sub->add_flag("--negative", m_options.bNegativePeaks, "also find peaks below the baseline");
    sub->add_option("--skim-ratio", m_options.dSkimRatio,
                    "a rider lower than this fraction of the peak it sits on is tangent-skimmed")
        ->capture_default_str();
    sub->add_flag("--no-deconvolution", m_bNoDeconvolution,
                  "do not fit clusters of unresolved peaks with EMGs");
    sub->add_option("--dead-time", m_dDeadTime, "dead time t0 for the capacity factor");
    sub->add_option("--noise-window", m_sNoiseWindow,
                    "FROM,TO: where the peak-to-peak noise h of S/N is measured; the longest "
                    "stretch without peaks when not given");
    AddFormatOption(*sub, m_sFormat, {"text", "csv", "json"}, "text, csv or json");
    AddTimeOptions(*sub, m_times);
    sub->add_option("-o,--output", m_sOutput,
                    "write to FILE (atomically) instead of standard output");
    sub->footer(
        "Examples:\n  duzu2 peaks build/demo 1 2\n  duzu2 peaks build/demo --wavelength 254 "
        "--dead-time 30 --json\n  duzu2 peaks build/demo 1 --minutes --window 4,6 --format csv");
    return sub;
}

int PeaksCommand::Run() {
    if (m_arrIds.empty() && !m_dWavelength)
        throw CliError::Usage("name a trace id or a --wavelength for the DAD signal");
    m_options.bDeconvolve = !m_bNoDeconvolution;
    try {
        // No points: the parameters alone are checked, before anything is read.
        Peaks::FindPeaks({}, {},
                         OptionsFor(m_options, Export::TimeScale{m_times.bMinutes, 0.0},
                                    m_dPeakWidth, m_dDeadTime, m_arrWindows, m_sNoiseWindow));
    } catch (const std::invalid_argument& e) {
        throw CliError::Usage(e.what());
    }
    for (const auto& sId : m_arrIds) ParseTraceId(sId);  // usage errors before the file opens
    OpenAcquisition acq(m_sAcq);
    auto& analysis = acq.Analysis();
    const auto arrChosen = ChooseDeclarations(analysis, m_arrIds);

    const auto optionsAt = [&](const Export::TimeScale& scale) {
        return OptionsFor(m_options, scale, m_dPeakWidth, m_dDeadTime, m_arrWindows,
                          m_sNoiseWindow);
    };
    std::vector<PeakTrace> arrTraces;
    for (const auto& pDecl : arrChosen)
        arrTraces.push_back(PeaksOfTrace(analysis, *pDecl, m_times, optionsAt));
    if (m_dWavelength) {
        m_band.dWavelength = *m_dWavelength;
        m_band.dReference = m_dReference;
        const BandTrace band = ReadBandTrace(acq, m_band);
        PeakTrace trace;
        trace.sId = std::string(s_SignalId);
        trace.sDescription = "DAD signal " + DescribeBand(m_band);
        trace.sUnit = "mAU";
        trace.scale = Export::TimeScaleFor(m_times, band.dTimeOffset);
        trace.table = Find(ShiftedTimes(band.arrTimes, trace.scale), band.arrValues,
                           optionsAt(trace.scale), "the DAD signal");
        arrTraces.push_back(std::move(trace));
    }

    OutputTarget output(m_sOutput, &acq);
    if (m_times.bApplyOffsets && m_sFormat == "csv")
        WriteNotice(std::cerr, "the times include each trace's time offset (--apply-offsets)");
    WritePeaks(output.Stream(), m_sFormat, arrTraces, m_times);
    output.Commit();
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools
