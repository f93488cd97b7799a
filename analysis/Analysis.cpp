#include "analysis/Analysis.h"

#include <fmt/format.h>

#include <atomic>
#include <limits>
#include <map>

#include "analysis/AcquisitionFiles.h"
#include "analysis/FileChecks.h"
#include "analysis/KwsOffsets.h"
#include "analysis/XmlPullReader.h"
#include "contracts/Errors.h"
#include "contracts/PROCEDURESTRUCT.h"
#include "contracts/SHORTHWDSETUP_2.h"
#include "platform/ComInit.h"
#include "platform/DebugOutput.h"
#include "records/TraceDataCollection.h"
#include "records/TraceDeclaration.h"
#include "spectra/SpectrumCollection.h"
#include "spectra/SpectrumSourceDeclaration.h"
#include "spectra/UvDataWrapper.h"
#include "trace/TraceDataWrapper.h"
#include "utilities/Utilities.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

constexpr std::uint32_t s_MinUntVersion = 0x200;
constexpr std::uint32_t s_MinU2Version = 0x100;
constexpr std::size_t s_InitialTableCapacity = 8;
constexpr std::int32_t s_SpectrumCollectionId = 0;
constexpr std::string_view s_ClosedMessage =
    "Invalid operation: The analysis has already been closed";

// Process-wide: the component runtime is started once, by the first analysis.
std::atomic<bool> bInit{false};

void InitializeCom() {
    if (!bInit.exchange(true)) static_cast<void>(Platform::CoInitialize(nullptr));
}

}  // namespace

Analysis::Analysis(const std::string& sPath)
    : Analysis(LocateAcquisitionFilesKeepingListingError(sPath)) {}

Analysis::Analysis(const AcquisitionFiles& files) : m_Files(files) {
    m_pListTraceDecl.reserve(s_InitialTableCapacity);
    m_pListKWIndex.reserve(s_InitialTableCapacity);
    InitializeCom();
    CheckFiles();
    InitDeclarationTable();
}

// The members' destructors are the wrappers' last-resort clean-up when neither Close nor
// Dispose ran, also after a failed construction.
Analysis::~Analysis() = default;

void Analysis::CheckFiles() {
    const AcquisitionFiles& files = m_Files;
    const std::string& sPath = files.sUntPath;
    if (!RegularFileLength(sPath)) {
        throw InvalidArgumentError(fmt::format("The file {0} does not exist.", sPath));
    }
    static_cast<void>(CheckFileVersion(sPath, s_MinUntVersion, "Unt"));
    m_pTraceDataWrapper = std::make_unique<TraceDataWrapper>(sPath);

    // A directory that cannot be listed fails the checks only where the .kws files are looked
    // for; until then the .u2 file and sampleinfo.xml are found by their exact names.
    if (files.sU2Path) {
        const std::uint32_t uVersion = CheckFileVersion(*files.sU2Path, s_MinU2Version, "U2");
        m_pUvDataWrapper = std::make_shared<UvDataWrapper>(*files.sU2Path, uVersion);
    }
    m_SampleInfoPath = files.sSampleInfoPath;
    if (files.listingError) throw *files.listingError;
    if (files.arrKwsPaths.size() > 1) {
        throw InvalidArgumentError(
            fmt::format("the directory {0} contains more than one .kws file", DirectoryOf(sPath)));
    }
    if (files.arrKwsPaths.size() == 1) m_KwsPath = files.arrKwsPaths.front();
}

void Analysis::GetMethodInfo(PROCEDURESTRUCT& info) {
    CheckOpen();
    m_pTraceDataWrapper->GetMethodInfo(info);
}

void Analysis::CheckOpen() const {
    if (!m_pTraceDataWrapper) throw InvalidOperationError(std::string(s_ClosedMessage));
}

void Analysis::InitTimeOffsets(double flowRate) {
    if (!(flowRate > std::numeric_limits<double>::epsilon())) return;
    if (m_KwsPath) {
        ReadKwsOffsets(*m_KwsPath);
    } else {
        SHORTHWDSETUP_2 info;
        m_pTraceDataWrapper->GetInstrumentInfo(info);
        m_dTimeOffsetLc2 = info.OffsetLc2();
        m_dTimeOffsetMs = info.OffsetMs();
    }
    m_dTimeOffsetLc2 /= flowRate;
    m_dTimeOffsetMs /= flowRate;
}

void Analysis::ReadKwsOffsets(const std::string& sKwsPath) {
    const KwsOffsets offsets = DuzU2::ReadKwsOffsets(sKwsPath);
    if (offsets.dLc2) m_dTimeOffsetLc2 = *offsets.dLc2;
    if (offsets.dMs) m_dTimeOffsetMs = *offsets.dMs;
}

void Analysis::InitDeclarationTable() {
    PROCEDURESTRUCT info;
    m_pTraceDataWrapper->GetMethodInfo(info);
    InitTimeOffsets(info.FlowRate());

    const std::int16_t nTraces = m_pTraceDataWrapper->GetNumOfTraces();
    std::map<std::int16_t, std::int16_t> mapTimeTraces;  // time-trace code -> latest file index
    for (std::int16_t i = 0; i < nTraces; ++i) {
        const std::int16_t code = m_pTraceDataWrapper->GetTraceType(i);
        if (Utilities::IsTimeTraceCode(code)) {
            mapTimeTraces[code] = i;
            continue;
        }
        TraceIndexPair pair{Utilities::s_NoTimeTrace, i};
        const auto itTime = mapTimeTraces.find(Utilities::MapToTimeTraceType(code));
        if (itTime != mapTimeTraces.end()) {
            pair.first = itTime->second;
        } else {
            Platform::OutputDebugStringA("missing time trace");
        }
        auto pDecl = GetTraceDecl(code, info, static_cast<std::int32_t>(m_pListTraceDecl.size()));
        if (!pDecl) continue;
        m_pListKWIndex.push_back(pair);
        m_pListTraceDecl.push_back(std::move(pDecl));
        if (code == Utilities::s_CodeDad && m_DadIndex == -1) {
            m_DadIndex = static_cast<std::int32_t>(m_pListTraceDecl.size()) - 1;
        }
    }
}

std::shared_ptr<ITraceDeclaration> Analysis::GetTraceDecl(std::int16_t kwTraceType,
                                                          const PROCEDURESTRUCT& info,
                                                          std::int32_t traceId) {
    if (kwTraceType == Utilities::s_CodeChromDummy) {
        throw InvalidArgumentError("Unsupported trace type: TRACETYPE_CHROM_DUMMY");
    }
    if (Utilities::IsChromatogramCode(kwTraceType))
        return GetTraceDeclChrom(kwTraceType, info, traceId);
    if (Utilities::IsLcTraceCode(kwTraceType)) return GetTraceDeclMisc(kwTraceType, info, traceId);
    return nullptr;
}

std::shared_ptr<ITraceDeclaration> Analysis::GetTraceDeclChrom(std::int16_t kwTraceType,
                                                               const PROCEDURESTRUCT& info,
                                                               std::int32_t traceId) {
    std::string sDescription;
    std::string sInstrument;
    double dTimeOffset = 0.0;
    Unit unit = Unit::None;
    const TraceType traceType = Utilities::MapTraceType(kwTraceType);

    ++m_iOffset;
    while (m_iOffset < PROCEDURESTRUCT::s_DetectorCount &&
           info.DetectorKind(m_iOffset) == PROCEDURESTRUCT::s_DetectorKindEmpty) {
        ++m_iOffset;
    }
    if (m_iOffset < PROCEDURESTRUCT::s_DetectorCount) {
        const std::int32_t iKind = info.DetectorKind(m_iOffset);
        if (iKind >= PROCEDURESTRUCT::s_DetectorKindLc1 &&
            iKind <= PROCEDURESTRUCT::s_DetectorKindMsLast) {
            sInstrument = Utilities::DecodeAnsi(info.InstrumentName(iKind));
        }
        if (PROCEDURESTRUCT::IsLcDetectorKind(iKind)) {
            sDescription = kwTraceType == Utilities::s_CodeDad
                               ? fmt::format(fmt::runtime(s_DadTraceFormat),
                                             Utilities::DecodeAnsi(info.DetectorName(m_iOffset)))
                               : fmt::format(fmt::runtime(s_UvTraceFormat),
                                             info.DetectorWavelength(m_iOffset));
            dTimeOffset =
                iKind == PROCEDURESTRUCT::s_DetectorKindLc1 ? m_dTimeOffsetLc1 : m_dTimeOffsetLc2;
        } else if (PROCEDURESTRUCT::IsMsDetectorKind(iKind)) {
            sDescription = fmt::format(fmt::runtime(s_MsTraceFormat),
                                       Utilities::DecodeAnsi(info.DetectorName(m_iOffset)));
            dTimeOffset = m_dTimeOffsetMs;
        }
        unit = Unit::DetectorSignal;
        if (Utilities::ToLowerInvariant(sInstrument) == s_AnalogOnly) {
            sInstrument = "Analog Input";
            sDescription = "Analog Only";
            unit = Unit::None;
        }
    }
    return std::make_shared<TraceDeclaration>(std::move(sDescription), std::move(sInstrument), "",
                                              dTimeOffset, traceId, traceType, unit);
}

std::shared_ptr<ITraceDeclaration> Analysis::GetTraceDeclMisc(std::int16_t kwTraceType,
                                                              const PROCEDURESTRUCT& /*info*/,
                                                              std::int32_t traceId) {
    return DeclareMiscTrace(kwTraceType, traceId);
}

std::shared_ptr<ITraceDeclaration> Analysis::DeclareMiscTrace(std::int16_t kwTraceType,
                                                              std::int32_t traceId) {
    const TraceType traceType = Utilities::MapTraceType(kwTraceType);
    auto pump = [&](const char* psz, std::int32_t iPump) -> std::shared_ptr<ITraceDeclaration> {
        return std::make_shared<TraceDeclarationPump>(psz, "", "", 0.0, traceId, traceType,
                                                      Unit::Pressure, iPump);
    };
    auto solvent = [&](const char* psz,
                       std::int32_t iSolvent) -> std::shared_ptr<ITraceDeclaration> {
        return std::make_shared<TraceDeclarationPumpSolvent>(psz, "", "", 0.0, traceId, traceType,
                                                             Unit::SolventComposition, 1, iSolvent);
    };
    switch (kwTraceType) {
        case Utilities::s_CodePump1Pressure:
            return pump("LC Pump 1 Pressure", 1);
        case Utilities::s_CodePump2Pressure:
            return pump("LC Pump 2 Pressure", 2);
        case Utilities::s_CodeColumnPressure:
            return std::make_shared<TraceDeclarationColumn>("LC Column Pressure", "", "", 0.0,
                                                            traceId, traceType, Unit::Pressure, 1);
        case Utilities::s_CodeFlow:
            return std::make_shared<TraceDeclaration>("Flow", "", "", 0.0, traceId, traceType,
                                                      Unit::Flow);
        case Utilities::s_CodeSolventA:
            return solvent("Solvent A", 1);
        case Utilities::s_CodeSolventB:
            return solvent("Solvent B", 2);
        case Utilities::s_CodeSolventC:
            return solvent("Solvent C", 3);
        case Utilities::s_CodeSolventD:
            return solvent("Solvent D", 4);
        default:
            return std::make_shared<TraceDeclaration>("Unknown trace", "", "", 0.0, traceId,
                                                      traceType, Unit::None);
    }
}

std::vector<std::shared_ptr<ITraceDeclaration>> Analysis::GetTraceDeclarations() {
    CheckOpen();
    return m_pListTraceDecl;
}

std::shared_ptr<ITraceDataCollection> Analysis::GetTraceDataCollection(std::int32_t traceId) {
    CheckOpen();
    const auto nPairs = static_cast<std::int32_t>(m_pListKWIndex.size());
    if (traceId < 0 || traceId >= nPairs) {
        throw IndexOutOfRangeError(fmt::format(
            "Index for trace collection is out of range: index is {0}, number of traces is {1}",
            traceId, nPairs));
    }
    const auto [iTimeTrace, iTrace] = m_pListKWIndex[static_cast<std::size_t>(traceId)];
    // Times first, then values: each read reaches the component afresh.
    std::optional<DoubleArray> arrTimes = iTimeTrace == Utilities::s_NoTimeTrace
                                              ? m_pTraceDataWrapper->GetTimeTraceFor(iTrace)
                                              : m_pTraceDataWrapper->GetTraceData(iTimeTrace);
    DoubleArray arrValues = m_pTraceDataWrapper->GetTraceData(iTrace);
    return std::make_shared<TraceDataCollection>(std::move(arrTimes), std::move(arrValues));
}

bool Analysis::SpectraOffered() const noexcept {
    return m_pUvDataWrapper && m_DadIndex >= 0;
}

DoubleArray Analysis::CalculateUvXAxis() {
    double dMin = 0.0;
    double dMax = 0.0;
    m_pUvDataWrapper->GetUVMinMax(dMin, dMax);
    const std::int32_t nPoints = m_pUvDataWrapper->GetPointsPerSpectra();
    if (nPoints < 0) {
        throw InvalidOperationError(
            fmt::format("CalculateUvXAxis: the number of data points is negative: {0}", nPoints));
    }
    // The count sizes the axis: no more points than the .u2 file has room for, at 4 bytes each.
    const std::optional<std::uintmax_t> nU2Bytes = m_pUvDataWrapper->FileLength();
    if (!nU2Bytes || static_cast<std::uintmax_t>(nPoints) > *nU2Bytes / 4) {
        throw InvalidOperationError(fmt::format(
            "CalculateUvXAxis: {0} of {1} bytes cannot hold {2} data points per spectrum",
            m_pUvDataWrapper->Path(), nU2Bytes ? fmt::format("{0}", *nU2Bytes) : "unknown",
            nPoints));
    }
    DoubleArray arrAxis(static_cast<std::size_t>(nPoints), 0.0);
    if (nPoints == 1) {
        arrAxis[0] = dMin;
    } else if (nPoints > 1) {
        const double dStep = (dMax - dMin) / static_cast<double>(nPoints - 1);
        for (std::size_t i = 0; i < arrAxis.size(); ++i) {
            arrAxis[i] = dMin + static_cast<double>(i) * dStep;
        }
    }
    return arrAxis;
}

std::vector<std::shared_ptr<ISpectrumSourceDeclaration>> Analysis::GetSpectrumSourceDeclarations() {
    CheckOpen();
    if (!SpectraOffered()) return {};
    DoubleArray arrXAxis = CalculateUvXAxis();
    const ITraceDeclaration& dad = *m_pListTraceDecl[static_cast<std::size_t>(m_DadIndex)];
    return {std::make_shared<SpectrumSourceDeclaration>(std::move(arrXAxis), Unit::Wavelength, "",
                                                        dad.Instrument(), dad.InstrumentId(),
                                                        s_SpectrumCollectionId, dad.TimeOffset())};
}

std::shared_ptr<ISpectrumCollection> Analysis::GetSpectrumCollection(
    std::int32_t spectrumCollectionId) {
    CheckOpen();
    if (!SpectraOffered()) return nullptr;
    if (spectrumCollectionId != s_SpectrumCollectionId) {
        throw ArgumentOutOfRangeError(
            fmt::format("invalid index for spectrum collection: {0}", spectrumCollectionId));
    }
    return std::make_shared<SpectrumCollection>(m_pUvDataWrapper);
}

void Analysis::Refresh() {
    CheckOpen();
    throw NotSupportedError("Analysis::Refresh");
}

std::vector<std::uint8_t> Analysis::SampleInfo() {
    CheckOpen();
    if (!m_SampleInfoPath) return {};
    return ReadWholeFile(*m_SampleInfoPath);
}

void Analysis::Close() {
    CheckOpen();
    m_pTraceDataWrapper->Close();
    m_pTraceDataWrapper->Dispose();
    m_pTraceDataWrapper.reset();
    if (m_pUvDataWrapper) {
        m_pUvDataWrapper->Close();
        m_pUvDataWrapper->Dispose();
        m_pUvDataWrapper.reset();
    }
}

void Analysis::Dispose() {
    if (m_pTraceDataWrapper) {
        m_pTraceDataWrapper->Dispose();
        m_pTraceDataWrapper.reset();
    }
    if (m_pUvDataWrapper) {
        m_pUvDataWrapper->ReleaseRef();
        m_pUvDataWrapper.reset();
    }
}

}  // namespace Norv::Pevo::Lc::DuzU2
