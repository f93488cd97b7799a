#include "tools/SignalCommand.h"

#include <fmt/format.h>

#include <cmath>
#include <iostream>
#include <span>

#include "export/format/ExportSchema.h"
#include "export/format/SpectraSummary.h"
#include "export/tables/TraceExport.h"
#include "host/CsvWriter.h"
#include "host/JsonWriter.h"
#include "tools/CliError.h"
#include "tools/DeclarationTable.h"
#include "tools/ErrorReport.h"
#include "tools/OpenAcquisition.h"
#include "tools/OutputTarget.h"

namespace Norv::Pevo::Tools {
namespace {

constexpr std::string_view s_KindSignal = "signal";
constexpr std::string_view s_SignalColumn = "signal_mAU";

}  // namespace

void AddBandOptions(CLI::App& sub, std::optional<double>& dWavelength, Peaks::BandOptions& options,
                    std::optional<double>& dReference, bool bRequired) {
    CLI::Option* pWavelength =
        sub.add_option("--wavelength", dWavelength, "centre of the band, nm");
    if (bRequired) pWavelength->required();
    sub.add_option("--bandwidth", options.dBandwidth, "full width of the band, nm")
        ->capture_default_str();
    sub.add_option("--reference", dReference,
                   "centre of the reference band, nm, whose mean is taken off");
    sub.add_option("--reference-bandwidth", options.dReferenceBandwidth,
                   "full width of the reference band, nm")
        ->capture_default_str();
}

Export::BandTrace ReadBandTrace(OpenAcquisition& acq, const Peaks::BandOptions& options) {
    const auto pSource = acq.SpectrumSource();
    if (pSource->XAxisUnit() != Lc::Unit::Wavelength) {
        throw CliError::InvalidArgument("the spectra of " + acq.Files().sUntPath +
                                        " have no wavelength axis");
    }
    acq.SpectrumCollection(*pSource);  // the acquisition's refusal when there is none
    return Export::ReadBandTrace(acq.Analysis(), *pSource, options);
}

CLI::App* SignalCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "signal",
        "Write a DAD chromatogram at any wavelength from the spectra: the mean absorbance over "
        "the band, less the mean over a reference band, in mAU");
    AddAcquisitionOption(*sub, m_sAcq);
    AddBandOptions(*sub, m_dWavelength, m_band, m_dReference, true);
    AddFormatOption(*sub, m_sFormat, {"csv", "json"}, "csv or json");
    AddTimeOptions(*sub, m_times);
    sub->add_option("-o,--output", m_sOutput,
                    "write to FILE (atomically) instead of standard output");
    sub->footer(
        "Examples:\n  duzu2 signal build/demo --wavelength 254 --bandwidth 4 > dad254.csv\n"
        "  duzu2 signal build/demo --wavelength 254 --reference 360 --reference-bandwidth 100 "
        "--json");
    return sub;
}

int SignalCommand::Run() {
    m_band.dWavelength = *m_dWavelength;
    m_band.dReference = m_dReference;
    OpenAcquisition acq(m_sAcq);
    const Export::BandTrace trace = ReadBandTrace(acq, m_band);
    const Export::TimeScale scale = Export::TimeScaleFor(m_times, trace.dTimeOffset);
    OutputTarget output(m_sOutput, &acq);
    if (m_times.bApplyOffsets && m_sFormat != "json")
        WriteNotice(std::cerr, "the times include the spectrum source's time offset");
    std::ostream& out = output.Stream();
    if (m_sFormat == "json") {
        Export::JsonWriter json(out);
        json.BeginObject();
        json.MemberInteger("schema_version", Export::s_SchemaVersion);
        json.MemberString("kind", s_KindSignal);
        Export::WriteTimeMembers(json, m_times);
        json.MemberNumber("wavelength_nm", m_band.dWavelength);
        json.MemberNumber("bandwidth_nm", m_band.dBandwidth);
        if (m_band.dReference) {
            json.MemberNumber("reference_nm", *m_band.dReference);
            json.MemberNumber("reference_bandwidth_nm", m_band.dReferenceBandwidth);
        } else {
            json.MemberNull("reference_nm");
            json.MemberNull("reference_bandwidth_nm");
        }
        json.MemberString("unit", "mAU");
        json.Key(scale.Name("times")).BeginArray();
        for (const double t : trace.arrTimes) json.Number(scale(t));
        json.EndArray();
        json.Key("values").BeginArray();
        for (const double v : trace.arrValues) json.Number(v);
        json.EndArray();
        json.EndObject();
        json.Finish();
    } else {
        Export::CsvWriter csv(out);
        csv.Field(scale.Name("time")).Field(s_SignalColumn).EndRow();
        for (std::size_t i = 0; i < trace.arrTimes.size(); ++i)
            csv.Number(scale(trace.arrTimes[i])).Number(trace.arrValues[i]).EndRow();
        csv.Flush();
    }
    output.Commit();
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools
