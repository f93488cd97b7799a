#include "tools/ConvertCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "analysis/AcquisitionFiles.h"
#include "export/ExportEntry.h"
#include "export/batch/ArchiveSearch.h"
#include "export/batch/ConvertReport.h"
#include "export/batch/StagedExport.h"
#include "export/format/ExportVersion.h"
#include "export/io/Signals.h"
#include "export/walk/Exporter.h"
#include "export/walk/FormatRegistry.h"
#include "host/AcquisitionPath.h"
#include "tools/CliError.h"
#include "tools/ErrorReport.h"
#include "tools/ExportSettings.h"
#include "tools/OpenAcquisition.h"
#include "tools/ProgressBar.h"
#include "tools/TerminalText.h"

namespace Norv::Pevo::Tools {
namespace {

namespace fs = std::filesystem;

// Raised inside an export when a stop was asked for; the export's files are then abandoned.
struct Stopped {};

enum class Outcome { NotStarted, Converted, Salvaged, Skipped, Failed };

constexpr std::string_view OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Converted:
            return "converted";
        case Outcome::Salvaged:
            return "salvaged";
        case Outcome::Skipped:
            return "skipped";
        case Outcome::Failed:
            return "failed";
        case Outcome::NotStarted:
            break;
    }
    return "not_started";
}

// One acquisition of the batch and what became of it.
struct Job {
    std::string sSource;  // the SOURCE it was found under
    fs::path untPath;     // its .unt file
    fs::path exportDir;   // its export directory under OUTDIR
    Outcome outcome = Outcome::NotStarted;
    std::optional<ErrorDescription> error;  // for a failure
    double dSeconds = 0.0;                  // spent on it
};

class Batch {
public:
    Batch(std::vector<Job>& arrJobs, const Export::ExportRequest& request, bool bSkipExisting)
        : m_arrJobs(arrJobs),
          m_request(request),
          m_bSkipExisting(bSkipExisting),
          m_bar("convert", arrJobs.size(), arrJobs.size() > 1) {}

    void Run(std::size_t nThreads) {
        std::vector<std::thread> arrWorkers;
        for (std::size_t k = 0; k < nThreads; ++k) arrWorkers.emplace_back([this] { Work(); });
        for (auto& worker : arrWorkers) worker.join();
        m_bar.Finish();
    }

private:
    // An export staged and not yet in place, with the time spent on it so far.
    struct Pending {
        Job* pJob;
        Export::StagedExport staged;
        double dSeconds;
    };

    // Each worker keeps the export it staged last until it has staged the next one (or there is
    // none): the disk takes the earlier export's files while the worker reads and writes the
    // next, and the wait for them at Finish is short. After a stop the export already staged is
    // still put in place: it is complete.
    void Work() {
        std::optional<Pending> pending;
        for (;;) {
            if (Export::StopSignal() != 0) break;
            const std::size_t i = m_iNext++;
            if (i >= m_arrJobs.size()) break;
            if (m_arrJobs[i].outcome == Outcome::Failed) {  // refused before the batch began
                Done();
                continue;
            }
            std::optional<Pending> staged = Stage(m_arrJobs[i]);
            if (pending) Finish(*pending);
            pending = std::move(staged);
        }
        if (pending) Finish(*pending);
    }

    static double SecondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Skips or stages the job; an outcome decided here (skipped, failed, stopped) is final.
    std::optional<Pending> Stage(Job& job) {
        const auto start = std::chrono::steady_clock::now();
        try {
            if (m_bSkipExisting &&
                Export::IsExportUpToDate(job.exportDir,
                                         Lc::DuzU2::LocateAcquisitionFiles(job.untPath.string()),
                                         m_request.options.arrFormats)) {
                job.outcome = Outcome::Skipped;
            } else {
                Export::StagedExport staged = StageExport(job);
                return Pending{&job, std::move(staged), SecondsSince(start)};
            }
        } catch (const Stopped&) {
            job.outcome = Outcome::NotStarted;
        } catch (...) {
            job.outcome = Outcome::Failed;
            job.error = DescribeError(std::current_exception());
        }
        job.dSeconds = SecondsSince(start);
        Done();
        return std::nullopt;
    }

    void Finish(Pending& pending) {
        const auto start = std::chrono::steady_clock::now();
        Job& job = *pending.pJob;
        try {
            const Export::ExportRecord record = pending.staged.Finish();
            job.outcome = Outcome::Converted;
            if (record.Partial()) {
                // Exported as far as it reads: the summary says how far, the manifest what is lost.
                job.outcome = Outcome::Salvaged;
                job.error = ErrorDescription{
                    std::string(Export::s_KindDataProblem),
                    Export::RescueSummary(record) + "; manifest.json lists what was lost",
                    s_ExitDataError};
            }
        } catch (...) {
            job.outcome = Outcome::Failed;
            job.error = DescribeError(std::current_exception());
        }
        job.dSeconds = pending.dSeconds + SecondsSince(start);
        Done();
    }

    void Done() {
        const std::lock_guard lock(m_mutex);
        m_bar.Update(++m_nFinished);
    }

    Export::StagedExport StageExport(const Job& job) const {
        Export::ExportRequest request = m_request;
        request.sAcquisition = job.untPath.string();
        request.outDir = job.exportDir;
        request.options.progress = [](std::size_t, std::size_t) {
            if (Export::StopSignal() != 0) throw Stopped{};
        };
        return std::move(*Export::RunExport(request).staged);
    }

    std::vector<Job>& m_arrJobs;             // each written by the one worker that took it
    const Export::ExportRequest& m_request;  // the options, the same for every job
    bool m_bSkipExisting;
    std::atomic<std::size_t> m_iNext{0};  // the next job to take
    std::mutex m_mutex;                   // guards the bar and the count
    std::size_t m_nFinished = 0;
    ProgressBar m_bar;
};

// A message as one line for the report (JSON escapes the rest as JSON does).
std::string OneLine(std::string sText) {
    std::replace_if(
        sText.begin(), sText.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    while (!sText.empty() && sText.back() == ' ') sText.pop_back();
    return sText;
}

std::size_t Count(const std::vector<Job>& arrJobs, Outcome outcome) {
    return static_cast<std::size_t>(std::count_if(
        arrJobs.begin(), arrJobs.end(), [&](const Job& job) { return job.outcome == outcome; }));
}

void WriteReport(const fs::path& outDir, const std::vector<Job>& arrJobs,
                 const std::vector<std::string>& arrFormats) {
    std::vector<Export::ConvertReportRow> arrRows;
    for (const auto& job : arrJobs) {
        Export::ConvertReportRow row{job.sSource,
                                     job.untPath.string(),
                                     fs::relative(job.exportDir, outDir).string(),
                                     std::string(OutcomeName(job.outcome)),
                                     std::nullopt,
                                     {},
                                     job.dSeconds};
        if (job.error) {
            row.sErrorKind = job.error->sKind;
            row.sErrorMessage = OneLine(job.error->sMessage);
        }
        arrRows.push_back(std::move(row));
    }
    Export::WriteConvertReport(outDir, arrFormats, arrRows);
}

// The acquisitions of the sources, each a job; one whose export directory is another's, or
// lies inside another's, fails.
std::vector<Job> FindJobs(const std::vector<std::string>& arrSources, const fs::path& outDir,
                          bool bRecursive) {
    const std::vector<Export::FoundAcquisition> arrFound =
        Export::FindAcquisitions(arrSources, outDir, bRecursive, "-r");
    std::vector<Job> arrJobs;
    for (const auto& found : arrFound) {
        Job job;
        job.sSource = found.sSource;
        job.untPath = found.untPath;
        job.exportDir = found.exportDir;
        if (found.sharesExportWith) {  // never converted: its export would harm another's
            job.outcome = Outcome::Failed;
            job.error =
                ErrorDescription{std::string(s_KindUsage), found.sRefusal, s_ExitUsageError};
        }
        arrJobs.push_back(std::move(job));
    }
    return arrJobs;
}

}  // namespace

CLI::App* ConvertCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "convert", "Export many acquisitions at once, in parallel, one export directory each");
    sub->add_option("SOURCE", m_arrSources,
                    "acquisitions (.unt files or their directories), or with -r trees holding them")
        ->required();
    sub->add_option(
           "-o,--output", m_sOutDir,
           "the directory the exports go into, mirroring the sources (created when missing)")
        ->required();
    std::vector<std::string> arrNames;
    for (const auto& entry : Export::ExportFormats()) arrNames.emplace_back(entry.sName);
    sub->add_option("--format", m_arrFormats,
                    "the formats to write, separated by commas: " + Export::ExportFormatNames())
        ->delimiter(',')
        ->check(CLI::IsMember(arrNames))
        ->capture_default_str();
    sub->add_flag("-r,--recursive", m_bRecursive,
                  "search each SOURCE directory and all directories below it");
    sub->add_option("-j,--jobs", m_nJobs,
                    "threads: acquisitions converted at once, and with fewer acquisitions than "
                    "threads, the rest writing their files (default: the number of cores)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}));
    sub->add_flag(
        "--skip-existing", m_bSkipExisting,
        "skip an acquisition whose complete export of these formats is newer than its files");
    AddTimeOptions(*sub, m_times);
    AddSalvageOption(*sub, m_bSalvage);
    AddMzmlOptions(*sub, m_mzml);
    AddExportPeakOptions(*sub, m_peaks);
    AddExportSignalOptions(*sub, m_signal);
    sub->footer(
        "Writes OUTDIR/convert-report.json; exits 1 when any acquisition failed.\n"
        "Examples:\n  duzu2 convert archive -r -o archive-csv\n"
        "  duzu2 convert archive -r -o nightly --format csv,json --skip-existing -j 8");
    return sub;
}

int ConvertCommand::Run() {
    if (m_sOutDir.empty()) throw CliError::Usage("-o needs a directory");
    Export::CheckExportRequest(
        ExportRequestOf(m_arrFormats, m_times, m_mzml, m_bSalvage, m_peaks, m_signal));
    std::vector<Job> arrJobs = FindJobs(m_arrSources, m_sOutDir, m_bRecursive);
    const fs::path outDir = Export::CanonicalOutputDirectory(m_sOutDir);
    fs::create_directories(outDir);
    // One batch at a time in an output directory; the second fails at once, before any work.
    const Export::OutputDirectoryLock lock(outDir, "duzu2 convert");
    // Staging directories of runs killed before they could remove them (ours are never reused).
    std::set<fs::path> setParents;
    for (const auto& job : arrJobs) setParents.insert(job.exportDir.parent_path());
    for (const auto& parent : setParents) Export::RemoveAbandonedStaging(parent);

    Export::ExportRequest request =
        ExportRequestOf(m_arrFormats, m_times, m_mzml, m_bSalvage, m_peaks, m_signal);
    request.placement = Export::ExportPlacement::Staged;
    request.refuseInput = RefuseToOverwrite;
    const std::size_t nCores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t nThreads =
        std::min(m_nJobs == 0 ? nCores : m_nJobs, std::max<std::size_t>(1, arrJobs.size()));
    request.options.bHelperThreads = Export::HelperThreadsBeside(nThreads);
    // The -j threads are shared: a batch of fewer acquisitions than threads gives each of those
    // at once the threads left over to write its files, one that keeps every thread busy with an
    // acquisition gives each one (its files written on its own thread).
    request.options.nWorkers = Export::WorkersBeside(m_nJobs, nThreads);
    {
        const Export::StopOnSignals stop;
        Batch batch(arrJobs, request, m_bSkipExisting);
        batch.Run(nThreads);
    }
    WriteReport(outDir, arrJobs, m_arrFormats);

    const std::size_t nFailed = Count(arrJobs, Outcome::Failed);
    const std::size_t nSalvaged = Count(arrJobs, Outcome::Salvaged);
    const std::size_t nNotStarted = Count(arrJobs, Outcome::NotStarted);
    std::cout << fmt::format("converted {}", Count(arrJobs, Outcome::Converted));
    if (m_bSalvage) std::cout << fmt::format(", salvaged {}", nSalvaged);
    std::cout << fmt::format(", skipped {}, failed {}", Count(arrJobs, Outcome::Skipped), nFailed);
    if (nNotStarted) std::cout << fmt::format(", not converted {} (stopped)", nNotStarted);
    std::cout << fmt::format("; report {}\n",
                             EscapeForTerminal((outDir / Export::s_ConvertReportName).string()));
    for (const auto& job : arrJobs) {
        if (job.outcome == Outcome::Salvaged) {
            std::cout << fmt::format("salvaged: {}: {}\n", EscapeForTerminal(job.untPath.string()),
                                     OneLineText(job.error->sMessage));
        }
        if (job.outcome != Outcome::Failed) continue;
        // Names and messages come from the files: one line each, with control characters spelled
        // out. A message that starts with the acquisition's path does not repeat it.
        std::string_view sMessage = job.error->sMessage;
        const std::string sPathFirst = job.untPath.string() + ": ";
        if (sMessage.starts_with(sPathFirst)) sMessage.remove_prefix(sPathFirst.size());
        std::cout << fmt::format("failed: {}: {}: {}\n", EscapeForTerminal(job.untPath.string()),
                                 job.error->sKind, OneLineText(sMessage));
    }
    std::cout.flush();
    if (Export::StopSignal() != 0) return 128 + Export::StopSignal();
    return nFailed || nSalvaged ? s_ExitDataError : s_ExitOk;
}

}  // namespace Norv::Pevo::Tools
