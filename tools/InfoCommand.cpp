#include "tools/InfoCommand.h"

#include <fmt/format.h>

#include <filesystem>
#include <iostream>
#include <variant>

#include "export/format/ExportSchema.h"
#include "export/format/SpectraSummary.h"
#include "export/tables/SpectraExport.h"
#include "host/AcquisitionMethod.h"
#include "host/JsonWriter.h"
#include "host/MethodJson.h"
#include "host/SampleInfoFields.h"
#include "tools/CliError.h"
#include "tools/DeclarationTable.h"
#include "tools/OpenAcquisition.h"
#include "tools/OutputTarget.h"
#include "tools/TerminalText.h"
#include "tools/TextTable.h"
#include "utilities/Utilities.h"

namespace Norv::Pevo::Tools {

using Export::JsonWriter;
using Export::ReadSpectraSummary;
using Export::SpectraSummary;
namespace {

constexpr std::string_view s_KindAcquisitionInfo = "acquisition_info";
using Export::AcquisitionMethod;
using Export::s_MethodFlowRateUnit;

std::variant<AcquisitionMethod, ReadProblem> ReadMethod(OpenAcquisition& acq) {
    try {
        return Export::ReadAcquisitionMethod(acq.Analysis(), acq.Files().sUntPath);
    } catch (const Lc::DuzU2::DuzU2Error& e) {
        return ProblemOf(e);
    }
}

// What sampleinfo.xml gave: nothing (none), its bytes, or why they could not be read.
struct SampleInfoState {
    std::optional<std::string> sPath;
    std::optional<std::vector<std::uint8_t>> arrBytes;
    std::optional<ReadProblem> problem;
};

// The fields shown for the sample information: the elements directly under its root, in order.
std::vector<const Export::SampleInfoElement*> FieldsOf(const Export::SampleInfoDocument& doc) {
    std::vector<const Export::SampleInfoElement*> arrFields;
    for (const auto& element : doc.arrElements) {
        if (element.nDepth == 1) arrFields.push_back(&element);
    }
    return arrFields;
}

SampleInfoState ReadSampleInfo(OpenAcquisition& acq) {
    SampleInfoState state{acq.Files().sSampleInfoPath, std::nullopt, std::nullopt};
    if (!state.sPath) return state;
    try {
        state.arrBytes = acq.Analysis().SampleInfo();
    } catch (const Lc::DuzU2::DuzU2Error& e) {
        state.problem = ProblemOf(e);
    }
    return state;
}

std::string SampleInfoCell(const SampleInfoState& state) {
    if (!state.sPath) return "no sampleinfo.xml";
    if (state.problem) return *state.sPath + " (cannot be read)";
    if (state.arrBytes->empty()) return *state.sPath + " (sampleinfo.xml is empty)";
    return fmt::format("{} ({} bytes)", *state.sPath, state.arrBytes->size());
}

std::string FileCell(const std::string& sPath) {
    std::error_code ec;
    const auto nBytes = std::filesystem::file_size(sPath, ec);
    return ec ? sPath : fmt::format("{} ({} bytes)", sPath, nBytes);
}

// The .u2 file may exist and still not be used (a file that holds no spectra).
std::string SpectraFileCell(const Lc::DuzU2::AcquisitionFiles& files) {
    if (files.sU2Path) return FileCell(*files.sU2Path);
    const std::string sPath = Lc::DuzU2::SpectraPathFor(files.sUntPath);
    std::error_code ec;
    if (std::filesystem::is_regular_file(sPath, ec)) return "none (" + sPath + " holds no spectra)";
    return "none";
}

void PrintFiles(std::ostream& out, const Lc::DuzU2::AcquisitionFiles& files,
                const SampleInfoState& sampleInfo) {
    out << "Files\n";
    TextTable table({{"file", false}, {"path", false}}, false);
    table.AddRow({"trace file", FileCell(files.sUntPath)});
    table.AddRow({"spectra file", SpectraFileCell(files)});
    table.AddRow({"sample information", SampleInfoCell(sampleInfo)});
    table.AddRow({"sample file", files.arrKwsPaths.empty() ? "none" : files.arrKwsPaths.front()});
    table.Print(out, "  ");
}

void PrintMethod(std::ostream& out, const std::variant<AcquisitionMethod, ReadProblem>& method) {
    out << "\nMethod\n";
    if (const auto* pProblem = std::get_if<ReadProblem>(&method)) {
        out << "  cannot be read: " << pProblem->sKind << ": "
            << EscapeForTerminal(pProblem->sMessage) << '\n';
        return;
    }
    const AcquisitionMethod& m = std::get<AcquisitionMethod>(method);
    TextTable table({{"", false}, {"", false}}, false);
    table.AddRow({"flow rate", TableNumber(m.dFlowRate) + " " + std::string(s_MethodFlowRateUnit)});
    for (const auto& d : m.arrDetectors) {
        std::string sText = fmt::format("{} {}", d.KindName(), d.sName);
        if (d.HasWavelength()) sText += fmt::format(", {} nm", d.iWavelength);
        if (!d.sInstrument.empty()) sText += " (" + d.sInstrument + ")";
        table.AddRow({fmt::format("detector {}", d.iEntry), sText});
    }
    table.Print(out, "  ");
}

void PrintSpectra(std::ostream& out, const std::optional<SpectraSummary>& summary,
                  const Export::TimeOptions& times) {
    out << "\nSpectrum source\n";
    if (!summary) {
        out << "  none\n";
        return;
    }
    const auto& axis = summary->pSource->XAxis();
    const Export::TimeScale scale = Export::TimeScaleFor(times, summary->pSource->TimeOffset());
    TextTable table({{"", false}, {"", false}}, false);
    if (axis.empty())
        table.AddRow({"wavelengths", "none"});
    else
        table.AddRow(
            {"wavelengths", fmt::format("{} to {} nm, {} points", TableNumber(axis.front()),
                                        TableNumber(axis.back()), axis.size())});
    std::string sSpectra = std::to_string(summary->nSpectra);
    if (summary->dFirstTime) {
        sSpectra += fmt::format(", {} to {} {}", TableNumber(scale(*summary->dFirstTime)),
                                TableNumber(scale(*summary->dLastTime)), scale.Symbol());
    }
    table.AddRow({"spectra", sSpectra});
    table.AddRow({"instrument", summary->pSource->Instrument()});
    table.AddRow({"time offset", TableNumber(summary->pSource->TimeOffset()) + " min"});
    table.Print(out, "  ");
}

void PrintSampleInfo(std::ostream& out, const SampleInfoState& state) {
    out << "\nSample information\n";
    if (!state.sPath) {
        out << "  no sampleinfo.xml\n";
        return;
    }
    if (state.problem) {
        out << "  cannot be read: " << state.problem->sKind << ": "
            << EscapeForTerminal(state.problem->sMessage) << '\n';
        return;
    }
    if (state.arrBytes->empty()) {
        out << "  sampleinfo.xml is empty\n";
        return;
    }
    const Export::SampleInfoDocument reading = Export::ReadSampleInfoDocument(*state.arrBytes);
    const auto arrFields = FieldsOf(reading);
    if (arrFields.empty()) {
        out << fmt::format("  {} bytes, no fields{}\n", state.arrBytes->size(),
                           reading.bWellFormed ? "" : " (not well-formed XML)");
        return;
    }
    TextTable table({{"", false}, {"", false}}, false);
    for (const Export::SampleInfoElement* pField : arrFields) {
        std::string sValue = pField->sText;
        for (const auto& attribute : pField->arrAttributes) {
            if (attribute.sName == "unit") sValue += " " + attribute.sValue;
        }
        table.AddRow({pField->sName, sValue});
    }
    table.Print(out, "  ");
    if (!reading.bWellFormed)
        out << "  (sampleinfo.xml is not well-formed XML: the fields before the fault are shown)\n";
}

void WriteProblemObject(JsonWriter& json, std::string_view sKey, const ReadProblem& problem) {
    json.Key(sKey).BeginObject();
    WriteProblemMembers(json, problem);
    json.EndObject();
}

void WriteFileObject(JsonWriter& json, std::string_view sKey,
                     const std::optional<std::string>& sPath) {
    if (!sPath) {
        json.MemberNull(sKey);
        return;
    }
    json.Key(sKey).BeginObject();
    json.MemberString("path", *sPath);
    std::error_code ec;
    const auto nBytes = std::filesystem::file_size(*sPath, ec);
    if (ec)
        json.MemberNull("bytes");
    else
        json.MemberInteger("bytes", static_cast<std::int64_t>(nBytes));
    json.EndObject();
}

void WriteMethodJson(JsonWriter& json, const std::variant<AcquisitionMethod, ReadProblem>& method,
                     const std::vector<DeclarationRow>& arrRows) {
    std::vector<std::shared_ptr<Lc::ITraceDeclaration>> arrDecls;
    for (const auto& row : arrRows) arrDecls.push_back(row.pDecl);
    json.Key("method").BeginObject();
    json.MemberString("source",
                      "the method record of the trace file, read through the reader component");
    if (const auto* pProblem = std::get_if<ReadProblem>(&method)) {
        WriteProblemObject(json, "error", *pProblem);
        json.EndObject();
        return;
    }
    Export::WriteMethodMembers(json, std::get<AcquisitionMethod>(method), arrDecls);
    json.EndObject();
}

void WriteSampleInfoJson(JsonWriter& json, const SampleInfoState& state) {
    json.Key("sample_information").BeginObject();
    if (!state.sPath) {
        json.MemberString("status", "none");
        json.EndObject();
        return;
    }
    json.MemberString("path", *state.sPath);
    if (state.problem) {
        json.MemberString("status", "error");
        WriteProblemObject(json, "error", *state.problem);
        json.EndObject();
        return;
    }
    json.MemberInteger("bytes", static_cast<std::int64_t>(state.arrBytes->size()));
    if (state.arrBytes->empty()) {
        json.MemberString("status", "empty");
        json.EndObject();
        return;
    }
    const Export::SampleInfoDocument reading = Export::ReadSampleInfoDocument(*state.arrBytes);
    json.MemberString("status", "ok");
    json.MemberBool("well_formed", reading.bWellFormed);
    json.MemberString(
        "root", reading.arrElements.empty() ? std::string() : reading.arrElements.front().sName);
    json.Key("fields").BeginArray();
    for (const Export::SampleInfoElement* pField : FieldsOf(reading)) {
        json.BeginObject();
        json.MemberString("name", pField->sName);
        json.MemberString("value", pField->sText);
        json.Key("attributes").BeginObject();
        for (const auto& attribute : pField->arrAttributes)
            json.MemberString(attribute.sName, attribute.sValue);
        json.EndObject();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

void WriteSpectraJson(JsonWriter& json, const std::optional<SpectraSummary>& summary,
                      const Export::TimeOptions& times) {
    json.Key("spectrum_sources").BeginArray();
    if (summary) {
        const Export::TimeScale scale = Export::TimeScaleFor(times, summary->pSource->TimeOffset());
        json.BeginObject();
        Export::WriteSpectrumSourceMembers(json, *summary->pSource);
        json.MemberInteger("spectra", summary->nSpectra);
        if (summary->dFirstTime)
            json.MemberNumber(scale.Name("first_time"), scale(*summary->dFirstTime));
        else
            json.MemberNull(scale.Name("first_time"));
        if (summary->dLastTime)
            json.MemberNumber(scale.Name("last_time"), scale(*summary->dLastTime));
        else
            json.MemberNull(scale.Name("last_time"));
        json.MemberString("intensity_unit", Export::s_SpectrumIntensityUnit);
        json.Key("wavelengths_nm").BeginArray();
        for (const double d : summary->pSource->XAxis()) json.Number(d);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
}

void WriteInfoJson(std::ostream& out, OpenAcquisition& acq,
                   const std::variant<AcquisitionMethod, ReadProblem>& method,
                   const std::vector<DeclarationRow>& arrRows,
                   const std::optional<SpectraSummary>& spectra, const SampleInfoState& sampleInfo,
                   const Export::TimeOptions& times) {
    const auto& files = acq.Files();
    JsonWriter json(out);
    json.BeginObject();
    json.MemberInteger("schema_version", Export::s_SchemaVersion);
    json.MemberString("kind", s_KindAcquisitionInfo);
    Export::WriteTimeMembers(json, times);
    json.Key("files").BeginObject();
    WriteFileObject(json, "unt", files.sUntPath);
    WriteFileObject(json, "u2", files.sU2Path);
    if (!files.sU2Path) {
        // A .u2 file that is there but holds no spectra (exactly 7168 bytes) is named as such.
        const std::string sPath = Lc::DuzU2::SpectraPathFor(files.sUntPath);
        std::error_code ec;
        if (std::filesystem::is_regular_file(sPath, ec))
            json.MemberString("u2_without_spectra", sPath);
    }
    WriteFileObject(json, "sample_info", files.sSampleInfoPath);
    if (files.arrKwsPaths.empty())
        json.MemberNull("kws");
    else
        json.MemberString("kws", files.arrKwsPaths.front());
    json.EndObject();
    WriteMethodJson(json, method, arrRows);
    json.Key("declarations").BeginArray();
    WriteDeclarationObjects(json, arrRows, times);
    json.EndArray();
    WriteSpectraJson(json, spectra, times);
    WriteSampleInfoJson(json, sampleInfo);
    json.EndObject();
    json.Finish();
}

}  // namespace

CLI::App* InfoCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "info", "Show the files, method, traces, spectra and sample information of an acquisition");
    AddAcquisitionOption(*sub, m_sAcq);
    AddFormatOption(*sub, m_sFormat, {"text", "json"},
                    "text for people, or json (schema in docs/cli.md)");
    AddTimeOptions(*sub, m_times);
    sub->footer(
        "Examples:\n  duzu2 info build/demo\n  duzu2 info run7/run7.unt --json > run7-info.json");
    return sub;
}

int InfoCommand::Run() {
    OpenAcquisition acq(m_sAcq);
    auto& analysis = acq.Analysis();
    const auto method = ReadMethod(acq);
    const auto arrRows = ReadDeclarationRows(analysis);
    const auto spectra = ReadSpectraSummary(analysis);
    const SampleInfoState sampleInfo = ReadSampleInfo(acq);

    OutputTarget output(std::nullopt, &acq);
    std::ostream& out = output.Stream();
    if (m_sFormat == "json") {
        WriteInfoJson(out, acq, method, arrRows, spectra, sampleInfo, m_times);
    } else {
        out << "Acquisition " << EscapeForTerminal(acq.Files().sUntPath) << "\n\n";
        PrintFiles(out, acq.Files(), sampleInfo);
        PrintMethod(out, method);
        out << "\nTraces (" << arrRows.size() << ")\n";
        if (arrRows.empty())
            out << "  none\n";
        else
            PrintDeclarationTable(out, arrRows, m_times);
        PrintSpectra(out, spectra, m_times);
        PrintSampleInfo(out, sampleInfo);
    }
    output.Commit();
    const bool bProblems = CountProblems(arrRows) > 0 || sampleInfo.problem ||
                           std::holds_alternative<ReadProblem>(method);
    return bProblems ? s_ExitDataError : s_ExitOk;
}

}  // namespace Norv::Pevo::Tools
