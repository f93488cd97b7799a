// FilesPerTraceWriter: the CSV and JSON formats of an export: a file per trace
// ("trace-NN-<description>.csv"), with a peak table asked the trace's peak table beside it
// ("trace-NN-<description>.peaks.csv", as `duzu2 peaks` writes it), and the spectra matrix
// ("spectra.csv"), each written atomically as the walk hands the data over.
//
// The spectra file is written only when the acquisition offers a spectrum collection. Called
// from the walk's thread. With the export's workers (ExportContext::Workers), a CSV file is
// formatted in blocks of rows on the workers and put together in order (BlockFile), the trace
// files and the spectra file alike, and a JSON trace document is written whole by one worker;
// the JSON spectra document is written on the walk's thread. The bytes are the same either way.
#pragma once

#include <memory>
#include <vector>

#include "export/format/ExportSchema.h"
#include "export/format/FormatWriter.h"
#include "export/io/AtomicFile.h"
#include "export/io/BlockFile.h"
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
    void AddSharedTrace(const std::shared_ptr<Lc::ITraceDeclaration>& pDecl,
                        const std::shared_ptr<Lc::ITraceDataCollection>& pData) override;

private:
    // Spectra gathered for one block of the CSV spectra file.
    struct SpectraBlock {
        std::vector<double> arrTimes;        // as the module gives them
        std::vector<double> arrIntensities;  // each spectrum's in turn
    };

    // The method's detector entry that describes `decl`, or null.
    const MethodDetector* DetectorOf(const Lc::ITraceDeclaration& decl) const;
    // What the manifest says of a file of this writer.
    WrittenFile Describe(std::string sName, std::string sContent,
                         std::optional<std::int32_t> traceId) const;
    // Queues the block `iBlock` of `pFile` that `format` makes, first waiting while the file's
    // blocks run too far ahead of what is written.
    void SubmitBlock(const std::shared_ptr<BlockFile>& pFile, std::size_t iBlock,
                     std::function<std::string()> format);
    void SubmitSpectraBlock();

    ExportContext& m_context;                    // where the files go
    ExportFormat m_format;                       // CSV or JSON
    std::unique_ptr<AtomicFile> m_pSpectraFile;  // open between BeginSpectra and EndSpectra
    std::unique_ptr<SpectraSink> m_pSpectraSink;
    // CSV spectra on the workers: the file, its blocks so far and the one being gathered.
    std::shared_ptr<BlockFile> m_pSpectraBlocks;
    std::size_t m_nSpectraBlocks = 0;
    std::shared_ptr<SpectraBlock> m_pBlock;
    std::size_t m_nSpectraPerBlock = 1;
    TimeScale m_spectraScale;
};

std::unique_ptr<FormatWriter> MakeCsvWriter(ExportContext& context);
std::unique_ptr<FormatWriter> MakeJsonWriter(ExportContext& context);

}  // namespace Norv::Pevo::Export
