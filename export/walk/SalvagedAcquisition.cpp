/*
 * Serves an acquisition whose analysis cannot be opened through the same interface, so that the
 * export can walk what still reads. The constructor does the finding: it reads the method record
 * and the offsets, declares the traces in one pass over the blocks, then opens the spectra, which
 * depend on the DAD trace found in that pass. Module errors met on the way become entries in
 * m_notes instead of ending the rescue. The getters answer from the tables built then and read
 * trace values from the file on each call, until Close or the destructor releases the readers.
 * OpenAnalysisOrRescue chooses between the analysis and this reader.
 */
#include "export/walk/SalvagedAcquisition.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "analysis/Analysis.h"
#include "analysis/FileChecks.h"
#include "analysis/KwsOffsets.h"
#include "export/format/ExportSchema.h"
#include "host/AcquisitionMethod.h"
#include "host/TraceFileReader.h"
#include "records/TraceDataCollection.h"
#include "records/TraceDeclaration.h"
#include "spectra/SpectrumCollection.h"
#include "spectra/SpectrumSourceDeclaration.h"
#include "spectra/UvDataWrapper.h"
#include "utilities/Utilities.h"

namespace Norv::Pevo::Export {

namespace DuzU2 = Lc::DuzU2;
using DuzU2::Analysis;
using Lc::TraceType;
using Lc::Unit;

// What the time offsets are, as far as they can be told.
struct SalvageOffsets {
    std::optional<AcquisitionMethod> method;  // none when the method record cannot be read
    // Set whenever the method is missing; it then becomes the reason given for the unknown fields
    // of each chromatogram.
    std::string sMethodProblem;
    std::optional<double> dLc2;  // minutes; none when they cannot be told
    std::optional<double> dMs;
    // Set when the method was read but its offsets could not be. Without a method it stays empty,
    // as sMethodProblem already gives the reason.
    std::string sOffsetProblem;
};

namespace {

// The flow rate and the slice width must exceed this before anything is divided by them.
constexpr double s_Epsilon = std::numeric_limits<double>::epsilon();
// Marks an offset that cannot be told, as 0 would pass for a known one. NaN compares unequal even
// to itself, so test for it with std::isnan.
constexpr double s_UnknownOffset = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint32_t s_MinU2Version = 0x100;
constexpr std::int32_t s_SpectrumCollectionId = 0;

// The LC2 and MS offset values of the .kws file, read as the analysis reads them.
std::pair<double, double> ReadKwsOffsetValues(const std::string& sKwsPath) {
    const DuzU2::KwsOffsets offsets = DuzU2::ReadKwsOffsets(sKwsPath);
    // An offset the file does not give counts as 0, not as unknown.
    return {offsets.dLc2.value_or(0.0), offsets.dMs.value_or(0.0)};
}

// A chromatogram described from its detector entry as the analysis describes it, or, with `sWhy`,
// with what cannot be told named in `unknown`. No entry: the start values.
std::shared_ptr<Lc::ITraceDeclaration> ChromatogramDeclaration(
    std::int16_t code, std::int32_t traceId, const MethodDetector* pDetector,
    const std::string& sWhy, const SalvageOffsets& offsets, UnknownFields& unknown) {
    std::string sDescription;
    std::string sInstrument;
    double dOffset = 0.0;
    Unit unit = Unit::None;
    if (!sWhy.empty()) {
        // Appended rather than assigned, because DeclareTraces may already have listed "trace_id".
        unknown.arrFields.insert(unknown.arrFields.end(),
                                 {"description", "instrument", "time_offset", "unit"});
        unknown.sReason = sWhy;
        dOffset = s_UnknownOffset;
    } else if (pDetector) {
        const std::int32_t iKind = pDetector->iKind;
        sInstrument = pDetector->sInstrument;
        using Record = DuzU2::PROCEDURESTRUCT;
        if (Record::IsLcDetectorKind(iKind)) {
            sDescription =
                code == DuzU2::Utilities::s_CodeDad
                    ? fmt::format(fmt::runtime(Analysis::s_DadTraceFormat), pDetector->sName)
                    : fmt::format(fmt::runtime(Analysis::s_UvTraceFormat), pDetector->iWavelength);
        } else if (Record::IsMsDetectorKind(iKind)) {
            sDescription = fmt::format(fmt::runtime(Analysis::s_MsTraceFormat), pDetector->sName);
        }
        // Only LC2 and MS detectors have an offset that can be unknown; for other kinds 0 is the
        // known value.
        const std::optional<double> dKnown = iKind == Record::s_DetectorKindLc2 ? offsets.dLc2
                                             : Record::IsMsDetectorKind(iKind)  ? offsets.dMs
                                                                                : 0.0;
        dOffset = dKnown.value_or(s_UnknownOffset);
        // Just the offset is in doubt here: an LC2 detector keeps its description, instrument and
        // unit when the sample file cannot be read.
        if (!dKnown) {
            unknown.arrFields.push_back("time_offset");
            unknown.sReason = offsets.sOffsetProblem;
        }
        unit = Unit::DetectorSignal;
        // Must follow the general case, since it overrides the description and unit set there. The
        // time offset is kept.
        if (DuzU2::Utilities::ToLowerInvariant(sInstrument) == Analysis::s_AnalogOnly) {
            sInstrument = "Analog Input";
            sDescription = "Analog Only";
            unit = Unit::None;
        }
    }
    // With neither a reason nor an entry, the declaration has empty texts, offset 0 and no unit,
    // and nothing is listed as unknown.
    return std::make_shared<DuzU2::TraceDeclaration>(std::move(sDescription),
                                                     std::move(sInstrument), "", dOffset, traceId,
                                                     DuzU2::Utilities::MapTraceType(code), unit);
}

}  // namespace

SalvagedAcquisition::SalvagedAcquisition(const DuzU2::AcquisitionFiles& files,
                                         ExportProblem openError)
    : m_files(files) {
    m_notes.openError = std::move(openError);
    SalvageOffsets offsets;
    try {
        m_pReader = std::make_unique<TraceFileReader>(m_files.sUntPath);
        // The method record has its own handler, so that losing it costs the descriptions and
        // offsets but not the traces themselves.
        try {
            offsets.method = MethodOf(m_pReader->MethodRecord());
        } catch (const DuzU2::DuzU2Error& e) {
            const ExportProblem problem = ProblemOfError(e);
            offsets.sMethodProblem = "the method record cannot be read: " + problem.sMessage;
            m_notes.arrLost.push_back(
                {"method record", std::nullopt, std::nullopt, std::nullopt, problem});
        }
        DeclareTraces(offsets);
    } catch (const DuzU2::DuzU2Error& e) {
        // With no reader, OpenSpectra cannot rule out a DAD trace and so still tries the spectra
        // file.
        m_pReader.reset();
        m_notes.arrLost.push_back(
            {"trace file", std::nullopt, std::nullopt, std::nullopt, ProblemOfError(e)});
    }
    // Has to run after DeclareTraces, whose findings on the DAD trace decide whether the spectra
    // are offered and how they are described.
    OpenSpectra();
}

SalvagedAcquisition::~SalvagedAcquisition() {
    // Not Close, which raises when the acquisition is already closed; an exception leaving a
    // destructor would end the program.
    Dispose();
}

// Fills both offsets in minutes, or leaves both empty with a reason. A value of 0.05 at a flow
// rate of 0.5 gives 0.1 minutes. Without a method there is no flow rate, and so nothing to
// compute.
void SalvagedAcquisition::ReadOffsets(SalvageOffsets& offsets) {
    // From the .kws file or the instrument record, over the flow rate.
    if (!offsets.method) return;
    const double dFlow = offsets.method->dFlowRate;
    // Written as a negation so that a NaN flow rate also ends here. The offsets are then known to
    // be 0, and neither source is read.
    if (!(dFlow > s_Epsilon)) {
        offsets.dLc2 = 0.0;
        offsets.dMs = 0.0;
        return;
    }
    // Chosen before the try block because the handler needs it to name the source that failed.
    const char* pszSource = m_files.arrKwsPaths.empty() ? "instrument record" : "sample file";
    try {
        std::pair<double, double> values;
        if (m_files.arrKwsPaths.size() > 1) {
            // Caught below like a read error: nothing tells which file applies, so the offsets
            // become unknown and the sample file is listed as lost.
            throw DuzU2::InvalidArgumentError("the directory holds more than one .kws file");
        } else if (m_files.arrKwsPaths.size() == 1) {
            values = ReadKwsOffsetValues(m_files.arrKwsPaths.front());
        } else {
            const auto info = m_pReader->InstrumentRecord();
            values = {info.OffsetLc2(), info.OffsetMs()};
        }
        // Assigned only after both values were read, so a failure cannot leave one offset set and
        // the other empty.
        offsets.dLc2 = values.first / dFlow;
        offsets.dMs = values.second / dFlow;
    } catch (const DuzU2::DuzU2Error& e) {
        const ExportProblem problem = ProblemOfError(e);
        offsets.sOffsetProblem = "the LC2 and MS time offsets cannot be told: " + problem.sMessage;
        m_notes.arrLost.push_back({pszSource, std::nullopt, std::nullopt, std::nullopt, problem});
    }
}

// Where the times of a trace of `code` in block i come from: the latest time trace of its
// code, unless a damaged block since then may have been a later one.
SalvagedAcquisition::TraceBlocks SalvagedAcquisition::TimesOfBlock(
    std::int16_t i, std::int16_t code, const std::map<std::int16_t, std::int16_t>& mapTimeTraces,
    std::optional<std::int16_t> iLastDamaged) {
    // When neither optional field gets set, GetTraceDataCollection computes the times from the
    // slice width.
    TraceBlocks where{i, std::nullopt, std::nullopt};
    const std::int16_t timeCode = DuzU2::Utilities::MapToTimeTraceType(code);
    const auto itTime = mapTimeTraces.find(timeCode);
    // With a time trace in block 2, a damaged block 1 does no harm, as block 2 is the later one. A
    // damaged block 5 does: a trace in block 7 might belong to it, so its times are unknown rather
    // than taken from block 2.
    if (timeCode == DuzU2::Utilities::s_NoTimeTrace) {
        // Times from its own slice width, whatever came before.
    } else if (itTime != mapTimeTraces.end() && !(iLastDamaged && *iLastDamaged > itTime->second)) {
        where.iTimeBlock = itTime->second;
    } else if (iLastDamaged) {
        where.sTimesUnknown = fmt::format(
            "its times cannot be told: damaged block {} before it may have been its time trace",
            *iLastDamaged);
    }
    return where;
}

namespace {

// The detector entry of the iChromatogram-th chromatogram, or null: with the reason in sWhy
// when the entry cannot be told, with sWhy empty when the table has no entry left for it.
const MethodDetector* DetectorOfChromatogram(const SalvageOffsets& offsets,
                                             std::size_t iChromatogram,
                                             std::optional<std::int16_t> iLastDamaged,
                                             std::string& sWhy) {
    // Entries are matched by position, the first chromatogram to the first entry and so on. One
    // damaged block may have taken an entry, which puts the match in doubt for each chromatogram
    // after it.
    if (!offsets.method) {
        sWhy = offsets.sMethodProblem;
    } else if (iLastDamaged) {
        sWhy = fmt::format("damaged block {} before it may have taken a detector entry",
                           *iLastDamaged);
    } else if (iChromatogram < offsets.method->arrDetectors.size()) {
        // Points into offsets.method, so it must not be kept longer than the offsets.
        return &offsets.method->arrDetectors[iChromatogram];
    }
    return nullptr;
}

// Why a trace block is left out: a placeholder, as the analysis refuses it.
ExportProblem PlaceholderProblem() {
    return {std::string(s_KindDataProblem),
            "it holds a placeholder trace (code 8), which the analysis refuses"};
}

// Why what a trace is cannot be told for sure after a damaged block.
std::string DamagedBefore(std::int16_t iDamaged) {
    return fmt::format("damaged block {} before it may or may not have been a declared trace",
                       iDamaged);
}

}  // namespace

// Numbers the declared traces from 0 in block order. For blocks holding times, a chromatogram,
// damage and another chromatogram, block 1 gets id 0, the damaged block 2 is listed with the
// likely id 1, and block 3 gets id 2 with its trace_id marked unknown.
void SalvagedAcquisition::DeclareTraces(SalvageOffsets& offsets) {
    // Comes first because the chromatogram declarations below use the offsets.
    ReadOffsets(offsets);
    const std::int16_t nBlocks = m_pReader->TraceCount();
    std::map<std::int16_t, std::int16_t> mapTimeTraces;  // time-trace code -> latest block
    std::optional<std::int16_t> iLastDamaged;            // the latest damaged block so far
    std::size_t iChromatogram = 0;                       // detector entries taken so far
    std::int32_t iNextId = 0;
    for (std::int16_t i = 0; i < nBlocks; ++i) {
        TraceBlock block;
        try {
            block = m_pReader->ReadTrace(i);
        } catch (const DuzU2::DuzU2Error& e) {
            // What the block held cannot be told; the likeliest is one declared trace.
            m_notes.arrLost.push_back({"trace block",
                                       iLastDamaged ? std::nullopt : std::optional(iNextId), i,
                                       std::nullopt, ProblemOfError(e)});
            // Set only after the loss is noted, since the note looks at the earlier value: the
            // first damaged block is listed with its likely id, later ones without, as the count
            // is no longer sure.
            iLastDamaged = i;
            // Keeps the likely id free, so that no later trace is written under it.
            ++iNextId;
            continue;
        }
        if (DuzU2::Utilities::IsTimeTraceCode(block.code)) {
            // A later time trace of the same code replaces this one for the traces that follow.
            // Traces already declared keep theirs, as their block number was copied.
            mapTimeTraces[block.code] = i;
            continue;
        }
        // The block did read, so what it is is known. It takes no id and does not put the ids of
        // later traces in doubt, unlike a damaged block.
        if (block.code == DuzU2::Utilities::s_CodeChromDummy) {
            m_notes.arrLost.push_back(
                {"trace block", std::nullopt, i, std::nullopt, PlaceholderProblem()});
            continue;
        }
        const bool bChromatogram = DuzU2::Utilities::IsChromatogramCode(block.code);
        if (!DuzU2::Utilities::IsDeclaredTraceCode(block.code))
            continue;  // ignored, as the analysis does

        const std::int32_t traceId = iNextId++;
        TraceBlocks where = TimesOfBlock(i, block.code, mapTimeTraces, iLastDamaged);

        UnknownFields unknown;
        if (iLastDamaged) unknown.arrFields.push_back("trace_id");
        std::shared_ptr<Lc::ITraceDeclaration> pDecl;
        if (bChromatogram) {
            std::string sWhy;
            // The count goes up even when no entry can be used, so that it stays equal to the
            // chromatograms met so far.
            const MethodDetector* pDetector =
                DetectorOfChromatogram(offsets, iChromatogram++, iLastDamaged, sWhy);
            pDecl = ChromatogramDeclaration(block.code, traceId, pDetector, sWhy, offsets, unknown);
        } else {
            pDecl = Analysis::DeclareMiscTrace(block.code, traceId);
        }
        // A reason already given by the chromatogram is kept. This fills in the one for other
        // traces, where only the id is in doubt.
        if (unknown.sReason.empty() && iLastDamaged) unknown.sReason = DamagedBefore(*iLastDamaged);
        if (!unknown.arrFields.empty()) m_notes.unknownOf[traceId] = unknown;
        m_notes.blockOf[traceId] = i;
        // The first DAD trace stands for the spectra. Its index is taken before the declaration is
        // appended, so it equals the position the declaration is about to get.
        if (block.code == DuzU2::Utilities::s_CodeDad && !m_iDad) {
            m_iDad = m_arrDecls.size();
            m_bDadCertain = !iLastDamaged;
        }
        m_arrDecls.push_back(std::move(pDecl));
        m_blocksOf[traceId] = std::move(where);
    }
    // Lets OpenSpectra offer the spectra although no DAD trace was read.
    if (!m_iDad && iLastDamaged) m_bDadCertain = false;  // a damaged block may have been one
}

void SalvagedAcquisition::OpenSpectra() {
    // An acquisition without a spectra file has lost nothing, so nothing is noted.
    if (!m_files.sU2Path) return;
    // Offered as the analysis offers them: with a DAD trace, or when a damaged block may hold one.
    if (!m_iDad && m_bDadCertain && m_pReader) return;
    try {
        const std::uint32_t uVersion =
            DuzU2::CheckFileVersion(*m_files.sU2Path, s_MinU2Version, "U2");
        m_pUvWrapper = std::make_shared<DuzU2::UvDataWrapper>(*m_files.sU2Path, uVersion);
    } catch (const DuzU2::DuzU2Error& e) {
        // The wrapper stays null, and the getters then report that there are no spectra.
        m_notes.arrLost.push_back(
            {"spectra", std::nullopt, std::nullopt, std::nullopt, ProblemOfError(e)});
        return;
    }
    const Lc::ITraceDeclaration* pDad = m_iDad ? m_arrDecls[*m_iDad].get() : nullptr;
    // What is unknown of the DAD trace is unknown of the spectra too, since they take its
    // instrument and offset.
    const auto itUnknown = pDad ? m_notes.unknownOf.find(pDad->TraceId()) : m_notes.unknownOf.end();
    const auto& arrFields = itUnknown != m_notes.unknownOf.end() ? itUnknown->second.arrFields
                                                                 : std::vector<std::string>{};
    const bool bDadUnknown =
        std::find(arrFields.begin(), arrFields.end(), "instrument") != arrFields.end();
    if (!pDad || !m_bDadCertain || bDadUnknown) {
        UnknownFields unknown;
        // "instrument" must stay first: GetSpectrumSourceDeclarations looks at the first field to
        // tell this case from the one where only the time offset is unknown.
        unknown.arrFields = {"instrument", "instrument_id", "time_offset"};
        unknown.sReason = !pDad         ? "no DAD trace can be read to stand for the spectra"
                          : bDadUnknown ? itUnknown->second.sReason
                                        : "a damaged block before the DAD trace may have been "
                                          "the first one";
        m_notes.spectraUnknown = unknown;
    } else if (std::isnan(pDad->TimeOffset())) {
        m_notes.spectraUnknown = UnknownFields{{"time_offset"}, itUnknown->second.sReason};
    }
}

// Each public call runs this first, because Dispose resets the reader and the wrapper that the
// calls go on to use.
void SalvagedAcquisition::CheckOpen() const {
    if (m_bClosed)
        throw DuzU2::InvalidOperationError("Invalid operation: The acquisition has been closed");
}

std::vector<std::shared_ptr<Lc::ITraceDeclaration>> SalvagedAcquisition::GetTraceDeclarations() {
    CheckOpen();
    return m_arrDecls;
}

std::shared_ptr<Lc::ITraceDataCollection> SalvagedAcquisition::GetTraceDataCollection(
    std::int32_t traceId) {
    CheckOpen();
    const auto it = m_blocksOf.find(traceId);
    if (it == m_blocksOf.end())
        throw DuzU2::IndexOutOfRangeError(fmt::format("no trace {0} was rescued", traceId));
    const TraceBlocks& where = it->second;
    // The trace stays declared, but reading it raises, so that it is not written with times that
    // may belong to another trace.
    if (where.sTimesUnknown) throw ExportDataError(*where.sTimesUnknown);
    // Times first, then values, as the analysis reads them.
    std::optional<Lc::DoubleArray> arrTimes;
    TraceBlock block;
    if (where.iTimeBlock) {
        arrTimes = m_pReader->ReadTrace(*where.iTimeBlock).arrValues;
        block = m_pReader->ReadTrace(where.iBlock);
    } else {
        block = m_pReader->ReadTrace(where.iBlock);
        // The width works as points per unit of time: at 2.0 the points fall at 0, 0.5, 1.0 and so
        // on. If it is not above the threshold, the collection is made without times.
        if (block.dSliceWidth > s_Epsilon) {
            Lc::DoubleArray arrComputed(block.arrValues.size());
            for (std::size_t k = 0; k < arrComputed.size(); ++k)
                arrComputed[k] = static_cast<double>(k) / block.dSliceWidth;
            arrTimes = std::move(arrComputed);
        }
    }
    return std::make_shared<DuzU2::TraceDataCollection>(std::move(arrTimes),
                                                        std::move(block.arrValues));
}

std::vector<std::shared_ptr<Lc::ISpectrumSourceDeclaration>>
SalvagedAcquisition::GetSpectrumSourceDeclarations() {
    CheckOpen();
    if (!m_pUvWrapper) return {};
    // The wavelength axis as the analysis computes it, bounded by what the file can hold.
    double dMin = 0.0;
    double dMax = 0.0;
    m_pUvWrapper->GetUVMinMax(dMin, dMax);
    const std::int32_t nPoints = m_pUvWrapper->GetPointsPerSpectra();
    const std::optional<std::uintmax_t> nBytes = m_pUvWrapper->FileLength();
    // Checked before the axis is allocated, so a damaged count cannot ask for a huge array. The
    // length is divided instead of the count multiplied, which cannot overflow: 4000 bytes allow
    // at most 1000 points. The negative test must precede the cast to unsigned.
    if (nPoints < 0 || !nBytes || static_cast<std::uintmax_t>(nPoints) > *nBytes / 4) {
        throw DuzU2::InvalidOperationError(
            fmt::format("the spectra file cannot hold {0} data points per spectrum", nPoints));
    }
    Lc::DoubleArray arrAxis(static_cast<std::size_t>(nPoints), 0.0);
    // A single point has no step, and the formula below would divide by zero; with no points the
    // axis stays empty.
    if (nPoints == 1) {
        arrAxis[0] = dMin;
    } else if (nPoints > 1) {
        // Both ends are included: 5 points from 200 to 400 give a step of 50 and the values 200,
        // 250, 300, 350 and 400.
        const double dStep = (dMax - dMin) / static_cast<double>(nPoints - 1);
        for (std::size_t i = 0; i < arrAxis.size(); ++i)
            arrAxis[i] = dMin + static_cast<double>(i) * dStep;
    }
    const Lc::ITraceDeclaration* pDad = m_iDad ? m_arrDecls[*m_iDad].get() : nullptr;
    // If only the time offset is unknown, the DAD trace still describes the source, and the offset
    // copied from it is already NaN.
    const bool bKnown = pDad && !(m_notes.spectraUnknown &&
                                  m_notes.spectraUnknown->arrFields.front() == "instrument");
    return {std::make_shared<DuzU2::SpectrumSourceDeclaration>(
        std::move(arrAxis), Unit::Wavelength, "", bKnown ? pDad->Instrument() : "",
        bKnown ? pDad->InstrumentId() : "", s_SpectrumCollectionId,
        bKnown ? pDad->TimeOffset() : s_UnknownOffset)};
}

std::shared_ptr<Lc::ISpectrumCollection> SalvagedAcquisition::GetSpectrumCollection(
    std::int32_t spectrumCollectionId) {
    CheckOpen();
    // Without spectra the answer is null whatever the id, so an invalid id raises only when there
    // is a collection to ask for.
    if (!m_pUvWrapper) return nullptr;
    if (spectrumCollectionId != s_SpectrumCollectionId) {
        throw DuzU2::ArgumentOutOfRangeError(
            fmt::format("invalid index for spectrum collection: {0}", spectrumCollectionId));
    }
    return std::make_shared<DuzU2::SpectrumCollection>(m_pUvWrapper);
}

void SalvagedAcquisition::Refresh() {
    CheckOpen();
    throw DuzU2::NotSupportedError("SalvagedAcquisition::Refresh");
}

// A second Close raises, unlike a second Dispose.
void SalvagedAcquisition::Close() {
    CheckOpen();
    Dispose();
}

std::vector<std::uint8_t> SalvagedAcquisition::SampleInfo() {
    CheckOpen();
    // No sample info file gives empty bytes, whereas one that fails to read raises.
    if (!m_files.sSampleInfoPath) return {};
    return DuzU2::ReadWholeFile(*m_files.sSampleInfoPath);
}

// May run twice, from Close and again from the destructor: the wrapper is tested for null, and
// resetting an empty pointer does nothing.
void SalvagedAcquisition::Dispose() {
    m_bClosed = true;
    m_pReader.reset();
    if (m_pUvWrapper) {
        m_pUvWrapper->ReleaseRef();
        m_pUvWrapper.reset();
    }
}

std::unique_ptr<Lc::IAnalysis> OpenAnalysisOrRescue(const DuzU2::AcquisitionFiles& files,
                                                    bool bSalvage) {
    try {
        return std::make_unique<Analysis>(files);
    } catch (const DuzU2::DuzU2Error& e) {
        // Without salvage the caller gets the analysis's own error unchanged. Exceptions other
        // than the module's errors do not come here at all.
        if (!bSalvage) throw;
        // Keeps the opening error, which the manifest later gives as analysis_error.
        auto pRescue = std::make_unique<SalvagedAcquisition>(files, ProblemOfError(e));
        // Neither a trace nor the spectra read: nothing to rescue, and the analysis's error stands.
        if (pRescue->GetTraceDeclarations().empty() &&
            pRescue->GetSpectrumSourceDeclarations().empty())
            throw;
        return pRescue;
    }
}

}  // namespace Norv::Pevo::Export
