#include "export/tables/FilesPerTraceWriter.h"

#include <string>

#include "export/format/ExportFileNames.h"
#include "export/tables/TraceExport.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_SpectraBaseName = "spectra";

}  // namespace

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

void FilesPerTraceWriter::BeginSpectra(const Lc::ISpectrumSourceDeclaration& source, std::int32_t) {
    const std::string sName =
        std::string(s_SpectraBaseName) + "." + std::string(FormatExtension(m_format));
    m_pSpectraFile = std::make_unique<AtomicFile>(m_context.Target(sName), m_context.Deferred());
    SpectraExportOptions options;
    options.format = m_format;
    options.times = m_context.Options().Times();
    m_pSpectraSink = MakeSpectraSink(m_pSpectraFile->Stream(), source, options);
}

void FilesPerTraceWriter::AddSpectrum(std::int32_t iIndex, double dTime,
                                      const Lc::DoubleArray& arrIntensity) {
    m_pSpectraSink->Add(iIndex, dTime, arrIntensity);
}

void FilesPerTraceWriter::EndSpectra() {
    m_pSpectraSink->Finish();
    m_pSpectraSink.reset();
    m_pSpectraFile->Commit();
    const TimeOptions times = m_context.Options().Times();
    m_context.Record({m_pSpectraFile->Target().filename().string(), "spectra",
                      std::string(FormatExtension(m_format)), std::nullopt,
                      std::string(times.Symbol()), times.bApplyOffsets});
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
    const TimeOptions times = m_context.Options().Times();
    m_context.Record({sName, "trace", std::string(FormatExtension(m_format)), decl.TraceId(),
                      std::string(times.Symbol()), times.bApplyOffsets});
}

std::unique_ptr<FormatWriter> MakeCsvWriter(ExportContext& context) {
    return std::make_unique<FilesPerTraceWriter>(context, ExportFormat::Csv);
}

std::unique_ptr<FormatWriter> MakeJsonWriter(ExportContext& context) {
    return std::make_unique<FilesPerTraceWriter>(context, ExportFormat::Json);
}

}  // namespace Norv::Pevo::Export
