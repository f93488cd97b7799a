/*
 * Turns a raw method record into a plain AcquisitionMethod and pairs trace declarations with its
 * detectors. Both ways of reading end in MethodOf: one takes the record from an analysis already
 * open, the other opens the .unt file anew. MethodOf drops empty table entries, and
 * DetectorOfDeclaration relies on that, since it matches by counting chromatograms.
 */
#include "host/AcquisitionMethod.h"

#include "analysis/Analysis.h"
#include "host/TraceFileReader.h"
#include "utilities/Utilities.h"

namespace Norv::Pevo::Export {

namespace DuzU2 = Lc::DuzU2;

std::string_view MethodDetector::KindName() const noexcept {
    using Record = DuzU2::PROCEDURESTRUCT;
    if (iKind == Record::s_DetectorKindLc1) return "LC1";
    if (iKind == Record::s_DetectorKindLc2) return "LC2";
    if (Record::IsMsDetectorKind(iKind)) return "MS";
    return "other";
}

AcquisitionMethod MethodOf(const DuzU2::PROCEDURESTRUCT& record) {
    AcquisitionMethod method;
    method.dFlowRate = record.FlowRate();
    for (int k = 0; k < DuzU2::PROCEDURESTRUCT::s_DetectorCount; ++k) {
        const std::int32_t iKind = record.DetectorKind(k);
        // Skipping makes an index into arrDetectors differ from the table position: with entries 0
        // and 3 filled, arrDetectors[1] has iEntry 3.
        if (iKind == DuzU2::PROCEDURESTRUCT::s_DetectorKindEmpty) continue;
        MethodDetector detector;
        detector.iEntry = k;
        detector.iKind = iKind;
        detector.sName = DuzU2::Utilities::DecodeAnsi(record.DetectorName(k));
        detector.iWavelength = record.DetectorWavelength(k);
        // InstrumentName is looked up by kind, not by k, so this range test must guard the call.
        if (iKind >= DuzU2::PROCEDURESTRUCT::s_DetectorKindLc1 &&
            iKind <= DuzU2::PROCEDURESTRUCT::s_InstrumentNameCount)
            detector.sInstrument = DuzU2::Utilities::DecodeAnsi(record.InstrumentName(iKind));
        method.arrDetectors.push_back(std::move(detector));
    }
    return method;
}

AcquisitionMethod ReadAcquisitionMethod(const std::string& sUntPath) {
    TraceFileReader reader(sUntPath);
    return MethodOf(reader.MethodRecord());
}

AcquisitionMethod ReadAcquisitionMethod(Lc::IAnalysis& analysis, const std::string& sUntPath) {
    if (auto* pModule = dynamic_cast<DuzU2::Analysis*>(&analysis)) {
        DuzU2::PROCEDURESTRUCT record;
        pModule->GetMethodInfo(record);
        return MethodOf(record);
    }
    return ReadAcquisitionMethod(sUntPath);
}

bool IsChromatogramDeclaration(const Lc::ITraceDeclaration& decl) noexcept {
    switch (decl.Type()) {
        case Lc::TraceType::Chromatogram:
        case Lc::TraceType::DadChromatogram:
        case Lc::TraceType::Chromatogram128:
        case Lc::TraceType::ChromatogramNoTimeTrace:
            return true;
        default:
            return false;
    }
}

const MethodDetector* DetectorOfDeclaration(
    const AcquisitionMethod& method,
    const std::vector<std::shared_ptr<Lc::ITraceDeclaration>>& arrDecls, std::size_t iDecl) {
    if (iDecl >= arrDecls.size() || !IsChromatogramDeclaration(*arrDecls[iDecl])) return nullptr;
    std::size_t nBefore = 0;
    for (std::size_t i = 0; i < iDecl; ++i) {
        if (IsChromatogramDeclaration(*arrDecls[i])) ++nBefore;
    }
    // For a chromatogram, another trace type and a chromatogram, iDecl 2 gives nBefore 1 and so
    // the second listed detector. The pointer goes into `method` and holds only while arrDetectors
    // is unchanged.
    return nBefore < method.arrDetectors.size() ? &method.arrDetectors[nBefore] : nullptr;
}

}  // namespace Norv::Pevo::Export
