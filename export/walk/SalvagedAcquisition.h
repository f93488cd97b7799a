// SalvagedAcquisition: an acquisition whose analysis cannot be opened, read for a rescue through
// the reader component directly, block by block, as `duzu2 verify` checks it.
//
// Opening an analysis reads the method record, the .kws sample file and every trace block, so one
// damaged block stops it. Here each trace block is read on its own (TraceFileReader) and the
// traces are declared as the analysis declares them, as far as the blocks that read allow:
// - a damaged block is lost, and what it held (its raw trace code) cannot be told. The traces
//   after it are numbered as if it had been one declared trace; their ids are then not certain,
//   and a chromatogram after it may have taken another detector entry, so its description,
//   instrument, time offset and unit are unknown;
// - a trace whose time trace may be a damaged block (a damaged block lies between it and the
//   latest time trace of its code before it, or no time trace of its code comes before it) has
//   times that cannot be told: GetTraceDataCollection refuses it, so no times are made up;
// - without the method record the chromatograms' descriptions, instruments, time offsets and
//   units are unknown; without a readable .kws file (or instrument record) the LC2 and MS time
//   offsets are. Pressure, flow and solvent traces are always described by their code.
// Unknown fields are written as empty texts, a NaN time offset and unit "none", and named in
// Notes(). The spectra are read through the module's spectra reader (the component's Read2D
// object) when the .u2 file opens. Notes() also lists the damaged blocks and files.
//
// Implements IAnalysis so that the export walk (Exporter.h) writes every format from it; owns its
// readers and closes them on Close or Dispose. Use from one thread.
//
//   auto pAnalysis = OpenAnalysisOrRescue(files);   // the analysis, or this when it fails
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "contracts/IAnalysis.h"
#include "export/walk/Salvage.h"

namespace Norv::Pevo::Lc::DuzU2 {
class UvDataWrapper;
}

namespace Norv::Pevo::Export {

class TraceFileReader;
struct SalvageOffsets;  // what a rescue can tell of the time offsets

class SalvagedAcquisition final : public Lc::IAnalysis {
public:
    // Reads what can be read of the acquisition whose analysis failed with `openError`; never
    // raises for damage (it is in Notes()).
    SalvagedAcquisition(const Lc::DuzU2::AcquisitionFiles& files, ExportProblem openError);
    SalvagedAcquisition(const SalvagedAcquisition&) = delete;
    SalvagedAcquisition& operator=(const SalvagedAcquisition&) = delete;
    ~SalvagedAcquisition() override;

    std::vector<std::shared_ptr<Lc::ITraceDeclaration>> GetTraceDeclarations() override;
    // Reads the trace's blocks anew; raises the component's error for a block that no longer
    // reads, and ExportDataError for a trace whose times cannot be told.
    std::shared_ptr<Lc::ITraceDataCollection> GetTraceDataCollection(std::int32_t traceId) override;
    std::vector<std::shared_ptr<Lc::ISpectrumSourceDeclaration>> GetSpectrumSourceDeclarations()
        override;
    std::shared_ptr<Lc::ISpectrumCollection> GetSpectrumCollection(
        std::int32_t spectrumCollectionId) override;
    void Refresh() override;
    void Close() override;
    std::vector<std::uint8_t> SampleInfo() override;
    void Dispose() override;

    const SalvageNotes& Notes() const noexcept { return m_notes; }

private:
    // Where a declared trace's times and values are: its block, and its time trace's block, none
    // for times from its slice width; or why its times cannot be told.
    struct TraceBlocks {
        std::int16_t iBlock = 0;
        std::optional<std::int16_t> iTimeBlock;
        std::optional<std::string> sTimesUnknown;
    };

    // Where the times of a trace of `code` in block i come from (see the definition).
    static TraceBlocks TimesOfBlock(std::int16_t i, std::int16_t code,
                                    const std::map<std::int16_t, std::int16_t>& mapTimeTraces,
                                    std::optional<std::int16_t> iLastDamaged);
    void ReadOffsets(SalvageOffsets& offsets);
    void DeclareTraces(SalvageOffsets& offsets);
    void OpenSpectra();
    void CheckOpen() const;

    Lc::DuzU2::AcquisitionFiles m_files;
    std::unique_ptr<TraceFileReader> m_pReader;                      // the .unt reader, or null
    std::shared_ptr<Lc::DuzU2::UvDataWrapper> m_pUvWrapper;          // the .u2 reader, or null
    std::vector<std::shared_ptr<Lc::ITraceDeclaration>> m_arrDecls;  // as far as known
    std::map<std::int32_t, TraceBlocks> m_blocksOf;  // trace id -> where its data is
    std::optional<std::size_t> m_iDad;               // the declaration standing for the spectra
    bool m_bDadCertain = true;  // no damaged block before it: it is the first DAD trace
    bool m_bClosed = false;
    SalvageNotes m_notes;
};

// The analysis of `files`, or, when it cannot be opened and `bSalvage` is set, the acquisition
// read for a rescue. Raises the analysis's error without `bSalvage`, and with it when not one
// trace and no spectra can be read (a file that is no acquisition at all).
std::unique_ptr<Lc::IAnalysis> OpenAnalysisOrRescue(const Lc::DuzU2::AcquisitionFiles& files,
                                                    bool bSalvage);

}  // namespace Norv::Pevo::Export
