#include "tools/VerifyCommand.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "analysis/FileChecks.h"
#include "contracts/AcquisitionLayout.h"
#include "contracts/Errors.h"
#include "export/format/ExportSchema.h"
#include "export/format/SpectraSummary.h"
#include "host/JsonWriter.h"
#include "tools/CliError.h"
#include "tools/DeclarationTable.h"
#include "tools/ErrorReport.h"
#include "tools/OpenAcquisition.h"
#include "tools/ProgressBar.h"
#include "tools/TerminalText.h"
#include "tools/TraceFileBlocks.h"
#include "utilities/Utilities.h"

namespace Norv::Pevo::Tools {

using Export::CollectionHold;

using Lc::DoubleArray;

namespace {

using Lc::AcquisitionLayout::s_NoSpectraFileLength;

// One problem found, with the component's status where a component error is behind it.
struct Problem {
    Problem(std::string sTextIn, std::string sStatusIn = {})
        : sText(std::move(sTextIn)), sStatus(std::move(sStatusIn)) {}
    std::string sText;
    std::string sStatus;  // "0x80040204", or empty
};

// What verify found in one file.
struct FileReport {
    std::string sFile;
    std::string sSummary;
    std::vector<Problem> arrProblems;
    std::vector<std::string> arrNotices;  // set aside or empty: said, but not a problem
    std::string sVerdict;                 // in place of "ok" for a file not checked
};

// Steps of the work, for the progress bar.
struct Progress {
    ProgressBar& bar;
    std::size_t nDone = 0;
    void Step() { bar.Update(++nDone); }
};

// Time range of what was read, across traces or spectra.
struct TimeRange {
    std::optional<double> dMin;
    std::optional<double> dMax;
    void Add(double d) {
        if (!std::isfinite(d)) return;
        dMin = dMin ? std::min(*dMin, d) : d;
        dMax = dMax ? std::max(*dMax, d) : d;
    }
    std::string Text() const {
        return dMin ? fmt::format("times {} to {} s", TableNumber(*dMin), TableNumber(*dMax))
                    : "no times";
    }
};

// Runs `read`; a module error becomes a problem line instead of ending the verification.
bool Attempt(std::vector<Problem>& arrProblems, const std::string& sWhat,
             const std::function<void()>& read) {
    try {
        read();
        return true;
    } catch (const Lc::DuzU2::DuzU2Error& e) {
        arrProblems.emplace_back(sWhat + ": " + DescribeModuleErrorWithKind(e),
                                 ComponentStatusText(e));
    }
    return false;
}

std::size_t CountNonFinite(const DoubleArray& arr) {
    return static_cast<std::size_t>(
        std::count_if(arr.begin(), arr.end(), [](double d) { return !std::isfinite(d); }));
}

// The first point at which the times go back, if any.
std::optional<std::size_t> FirstDecrease(const DoubleArray& arrTimes) {
    for (std::size_t i = 1; i < arrTimes.size(); ++i) {
        if (arrTimes[i] < arrTimes[i - 1]) return i;
    }
    return std::nullopt;
}

void CheckTraceData(std::vector<Problem>& arrProblems, const std::string& sWhat,
                    const DoubleArray& arrTimes, const DoubleArray& arrValues) {
    if (arrTimes.size() != arrValues.size()) {
        arrProblems.push_back(
            fmt::format("{}: {} times but {} values", sWhat, arrTimes.size(), arrValues.size()));
    }
    if (const auto n = CountNonFinite(arrTimes); n > 0)
        arrProblems.push_back(fmt::format("{}: {} times are not finite", sWhat, n));
    if (const auto n = CountNonFinite(arrValues); n > 0)
        arrProblems.push_back(fmt::format("{}: {} values are not finite", sWhat, n));
    if (const auto i = FirstDecrease(arrTimes))
        arrProblems.push_back(fmt::format("{}: the times go back at point {}", sWhat, *i));
}

FileReport VerifyTraces(OpenAcquisition& acq, Progress& progress) {
    FileReport report{acq.Files().sUntPath, "", {}, {}, {}};
    auto& analysis = acq.Analysis();
    const auto arrDecls = analysis.GetTraceDeclarations();
    std::size_t nPoints = 0;
    TimeRange range;
    for (const auto& pDecl : arrDecls) {
        const std::string sWhat =
            fmt::format("trace {} ({})", pDecl->TraceId(), pDecl->Description());
        Attempt(report.arrProblems, sWhat, [&] {
            const auto pData = analysis.GetTraceDataCollection(pDecl->TraceId());
            nPoints += pData->Values().size();
            for (const double t : pData->Times()) range.Add(t);
            CheckTraceData(report.arrProblems, sWhat, pData->Times(), pData->Values());
            pData->Dispose();
        });
        progress.Step();
    }
    report.sSummary =
        fmt::format("{} traces, {} points, {}", arrDecls.size(), nPoints, range.Text());
    return report;
}

void VerifySpectrum(Lc::ISpectrumCollection& collection, std::int32_t i, std::size_t nAxis,
                    std::optional<double>& dPrevious, TimeRange& range, FileReport& report) {
    const std::string sWhat = fmt::format("spectrum {}", i);
    Attempt(report.arrProblems, sWhat, [&] {
        const auto pSpectrum = collection.Item(i);
        const double dTime = pSpectrum->Time();
        const DoubleArray arrIntensity = pSpectrum->Intensity();
        pSpectrum->Dispose();
        range.Add(dTime);
        if (!std::isfinite(dTime)) report.arrProblems.push_back(sWhat + ": its time is not finite");
        if (dPrevious && dTime < *dPrevious)
            report.arrProblems.push_back(sWhat + ": its time is before the previous spectrum's");
        dPrevious = dTime;
        if (arrIntensity.size() != nAxis) {
            report.arrProblems.push_back(fmt::format("{}: {} intensities but {} wavelengths", sWhat,
                                                     arrIntensity.size(), nAxis));
        }
        if (const auto n = CountNonFinite(arrIntensity); n > 0) {
            report.arrProblems.push_back(
                fmt::format("{}: {} intensities are not finite", sWhat, n));
        }
    });
}

std::optional<FileReport> VerifySpectra(OpenAcquisition& acq, Progress& progress) {
    if (!acq.Files().sU2Path) return std::nullopt;
    FileReport report{*acq.Files().sU2Path, "", {}, {}, {}};
    auto& analysis = acq.Analysis();
    const auto arrSources = analysis.GetSpectrumSourceDeclarations();
    if (arrSources.empty()) {
        report.sSummary = "not offered (the trace file declares no DAD trace)";
        return report;
    }
    const auto& source = *arrSources.front();
    // The axis comes from the wavelength range of the file's information block.
    if (const auto n = CountNonFinite(source.XAxis()); n > 0) {
        report.arrProblems.push_back(
            fmt::format("the wavelength axis: {} of {} wavelengths are not finite (the "
                        "information block's wavelength range)",
                        n, source.XAxis().size()));
    }
    const CollectionHold collection(analysis.GetSpectrumCollection(source.SpectrumCollectionId()));
    const std::int32_t nSpectra = collection.Get() ? collection.Get()->NumberOfSpectra() : 0;
    TimeRange range;
    std::optional<double> dPrevious;
    for (std::int32_t i = 0; i < nSpectra; ++i) {
        VerifySpectrum(*collection.Get(), i, source.XAxis().size(), dPrevious, range, report);
        progress.Step();
    }
    report.sSummary = fmt::format("{} spectra of {} wavelengths, {}", nSpectra,
                                  source.XAxis().size(), range.Text());
    return report;
}

// Read as the analysis reads it, but without one: a damaged trace file does not stop it.
std::optional<FileReport> VerifySampleInfo(const Lc::DuzU2::AcquisitionFiles& files) {
    if (!files.sSampleInfoPath) return std::nullopt;
    FileReport report{*files.sSampleInfoPath, "", {}, {}, {}};
    std::size_t nBytes = 0;
    Attempt(report.arrProblems, "sample information",
            [&] { nBytes = Lc::DuzU2::ReadWholeFile(*files.sSampleInfoPath).size(); });
    std::error_code ec;
    const auto nFileBytes = std::filesystem::file_size(*files.sSampleInfoPath, ec);
    if (!ec && nFileBytes != nBytes) {
        report.arrProblems.push_back(
            fmt::format("read {} bytes of a file of {}", nBytes, nFileBytes));
    }
    report.sSummary = fmt::format("{} bytes", nBytes);
    if (report.arrProblems.empty() && nBytes == 0)
        report.arrNotices.push_back("sampleinfo.xml is empty");
    return report;
}

// The .unt file checked block by block through the reader component, for when the analysis
// cannot be opened. A damaged block is named by its index among the file's trace blocks; the
// host trace id is given where it can be told: up to the first damaged block the ids follow
// from the codes of the blocks before. The failure to open is a problem of the .unt file
// unless `bReportedElsewhere` (another file's report carries it).
FileReport VerifyTraceBlocks(const std::string& sUntPath, const ReadProblem& openProblem,
                             bool bReportedElsewhere, Progress& progress) {
    FileReport report{sUntPath, "", {}, {}, {}};
    const std::string sOpenFailure =
        "the analysis cannot be opened: " + openProblem.sKind + ": " + openProblem.sMessage;
    report.arrNotices.push_back(sOpenFailure + "; the trace blocks were checked one by one");
    const std::string sFileName = std::filesystem::path(sUntPath).filename().string();
    try {
        TraceFileBlocks blocks(sUntPath);
        try {
            static_cast<void>(blocks.MethodRecord());
        } catch (const Lc::DuzU2::DuzU2Error& e) {
            report.arrProblems.emplace_back(
                "method information of " + sFileName + ": " + DescribeModuleErrorWithKind(e),
                ComponentStatusText(e));
        }
        const std::int16_t nBlocks = blocks.Count();
        std::int32_t iNextId = 0;  // the host id the next declared block gets
        bool bIdsKnown = true;     // no damaged block before: the ids are certain
        std::size_t nPoints = 0;
        std::size_t nDamaged = 0;
        for (std::int16_t i = 0; i < nBlocks; ++i) {
            const TraceBlockCheck check = blocks.Check(i);
            progress.Step();
            if (check.code) {
                nPoints += static_cast<std::size_t>(std::max(0, check.nPoints));
                if (Lc::DuzU2::Utilities::IsDeclaredTraceCode(*check.code)) ++iNextId;
                continue;
            }
            ++nDamaged;
            const std::string sId =
                bIdsKnown
                    ? fmt::format("trace {} unless it holds times", iNextId)
                    : std::string("its trace id cannot be told after an earlier damaged block");
            report.arrProblems.emplace_back(
                fmt::format("block {} of {} ({}): {}: {}", i, sFileName, sId, check.problem->sKind,
                            check.problem->sMessage),
                check.problem->sStatus);
            bIdsKnown = false;
        }
        report.sSummary =
            fmt::format("{} trace blocks checked one by one, {} damaged, {} points in the others",
                        nBlocks, nDamaged, nPoints);
        // Nothing found block by block: the failure to open is the problem to report.
        if (report.arrProblems.empty() && !bReportedElsewhere) {
            report.arrNotices.clear();
            report.arrProblems.emplace_back(sOpenFailure, openProblem.sStatus);
        }
    } catch (const Lc::DuzU2::DuzU2Error& e) {
        report.sSummary = "not readable";
        report.arrNotices.clear();
        if (!bReportedElsewhere) report.arrProblems.emplace_back(sOpenFailure, openProblem.sStatus);
        // One fault, met by the opening and again by the reader here, is one problem.
        const std::string sReaderError = DescribeModuleErrorWithKind(e);
        if (bReportedElsewhere || sReaderError != openProblem.sKind + ": " + openProblem.sMessage) {
            report.arrProblems.emplace_back("the reader cannot open it: " + sReaderError,
                                            ComponentStatusText(e));
        }
    }
    return report;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return s;
}

// Why an entry of the acquisition's directory that looks like one of its files is not read;
// none for a regular file.
std::optional<std::string> SetAsideReason(const std::filesystem::path& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return std::nullopt;
    struct stat target {};
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) != 0)
        return "a symbolic link to nothing; ignored";
    if (!S_ISLNK(link.st_mode)) target = link;
    if (S_ISREG(target.st_mode)) return std::nullopt;
    if (S_ISDIR(target.st_mode)) return "a directory; ignored";
    if (S_ISFIFO(target.st_mode)) return "a FIFO (named pipe); ignored";
    return "not a regular file; ignored";
}

// Notices for the files the acquisition's rules set aside: a .u2 of exactly 7168 bytes (no
// spectra), and .u2, .kws or sampleinfo.xml entries that are no regular file.
// The .kws sample file's report: read when the analysis opened, or the reason the opening
// failed when bSampleFileFault says the failure was this file's.
std::vector<FileReport> VerifySampleFiles(const Lc::DuzU2::AcquisitionFiles& files, bool bOpened,
                                          bool bSampleFileFault,
                                          const std::optional<ReadProblem>& openProblem) {
    std::vector<FileReport> arrReports;
    for (const auto& sKws : files.arrKwsPaths) {
        FileReport report{
            sKws, bOpened ? "sample file read when opening" : "sample file", {}, {}, {}};
        if (bSampleFileFault) {
            report.arrProblems.emplace_back("the analysis cannot be opened: " + openProblem->sKind +
                                            ": " + openProblem->sMessage);
        } else if (Lc::DuzU2::RegularFileLength(sKws) == std::uint64_t{0}) {
            report.arrNotices.push_back("the sample file is empty");
        }
        arrReports.push_back(std::move(report));
    }
    return arrReports;
}

std::vector<FileReport> SetAsideFiles(const Lc::DuzU2::AcquisitionFiles& files) {
    std::vector<FileReport> arrReports;
    const std::filesystem::path dir(Lc::DuzU2::DirectoryOf(files.sUntPath));
    const std::string sU2Name =
        Lower(std::filesystem::path(Lc::DuzU2::SpectraPathFor(files.sUntPath)).filename().string());
    std::error_code ec;
    std::vector<std::filesystem::path> arrEntries;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        arrEntries.push_back(it->path());
    std::sort(arrEntries.begin(), arrEntries.end());
    for (const auto& entry : arrEntries) {
        const std::string sName = Lower(entry.filename().string());
        const bool bU2 = sName == sU2Name;
        const bool bKws =
            entry.extension().string().size() == 4 &&
            Lower(entry.extension().string()) == Lc::AcquisitionLayout::s_SampleFileExtension;
        if (!bU2 && !bKws && sName != "sampleinfo.xml") continue;
        if (const auto sReason = SetAsideReason(entry)) {
            arrReports.push_back(
                {entry.string(), "not read", {}, {"it is " + *sReason}, "set aside"});
            continue;
        }
        if (bU2 && !files.sU2Path &&
            Lc::DuzU2::RegularFileLength(entry.string()) == s_NoSpectraFileLength) {
            arrReports.push_back(
                {entry.string(),
                 "not read",
                 {},
                 {"it is exactly 7168 bytes long, which marks a spectra file without spectra"},
                 "set aside"});
        }
    }
    return arrReports;
}

void PrintReport(std::ostream& out, const FileReport& report) {
    const std::string sVerdict = report.arrProblems.empty()
                                     ? (report.sVerdict.empty() ? "ok" : report.sVerdict)
                                     : fmt::format("{} problem{}", report.arrProblems.size(),
                                                   report.arrProblems.size() == 1 ? "" : "s");
    out << EscapeForTerminal(report.sFile) << ": " << EscapeForTerminal(report.sSummary) << ": "
        << sVerdict << '\n';
    for (const auto& problem : report.arrProblems)
        out << "  " << EscapeForTerminal(problem.sText) << '\n';
    for (const auto& sNotice : report.arrNotices)
        out << "  notice: " << EscapeForTerminal(sNotice) << '\n';
}

std::string VerdictOf(const FileReport& report) {
    if (!report.arrProblems.empty()) return "problems";
    return report.sVerdict.empty() ? "ok" : report.sVerdict;
}

void WriteReportsJson(std::ostream& out, const std::vector<FileReport>& arrReports,
                      std::size_t nProblems) {
    Export::JsonWriter json(out);
    json.BeginObject();
    json.MemberInteger("schema_version", Export::s_SchemaVersion);
    json.MemberString("kind", "verification");
    json.Key("files").BeginArray();
    for (const auto& report : arrReports) {
        json.BeginObject();
        json.MemberString("path", report.sFile);
        json.MemberString("summary", report.sSummary);
        json.MemberString("verdict", VerdictOf(report));
        json.Key("problems").BeginArray();
        for (const auto& problem : report.arrProblems) {
            json.BeginObject();
            json.MemberString("message", problem.sText);
            if (!problem.sStatus.empty()) json.MemberString("status", problem.sStatus);
            json.EndObject();
        }
        json.EndArray();
        json.Key("notices").BeginArray();
        for (const auto& sNotice : report.arrNotices) json.String(sNotice);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.MemberInteger("problems", static_cast<std::int64_t>(nProblems));
    json.EndObject();
    json.Finish();
}

// The bar over every trace (or trace block) and spectrum, shown when the work is large.
std::size_t WorkOf(OpenAcquisition* pAcq, const std::string& sUntPath, bool& bLarge) {
    bLarge = false;
    if (!pAcq) {
        try {
            TraceFileBlocks blocks(sUntPath);
            const auto n = static_cast<std::size_t>(std::max<std::int16_t>(0, blocks.Count()));
            bLarge = n >= s_LargeTraceCount;
            return n;
        } catch (const Lc::DuzU2::DuzU2Error&) {
            return 0;
        }
    }
    const std::size_t nTraces = pAcq->Analysis().GetTraceDeclarations().size();
    const auto summary = Export::ReadSpectraSummary(pAcq->Analysis());
    const std::size_t nSpectra =
        summary ? static_cast<std::size_t>(std::max(0, summary->nSpectra)) : 0;
    const std::size_t nAxis = summary ? summary->pSource->XAxis().size() : 0;
    bLarge = nSpectra * nAxis >= s_LargeSpectraValues || nTraces >= s_LargeTraceCount;
    return nTraces + nSpectra;
}

}  // namespace

CLI::App* VerifyCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("verify",
                                       "Read every trace and spectrum once, check them and report "
                                       "per file; exit status 1 on any problem");
    AddAcquisitionOption(*sub, m_sAcq);
    AddFormatOption(*sub, m_sFormat, {"text", "json"},
                    "text for people, or json (schema in docs/cli.md)");
    sub->footer(
        "Examples:\n  duzu2 verify build/demo && echo intact\n  duzu2 verify run7 --json > "
        "run7-verify.json");
    return sub;
}

int VerifyCommand::Run() {
    const OpenAcquisition located(m_sAcq, false);
    const auto& files = located.Files();
    // Opening reads every trace; when one block is damaged the file is checked block by block.
    std::unique_ptr<OpenAcquisition> pAcq;
    std::optional<ReadProblem> openProblem;
    bool bSampleFileFault = false;  // the opening failed on the .kws file: its report says so
    try {
        pAcq = std::make_unique<OpenAcquisition>(m_sAcq);
    } catch (const Lc::DuzU2::DuzU2Error& e) {
        openProblem = ProblemOf(e);
        bSampleFileFault = e.Kind() == Lc::DuzU2::ErrorKind::Xml && files.arrKwsPaths.size() == 1;
    }
    bool bLarge = false;
    const std::size_t nWork = WorkOf(pAcq.get(), files.sUntPath, bLarge);
    ProgressBar bar("verify", nWork, bLarge);
    Progress progress{bar};

    std::vector<FileReport> arrReports;
    if (pAcq) {
        arrReports.push_back(VerifyTraces(*pAcq, progress));
        if (auto report = VerifySpectra(*pAcq, progress)) arrReports.push_back(std::move(*report));
    } else {
        arrReports.push_back(
            VerifyTraceBlocks(files.sUntPath, *openProblem, bSampleFileFault, progress));
        if (files.sU2Path) {
            arrReports.push_back(
                {*files.sU2Path,
                 "its spectra are read through the analysis, which cannot be opened",
                 {},
                 {},
                 "not checked"});
        }
    }
    bar.Finish();
    if (auto report = VerifySampleInfo(files)) arrReports.push_back(std::move(*report));
    for (auto& report : VerifySampleFiles(files, pAcq != nullptr, bSampleFileFault, openProblem))
        arrReports.push_back(std::move(report));
    for (auto& report : SetAsideFiles(files)) arrReports.push_back(std::move(report));

    std::size_t nProblems = 0;
    for (const auto& report : arrReports) nProblems += report.arrProblems.size();
    if (m_sFormat == "json") {
        WriteReportsJson(std::cout, arrReports, nProblems);
    } else {
        for (const auto& report : arrReports) PrintReport(std::cout, report);
        std::cout << (nProblems == 0 ? std::string("verify: no problems")
                                     : fmt::format("verify: {} problem{}", nProblems,
                                                   nProblems == 1 ? "" : "s"))
                  << '\n';
    }
    return nProblems == 0 ? s_ExitOk : s_ExitDataError;
}

}  // namespace Norv::Pevo::Tools
