#include "export/mzml/MzmlWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "contracts/AcquisitionLayout.h"
#include "export/format/ExportVersion.h"
#include "export/mzml/Base64.h"
#include "host/HostNames.h"
#include "host/SampleInfoFields.h"

namespace Norv::Pevo::Export::Mzml {
namespace {

namespace fs = std::filesystem;
using namespace Terms;

constexpr std::string_view s_Namespace = "http://psi.hupo.org/ms/mzml";
constexpr std::string_view s_MzmlVersion = "1.1.0";
constexpr std::string_view s_PsiMsName =
    "Proteomics Standards Initiative Mass Spectrometry Ontology";
constexpr std::string_view s_PsiMsUri =
    "https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo";
constexpr std::string_view s_UnitOntologyName = "Unit Ontology";
constexpr std::string_view s_UnitOntologyUri = "http://ontologies.berkeleybop.org/uo.obo";
constexpr std::string_view s_SoftwareId = "duzu2";
constexpr std::string_view s_DataProcessingId = "duzu2_conversion";
constexpr std::string_view s_SampleId = "sample";
constexpr std::string_view s_UntId = "unt";
constexpr std::string_view s_U2Id = "u2";
constexpr std::string_view s_KwsId = "kws";
constexpr std::string_view s_SampleInfoId = "sampleinfo";
using Lc::AcquisitionLayout::s_SampleInfoFilename;
// The id of the MS total ion current chromatogram, the one readers look up by name.
constexpr std::string_view s_TicId = "TIC";
// Microlitres per millilitre: the method's flow rate is written in the flow arrays' unit.
constexpr double s_MicrolitersPerMilliliter = 1000.0;

std::string TraceId(const Lc::ITraceDeclaration& decl) {
    return "trace=" + std::to_string(decl.TraceId());
}

// A file URI of a directory: "file://" and the absolute path, every byte outside the unreserved
// set and "/" percent-encoded.
std::string DirectoryUri(const std::string& sFilePath) {
    const std::string sDir =
        fs::absolute(fs::path(sFilePath)).parent_path().lexically_normal().string();
    static constexpr char s_Hex[] = "0123456789ABCDEF";
    std::string sUri = "file://";
    for (const unsigned char c : sDir) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            sUri += static_cast<char>(c);
        } else {
            sUri += '%';
            sUri += s_Hex[c >> 4];
            sUri += s_Hex[c & 0x0F];
        }
    }
    return sUri;
}

// The modification time of the trace file (the time the export's other formats stamp too) as an
// xs:dateTime in UTC ("2026-03-01T09:30:00Z"); raises std::system_error when it cannot be read
// or is beyond what a calendar date holds.
std::string StartTimeStamp(const std::string& sUntPath) {
    struct stat info {};
    if (::stat(sUntPath.c_str(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot read the time of " + sUntPath);
    }
    std::tm parts{};
    if (!::gmtime_r(&info.st_mtime, &parts)) {
        throw std::system_error(EOVERFLOW, std::generic_category(),
                                "the modification time of " + sUntPath + " is out of range");
    }
    std::array<char, 32> buffer{};
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(buffer.data(), n);
}

// The times as `scale` shows them, applied as the encoder writes them: the same operations in the
// same order as TimeScale's, so the values are those of the CSV and JSON files.
ValueMap TimeMap(const TimeScale& scale) {
    return ValueMap{.dAdd = scale.dShiftSeconds,
                    .dDivide = scale.bMinutes ? s_SecondsPerMinute : 1.0};
}

std::string FileNameOf(const std::string& sPath) {
    return fs::path(sPath).filename().string();
}

// The lowest and highest of the values that are numbers, when there are any.
std::optional<std::pair<double, double>> NumberRange(std::span<const double> arr) {
    std::optional<std::pair<double, double>> range;
    for (const double d : arr) {
        if (std::isnan(d)) continue;
        if (!range) range = std::pair{d, d};
        range->first = std::min(range->first, d);
        range->second = std::max(range->second, d);
    }
    return range;
}

}  // namespace

MzmlWriter::MzmlWriter(ExportContext& context)
    : m_context(context),
      m_pFile(std::make_unique<AtomicFile>(context.Target(FileName(context.BaseName())),
                                           context.Deferred())),
      m_xml(m_pFile->Stream(), context.Options().bHelperThreads),
      m_encoder(context.Options().mzmlCompression, context.Options().mzmlPrecision) {
    m_bIndexed =
        !context.arrDeclarations.empty() || (context.spectra && context.spectra->nSpectra > 0);
    for (const auto& pDecl : context.arrDeclarations) {
        if (std::find(m_arrInstruments.begin(), m_arrInstruments.end(), pDecl->Instrument()) ==
            m_arrInstruments.end()) {
            m_arrInstruments.push_back(pDecl->Instrument());
        }
    }
    if (context.spectra) {
        const std::string& sInstrument = context.spectra->pSource->Instrument();
        if (std::find(m_arrInstruments.begin(), m_arrInstruments.end(), sInstrument) ==
            m_arrInstruments.end()) {
            m_arrInstruments.push_back(sInstrument);
        }
    }
    if (context.method) {
        for (const MethodDetector& detector : context.method->arrDetectors) {
            if (std::find(m_arrInstruments.begin(), m_arrInstruments.end(), detector.sInstrument) ==
                m_arrInstruments.end()) {
                m_arrInstruments.push_back(detector.sInstrument);
            }
        }
    }
    if (m_arrInstruments.empty()) m_arrInstruments.emplace_back();
    StartSourceDigests();
}

MzmlWriter::~MzmlWriter() {
    m_bStopDigests = true;
    // A deferred reading (no helper threads) that was never asked for is dropped, not run.
    if (m_sourceDigests.valid() && m_context.Options().bHelperThreads) m_sourceDigests.wait();
}

std::vector<MzmlWriter::SourceFile> MzmlWriter::SourceFiles() const {
    const auto& files = m_context.Files();
    // The vocabulary has a file format term for the parameter files, none for ours.
    std::vector<SourceFile> arrSources{
        {s_UntId, files.sUntPath, "DuzU2 trace file (.unt)", &s_NoNativeIdFormat, nullptr}};
    if (files.sU2Path)
        arrSources.push_back(
            {s_U2Id, *files.sU2Path, "DuzU2 spectra file (.u2)", &s_IndexNativeIdFormat, nullptr});
    if (!files.arrKwsPaths.empty())
        arrSources.push_back({s_KwsId, files.arrKwsPaths.front(), "sample file (.kws, XML)",
                              &s_NoNativeIdFormat, &s_ParameterFile});
    if (files.sSampleInfoPath && m_context.sampleInfo) {
        arrSources.push_back({s_SampleInfoId, *files.sSampleInfoPath, "sample information (XML)",
                              &s_NoNativeIdFormat, &s_ParameterFile});
    }
    return arrSources;
}

void MzmlWriter::StartSourceDigests() {
    // The sample information is digested as the walk read it; every other file is read again here.
    std::vector<std::string> arrPaths;
    for (const SourceFile& source : SourceFiles()) {
        if (source.sId != s_SampleInfoId) arrPaths.push_back(source.sPath);
    }
    const auto launch =
        m_context.Options().bHelperThreads ? std::launch::async : std::launch::deferred;
    m_sourceDigests = std::async(launch, [this, arrPaths = std::move(arrPaths)] {
        std::vector<std::string> arrDigests;
        for (const std::string& sPath : arrPaths)
            arrDigests.push_back(Sha1OfFile(sPath, &m_bStopDigests));
        return arrDigests;
    });
}

void MzmlWriter::EnsureHeader() {
    if (m_bHeader) return;
    m_bHeader = true;
    WriteHeader();
}

void MzmlWriter::WriteHeader() {
    m_xml.Raw("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    if (m_bIndexed) m_xml.Open("indexedmzML", {{"xmlns", s_Namespace}});
    const std::string sBase = m_context.BaseName();
    m_xml.Open("mzML", {{"xmlns", s_Namespace}, {"version", s_MzmlVersion}, {"id", sBase}});
    m_xml.Open("cvList", {{"count", "2"}});
    m_xml.Empty("cv", {{"id", "MS"},
                       {"fullName", s_PsiMsName},
                       {"version", s_PsiMsVersion},
                       {"URI", s_PsiMsUri}});
    m_xml.Empty("cv", {{"id", "UO"},
                       {"fullName", s_UnitOntologyName},
                       {"version", s_UnitOntologyVersion},
                       {"URI", s_UnitOntologyUri}});
    m_xml.Close("cvList");
    WriteFileDescription();
    WriteSampleList();
    m_xml.Open("softwareList", {{"count", "1"}});
    m_xml.Open("software", {{"id", s_SoftwareId}, {"version", s_DuzU2Version}});
    WriteCvParam(s_CustomSoftware, "duzu2");
    m_xml.Close("software");
    m_xml.Close("softwareList");
    WriteInstrumentConfigurations();
    WriteDataProcessing();
    const std::string sDefaultIc = InstrumentConfigurationId(m_arrInstruments.front());
    const std::string sStart = StartTimeStamp(m_context.Files().sUntPath);
    if (m_context.sampleInfo) {
        m_xml.Open("run", {{"id", sBase},
                           {"defaultInstrumentConfigurationRef", sDefaultIc},
                           {"defaultSourceFileRef", s_UntId},
                           {"sampleRef", s_SampleId},
                           {"startTimeStamp", sStart}});
    } else {
        m_xml.Open("run", {{"id", sBase},
                           {"defaultInstrumentConfigurationRef", sDefaultIc},
                           {"defaultSourceFileRef", s_UntId},
                           {"startTimeStamp", sStart}});
    }
    if (m_context.method) {
        WriteUserParam("flow rate",
                       XsdDouble(m_context.method->dFlowRate * s_MicrolitersPerMilliliter),
                       "xsd:double", &s_MicrolitersPerMinute);
    }
    if (m_context.spectra) {
        // What the spectrum source declares beside its instrument and offset, once for the run.
        const Lc::ISpectrumSourceDeclaration& source = *m_context.spectra->pSource;
        WriteUserParam("spectrum collection id", std::to_string(source.SpectrumCollectionId()),
                       "xsd:int");
        WriteUserParam("spectrum source description", source.Description());
        WriteUserParam("spectrum source instrument id", source.InstrumentId());
    }
}

void MzmlWriter::WriteFileDescription() {
    m_xml.Open("fileDescription");
    m_xml.Open("fileContent");
    std::vector<const CvTerm*> arrContent;
    if (m_context.spectra) arrContent.push_back(&s_AbsorptionSpectrum);
    for (const auto& pDecl : m_context.arrDeclarations) {
        const TraceTerms& terms = TermsForTrace(*pDecl);
        if (terms.bFileContent && std::find(arrContent.begin(), arrContent.end(),
                                            terms.pChromatogramType) == arrContent.end()) {
            arrContent.push_back(terms.pChromatogramType);
        }
    }
    for (const CvTerm* pTerm : arrContent) WriteCvParam(*pTerm);
    m_xml.Close("fileContent");

    const std::vector<SourceFile> arrSources = SourceFiles();
    const std::vector<std::string> arrDigests = m_sourceDigests.get();
    std::size_t iDigest = 0;
    m_xml.Open("sourceFileList", {{"count", std::to_string(arrSources.size())}});
    for (const SourceFile& source : arrSources) {
        std::string sSha1;
        if (source.sId == s_SampleInfoId) {
            Sha1 sha;
            sha.Update(m_context.sampleInfo->data(), m_context.sampleInfo->size());
            sSha1 = sha.FinishHex();
        } else {
            sSha1 = arrDigests.at(iDigest++);
        }
        m_xml.Open("sourceFile", {{"id", source.sId},
                                  {"name", FileNameOf(source.sPath)},
                                  {"location", DirectoryUri(source.sPath)}});
        WriteCvParam(*source.pNativeId);
        if (source.pFormat) WriteCvParam(*source.pFormat);
        WriteCvParam(s_Sha1, sSha1);
        WriteUserParam("file format", source.sFormat);
        m_xml.Close("sourceFile");
    }
    m_xml.Close("sourceFileList");
    m_xml.Close("fileDescription");
}

void MzmlWriter::WriteSampleList() {
    if (!m_context.sampleInfo) return;
    const auto& arrBytes = *m_context.sampleInfo;
    m_xml.Open("sampleList", {{"count", "1"}});
    const SampleInfoDocument doc = ReadSampleInfoDocument(arrBytes);
    const std::optional<std::string> sName = SampleInfoSampleName(doc);
    m_xml.Open("sample", {{"id", s_SampleId}, {"name", sName ? *sName : m_context.BaseName()}});
    if (sName) WriteCvParam(s_SampleName, *sName);
    const auto arrFields = FlattenSampleInfo(doc);
    if (arrFields) {
        for (const auto& field : *arrFields) WriteUserParam(field.sName, field.sValue);
    }
    WriteUserParam("sampleinfo.xml fields",
                   arrFields ? "read" : "not read: the file is not well-formed XML");
    WriteUserParam(s_SampleInfoFilename, Base64String(arrBytes.data(), arrBytes.size()),
                   "xsd:base64Binary");
    m_xml.Close("sample");
    m_xml.Close("sampleList");
}

void MzmlWriter::WriteInstrumentConfigurations() {
    m_xml.Open("instrumentConfigurationList", {{"count", std::to_string(m_arrInstruments.size())}});
    for (const std::string& sInstrument : m_arrInstruments) {
        m_xml.Open("instrumentConfiguration", {{"id", InstrumentConfigurationId(sInstrument)}});
        WriteCvParam(s_InstrumentModel);
        WriteUserParam("instrument", sInstrument);
        if (m_context.method) {
            // The method's detectors of this instrument, each named by its entry in the table.
            for (const MethodDetector& detector : m_context.method->arrDetectors) {
                if (detector.sInstrument != sInstrument) continue;
                const std::string sDetector = "detector " + std::to_string(detector.iEntry);
                WriteUserParam(sDetector, detector.sName);
                WriteUserParam(sDetector + " kind", detector.KindName());
                WriteUserParam(sDetector + " kind code", std::to_string(detector.iKind), "xsd:int");
                if (detector.HasWavelength()) {
                    WriteUserParam(sDetector + " wavelength", std::to_string(detector.iWavelength),
                                   "xsd:int", &s_Nanometer);
                }
            }
        }
        m_xml.Close("instrumentConfiguration");
    }
    m_xml.Close("instrumentConfigurationList");
}

void MzmlWriter::WriteDataProcessing() {
    m_xml.Open("dataProcessingList", {{"count", "1"}});
    m_xml.Open("dataProcessing", {{"id", s_DataProcessingId}});
    int iOrder = 0;
    auto method = [&](const CvTerm& term, std::string_view sStep) {
        m_xml.Open("processingMethod",
                   {{"order", std::to_string(iOrder++)}, {"softwareRef", s_SoftwareId}});
        WriteCvParam(term);
        if (!sStep.empty()) WriteUserParam("step", sStep);
        m_xml.Close("processingMethod");
    };
    const TimeOptions times = m_context.Options().Times();
    method(s_ConversionToMzml, "");
    method(s_DataProcessingAction,
           times.bMinutes
               ? "times read in minutes from the time traces, handed out in seconds "
                 "(x 60), written in minutes (/ 60)"
               : "times read in minutes from the time traces, written in seconds (x 60)");
    if (times.bApplyOffsets) {
        method(s_DataProcessingAction,
               "each trace's and the spectra's time offset added to their times (x 60 seconds)");
    }
    method(s_DataProcessingAction, "absorbances read in mAU, written in absorbance units (/ 1000)");
    method(s_DataProcessingAction,
           "flow read in milli units, written in micro units (x 1000): uL/min");
    method(s_DataProcessingAction, "pressures read in bar, written in pascal (x 100000, exact)");
    if (m_context.method) {
        method(s_DataProcessingAction,
               "the method's flow rate read in mL/min, written in uL/min (x 1000)");
    }
    method(s_DataProcessingAction,
           "first point of a trace dropped where its first time exceeds its second");
    if (m_context.Options().mzmlPrecision == MzmlPrecision::Float32) {
        method(s_DataProcessingAction, "every array rounded to 32-bit floats");
    }
    m_xml.Close("dataProcessing");
    m_xml.Close("dataProcessingList");
}

void MzmlWriter::WriteCvParam(const CvTerm& term, std::string_view sValue, const CvTerm* pUnit) {
    if (pUnit) {
        m_xml.Empty("cvParam", {{"cvRef", term.sCvRef},
                                {"accession", term.sAccession},
                                {"name", term.sName},
                                {"value", sValue},
                                {"unitCvRef", pUnit->sCvRef},
                                {"unitAccession", pUnit->sAccession},
                                {"unitName", pUnit->sName}});
    } else {
        m_xml.Empty("cvParam", {{"cvRef", term.sCvRef},
                                {"accession", term.sAccession},
                                {"name", term.sName},
                                {"value", sValue}});
    }
}

void MzmlWriter::WriteUserParam(std::string_view sName, std::string_view sValue,
                                std::string_view sType, const CvTerm* pUnit) {
    if (pUnit) {
        m_xml.Empty("userParam", {{"name", sName},
                                  {"type", sType},
                                  {"value", sValue},
                                  {"unitCvRef", pUnit->sCvRef},
                                  {"unitAccession", pUnit->sAccession},
                                  {"unitName", pUnit->sName}});
    } else {
        m_xml.Empty("userParam", {{"name", sName}, {"type", sType}, {"value", sValue}});
    }
}

void MzmlWriter::WriteBinaryArray(std::span<const double> arr, std::size_t nDefaultLength,
                                  const CvTerm& arrayTerm, std::string_view sArrayName,
                                  const CvTerm* pUnit, std::string_view sUnitFallback,
                                  ValueMap map) {
    m_encoder.Prepare(arr.data(), arr.size(), map);
    const std::string sEncoded = std::to_string(m_encoder.EncodedLength());
    if (arr.size() == nDefaultLength) {
        m_xml.Open("binaryDataArray", {{"encodedLength", sEncoded}});
    } else {
        m_xml.Open("binaryDataArray",
                   {{"arrayLength", std::to_string(arr.size())}, {"encodedLength", sEncoded}});
    }
    WriteCvParam(m_encoder.PrecisionTerm());
    WriteCvParam(m_encoder.CompressionTerm());
    WriteCvParam(arrayTerm, sArrayName, pUnit);
    if (!sUnitFallback.empty()) WriteUserParam("unit", sUnitFallback);
    m_xml.Indent();
    m_xml.Raw("<binary>");
    m_encoder.Write(m_xml);
    m_xml.Raw("</binary>\n");
    m_xml.Close("binaryDataArray");
}

std::string MzmlWriter::InstrumentConfigurationId(const std::string& sInstrument) const {
    const auto it = std::find(m_arrInstruments.begin(), m_arrInstruments.end(), sInstrument);
    return "IC" + std::to_string(it - m_arrInstruments.begin());
}

void MzmlWriter::BeginSpectra(const Lc::ISpectrumSourceDeclaration& source, std::int32_t nSpectra) {
    EnsureHeader();
    m_arrAxis.assign(source.XAxis().begin(), source.XAxis().end());
    m_sSpectraInstrument = InstrumentConfigurationId(source.Instrument());
    m_spectraScale = TimeScaleFor(m_context.Options().Times(), source.TimeOffset());
    // What every spectrum repeats is made once.
    m_sSpectraTimeOffset = XsdDouble(source.TimeOffset());
    m_wavelengthRange.reset();
    if (const auto range = NumberRange(m_arrAxis))
        m_wavelengthRange = std::pair{XsdDouble(range->first), XsdDouble(range->second)};
    m_xml.Open("spectrumList", {{"count", std::to_string(nSpectra)},
                                {"defaultDataProcessingRef", s_DataProcessingId}});
    m_bSpectrumList = true;
}

void MzmlWriter::AddSpectrum(std::int32_t iIndex, double dTime,
                             const Lc::DoubleArray& arrIntensity) {
    const auto i = static_cast<std::size_t>(iIndex);
    const std::string sId = MzmlIndex::SpectrumId(i);
    const std::uint64_t nOffset =
        m_xml.Open("spectrum", {{"index", std::to_string(i)},
                                {"id", sId},
                                {"defaultArrayLength", std::to_string(arrIntensity.size())},
                                {"sourceFileRef", s_U2Id}});
    m_index.AddSpectrum(nOffset);
    WriteCvParam(s_AbsorptionSpectrum);
    WriteCvParam(s_ProfileSpectrum);
    if (m_wavelengthRange) {
        WriteCvParam(s_LowestWavelength, m_wavelengthRange->first, &s_Nanometer);
        WriteCvParam(s_HighestWavelength, m_wavelengthRange->second, &s_Nanometer);
    }
    WriteUserParam("time offset", m_sSpectraTimeOffset, "xsd:double", &s_Minute);
    m_xml.Open("scanList", {{"count", "1"}});
    WriteCvParam(s_NoCombination);
    m_xml.Open("scan", {{"instrumentConfigurationRef", *m_sSpectraInstrument}});
    WriteCvParam(s_ScanStartTime, XsdDouble(m_spectraScale(dTime)), &TimeUnit());
    m_xml.Close("scan");
    m_xml.Close("scanList");
    m_xml.Open("binaryDataArrayList", {{"count", "2"}});
    WriteBinaryArray(m_arrAxis, arrIntensity.size(), s_WavelengthArray, {}, &s_Nanometer, {});
    WriteBinaryArray(arrIntensity, arrIntensity.size(), s_IntensityArray, {}, &s_AbsorbanceUnit, {},
                     ValueMap{.dDivide = s_MauPerAu});
    m_xml.Close("binaryDataArrayList");
    m_xml.Close("spectrum");
}

void MzmlWriter::EndSpectra() {
    m_xml.Close("spectrumList");
    m_bSpectrumList = false;
}

void MzmlWriter::WriteTraceParams(const Lc::ITraceDeclaration& decl, const TraceTerms& terms,
                                  const MethodDetector* pDetector) {
    WriteCvParam(*terms.pChromatogramType);
    WriteCvParam(s_ChromatogramTitle, decl.Description());
    WriteUserParam("trace id", std::to_string(decl.TraceId()), "xsd:int");
    WriteUserParam("description", decl.Description());
    WriteUserParam("instrument", decl.Instrument());
    WriteUserParam("instrument id", decl.InstrumentId());
    WriteUserParam("time offset", XsdDouble(decl.TimeOffset()), "xsd:double", &s_Minute);
    WriteUserParam("trace kind", TraceTypeName(decl.Type()));
    WriteUserParam("trace kind code", std::to_string(static_cast<std::int32_t>(decl.Type())),
                   "xsd:int");
    WriteUserParam("trace unit", UnitName(decl.TraceUnit()));
    WriteUserParam("trace unit code", std::to_string(static_cast<std::int32_t>(decl.TraceUnit())),
                   "xsd:int");
    if (const auto* pColumn = dynamic_cast<const Lc::ITraceDeclarationColumn*>(&decl)) {
        WriteUserParam("column", std::to_string(pColumn->Column()), "xsd:int");
    }
    if (const auto* pPump = dynamic_cast<const Lc::ITraceDeclarationPump*>(&decl)) {
        WriteUserParam("pump", std::to_string(pPump->Pump()), "xsd:int");
    }
    if (const auto* pSolvent = dynamic_cast<const Lc::ITraceDeclarationPumpSolvent*>(&decl)) {
        WriteUserParam("solvent", std::to_string(pSolvent->Solvent()), "xsd:int");
    }
    if (pDetector) {
        // The method's detector entry that describes the trace (the table in the instrument
        // configuration of its instrument).
        WriteUserParam("detector", pDetector->sName);
        WriteUserParam("detector entry", std::to_string(pDetector->iEntry), "xsd:int");
        if (pDetector->HasWavelength()) {
            WriteUserParam("detector wavelength", std::to_string(pDetector->iWavelength), "xsd:int",
                           &s_Nanometer);
        }
    }
}

const MethodDetector* MzmlWriter::DetectorOf(const Lc::ITraceDeclaration& decl) const {
    if (!m_context.method) return nullptr;
    const auto& arrDecls = m_context.arrDeclarations;
    const auto it = std::find_if(arrDecls.begin(), arrDecls.end(),
                                 [&](const auto& pDecl) { return pDecl.get() == &decl; });
    if (it == arrDecls.end()) return nullptr;
    return DetectorOfDeclaration(*m_context.method, arrDecls,
                                 static_cast<std::size_t>(it - arrDecls.begin()));
}

const CvTerm& MzmlWriter::TimeUnit() const noexcept {
    return m_context.Options().bMinutes ? s_Minute : s_Second;
}

void MzmlWriter::AddPeaks(const Lc::ITraceDeclaration&, const PeakTrace& peaks) {
    m_peaks = peaks;
}

void MzmlWriter::WritePeakParams(const PeakTrace& peaks) {
    const auto& arrPeaks = peaks.table.arrPeaks;
    WriteUserParam("peaks", std::to_string(arrPeaks.size()), "xsd:int");
    WriteUserParam("peak area unit", peaks.sUnit.empty() ? "s" : peaks.sUnit + "*s");
    WriteUserParam("peak height unit", peaks.sUnit);
    const auto time = [&](double dSeconds) {
        return XsdDouble(ShownPeakTime(dSeconds, peaks.scale));
    };
    for (const Peaks::Peak& p : arrPeaks) {
        const std::string sPeak = "peak " + std::to_string(p.iNumber) + " ";
        WriteUserParam(sPeak + "retention time", time(p.dRetention), "xsd:double", &TimeUnit());
        WriteUserParam(sPeak + "start time", time(p.dStart), "xsd:double", &TimeUnit());
        WriteUserParam(sPeak + "end time", time(p.dEnd), "xsd:double", &TimeUnit());
        WriteUserParam(sPeak + "width at half height", time(p.dWidthHalf), "xsd:double",
                       &TimeUnit());
        WriteUserParam(sPeak + "area", XsdDouble(p.dArea), "xsd:double");
        WriteUserParam(sPeak + "area percent", XsdDouble(p.dAreaPercent), "xsd:double", &s_Percent);
        WriteUserParam(sPeak + "height", XsdDouble(p.dHeight), "xsd:double");
        WriteUserParam(sPeak + "baseline", p.sBaseline);
    }
}

void MzmlWriter::AddTrace(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data) {
    // A peak table belongs to the trace right after it only.
    const std::optional<PeakTrace> peaks = std::exchange(m_peaks, std::nullopt);
    EnsureHeader();
    if (m_bSpectrumList) EndSpectra();
    if (!m_bChromatogramList) {
        m_xml.Open("chromatogramList", {{"count", std::to_string(m_context.TraceCount())},
                                        {"defaultDataProcessingRef", s_DataProcessingId}});
        m_bChromatogramList = true;
    }
    const TraceTerms& terms = TermsForTrace(decl);
    // The first MS detector trace is the total ion current chromatogram that readers find as "TIC".
    const bool bTic = terms.kind == MzmlTraceKind::MsDetector && !m_bTic;
    if (bTic) m_bTic = true;
    const std::string sId = bTic ? std::string(s_TicId) : TraceId(decl);
    const std::size_t nLength = data.Values().size();
    const std::uint64_t nOffset =
        m_xml.Open("chromatogram", {{"index", std::to_string(m_nChromatograms)},
                                    {"id", sId},
                                    {"defaultArrayLength", std::to_string(nLength)}});
    m_index.AddChromatogram(sId, nOffset);
    ++m_nChromatograms;
    WriteTraceParams(decl, terms, DetectorOf(decl));
    if (peaks) WritePeakParams(*peaks);
    m_xml.Open("binaryDataArrayList", {{"count", "2"}});
    const TimeScale scale = TimeScaleFor(m_context.Options().Times(), decl.TimeOffset());
    WriteBinaryArray(data.Times(), nLength, s_TimeArray, {}, &TimeUnit(), {}, TimeMap(scale));
    const std::string sArrayName =
        terms.pValueArray == &s_NonStandardArray ? NonStandardArrayName(decl) : std::string();
    WriteBinaryArray(data.Values(), nLength, *terms.pValueArray, sArrayName, terms.pValueUnit,
                     terms.sUnitFallback,
                     ValueMap{.dMultiply = terms.dScale, .dDivide = terms.dDivisor});
    m_xml.Close("binaryDataArrayList");
    m_xml.Close("chromatogram");
}

void MzmlWriter::EndChromatograms() {
    if (m_bChromatogramList) m_xml.Close("chromatogramList");
    m_bChromatogramList = false;
}

void MzmlWriter::Finish() {
    EnsureHeader();
    if (m_bSpectrumList) EndSpectra();
    EndChromatograms();
    m_xml.Close("run");
    m_xml.Close("mzML");
    if (m_bIndexed) {
        m_index.WriteTrailer(m_xml);
        m_xml.Close("indexedmzML");
    }
    m_xml.Flush();
    m_pFile->Commit();
    const TimeOptions times = m_context.Options().Times();
    m_context.Record({m_pFile->Target().filename().string(), "acquisition", "mzml", std::nullopt,
                      std::string(times.Symbol()), times.bApplyOffsets,
                      m_context.Options().peaks.has_value()});
}

std::unique_ptr<FormatWriter> MakeMzmlWriter(ExportContext& context) {
    return std::make_unique<MzmlWriter>(context);
}

}  // namespace Norv::Pevo::Export::Mzml
