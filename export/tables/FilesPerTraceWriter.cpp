/*
 * Turns what the walk hands over into CSV or JSON files and enters each in the export context.
 * Without workers the calling thread writes an AtomicFile, commits it and calls Record. With
 * workers it takes a place with Reserve first, and a callback fills that place when the file is
 * complete, so entries follow the order of the calls and not the order in which workers finish.
 * Peak tables and JSON spectra stay on the calling thread in both cases. Spectra need
 * BeginSpectra, then AddSpectrum for each spectrum, then EndSpectra, which share the open file or
 * block file between them.
 */
#include "export/tables/FilesPerTraceWriter.h"

#include <algorithm>
#include <string>

#include "export/format/ExportFileNames.h"
#include "export/io/ExportWorkers.h"
#include "export/tables/TraceExport.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_SpectraBaseName = "spectra";
// The numbers of one block of a CSV file formatted on a worker: about a third of a millisecond
// of formatting, a few hundred kilobytes of text.
constexpr std::size_t s_NumbersPerBlock = 16384;
// A trace row holds two numbers, a time and a value, so a block is 16384 / 2 = 8192 rows.
constexpr std::size_t s_TraceRowsPerBlock = s_NumbersPerBlock / 2;
constexpr std::size_t s_BytesPerNumber = 12;  // a guess at the text a number takes, for reserve
// Blocks of one file queued ahead of the first not yet written, per worker: bounds the blocks
// kept while one of them is late.
constexpr std::size_t s_BlocksAheadPerWorker = 4;

}  // namespace

// Finds the declaration by address, not by trace id, so `decl` must be the very object held in
// arrDeclarations; an equal copy gives null. The position is needed because DetectorOfDeclaration
// takes the whole list and an index into it.
const MethodDetector* FilesPerTraceWriter::DetectorOf(const Lc::ITraceDeclaration& decl) const {
    if (!m_context.method) return nullptr;
    const auto& arrDecls = m_context.arrDeclarations;
    for (std::size_t i = 0; i < arrDecls.size(); ++i) {
        if (arrDecls[i].get() == &decl)
            return DetectorOfDeclaration(*m_context.method, arrDecls, i);
    }
    return nullptr;
}

FilesPerTraceWriter::FilesPerTraceWriter(ExportContext& context, ExportFormat format)
    : m_context(context), m_format(format) {}

// The time symbol and offset flag come from the same options the rows are scaled with, so the
// entry agrees with the file's contents.
WrittenFile FilesPerTraceWriter::Describe(std::string sName, std::string sContent,
                                          std::optional<std::int32_t> traceId) const {
    const TimeOptions times = m_context.Options().Times();
    return {std::move(sName), std::move(sContent),         std::string(FormatExtension(m_format)),
            traceId,          std::string(times.Symbol()), times.bApplyOffsets};
}

// Needs the context to have workers, and blocks submitted in rising order: the wait ends only as
// earlier blocks are written, so those must already be put or queued. With 4 threads nAhead is 16;
// once 3 blocks are written, block 18 may be queued and block 19 waits for a fourth.
void FilesPerTraceWriter::SubmitBlock(const std::shared_ptr<BlockFile>& pFile, std::size_t iBlock,
                                      std::function<std::string()> format) {
    ExportWorkers& workers = *m_context.Workers();
    const std::size_t nAhead = s_BlocksAheadPerWorker * workers.Threads();
    workers.WaitUntil([&] { return iBlock < pFile->Written() + nAhead; });
    // The task holds its own share of the file, which therefore lives until its last block is put,
    // even after the writer has let go of it.
    workers.Submit([pFile, iBlock, format = std::move(format)] { pFile->Put(iBlock, format()); });
}

void FilesPerTraceWriter::BeginSpectra(const Lc::ISpectrumSourceDeclaration& source, std::int32_t) {
    const std::string sName =
        std::string(s_SpectraBaseName) + "." + std::string(FormatExtension(m_format));
    SpectraExportOptions options;
    options.format = m_format;
    options.times = m_context.Options().Times();
    if (m_format == ExportFormat::Csv && m_context.Workers()) {
        m_pSpectraBlocks =
            std::make_shared<BlockFile>(m_context.Target(sName), m_context.Deferred());
        m_spectraScale = TimeScaleFor(options.times, source.TimeOffset());
        const auto& arrAxis = source.XAxis();
        // The header is block 0 and is formatted at once on this thread, so the lambda may refer
        // to the axis and to members. Blocks of spectra are therefore numbered from 1.
        m_pSpectraBlocks->Put(0, CsvBlock(arrAxis.size() * s_BytesPerNumber, [&](CsvWriter& csv) {
                                  WriteWideSpectraHeader(csv, arrAxis, m_spectraScale);
                              }));
        m_nSpectraBlocks = 1;
        // The extra 1 is the time column: an axis of 255 points gives 16384 / 256 = 64 spectra a
        // block. An axis of 16384 points or more would give 0, hence the lower bound of 1.
        m_nSpectraPerBlock = std::max<std::size_t>(1, s_NumbersPerBlock / (arrAxis.size() + 1));
        return;
    }
    m_pSpectraFile = std::make_unique<AtomicFile>(m_context.Target(sName), m_context.Deferred());
    // The sink writes into the stream of m_pSpectraFile, so the file is made before it and
    // released after it.
    m_pSpectraSink = MakeSpectraSink(m_pSpectraFile->Stream(), source, options);
}

void FilesPerTraceWriter::AddSpectrum(std::int32_t iIndex, double dTime,
                                      const Lc::DoubleArray& arrIntensity) {
    // BeginSpectra chose the path: a block file means spectra are gathered for the workers,
    // otherwise they go straight to the sink.
    if (!m_pSpectraBlocks) {
        m_pSpectraSink->Add(iIndex, dTime, arrIntensity);
        return;
    }
    // A full block goes once the next spectrum comes, so that the last one always goes at
    // EndSpectra, after the file's place in the manifest is taken.
    if (m_pBlock && m_pBlock->arrTimes.size() == m_nSpectraPerBlock) SubmitSpectraBlock();
    // A block is made only when there is a spectrum to put in it, so a submitted block is not
    // empty, which the division in SubmitSpectraBlock relies on.
    if (!m_pBlock) {
        m_pBlock = std::make_shared<SpectraBlock>();
        m_pBlock->arrTimes.reserve(m_nSpectraPerBlock);
        m_pBlock->arrIntensities.reserve(m_nSpectraPerBlock * arrIntensity.size());
    }
    m_pBlock->arrTimes.push_back(dTime);
    // The numbers are copied end to end because the block is formatted later, when the caller's
    // array may be gone.
    m_pBlock->arrIntensities.insert(m_pBlock->arrIntensities.end(), arrIntensity.begin(),
                                    arrIntensity.end());
}

void FilesPerTraceWriter::SubmitSpectraBlock() {
    std::shared_ptr<const SpectraBlock> pBlock = std::move(m_pBlock);
    m_pBlock.reset();
    // Copied to a local so that the task does not reach through `this`; together with its share of
    // the block it then depends on nothing in the writer.
    const TimeScale scale = m_spectraScale;
    SubmitBlock(m_pSpectraBlocks, m_nSpectraBlocks++, [pBlock, scale] {
        // Regains the length of one spectrum from the flat array: 6400 intensities over 64 times
        // make 100 each. This holds only if the spectra of the block are equally long.
        const std::size_t nAxis = pBlock->arrIntensities.size() / pBlock->arrTimes.size();
        return CsvBlock(
            (pBlock->arrIntensities.size() + pBlock->arrTimes.size()) * s_BytesPerNumber,
            [&](CsvWriter& csv) {
                for (std::size_t i = 0; i < pBlock->arrTimes.size(); ++i) {
                    WriteWideSpectrumRow(csv, scale(pBlock->arrTimes[i]),
                                         pBlock->arrIntensities.data() + i * nAxis, nAxis);
                }
            });
    });
}

void FilesPerTraceWriter::EndSpectra() {
    if (m_pSpectraBlocks) {
        const std::size_t iPlace = m_context.Reserve();
        // Counts the header, the blocks already submitted and the one still being gathered. With
        // 64 spectra a block, 130 spectra give 1 + 2 + 1 = 4; with no spectra the count is 1, the
        // header alone. It must be taken before SubmitSpectraBlock empties m_pBlock.
        const std::size_t nBlocks = m_nSpectraBlocks + (m_pBlock ? 1 : 0);
        // The callback may run on a worker after this call has returned, so the context must
        // outlive the queued blocks.
        ExportContext* pContext = &m_context;
        m_pSpectraBlocks->Close(
            nBlocks, [pContext, iPlace,
                      written = Describe(m_pSpectraBlocks->Target().filename().string(), "spectra",
                                         std::nullopt)] { pContext->Fill(iPlace, written); });
        if (m_pBlock) SubmitSpectraBlock();
        m_pSpectraBlocks.reset();
        return;
    }
    // Finish comes before Commit because it writes the end of the document and what is still
    // buffered.
    m_pSpectraSink->Finish();
    m_pSpectraSink.reset();
    m_pSpectraFile->Commit();
    m_context.Record(
        Describe(m_pSpectraFile->Target().filename().string(), "spectra", std::nullopt));
    m_pSpectraFile.reset();
}

void FilesPerTraceWriter::AddPeaks(const Lc::ITraceDeclaration& decl, const PeakTrace& peaks) {
    const std::string sName = PeakTableFileName(
        TraceFileName(decl, m_context.arrDeclarations.size(), FormatExtension(m_format)));
    const TimeOptions times = m_context.Options().Times();
    AtomicFile file(m_context.Target(sName), m_context.Deferred());
    if (m_format == ExportFormat::Json) {
        WritePeakJson(file.Stream(), {peaks}, times);
    } else {
        WritePeakCsv(file.Stream(), {peaks}, times);
    }
    file.Commit();
    // Built here and not by Describe, since a peak table's entry sets one member more.
    m_context.Record({sName, "peaks", std::string(FormatExtension(m_format)), decl.TraceId(),
                      std::string(times.Symbol()), times.bApplyOffsets, true});
}

void FilesPerTraceWriter::AddTrace(const Lc::ITraceDeclaration& decl,
                                   const Lc::ITraceDataCollection& data) {
    const std::string sName =
        TraceFileName(decl, m_context.arrDeclarations.size(), FormatExtension(m_format));
    AtomicFile file(m_context.Target(sName), m_context.Deferred());
    if (m_format == ExportFormat::Json) {
        TraceJsonWriter json(file.Stream(), m_context.Options().Times());
        json.Add(decl, data, DetectorOf(decl));
        json.Finish();
    } else {
        WriteTraceCsv(file.Stream(), decl, data, m_context.Options().Times());
    }
    file.Commit();
    m_context.Record(Describe(sName, "trace", decl.TraceId()));
}

// Takes shared pointers because the tasks read the trace after this call has returned; each task
// keeps its own share.
void FilesPerTraceWriter::AddSharedTrace(const std::shared_ptr<Lc::ITraceDeclaration>& pDecl,
                                         const std::shared_ptr<Lc::ITraceDataCollection>& pData) {
    ExportWorkers* pWorkers = m_context.Workers();
    if (!pWorkers) {
        AddTrace(*pDecl, *pData);
        return;
    }
    const std::string sName =
        TraceFileName(*pDecl, m_context.arrDeclarations.size(), FormatExtension(m_format));
    const TimeOptions times = m_context.Options().Times();
    ExportContext* pContext = &m_context;
    if (m_format == ExportFormat::Json) {
        // One document: one worker writes it whole.
        auto pFile = std::make_shared<AtomicFile>(m_context.Target(sName), m_context.Deferred());
        const std::size_t iPlace = m_context.Reserve();
        // The detector lookup and the manifest entry are evaluated here, as the lambda is made, so
        // the worker does not search the declarations.
        pWorkers->Submit([pFile, pDecl, pData, times, pDetector = DetectorOf(*pDecl), pContext,
                          iPlace, written = Describe(sName, "trace", pDecl->TraceId())] {
            TraceJsonWriter json(pFile->Stream(), times);
            json.Add(*pDecl, *pData, pDetector);
            json.Finish();
            pFile->Commit();
            pContext->Fill(iPlace, written);
        });
        return;
    }
    const TimeScale scale = TimeScaleFor(times, pDecl->TimeOffset());
    auto pFile = std::make_shared<BlockFile>(m_context.Target(sName), m_context.Deferred());
    const std::size_t iPlace = m_context.Reserve();
    const std::size_t nRows = TraceRowCount(*pData);
    // One header block plus the row blocks, rounded up: 20000 rows give 1 + 28191 / 8192 = 4
    // blocks, and no rows give 1.
    const std::size_t nBlocks = 1 + (nRows + s_TraceRowsPerBlock - 1) / s_TraceRowsPerBlock;
    // The count first: the worker that writes the last block commits the file.
    pFile->Close(nBlocks, [pContext, iPlace, written = Describe(sName, "trace", pDecl->TraceId())] {
        pContext->Fill(iPlace, written);
    });
    pFile->Put(0, CsvBlock(s_BytesPerNumber * 4,
                           [&](CsvWriter& csv) { WriteTraceCsvHeader(csv, *pDecl, scale); }));
    for (std::size_t iBlock = 1; iBlock < nBlocks; ++iBlock) {
        // Block 1 starts at row 0 because block 0 is the header. Of 20000 rows, block 3 takes
        // 16384 up to but not including 20000.
        const std::size_t iFirst = (iBlock - 1) * s_TraceRowsPerBlock;
        const std::size_t iEnd = std::min(nRows, iFirst + s_TraceRowsPerBlock);
        SubmitBlock(pFile, iBlock, [pData, scale, iFirst, iEnd] {
            return CsvBlock(2 * (iEnd - iFirst) * s_BytesPerNumber, [&](CsvWriter& csv) {
                WriteTraceRowRange(csv, *pData, std::nullopt, scale, std::nullopt, iFirst, iEnd);
            });
        });
    }
}

std::unique_ptr<FormatWriter> MakeCsvWriter(ExportContext& context) {
    return std::make_unique<FilesPerTraceWriter>(context, ExportFormat::Csv);
}

std::unique_ptr<FormatWriter> MakeJsonWriter(ExportContext& context) {
    return std::make_unique<FilesPerTraceWriter>(context, ExportFormat::Json);
}

}  // namespace Norv::Pevo::Export
