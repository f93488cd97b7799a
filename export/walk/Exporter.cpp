/*
 * Exports one opened acquisition into a directory: the files of each asked format, a copy of the
 * sample information, and a JSON manifest describing them. ExportAcquisition removes the earlier
 * manifest, lets Walk read the acquisition, deletes earlier files not rewritten and writes the new
 * manifest, in that order. Walk passes spectra and then traces to the format writers and notes
 * results and losses in an ExportRecord. ExportContext is the state shared by Walk, writers and
 * worker threads; files take numbered places in it, so the manifest's order does not depend on
 * which worker finishes first.
 */
#include "export/walk/Exporter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "contracts/Errors.h"
#include "export/format/BandTrace.h"
#include "export/format/ExportVersion.h"
#include "export/io/AtomicFile.h"
#include "export/io/ExportWorkers.h"
#include "export/tables/SpectraExport.h"
#include "export/walk/FormatRegistry.h"
#include "export/walk/SalvagedAcquisition.h"
#include "host/AcquisitionPath.h"
#include "host/JsonWriter.h"
#include "host/MethodJson.h"

namespace Norv::Pevo::Export {
namespace {

namespace fs = std::filesystem;

// 64 shifted left by 20 bits is 67,108,864 bytes. ListedInManifest reads a larger file as listing
// nothing, so an unrelated big file under the manifest's name is never loaded into memory.
constexpr std::uintmax_t s_LargestManifestRead = 64u << 20;  // far above any export's manifest

// Several paths are cut down to the first, so the manifest names one of them at most; an empty
// list becomes null there.
std::optional<std::string> OptionalPath(const std::vector<std::string>& arrPaths) {
    if (arrPaths.empty()) return std::nullopt;
    return arrPaths.front();
}

// The key is written in both cases, with null for a missing path, so a reader can tell "none" from
// a member that was never part of the document.
void WriteOptionalPath(JsonWriter& json, std::string_view sKey,
                       const std::optional<std::string>& sPath) {
    if (sPath)
        json.MemberString(sKey, *sPath);
    else
        json.MemberNull(sKey);
}

void WriteOptionalNumber(JsonWriter& json, std::string_view sKey, const std::optional<double>& d) {
    if (d)
        json.MemberNumber(sKey, *d);
    else
        json.MemberNull(sKey);
}

// Opens and closes its own object under sKey, so the caller must have an object open and be at a
// place where a member may follow.
void WriteProblemObject(JsonWriter& json, std::string_view sKey, const ExportProblem& problem) {
    json.Key(sKey).BeginObject();
    json.MemberString("kind", problem.sKind);
    json.MemberString("message", problem.sMessage);
    json.EndObject();
}

// How the times of the written files are, when every file that has times agrees; nothing when
// they differ (each file's entry then says), the times asked for when no file has times.
std::optional<TimeOptions> TimesOfEveryFile(const std::vector<WrittenFile>& arrFiles,
                                            const TimeOptions& asked) {
    // Stays empty until the first file with times, which sets the options that later files are
    // compared with.
    std::optional<TimeOptions> times;
    for (const auto& file : arrFiles) {
        // An empty unit marks a file without times, such as the sample information copy; it must
        // not count as a disagreement.
        if (file.sTimeUnit.empty()) continue;
        const TimeOptions fileTimes{file.sTimeUnit == "min", file.bTimeOffsetsApplied};
        // With one file in seconds and the next in minutes the answer is nothing, and the manifest
        // head then writes null for both time members. A difference in the offsets alone has the
        // same result.
        if (times && (times->bMinutes != fileTimes.bMinutes ||
                      times->bApplyOffsets != fileTimes.bApplyOffsets))
            return std::nullopt;
        times = fileTimes;
    }
    // Falling back to what was asked keeps the empty result for one meaning only: the files
    // disagree.
    return times ? times : std::optional<TimeOptions>(asked);
}

// One pass over an acquisition. Run is meant for a single call, since the writers, the list of
// readable spectra and the step count are members that it adds to and never resets. The analysis
// and the context are held by reference and must outlive the object.
class Walk {
public:
    Walk(Lc::IAnalysis& analysis, ExportContext& context)
        : m_analysis(analysis), m_context(context) {}
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    // The context outlives the walk, so its pointer to the pool is cleared here. The destructor's
    // body runs before the members are destroyed, so the context never points at a pool that is
    // already gone.
    ~Walk() { m_context.SetWorkers(nullptr); }

    // Fills the context first (declarations, spectra, sample information, method, band
    // declaration, workers) and only then has WriteFiles create the writers, which are handed that
    // context. Trouble with the sample information or the method is noted in the record; other
    // failures leave through the exception.
    ExportRecord Run() {
        ExportRecord record;
        record.arrFormats = m_context.Options().arrFormats;
        // The notes exist only when the analysis is a salvaged one. The salvage option is a
        // separate switch, so code that uses record.rescue has to test it even during a rescue.
        if (const auto* pRescue = dynamic_cast<const SalvagedAcquisition*>(&m_analysis)) {
            record.rescue = pRescue->Notes();
            // What the salvage already gave up starts the list; ScanSpectra and ReadTrace append
            // their own losses to it.
            record.arrLost = pRescue->Notes().arrLost;
        }
        m_context.arrDeclarations = m_analysis.GetTraceDeclarations();
        // In a rescue the scan also fills m_arrSpectraRead, which WriteSpectra indexes, so it has
        // to run before any spectrum is written.
        m_context.spectra = Salvaging() ? ScanSpectra(record) : ReadSpectraSummary(m_analysis);
        if (m_context.Files().sSampleInfoPath) {
            // Only the sample information fails here; the traces and spectra are still worth
            // having.
            try {
                m_context.sampleInfo = m_analysis.SampleInfo();
            } catch (const Lc::DuzU2::DuzU2Error& e) {
                record.sampleInfoError =
                    ExportProblem{std::string(Lc::DuzU2::KindName(e.Kind())), e.what()};
            }
        }
        // The method record only describes the traces; an export without it still has them all.
        try {
            m_context.method = ReadAcquisitionMethod(m_analysis, m_context.Files().sUntPath);
        } catch (const Lc::DuzU2::DuzU2Error& e) {
            record.methodError =
                ExportProblem{std::string(Lc::DuzU2::KindName(e.Kind())), e.what()};
        }
        record.method = m_context.method;
        // Needs the declarations and the spectra set above, for the free trace id and the
        // wavelength axis. It stands outside the try blocks on purpose: a signal that cannot be
        // made ends the export instead of being noted.
        if (m_context.Options().signal) m_context.pBandDeclaration = BandDeclarationOf();
        const std::size_t nWorkers = WorkersOf(m_context.Options().nWorkers);
        if (nWorkers > 1) {
            // With one worker there is no pool: the pointer stays null and the work is done on the
            // walk's own thread.
            m_pWorkers = std::make_unique<ExportWorkers>(nWorkers);
            m_context.SetWorkers(m_pWorkers.get());
        }
        try {
            WriteFiles(record);
        } catch (...) {
            // A worker's failure came earlier in the export's order than the walk's own: the
            // first one is reported, as one thread would have met it.
            if (m_pWorkers) m_pWorkers->Wait();
            // Reached when there is no pool or when Wait came back without an exception; the
            // walk's own failure is then the one to report.
            throw;
        }
        record.spectra = m_context.spectra;
        // Taken after WriteFiles has waited for the workers, so the places they fill are complete
        // by now.
        record.arrFiles = m_context.Written();
        return record;
    }

private:
    // Order matters here: spectra, declared traces, the band signal, Finish on each writer, the
    // sample information, and last the wait for the workers. The places files take in the context
    // follow this order.
    void WriteFiles(ExportRecord& record) {
        for (const auto& sFormat : record.arrFormats)
            m_arrWriters.push_back(MakeFormatWriter(sFormat, m_context));

        // When no format wants spectra they are not read for the writers at all, and they are left
        // out of the step count.
        const bool bSpectra =
            m_context.spectra && std::any_of(m_arrWriters.begin(), m_arrWriters.end(),
                                             [](const auto& p) { return p->WantsSpectra(); });
        const std::size_t nSpectra =
            bSpectra ? static_cast<std::size_t>(m_context.spectra->nSpectra) : 0;
        m_nSteps = nSpectra + m_context.TraceCount();
        if (m_context.Options().started) {
            // The size reported here covers the spectra even when no format wants them: 600
            // spectra on an axis of 191 wavelengths give 114,600 values. Without a source the
            // product is 0.
            const std::size_t nAllSpectra =
                m_context.spectra ? static_cast<std::size_t>(m_context.spectra->nSpectra) : 0;
            const std::size_t nAxis = m_context.spectra && m_context.spectra->pSource
                                          ? m_context.spectra->pSource->XAxis().size()
                                          : 0;
            m_context.Options().started(
                ExportSize{m_context.TraceCount(), nSpectra, nAllSpectra * nAxis});
        }
        record.bSpectraAsked = bSpectra;
        if (bSpectra) WriteSpectra();
        for (const auto& pDecl : m_context.arrDeclarations) {
            const auto pData = ReadTrace(*pDecl, record);
            if (!pData) {
                // A trace that is left out was counted in m_nSteps, so it takes its step all the
                // same.
                Step();
                continue;
            }
            AddTrace(pDecl, pData);
            // Only traces handed to the writers get here, so the manifest's "declarations" leave
            // out the lost ones, which stand in record.arrLost.
            record.arrTraces.push_back({pDecl, Summarize(*pData)});
            Step();
        }
        // BandDeclarationOf refuses an acquisition without spectra, so a band declaration implies
        // that m_context.spectra has a value. The result goes into record.signal and not into
        // arrTraces, which gives it a manifest section of its own.
        if (const auto& pBand = m_context.pBandDeclaration) {
            const auto pData = MakeBandData(ReadBandTrace(m_analysis, *m_context.spectra->pSource,
                                                          *m_context.Options().signal));
            AddTrace(pBand, pData);
            record.signal = ExportedTrace{pBand, Summarize(*pData)};
            Step();
        }
        for (const auto& pWriter : m_arrWriters) pWriter->Finish();
        if (m_context.sampleInfo) CopySampleInfo();
        // WriteManifestFiles asks the file system for the size of each file, so none may still be
        // in a worker's hands.
        if (m_pWorkers) m_pWorkers->Wait();  // every file complete before the manifest
    }

    // sampleinfo.xml as it is, on a worker when there are workers (its sync then overlaps the
    // others').
    void CopySampleInfo() {
        const std::string sName(s_SampleInfoName);
        const std::filesystem::path target = m_context.Target(sName);
        // The empty time unit keeps this file out of the comparison in TimesOfEveryFile, and its
        // manifest entry gets no time members.
        const WrittenFile written{sName, "sample_info", "copy", std::nullopt, "", false};
        // Taken on the walk's thread and not inside the job, so the file's place in the list
        // follows the walk and not the workers' timing.
        const std::size_t iPlace = m_context.Reserve();
        // The job may run after this function has returned, so the path, the place and the entry
        // are captured by value. The sample bytes are reached through the context and must not
        // change until the workers are done.
        auto copy = [pContext = &m_context, target, iPlace, written] {
            const auto& arrBytes = *pContext->sampleInfo;
            WriteFileAtomically(
                target,
                std::string_view(reinterpret_cast<const char*>(arrBytes.data()), arrBytes.size()),
                pContext->Deferred());
            // Filled only after the write succeeded; a failed write leaves the place empty, and
            // Written passes over it.
            pContext->Fill(iPlace, written);
        };
        if (m_pWorkers)
            m_pWorkers->Submit(copy);
        else
            copy();
    }

    // Sends the spectra one at a time to each writer that wants them, so one reading serves all
    // formats. Needs m_context.spectra, which WriteFiles checks before the call. Nothing is caught
    // here: a spectrum that does not read ends the export.
    void WriteSpectra() {
        const auto& source = *m_context.spectra->pSource;
        const CollectionHold collection(
            m_analysis.GetSpectrumCollection(source.SpectrumCollectionId()));
        // Returns before BeginSpectra, so no writer starts a spectra table that would get no rows.
        if (!collection.Get()) return;
        std::vector<FormatWriter*> arrWriters;
        for (const auto& pWriter : m_arrWriters) {
            if (pWriter->WantsSpectra()) arrWriters.push_back(pWriter.get());
        }
        // The writers are told the count before the first spectrum. In a rescue that has to be the
        // number that read, which is why ScanSpectra goes through them all beforehand.
        const std::int32_t nSpectra =
            Salvaging() ? m_context.spectra->nSpectra : collection.Get()->NumberOfSpectra();
        for (auto* pWriter : arrWriters) pWriter->BeginSpectra(source, nSpectra);
        for (std::int32_t i = 0; i < nSpectra; ++i) {
            // A rescue writes the spectra that read, numbered in order (the manifest names the
            // index of each one lost).
            const std::int32_t iSpectrum =
                Salvaging() ? m_arrSpectraRead[static_cast<std::size_t>(i)] : i;
            // If spectra 0, 1 and 3 of a source read, the third pass has i = 2 and fetches item 3,
            // and the writers see it as number 2, without a gap.
            const SpectrumHold spectrum(collection.Get()->Item(iSpectrum));
            const double dTime = spectrum->Time();
            const Lc::DoubleArray arrIntensity = spectrum->Intensity();
            // Checked before any writer gets the values, so no format receives a row that does not
            // fit the axis.
            CheckSpectrumLength(i, arrIntensity, source.XAxis());
            for (auto* pWriter : arrWriters) pWriter->AddSpectrum(i, dTime, arrIntensity);
            Step();
        }
        for (auto* pWriter : arrWriters) pWriter->EndSpectra();
    }

    bool Salvaging() const noexcept { return m_context.Options().bSalvage; }

    // A trace to every writer, with its peak table first when one is asked for.
    void AddTrace(const std::shared_ptr<Lc::ITraceDeclaration>& pDecl,
                  const std::shared_ptr<Lc::ITraceDataCollection>& pData) {
        if (m_context.Options().peaks && HasPeakTable(*pDecl)) {
            // The search runs once per trace and its result is shared by all formats, so their
            // tables cannot disagree.
            const PeakTrace peaks = FindPeaksOf(*pDecl, *pData);
            for (const auto& pWriter : m_arrWriters) pWriter->AddPeaks(*pDecl, peaks);
        }
        // The shared pointers let a writer keep the trace alive beyond this call.
        for (const auto& pWriter : m_arrWriters) pWriter->AddSharedTrace(pDecl, pData);
    }

    // The band signal's declaration, its id the one after the highest declared; raises the
    // module's InvalidArgumentError, before anything is written, for an acquisition without
    // spectra or a band the wavelength axis does not hold.
    std::shared_ptr<Lc::ITraceDeclaration> BandDeclarationOf() const {
        const auto& options = *m_context.Options().signal;
        if (!m_context.spectra || m_context.spectra->nSpectra == 0) {
            throw Lc::DuzU2::InvalidArgumentError("the acquisition " + m_context.Files().sUntPath +
                                                  " has no spectra, so it has no DAD signal");
        }
        const auto& source = *m_context.spectra->pSource;
        // The band is given in nanometres, so an axis in another unit could not be compared with
        // it.
        if (source.XAxisUnit() != Lc::Unit::Wavelength) {
            throw Lc::DuzU2::InvalidArgumentError("the spectra of " + m_context.Files().sUntPath +
                                                  " have no wavelength axis");
        }
        try {
            // Built only for the checks in its constructor; the object itself is dropped. Its
            // std::invalid_argument is turned into the module's error type below.
            const Peaks::BandSignal check({source.XAxis().data(), source.XAxis().size()}, options);
        } catch (const std::invalid_argument& e) {
            throw Lc::DuzU2::InvalidArgumentError(e.what());
        }
        // Ids 1, 2 and 5 give 6; without any declaration the id is 0. The result is above every
        // declared id, so FirstFile cannot mistake the band's file for that of another trace.
        std::int32_t iId = 0;
        for (const auto& pDecl : m_context.arrDeclarations)
            iId = std::max(iId, pDecl->TraceId() + 1);
        return MakeBandDeclaration(iId, options, source);
    }

    // The trace's peak table; a trace the search cannot take (a NaN, times that go back) fails
    // the export with the reason, since the peaks were asked for.
    PeakTrace FindPeaksOf(const Lc::ITraceDeclaration& decl,
                          const Lc::ITraceDataCollection& data) const {
        // The search's message alone would not say which trace it was about, so the id and the
        // description are put in front of it.
        try {
            return FindTracePeaks(decl, data, m_context.Options().Times(),
                                  *m_context.Options().peaks);
        } catch (const std::invalid_argument& e) {
            throw ExportDataError("trace " + std::to_string(decl.TraceId()) + " (" +
                                  decl.Description() + "): no peak table: " + e.what());
        }
    }

    // The trace's data, or null when a rescue leaves it out (and lists it in the record).
    std::shared_ptr<Lc::ITraceDataCollection> ReadTrace(const Lc::ITraceDeclaration& decl,
                                                        ExportRecord& record) {
        // Outside a rescue nothing is caught or left out: a trace that does not read ends the
        // export.
        if (!Salvaging()) return m_analysis.GetTraceDataCollection(decl.TraceId());
        // Lists the loss and returns null, so each failing case below can report and return in one
        // statement. The block number is added when the rescue's notes know one for this trace.
        const auto lose = [&](ExportProblem problem) {
            std::optional<std::int32_t> iBlock;
            if (record.rescue) {
                const auto it = record.rescue->blockOf.find(decl.TraceId());
                if (it != record.rescue->blockOf.end()) iBlock = it->second;
            }
            record.arrLost.push_back(
                {"trace", decl.TraceId(), iBlock, std::nullopt, std::move(problem)});
            return nullptr;
        };
        // Adding an unknown (NaN) offset would turn each time into NaN. Without the shift the
        // stored times are still usable, so the trace is lost only when offsets were asked for.
        if (m_context.Options().bApplyOffsets && std::isnan(decl.TimeOffset())) {
            return lose({std::string(s_KindDataProblem),
                         "its time offset is unknown, so its times cannot be shifted by it "
                         "(export without --apply-offsets to have them)"});
        }
        // These two error types mean that this trace's data is bad. Anything else, such as running
        // out of memory, still ends the rescue.
        try {
            return m_analysis.GetTraceDataCollection(decl.TraceId());
        } catch (const Lc::DuzU2::DuzU2Error& e) {
            return lose(ProblemOfError(e));
        } catch (const ExportDataError& e) {
            return lose({std::string(s_KindDataProblem), e.what()});
        }
    }

    // A rescue's spectrum source: every spectrum read once, so that those that do not read are
    // left out of the count the writers are given and listed in the record.
    std::optional<SpectraSummary> ScanSpectra(ExportRecord& record) {
        // Without an index the loss is listed as "spectra", the source as a whole; with one it is
        // a single "spectrum".
        const auto lose = [&](std::optional<std::int32_t> iSpectrum, ExportProblem problem) {
            record.arrLost.push_back({iSpectrum ? "spectrum" : "spectra", std::nullopt,
                                      std::nullopt, iSpectrum, std::move(problem)});
        };
        SpectraSummary summary;
        std::optional<CollectionHold> collection;
        try {
            const auto arrSources = m_analysis.GetSpectrumSourceDeclarations();
            // An acquisition without a spectrum source has lost nothing, so no entry is made.
            if (arrSources.empty()) return std::nullopt;
            // The first source is the one exported; further ones are not looked at.
            summary.pSource = arrSources.front();
            collection.emplace(
                m_analysis.GetSpectrumCollection(summary.pSource->SpectrumCollectionId()));
            // Keeps the source with a count of 0, so the manifest can still describe it and its
            // axis.
            if (!collection->Get()) return summary;
            record.nSpectraInSource = collection->Get()->NumberOfSpectra();
        } catch (const Lc::DuzU2::DuzU2Error& e) {
            lose(std::nullopt, ProblemOfError(e));
            return std::nullopt;
        }
        // The offset belongs to the source and so to all its spectra; if it is unknown they are
        // given up together, before any is read.
        if (m_context.Options().bApplyOffsets && std::isnan(summary.pSource->TimeOffset())) {
            lose(std::nullopt, {std::string(s_KindDataProblem),
                                "the spectrum source's time offset is unknown, so the spectra's "
                                "times cannot be shifted by it (export without --apply-offsets "
                                "to have them)"});
            return std::nullopt;
        }
        // With five spectra of which number 2 fails, m_arrSpectraRead becomes 0, 1, 3, 4 and the
        // count is 4, while record.nSpectraInSource stays 5.
        for (std::int32_t i = 0; i < record.nSpectraInSource; ++i) {
            try {
                const SpectrumHold spectrum(collection->Get()->Item(i));
                const double dTime = spectrum->Time();
                // Asks for the intensities although they are not kept: WriteSpectra has no
                // handler, so a spectrum that fails must be found here. The summary is touched
                // only after this check, so a bad spectrum sets neither the first nor the last
                // time.
                CheckSpectrumLength(i, spectrum->Intensity(), summary.pSource->XAxis());
                if (!summary.dFirstTime) summary.dFirstTime = dTime;
                summary.dLastTime = dTime;
                m_arrSpectraRead.push_back(i);
            } catch (const Lc::DuzU2::DuzU2Error& e) {
                lose(i, ProblemOfError(e));
            } catch (const ExportDataError& e) {
                lose(i, {std::string(s_KindDataProblem), e.what()});
            }
        }
        summary.nSpectra = static_cast<std::int32_t>(m_arrSpectraRead.size());
        return summary;
    }

    // Called on the walk's thread after each spectrum or trace has been handed over; files may
    // still be in the workers' hands at that moment.
    void Step() {
        ++m_nDone;
        if (m_context.Options().progress) m_context.Options().progress(m_nDone, m_nSteps);
    }

    Lc::IAnalysis& m_analysis;                                // what is exported
    ExportContext& m_context;                                 // what the writers share
    std::vector<std::unique_ptr<FormatWriter>> m_arrWriters;  // one per format, in order
    // Declared after the writers, so ended before them: what the workers still hold of the
    // writers' files goes first.
    std::unique_ptr<ExportWorkers> m_pWorkers;   // with more than one worker asked, else null
    std::size_t m_nSteps = 0;                    // spectra and traces to read
    std::vector<std::int32_t> m_arrSpectraRead;  // a rescue's spectra that read, in order
    std::size_t m_nDone = 0;
};

// The manifest's head: schema, generator, formats, how its times are shown, the acquisition's
// files.
void WriteManifestHead(JsonWriter& json, const ExportContext& context, const ExportRecord& record) {
    const auto& files = context.Files();
    json.MemberInteger("schema_version", s_SchemaVersion);
    json.MemberString("kind", s_KindManifest);
    json.MemberString("generator", "duzu2 " + std::string(s_DuzU2Version));
    // The first format stands alone under "format" beside the full list in "formats"; it is an
    // empty string when there are none.
    json.MemberString("format",
                      record.arrFormats.empty() ? std::string() : record.arrFormats.front());
    json.Key("formats").BeginArray();
    for (const auto& sFormat : record.arrFormats) json.String(sFormat);
    json.EndArray();
    const TimeOptions times = context.Options().Times();
    // The top-level members claim only what every file holds; the manifest's own times
    // (declarations, spectrum sources) follow what was asked for.
    if (const auto filesTimes = TimesOfEveryFile(record.arrFiles, times)) {
        WriteTimeMembers(json, *filesTimes);
    } else {
        // Null says that the files differ; each entry in "files" then has its own unit and offset
        // flag.
        json.MemberNull("time_unit");
        json.MemberNull("time_offsets_applied");
    }
    json.Key("requested_times").BeginObject();
    WriteTimeMembers(json, times);
    json.EndObject();
    json.Key("acquisition").BeginObject();
    json.MemberString("unt", files.sUntPath);
    WriteOptionalPath(json, "u2", files.sU2Path);
    WriteOptionalPath(json, "sample_info", files.sSampleInfoPath);
    WriteOptionalPath(json, "kws", OptionalPath(files.arrKwsPaths));
    json.EndObject();
}

// "declarations": each trace written, with its summary, its file and what a rescue says of it.
void WriteManifestDeclarations(JsonWriter& json, const ExportRecord& record,
                               const TimeOptions& times) {
    json.Key("declarations").BeginArray();
    for (const auto& entry : record.arrTraces) {
        json.BeginObject();
        WriteDeclarationMembers(json, *entry.pDecl);
        // The scale is made anew for each trace because each declaration has its own time offset.
        WriteSummaryMembers(json, entry.summary, TimeScaleFor(times, entry.pDecl->TimeOffset()));
        // With several formats this is the first matching file in the walk's order, and null when
        // no file is listed for this trace alone.
        WriteOptionalPath(json, "file", record.FirstFile("trace", entry.pDecl->TraceId()));
        WriteSalvageDeclarationMembers(json, record, entry.pDecl->TraceId());
        json.EndObject();
    }
    json.EndArray();
}

// "spectrum_sources": the source written, with its spectra's count, times and axis.
void WriteManifestSpectra(JsonWriter& json, const ExportRecord& record, const TimeOptions& times) {
    json.Key("spectrum_sources").BeginArray();
    // Holds whenever a source was summarized, also when no format took the spectra; "file" is then
    // null while the count, times and axis are still given.
    if (record.spectra) {
        const auto& spectra = *record.spectra;
        json.BeginObject();
        WriteSpectrumSourceMembers(json, *spectra.pSource);
        json.MemberInteger("spectra", spectra.nSpectra);
        const TimeScale scale = TimeScaleFor(times, spectra.pSource->TimeOffset());
        // A missing time stays missing, so a source without spectra shows null and not a shifted
        // zero.
        const auto shown = [&](const std::optional<double>& d) {
            return d ? std::optional<double>(scale(*d)) : std::nullopt;
        };
        WriteOptionalNumber(json, scale.Name("first_time"), shown(spectra.dFirstTime));
        WriteOptionalNumber(json, scale.Name("last_time"), shown(spectra.dLastTime));
        WriteOptionalPath(json, "file", record.FirstFile("spectra"));
        json.MemberString("intensity_unit", s_SpectrumIntensityUnit);
        json.Key("wavelengths_nm").BeginArray();
        for (const double d : spectra.pSource->XAxis()) json.Number(d);
        json.EndArray();
        WriteSalvageSourceMembers(json, record);
        json.EndObject();
    }
    json.EndArray();
}

// "signal": the DAD band signal written as a trace of its own, when one was asked for.
void WriteManifestSignal(JsonWriter& json, const ExportContext& context, const ExportRecord& record,
                         const TimeOptions& times) {
    // The record has a signal only when the options asked for one, so the options' signal can be
    // dereferenced below.
    if (!record.signal) return;
    const auto& band = *context.Options().signal;
    const auto& decl = *record.signal->pDecl;
    json.Key("signal").BeginObject();
    json.MemberInteger("trace_id", decl.TraceId());
    json.MemberString("description", decl.Description());
    json.MemberNumber("wavelength_nm", band.dWavelength);
    json.MemberNumber("bandwidth_nm", band.dBandwidth);
    WriteOptionalNumber(json, "reference_nm", band.dReference);
    // The reference bandwidth has a value in the options even without a reference wavelength; it
    // is shown as null then, so it does not look as if it had been used.
    WriteOptionalNumber(
        json, "reference_bandwidth_nm",
        band.dReference ? std::optional<double>(band.dReferenceBandwidth) : std::nullopt);
    json.MemberString("unit", "mAU");
    WriteSummaryMembers(json, record.signal->summary, TimeScaleFor(times, decl.TimeOffset()));
    WriteOptionalPath(json, "file", record.FirstFile("trace", decl.TraceId()));
    json.EndObject();
}

// "files": every file written, in the order the walk reached it, with its size.
void WriteManifestFiles(JsonWriter& json, const ExportContext& context, const ExportRecord& record,
                        const TimeOptions& times) {
    json.Key("files").BeginArray();
    for (const auto& written : record.arrFiles) {
        json.BeginObject();
        json.MemberString("path", written.sName);
        json.MemberString("content", written.sContent);
        json.MemberString("format", written.sFormat);
        if (written.traceId) json.MemberInteger("trace_id", *written.traceId);
        if (!written.sTimeUnit.empty()) {
            json.MemberString("time_unit", written.sTimeUnit);
            json.MemberBool("time_offsets_applied", written.bTimeOffsetsApplied);
        }
        if (written.bPeaks && context.Options().peaks) {
            json.Key("peaks").BeginObject();
            WritePeakParameters(json, *context.Options().peaks, times);
            json.EndObject();
        }
        // The size comes from the finished file on disk. file_size throws when the file is
        // missing, so the manifest cannot list one that is not there.
        json.MemberInteger(
            "bytes", static_cast<std::int64_t>(fs::file_size(context.Directory() / written.sName)));
        json.EndObject();
    }
    json.EndArray();
}

// Has to run after the walk has ended and the leftover files are removed, because it describes the
// directory as it then stands. Commit is the last step, so an exception while the members are
// written skips it.
void WriteManifest(const ExportContext& context, const ExportRecord& record) {
    AtomicFile file(context.Target(std::string(s_ManifestName)), context.Deferred());
    JsonWriter json(file.Stream());
    const TimeOptions times = context.Options().Times();
    json.BeginObject();
    WriteManifestHead(json, context, record);
    if (record.method) {
        json.Key("method").BeginObject();
        WriteMethodMembers(json, *record.method, context.arrDeclarations);
        json.EndObject();
    } else {
        json.MemberNull("method");
    }
    if (record.methodError) WriteProblemObject(json, "method_error", *record.methodError);
    WriteManifestDeclarations(json, record, times);
    WriteManifestSpectra(json, record, times);
    WriteManifestSignal(json, context, record, times);
    WriteOptionalPath(json, "sample_info_file", record.FirstFile("sample_info"));
    if (record.sampleInfoError)
        WriteProblemObject(json, "sample_info_error", *record.sampleInfoError);
    WriteSalvageMembers(json, record);
    WriteManifestFiles(json, context, record, times);
    json.EndObject();
    json.Finish();
    file.Commit();
}

// The names an earlier manifest lists, or none when the file is missing, too large or not of the
// expected shape. They are returned as found; RemoveListedFiles decides which of them may be
// deleted.
std::vector<std::string> ListedInManifest(const std::filesystem::path& manifest) {
    std::vector<std::string> arrNames;
    std::error_code ec;
    const auto nBytes = fs::file_size(manifest, ec);
    if (ec || nBytes > s_LargestManifestRead)
        return arrNames;  // not ours: nothing is removed by it
    std::ifstream in(manifest, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The last argument turns parse exceptions off: broken text gives a discarded value, which
    // fails the is_object test below.
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    // The order of the tests matters: doc is const, and operator[] on a const object requires the
    // key to exist.
    if (!doc.is_object() || !doc.contains("files") || !doc["files"].is_array()) return arrNames;
    for (const auto& file : doc["files"]) {
        if (file.is_object() && file.contains("path") && file["path"].is_string()) {
            arrNames.push_back(file["path"].get<std::string>());
        }
    }
    return arrNames;
}

// Takes the manifest away and returns the names it listed. They have to be read before the unlink,
// since nothing else records which files the earlier export wrote.
std::vector<std::string> RemoveManifest(const std::filesystem::path& dir) {
    const fs::path manifest = dir / s_ManifestName;
    struct stat st {};
    // lstat looks at the entry itself and not at what a symbolic link points to.
    if (::lstat(manifest.c_str(), &st) != 0) return {};
    std::vector<std::string> arrNames;
    // A symbolic link under this name is removed but not read, so a file elsewhere cannot decide
    // what gets deleted here.
    if (S_ISREG(st.st_mode)) arrNames = ListedInManifest(manifest);
    if (::unlink(manifest.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot remove the earlier " + manifest.string());
    }
    // Brings the removal to disk before any new file is written, so a crash cannot bring back the
    // old manifest beside new files.
    SyncDirectory(dir);
    return arrNames;
}

// Removes the files named in `arrListed` but not in `arrKept` (plain names of regular files
// only, never an input file).
void RemoveListedFiles(const ExportContext& context, const std::vector<std::string>& arrListed,
                       const std::vector<WrittenFile>& arrKept) {
    std::set<std::string> written;
    for (const auto& file : arrKept) written.insert(file.sName);
    for (const auto& sName : arrListed) {
        // The names come from a file's text, so they are checked before they become paths: "../x"
        // or "a/b" would lead out of this directory or into another.
        if (!IsPlainExportName(sName) || written.count(sName) != 0 || sName == s_ManifestName)
            continue;
        const fs::path path = context.Directory() / sName;
        struct stat st {};
        // Names that are already gone, or that now belong to a directory or a link, are passed
        // over without an error.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (context.IsInputFile(path)) continue;
        // ENOENT means that the file vanished after the lstat, which is the wanted state anyway.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot remove " + path.string() + " of the earlier export");
        }
    }
}

}  // namespace

ExportContext::ExportContext(const Lc::DuzU2::AcquisitionFiles& files, std::filesystem::path dir,
                             const ExportOptions& options,
                             std::function<void(const std::filesystem::path&)> refuseInput,
                             DeferredSync* pDeferred)
    : m_files(files),
      m_dir(std::move(dir)),
      m_options(options),
      m_refuseInput(std::move(refuseInput)),
      m_pDeferred(pDeferred) {}

// Takes the next place in the list of files and returns its index. If a trace takes place 0 and
// the next one place 1, they are listed in that order even when place 1 is filled first. An index
// stays valid when the vector grows, which a pointer would not.
std::size_t ExportContext::Reserve() {
    const std::lock_guard lock(m_mutex);
    m_arrFiles.emplace_back();
    return m_arrFiles.size() - 1;
}

// Called from worker threads as well, hence the lock. An index that Reserve did not give out makes
// at() throw std::out_of_range.
void ExportContext::Fill(std::size_t iPlace, WrittenFile file) {
    const std::lock_guard lock(m_mutex);
    m_arrFiles.at(iPlace) = std::move(file);
}

// Returns a copy made under the lock. Places not filled yet are left out, so after a failure this
// names the files that were completed.
std::vector<WrittenFile> ExportContext::Written() const {
    const std::lock_guard lock(m_mutex);
    std::vector<WrittenFile> arrFiles;
    for (const auto& file : m_arrFiles) {
        if (file) arrFiles.push_back(*file);
    }
    return arrFiles;
}

std::string ExportContext::BaseName() const {
    // The name up to its last "." (the rule the acquisition's sibling files follow too).
    const std::string sName = fs::path(m_files.sUntPath).filename().string();
    // "run.12.unt" gives "run.12". Without a dot rfind returns npos and substr keeps the whole
    // name; ".unt" leaves nothing, so "acquisition" takes its place.
    const std::string sBase = sName.substr(0, sName.rfind('.'));
    return sBase.empty() ? "acquisition" : sBase;
}

std::filesystem::path ExportContext::Target(const std::string& sName) const {
    const fs::path path = m_dir / sName;
    // The callback returns nothing, so it can refuse a path only by throwing; paths have to be
    // obtained here before anything is written to them.
    if (m_refuseInput) m_refuseInput(path);
    return path;
}

// The ids are compared as optionals, so a search without an id matches only files that have none,
// never the file of some trace.
std::optional<std::string> ExportRecord::FirstFile(std::string_view sContent,
                                                   std::optional<std::int32_t> traceId) const {
    for (const auto& file : arrFiles) {
        if (file.sContent == sContent && file.traceId == traceId) return file.sName;
    }
    return std::nullopt;
}

// Being summarized is not enough: the count is 0 unless a file with the content "spectra" or
// "acquisition" was listed.
std::int32_t ExportRecord::SpectraWritten() const {
    return spectra && (FirstFile("spectra") || FirstFile("acquisition")) ? spectra->nSpectra : 0;
}

// Refusing a leading dot also rules out "." and "..". A NUL byte would end the C string early, so
// that the system calls saw another name than the one checked.
bool IsPlainExportName(std::string_view sName) {
    return !sName.empty() && sName.front() != '.' && sName.find('/') == std::string_view::npos &&
           sName.find('\0') == std::string_view::npos;
}

bool ExportContext::IsInputFile(const std::filesystem::path& path) const {
    return IsAcquisitionFile(Files(), path);
}

ExportRecord ExportAcquisition(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                               const std::filesystem::path& dir, const ExportOptions& options,
                               std::function<void(const std::filesystem::path&)> refuseInput) {
    return ExportAcquisition(analysis, files, dir, options, std::move(refuseInput), nullptr);
}

ExportRecord ExportAcquisition(Lc::IAnalysis& analysis, const Lc::DuzU2::AcquisitionFiles& files,
                               const std::filesystem::path& dir, const ExportOptions& options,
                               std::function<void(const std::filesystem::path&)> refuseInput,
                               DeferredSync* pDeferred) {
    // Comes before RemoveManifest, so an exception here leaves the earlier export and its manifest
    // as they were.
    CheckFormatsCarryTimes(options.arrFormats, options.Times());
    ExportContext context(files, dir, options, std::move(refuseInput), pDeferred);
    // No manifest while the directory changes: a directory with a manifest holds exactly the
    // export it describes, and one without holds no finished export.
    const std::vector<std::string> arrListed = RemoveManifest(dir);
    ExportRecord record;
    try {
        // The Walk is a temporary: on success and on failure alike it is destroyed, with its pool,
        // before the code after this statement or the handler goes on. No worker of it is left
        // writing when files are removed below.
        record = Walk(analysis, context).Run();
    } catch (...) {
        // No half export stays behind: the files of the earlier export and those written so far go.
        std::vector<std::string> arrPartial = arrListed;
        // The old and the new names go together. The old manifest is already deleted, so files
        // left over from that export would belong to nothing.
        for (const auto& file : context.Written()) arrPartial.push_back(file.sName);
        try {
            // The empty last argument means that no file is kept.
            RemoveListedFiles(context, arrPartial, {});
            SyncDirectory(dir);
        } catch (...) {
            // The failure that brought us here is the one to report.
        }
        throw;
    }
    // If the earlier export listed a.csv and b.csv and this one wrote only a.csv, b.csv goes and
    // the new a.csv stays. This is done before the manifest exists, so that it never stands beside
    // leftovers.
    RemoveListedFiles(context, arrListed, record.arrFiles);
    WriteManifest(context, record);
    if (!pDeferred)
        SyncDirectory(dir);  // else the caller's SyncAll: every file, then the directory
    return record;
}

}  // namespace Norv::Pevo::Export
