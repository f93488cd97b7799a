// MzmlWriter: the mzML format of an export: one indexed mzML 1.1.0 document per acquisition,
// "<base name>.mzML", with every DAD spectrum in its spectrumList and every trace in its
// chromatogramList, the terms as MzmlTerms gives them.
//
// The document is written as the walk hands the data over (the spectra first, as spectrumList
// precedes chromatogramList), into an AtomicFile: memory stays near one trace or spectrum, and
// the file appears only when complete. The index offsets and the file checksum are collected as
// the bytes go out. An acquisition with neither spectra nor traces gets a plain (not indexed)
// mzML document, since an index must list something. Use from one thread.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "export/format/FormatWriter.h"
#include "export/io/AtomicFile.h"
#include "export/mzml/BinaryArrayEncoder.h"
#include "export/mzml/MzmlIndex.h"
#include "export/mzml/XmlStreamWriter.h"
#include "host/TimeScale.h"

namespace Norv::Pevo::Export::Mzml {

class MzmlWriter final : public FormatWriter {
public:
    // Creates the temporary file and starts reading the acquisition's files once for their SHA-1,
    // on a thread of its own, so that this overlaps with the walk's reading of the first spectra
    // or trace (without helper threads, ExportOptions::bHelperThreads, they are read when needed).
    // Everything up to the run's start is written by the first call that writes the run (or by
    // Finish), which waits for the checksums. Raises std::system_error when a file
    // cannot be written; one that cannot be read raises from that first call.
    explicit MzmlWriter(ExportContext& context);
    // Stops the reading of the source files and waits for it.
    ~MzmlWriter() override;

    void BeginSpectra(const Lc::ISpectrumSourceDeclaration& source, std::int32_t nSpectra) override;
    void AddSpectrum(std::int32_t iIndex, double dTime,
                     const Lc::DoubleArray& arrIntensity) override;
    void EndSpectra() override;
    // The trace's peak table goes into its chromatogram as user parameters (WritePeakParams).
    void AddPeaks(const Lc::ITraceDeclaration& decl, const PeakTrace& peaks) override;
    void AddTrace(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data) override;
    void Finish() override;

    // The file name of the document of an export with this base name.
    static std::string FileName(const std::string& sBaseName) { return sBaseName + ".mzML"; }

private:
    struct SourceFile {
        std::string_view sId;
        std::string sPath;
        std::string_view sFormat;  // for people, the user parameter "file format"
        const CvTerm* pNativeId;
        const CvTerm* pFormat;  // the file format term, or null where the vocabulary has none
    };

    // The acquisition's files the document names, in order.
    std::vector<SourceFile> SourceFiles() const;
    void StartSourceDigests();
    void EnsureHeader();
    void WriteHeader();
    void WriteFileDescription();
    void WriteSampleList();
    void WriteInstrumentConfigurations();
    void WriteDataProcessing();
    void WriteCvParam(const CvTerm& term, std::string_view sValue = {},
                      const CvTerm* pUnit = nullptr);
    void WriteUserParam(std::string_view sName, std::string_view sValue,
                        std::string_view sType = "xsd:string", const CvTerm* pUnit = nullptr);
    void WriteBinaryArray(std::span<const double> arr, std::size_t nDefaultLength,
                          const CvTerm& arrayTerm, std::string_view sArrayName, const CvTerm* pUnit,
                          std::string_view sUnitFallback, ValueMap map = {});
    void WriteTraceParams(const Lc::ITraceDeclaration& decl, const TraceTerms& terms,
                          const MethodDetector* pDetector);
    // The peak table as user parameters: "peaks" (their number), "peak area unit" and "peak
    // height unit" (the trace's unit, "mAU*s" and "mAU"), then per peak N "peak N retention
    // time", "start time", "end time", "width at half height" (in the document's time unit),
    // "area", "area percent", "height" and "baseline" (the baseline code).
    void WritePeakParams(const PeakTrace& peaks);
    // The method's detector entry that describes `decl`, or null.
    const MethodDetector* DetectorOf(const Lc::ITraceDeclaration& decl) const;
    // The unit of every time in the document: seconds, or minutes with --minutes.
    const CvTerm& TimeUnit() const noexcept;
    std::string InstrumentConfigurationId(const std::string& sInstrument) const;
    void EndChromatograms();

    ExportContext& m_context;                   // the export's files and options
    std::unique_ptr<AtomicFile> m_pFile;        // the document until committed
    XmlStreamWriter m_xml;                      // writes into m_pFile
    BinaryArrayEncoder m_encoder;               // the arrays' text
    MzmlIndex m_index;                          // offsets written so far
    bool m_bIndexed = true;                     // false for a document with nothing to index
    std::vector<std::string> m_arrInstruments;  // one instrument configuration each, in order
    std::vector<double> m_arrAxis;              // the spectra's wavelength axis
    std::optional<std::string>
        m_sSpectraInstrument;          // the spectrum source's instrument configuration
    TimeScale m_spectraScale;          // how the spectra's times are written
    std::string m_sSpectraTimeOffset;  // the spectrum source's time offset, written
    std::optional<std::pair<std::string, std::string>>
        m_wavelengthRange;                    // the axis' lowest and highest wavelength, written
    std::optional<PeakTrace> m_peaks;         // the next chromatogram's peak table, if asked
    bool m_bTic = false;                      // the chromatogram "TIC" has been written
    bool m_bSpectrumList = false;             // spectrumList has been opened
    bool m_bChromatogramList = false;         // chromatogramList has been opened
    std::size_t m_nChromatograms = 0;         // written so far
    bool m_bHeader = false;                   // everything up to the run's start is written
    std::atomic<bool> m_bStopDigests{false};  // tells the source digests to give up
    std::future<std::vector<std::string>>
        m_sourceDigests;  // SHA-1 of each source file read from disk
};

std::unique_ptr<FormatWriter> MakeMzmlWriter(ExportContext& context);

}  // namespace Norv::Pevo::Export::Mzml
