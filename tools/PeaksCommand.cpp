#include "tools/PeaksCommand.h"

#include <fmt/format.h>

#include <iostream>
#include <span>
#include <stdexcept>

#include "export/format/ExportSchema.h"
#include "export/format/PeakTables.h"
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

constexpr std::string_view s_SignalId = "signal";

Peaks::PeakTable Find(const std::vector<double>& arrTimes, std::span<const double> arrValues,
                      const Peaks::PeakOptions& options, const std::string& sWhat) {
    try {
        return Peaks::FindPeaks(arrTimes, arrValues, options);
    } catch (const std::invalid_argument& e) {
        throw CliError::Data(sWhat + ": " + e.what());
    }
}

std::string Optional(const std::optional<double>& d) {
    return d ? TableNumber(*d) : std::string("-");
}

void PrintTables(std::ostream& out, const std::vector<Export::PeakTrace>& arrTraces) {
    bool bFirst = true;
    for (const Export::PeakTrace& trace : arrTraces) {
        const auto& scale = trace.scale;
        const auto& table = trace.table;
        const std::string u(scale.Symbol());
        if (!bFirst) out << '\n';
        bFirst = false;
        out << fmt::format("trace {}: {} - {} peaks; noise h {}{} from {} to {} {}\n", trace.sId,
                           trace.sDescription, table.arrPeaks.size(),
                           TableNumber(table.dPeakToPeakNoise),
                           trace.sUnit.empty() ? "" : " " + trace.sUnit,
                           TableNumber(Export::ShownPeakTime(table.noiseWindow.dFrom, scale)),
                           TableNumber(Export::ShownPeakTime(table.noiseWindow.dTo, scale)), u);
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
            text.AddRow(
                {std::to_string(p.iNumber), TableNumber(Export::ShownPeakTime(p.dRetention, scale)),
                 TableNumber(p.dArea), TableNumber(p.dAreaPercent), TableNumber(p.dHeight),
                 TableNumber(Export::ShownPeakTime(p.dWidthHalf, scale)), TableNumber(p.dTailing),
                 TableNumber(p.dPlatesHalf), Optional(p.dResolution), Optional(p.dSignalToNoise),
                 Optional(p.dCapacityFactor), p.sBaseline,
                 p.fit ? TableNumber(Export::ShownPeakTime(p.fit->dRetention, scale)) : "-",
                 p.fit ? TableNumber(p.fit->dArea) : "-"});
        }
        text.Print(out, "  ");
    }
}

// The peak tables in the format asked: "json", "csv", or the tables for people.
void WritePeaks(std::ostream& out, const std::string& sFormat,
                const std::vector<Export::PeakTrace>& arrTraces, const Export::TimeOptions& times) {
    if (sFormat == "json") {
        Export::WritePeakJson(out, arrTraces, times);
    } else if (sFormat == "csv") {
        Export::WritePeakCsv(out, arrTraces, times);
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
    AddPeakOptions(*sub, m_peaks);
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
    // The parameters are checked before anything is read.
    const Peaks::PeakOptions options = m_peaks.InSeconds(m_times.bMinutes);
    for (const auto& sId : m_arrIds) ParseTraceId(sId);  // usage errors before the file opens
    OpenAcquisition acq(m_sAcq);
    auto& analysis = acq.Analysis();
    const auto arrChosen = ChooseDeclarations(analysis, m_arrIds);

    std::vector<Export::PeakTrace> arrTraces;
    for (const auto& pDecl : arrChosen) {
        const Export::DisposeHold<Lc::ITraceDataCollection> pData(
            analysis.GetTraceDataCollection(pDecl->TraceId()));
        try {
            arrTraces.push_back(Export::FindTracePeaks(*pDecl, *pData, m_times, options));
        } catch (const std::invalid_argument& e) {
            throw CliError::Data("trace " + std::to_string(pDecl->TraceId()) + ": " + e.what());
        }
    }
    if (m_dWavelength) {
        m_band.dWavelength = *m_dWavelength;
        m_band.dReference = m_dReference;
        const Export::BandTrace band = ReadBandTrace(acq, m_band);
        Export::PeakTrace trace;
        trace.sId = std::string(s_SignalId);
        trace.sDescription = Export::BandTraceName(m_band);
        trace.sUnit = "mAU";
        trace.scale = Export::TimeScaleFor(m_times, band.dTimeOffset);
        trace.table = Find(Export::PeakClockTimes(band.arrTimes, trace.scale), band.arrValues,
                           options, "the DAD signal");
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
