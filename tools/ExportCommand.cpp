#include "tools/ExportCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "export/ExportDirectory.h"
#include "export/Exporter.h"
#include "export/FormatRegistry.h"
#include "export/SalvagedAcquisition.h"
#include "export/SpectraSummary.h"
#include "tools/CliError.h"
#include "tools/ErrorReport.h"
#include "tools/OpenAcquisition.h"
#include "tools/ProgressBar.h"
#include "tools/TerminalText.h"

namespace Norv::Pevo::Tools {
namespace {

namespace fs = std::filesystem;

// A progress bar over the traces and spectra of the analysis, shown when the work is large: many
// traces or many spectrum values.
ProgressBar ExportProgressBar(Lc::IAnalysis& analysis, bool bSalvage) {
    const std::size_t nTraces = analysis.GetTraceDeclarations().size();
    std::optional<Export::SpectraSummary> summary;
    try {
        summary = Export::ReadSpectraSummary(analysis);
    } catch (const Lc::DuzU2::DuzU2Error&) {
        if (!bSalvage) throw;  // a rescue reads the spectra one by one and lists those lost
    }
    const std::size_t nSpectra = summary ? static_cast<std::size_t>(summary->nSpectra) : 0;
    const std::size_t nAxis = summary ? summary->pSource->XAxis().size() : 0;
    return ProgressBar("export", nTraces + nSpectra,
                       nSpectra * nAxis >= s_LargeSpectraValues || nTraces >= s_LargeTraceCount);
}

std::string TimesInWords(const Export::TimeOptions& times) {
    return fmt::format("times in {}{}", times.bMinutes ? "minutes" : "seconds",
                       times.bApplyOffsets ? ", each trace's time offset added" : "");
}

// " (times in minutes, ...)" when times were asked other than as the library gives them. It
// claims only what the files hold: a format whose files are written otherwise is named with
// how they are ("; mzml: times in seconds").
std::string TimesNote(const Export::TimeOptions& asked, const Export::ExportRecord& record) {
    if (!asked.bMinutes && !asked.bApplyOffsets) return "";
    const std::string sAsked = TimesInWords(asked);
    std::string sText = " (" + sAsked;
    std::vector<std::string> arrNamed;
    for (const auto& file : record.arrFiles) {
        if (file.sTimeUnit.empty()) continue;
        const std::string sFile =
            TimesInWords(Export::TimeOptions{file.sTimeUnit == "min", file.bTimeOffsetsApplied});
        const std::string sOther = file.sFormat + ": " + sFile;
        if (sFile == sAsked ||
            std::find(arrNamed.begin(), arrNamed.end(), sOther) != arrNamed.end())
            continue;
        arrNamed.push_back(sOther);
        sText += "; " + sOther;
    }
    return sText + ")";
}

// The summary of a rescue on standard output, and what it lost on standard error.
int ReportRescue(const Export::ExportRecord& record, const fs::path& dir,
                 const std::string& sTimes) {
    std::cout << fmt::format("{} to {}{}{}; manifest.json lists what was lost\n",
                             Export::RescueSummary(record), EscapeForTerminal(dir.string()),
                             record.SampleInfoCopied() ? ", with sampleinfo.xml" : "", sTimes);
    if (record.rescue) {
        WriteNotice(std::cerr, "the analysis cannot be opened (" + record.rescue->openError.sKind +
                                   ": " + record.rescue->openError.sMessage +
                                   "); what reads was rescued block by block");
    }
    for (const auto& item : record.arrLost) {
        WriteNotice(std::cerr, "lost " + Export::DescribeLost(item) + ": " + item.problem.sKind +
                                   ": " + item.problem.sMessage);
    }
    if (record.sampleInfoError) {
        WriteNotice(std::cerr, "lost sampleinfo.xml: " + record.sampleInfoError->sKind + ": " +
                                   record.sampleInfoError->sMessage);
    }
    return s_ExitDataError;
}

}  // namespace

CLI::App* ExportCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("export",
                                       "Write everything at once: a file per trace, the spectra "
                                       "matrix, sampleinfo.xml and manifest.json");
    AddAcquisitionOption(*sub, m_sAcq);
    sub->add_option("-o,--output", m_sOutDir, "the directory to write into (created when missing)")
        ->required();
    std::vector<std::string> arrNames;
    for (const auto& entry : Export::ExportFormats()) arrNames.emplace_back(entry.sName);
    CLI::Option* pFormat =
        sub->add_option("--format", m_arrFormats,
                        "the formats to write, one or several separated by commas: " +
                            Export::ExportFormatNames())
            ->delimiter(',')
            ->check(CLI::IsMember(arrNames))
            ->capture_default_str();
    sub->add_flag_callback(
           "--json", [this] { m_arrFormats = {"json"}; }, "short for --format json")
        ->excludes(pFormat);
    AddTimeOptions(*sub, m_times);
    sub->add_flag("--force", m_bForce,
                  "write into a directory that is not empty, replacing files of the same name");
    AddSalvageOption(*sub, m_bSalvage);
    m_pMzmlCompression = sub->add_option("--mzml-compression", m_sMzmlCompression,
                                         "mzML: compress the binary arrays with zlib or not")
                             ->check(CLI::IsMember({"none", "zlib"}))
                             ->capture_default_str();
    m_pMzmlPrecision = sub->add_option("--mzml-precision", m_sMzmlPrecision,
                                       "mzML: write the binary arrays as 64-bit or 32-bit floats")
                           ->check(CLI::IsMember({"64", "32"}))
                           ->capture_default_str();
    sub->footer(
        "Examples:\n  duzu2 export build/demo -o build/demo-export\n  duzu2 export run7 -o "
        "run7-json --format json --force");
    return sub;
}

int ExportCommand::Run() {
    if (m_sOutDir.empty()) throw CliError::Usage("-o needs a directory name");
    const bool bMzml =
        std::find(m_arrFormats.begin(), m_arrFormats.end(), "mzml") != m_arrFormats.end();
    for (const CLI::Option* pOption : {m_pMzmlCompression, m_pMzmlPrecision}) {
        if (pOption->count() > 0 && !bMzml) {
            throw CliError::Usage(pOption->get_name() +
                                  " applies to the mzml format only, which --format does not name");
        }
    }
    try {
        Export::CheckFormatsCarryTimes(m_arrFormats, m_times);
    } catch (const std::invalid_argument& e) {
        throw CliError::Usage(e.what());
    }
    OpenAcquisition acq(m_sAcq, !m_bSalvage);
    const auto pRescue = m_bSalvage ? Export::OpenAnalysisOrRescue(acq.Files(), true) : nullptr;
    Lc::IAnalysis& analysis = pRescue ? *pRescue : acq.Analysis();
    const fs::path dir(m_sOutDir);
    try {
        Export::CheckExportTarget(dir, acq.Directory(), m_bForce, "--force", true);
    } catch (const Export::ExportTargetError& e) {
        throw CliError::Usage(e.what());
    }
    fs::create_directories(dir);
    Export::ExportOptions options;
    options.arrFormats = m_arrFormats;
    options.mzmlCompression = m_sMzmlCompression == "zlib" ? Export::MzmlCompression::Zlib
                                                           : Export::MzmlCompression::None;
    options.mzmlPrecision =
        m_sMzmlPrecision == "32" ? Export::MzmlPrecision::Float32 : Export::MzmlPrecision::Float64;
    options.bMinutes = m_times.bMinutes;
    options.bApplyOffsets = m_times.bApplyOffsets;
    options.bSalvage = m_bSalvage;
    ProgressBar bar = ExportProgressBar(analysis, m_bSalvage);
    options.progress = [&](std::size_t nDone, std::size_t) { bar.Update(nDone); };
    const Export::ExportRecord record =
        Export::ExportAcquisition(analysis, acq.Files(), dir, options,
                                  [&](const fs::path& path) { acq.RefuseToOverwrite(path); });
    bar.Finish();
    const std::string sTimes = TimesNote(m_times, record);
    if (record.Partial()) return ReportRescue(record, dir, sTimes);
    std::cout << fmt::format("exported {} traces, {} spectra{} to {}{}\n", record.arrTraces.size(),
                             record.SpectraWritten(),
                             record.SampleInfoCopied() ? " and sampleinfo.xml" : "",
                             EscapeForTerminal(dir.string()), sTimes);
    if (record.sampleInfoError) {
        WriteErrorLine(std::cerr, record.sampleInfoError->sKind,
                       record.sampleInfoError->sMessage +
                           " (everything else was exported; manifest.json records the failure)");
        return s_ExitDataError;
    }
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools
