#include "tools/ExportCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "export/ExportEntry.h"
#include "export/batch/StagedExport.h"
#include "export/walk/Exporter.h"
#include "export/walk/FormatRegistry.h"
#include "tools/CliError.h"
#include "tools/ErrorReport.h"
#include "tools/ExportSettings.h"
#include "tools/OpenAcquisition.h"
#include "tools/ProgressBar.h"
#include "tools/TerminalText.h"

namespace Norv::Pevo::Tools {
namespace {

namespace fs = std::filesystem;

// A progress bar over the traces and spectra of the export, shown when the work is large: many
// traces or many spectrum values.
void StartProgressBar(std::optional<ProgressBar>& bar, const Export::ExportSize& size) {
    bar.emplace("export", size.nTraces + size.nSpectra,
                size.nSpectrumValues >= s_LargeSpectraValues || size.nTraces >= s_LargeTraceCount);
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
    AddMzmlOptions(*sub, m_mzml);
    AddExportPeakOptions(*sub, m_peaks);
    AddExportSignalOptions(*sub, m_signal);
    sub->add_option("-j,--jobs", m_nJobs,
                    "threads that format and write the CSV and JSON files while the acquisition "
                    "is read (default: the number of cores; 1 writes on one thread)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}));
    sub->footer(
        "Examples:\n  duzu2 export build/demo -o build/demo-export\n  duzu2 export run7 -o "
        "run7-json --format json --force");
    return sub;
}

int ExportCommand::Run() {
    if (m_sOutDir.empty()) throw CliError::Usage("-o needs a directory name");
    Export::ExportRequest request =
        ExportRequestOf(m_arrFormats, m_times, m_mzml, m_bSalvage, m_peaks, m_signal);
    request.outDir = m_sOutDir;
    request.bForce = m_bForce;
    request.refuseInput = RefuseToOverwrite;
    request.options.nWorkers = m_nJobs;  // 0: one per core
    Export::CheckExportRequest(request);
    RefuseEmptyAcq(m_sAcq);
    request.sAcquisition = m_sAcq;
    std::optional<ProgressBar> bar;
    request.options.started = [&](const Export::ExportSize& size) { StartProgressBar(bar, size); };
    request.options.progress = [&](std::size_t nDone, std::size_t) {
        if (bar) bar->Update(nDone);
    };
    const fs::path dir(m_sOutDir);
    Export::ExportRecord record;
    record = Export::RunExport(request).record;
    if (bar) bar->Finish();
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
