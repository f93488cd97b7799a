// FilesPerTraceWriter: the CSV and JSON formats of an export: a file per trace
// ("trace-NN-<description>.csv"), with a peak table asked the trace's peak table beside it
// ("trace-NN-<description>.peaks.csv", as `duzu2 peaks` writes it), and the spectra matrix
// ("spectra.csv"), each written atomically as the walk hands the data over.
//
// The spectra file is written only when the acquisition offers a spectrum collection. Use from
// one thread.
#pragma once

#include <memory>

#include "export/format/ExportSchema.h"
#include "export/format/FormatWriter.h"
#include "export/io/AtomicFile.h"
#include "export/tables/SpectraExport.h"

namespace Norv::Pevo::Export {

class FilesPerTraceWriter final : public FormatWriter {
public:
    FilesPerTraceWriter(ExportContext& context, ExportFormat format);

    void BeginSpectra(const Lc::ISpectrumSourceDeclaration& source, std::int32_t nSpectra) override;
    void AddSpectrum(std::int32_t iIndex, double dTime,
                     const Lc::DoubleArray& arrIntensity) override;
    void EndSpectra() override;
    void AddPeaks(const Lc::ITraceDeclaration& decl, const PeakTrace& peaks) override;
    void AddTrace(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data) override;

private:
    // The method's detector entry that describes `decl`, or null.
    const MethodDetector* DetectorOf(const Lc::ITraceDeclaration& decl) const;

    ExportContext& m_context;                    // where the files go
    ExportFormat m_format;                       // CSV or JSON
    std::unique_ptr<AtomicFile> m_pSpectraFile;  // open between BeginSpectra and EndSpectra
    std::unique_ptr<SpectraSink> m_pSpectraSink;
};

std::unique_ptr<FormatWriter> MakeCsvWriter(ExportContext& context);
std::unique_ptr<FormatWriter> MakeJsonWriter(ExportContext& context);

}  // namespace Norv::Pevo::Export
