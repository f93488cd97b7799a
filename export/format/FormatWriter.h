// FormatWriter: one export format, fed by the export walk (Exporter.h) one spectrum and one
// trace at a time, and the context it writes in.
//
// The walk reads each spectrum and each trace once and hands it to every writer asked for, in
// this order: BeginSpectra, AddSpectrum for each spectrum, EndSpectra (only for a writer that
// WantsSpectra and an acquisition that has spectra), then (with a peak table asked, AddPeaks and)
// AddTrace for each declaration in table order, then Finish. The arrays are valid only during the
// call. A writer creates its files through ExportContext::Target and records each one with
// ExportContext::Record once it is complete (committed); a failure is raised and leaves no partial
// file under a final name. A new format is a writer in its own files plus one line in the format
// table (FormatRegistry.cpp). Writers are called from the walk's thread; a writer may hand the
// formatting and writing of its files to the export's workers (ExportContext::Workers), each file
// recorded in the order the walk reached it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "contracts/IAnalysis.h"
#include "export/format/ExportOptions.h"
#include "export/format/PeakTables.h"
#include "export/format/SpectraSummary.h"
#include "host/AcquisitionMethod.h"

namespace Norv::Pevo::Export {

class DeferredSync;
class ExportWorkers;

// A failure that did not stop the export; the manifest records it and the export is not whole.
struct ExportProblem {
    std::string sKind;  // the module's word for it ("file system error", ...)
    std::string sMessage;
};

// One file an export wrote, named relative to the export directory.
struct WrittenFile {
    std::string sName;
    std::string sContent;  // "trace", "spectra", "sample_info", "acquisition"
    std::string sFormat;   // the format that wrote it ("csv", ...; "copy" for sampleinfo.xml)
    std::optional<std::int32_t> traceId;  // for a file of one trace
    // How the file's times are written: their unit ("s" or "min") and whether each
    // declaration's time offset was added to them; empty for a file without times.
    std::string sTimeUnit;
    bool bTimeOffsetsApplied = false;
    // Whether the file holds peak tables (ExportOptions::peaks): a table file of its own
    // (content "peaks") or a format's place for them.
    bool bPeaks = false;
};

// What the writers of one export share: the acquisition, what the walk read before it began,
// and the directory the files go into.
class ExportContext {
public:
    ExportContext(const Lc::DuzU2::AcquisitionFiles& files, std::filesystem::path dir,
                  const ExportOptions& options,
                  std::function<void(const std::filesystem::path&)> refuseInput,
                  DeferredSync* pDeferred = nullptr);

    const Lc::DuzU2::AcquisitionFiles& Files() const noexcept { return m_files; }
    // The base name of the .unt file, without its extension ("demo" for demo/demo.unt).
    std::string BaseName() const;
    const ExportOptions& Options() const noexcept { return m_options; }
    const std::filesystem::path& Directory() const noexcept { return m_dir; }
    // What the export's files hand their syncing to (pass it to each AtomicFile), or null: each
    // file syncs itself.
    DeferredSync* Deferred() const noexcept { return m_pDeferred; }

    // Filled by the walk before the first writer is made.
    std::vector<std::shared_ptr<Lc::ITraceDeclaration>> arrDeclarations;
    std::optional<SpectraSummary> spectra;                // none without a spectrum source
    std::optional<std::vector<std::uint8_t>> sampleInfo;  // sampleinfo.xml's bytes, when it exists
    std::optional<AcquisitionMethod> method;  // the method record, unless it could not be read
    // With ExportOptions::signal, the band signal's declaration, handed to AddTrace after the
    // declared traces; not one of arrDeclarations (the method's detectors do not describe it).
    std::shared_ptr<Lc::ITraceDeclaration> pBandDeclaration;
    // The traces handed to AddTrace: the declarations and the band signal.
    std::size_t TraceCount() const noexcept {
        return arrDeclarations.size() + (pBandDeclaration ? 1 : 0);
    }

    // The path of a file named `sName` in the export directory; raises (a usage error of the
    // caller's kind) when that path is one of the acquisition's own files.
    std::filesystem::path Target(const std::string& sName) const;
    // True when `path` is one of the acquisition's own files, by any name (IsAcquisitionFile).
    bool IsInputFile(const std::filesystem::path& path) const;
    // Notes a complete file for the manifest.
    void Record(WrittenFile file) { Fill(Reserve(), std::move(file)); }
    // A file's place among the manifest's files, taken by the walk's thread when it reaches the
    // file, for a file that a worker completes later; Fill (from any thread) records it there.
    std::size_t Reserve();
    void Fill(std::size_t iPlace, WrittenFile file);
    // The complete files, in the order of their places.
    std::vector<WrittenFile> Written() const;

    // The threads that may format and write files while the walk reads on, or null: the
    // writers do everything on the walk's thread.
    ExportWorkers* Workers() const noexcept { return m_pWorkers; }
    void SetWorkers(ExportWorkers* pWorkers) noexcept { m_pWorkers = pWorkers; }

private:
    const Lc::DuzU2::AcquisitionFiles& m_files;                       // the acquisition's files
    std::filesystem::path m_dir;                                      // where the files go
    const ExportOptions& m_options;                                   // what was asked for
    std::function<void(const std::filesystem::path&)> m_refuseInput;  // raises for an input file
    mutable std::mutex m_mutex;                                       // guards m_arrFiles
    std::vector<std::optional<WrittenFile>> m_arrFiles;  // what was written so far, or its place
    DeferredSync* m_pDeferred;                           // syncs the files, or null
    ExportWorkers* m_pWorkers = nullptr;                 // the walk's, or null
};

class FormatWriter {
public:
    virtual ~FormatWriter() = default;

    // False for a format that has no place for spectra: the walk then reads none for it.
    virtual bool WantsSpectra() const { return true; }
    virtual void BeginSpectra(const Lc::ISpectrumSourceDeclaration& source, std::int32_t nSpectra) {
        (void)source;
        (void)nSpectra;
    }
    virtual void AddSpectrum(std::int32_t iIndex, double dTime,
                             const Lc::DoubleArray& arrIntensity) {
        (void)iIndex;
        (void)dTime;
        (void)arrIntensity;
    }
    virtual void EndSpectra() {}
    // With ExportOptions::peaks, the peak table of a chromatogram trace (HasPeakTable), right
    // before that trace's AddTrace.
    virtual void AddPeaks(const Lc::ITraceDeclaration& decl, const PeakTrace& peaks) {
        (void)decl;
        (void)peaks;
    }
    virtual void AddTrace(const Lc::ITraceDeclaration& decl,
                          const Lc::ITraceDataCollection& data) = 0;
    // What the walk calls: the same trace, for a writer that may keep the data past the call
    // (to format it on the export's workers). By default, AddTrace.
    virtual void AddSharedTrace(const std::shared_ptr<Lc::ITraceDeclaration>& pDecl,
                                const std::shared_ptr<Lc::ITraceDataCollection>& pData) {
        AddTrace(*pDecl, *pData);
    }
    // Completes and commits whatever is still open.
    virtual void Finish() {}
};

}  // namespace Norv::Pevo::Export
