#include "export/mzml/MzmlTerms.h"

#include <array>

namespace Norv::Pevo::Export::Mzml {
namespace {

using Lc::TraceType;
using Lc::Unit;
using namespace Terms;

constexpr std::string_view s_MsPrefix = "MS (";
constexpr std::string_view s_AnalogDescription = "Analog Only";
constexpr std::string_view s_SolventArrayName = "solvent composition";

// The mzML side of each kind. Several rows share their terms; they are listed one by one so that
// the table reads as docs/cli.md does.
constexpr std::array<TraceTerms, 14> s_arrTable{{
    {MzmlTraceKind::UvDetector, "UV detector", &s_AbsorptionChromatogram, true, &s_IntensityArray,
     &s_AbsorbanceUnit, "", 1.0, s_MauPerAu},
    {MzmlTraceKind::DadDetector, "DAD detector", &s_AbsorptionChromatogram, true, &s_IntensityArray,
     &s_AbsorbanceUnit, "", 1.0, s_MauPerAu},
    {MzmlTraceKind::MsDetector, "MS detector", &s_TicChromatogram, true, &s_IntensityArray,
     &s_DetectorCounts, "", 1.0, 1.0},
    {MzmlTraceKind::AnalogInput, "analog input", &s_EmrChromatogram, true, &s_IntensityArray,
     nullptr, "", 1.0, 1.0},
    {MzmlTraceKind::DetectorWithoutEntry, "detector trace without detector entry",
     &s_EmrChromatogram, true, &s_IntensityArray, nullptr, "", 1.0, 1.0},
    {MzmlTraceKind::Pump1Pressure, "pump 1 pressure", &s_PressureChromatogram, false,
     &s_PressureArray, &s_Pascal, "", s_PascalPerBar, 1.0},
    {MzmlTraceKind::Pump2Pressure, "pump 2 pressure", &s_PressureChromatogram, false,
     &s_PressureArray, &s_Pascal, "", s_PascalPerBar, 1.0},
    {MzmlTraceKind::ColumnPressure, "column pressure", &s_PressureChromatogram, false,
     &s_PressureArray, &s_Pascal, "", s_PascalPerBar, 1.0},
    {MzmlTraceKind::Flow, "flow", &s_FlowRateChromatogram, false, &s_FlowRateArray,
     &s_MicrolitersPerMinute, "", 1.0, 1.0},
    {MzmlTraceKind::SolventA, "solvent A", &s_FlowRateChromatogram, false, &s_NonStandardArray,
     &s_Percent, "", 1.0, 1.0},
    {MzmlTraceKind::SolventB, "solvent B", &s_FlowRateChromatogram, false, &s_NonStandardArray,
     &s_Percent, "", 1.0, 1.0},
    {MzmlTraceKind::SolventC, "solvent C", &s_FlowRateChromatogram, false, &s_NonStandardArray,
     &s_Percent, "", 1.0, 1.0},
    {MzmlTraceKind::SolventD, "solvent D", &s_FlowRateChromatogram, false, &s_NonStandardArray,
     &s_Percent, "", 1.0, 1.0},
    {MzmlTraceKind::Other, "any other trace", &s_EmrChromatogram, true, &s_IntensityArray, nullptr,
     "", 1.0, 1.0},
}};

constexpr std::array<const CvTerm*, 39> s_arrAllTerms{
    &s_AbsorptionChromatogram,
    &s_TicChromatogram,
    &s_EmrChromatogram,
    &s_PressureChromatogram,
    &s_FlowRateChromatogram,
    &s_ChromatogramTitle,
    &s_AbsorptionSpectrum,
    &s_ProfileSpectrum,
    &s_LowestWavelength,
    &s_HighestWavelength,
    &s_NoCombination,
    &s_ScanStartTime,
    &s_TimeArray,
    &s_IntensityArray,
    &s_PressureArray,
    &s_FlowRateArray,
    &s_WavelengthArray,
    &s_NonStandardArray,
    &s_Float64,
    &s_Float32,
    &s_NoCompression,
    &s_ZlibCompression,
    &s_Sha1,
    &s_NoNativeIdFormat,
    &s_IndexNativeIdFormat,
    &s_CustomSoftware,
    &s_InstrumentModel,
    &s_ConversionToMzml,
    &s_DataProcessingAction,
    &s_DetectorCounts,
    &s_ParameterFile,
    &s_SampleName,
    &s_Second,
    &s_Minute,
    &s_AbsorbanceUnit,
    &s_Nanometer,
    &s_Percent,
    &s_MicrolitersPerMinute,
    &s_Pascal,
};

bool IsDetectorKind(TraceType type) {
    return type == TraceType::Chromatogram || type == TraceType::DadChromatogram ||
           type == TraceType::Chromatogram128 || type == TraceType::ChromatogramNoTimeTrace;
}

MzmlTraceKind PressureKind(const Lc::ITraceDeclaration& decl) {
    if (const auto* pPump = dynamic_cast<const Lc::ITraceDeclarationPump*>(&decl)) {
        return pPump->Pump() == 2 ? MzmlTraceKind::Pump2Pressure : MzmlTraceKind::Pump1Pressure;
    }
    return MzmlTraceKind::ColumnPressure;
}

MzmlTraceKind SolventKind(const Lc::ITraceDeclaration& decl) {
    const auto* pSolvent = dynamic_cast<const Lc::ITraceDeclarationPumpSolvent*>(&decl);
    switch (pSolvent ? pSolvent->Solvent() : 1) {
        case 2:
            return MzmlTraceKind::SolventB;
        case 3:
            return MzmlTraceKind::SolventC;
        case 4:
            return MzmlTraceKind::SolventD;
        default:
            return MzmlTraceKind::SolventA;
    }
}

}  // namespace

std::span<const TraceTerms> TraceTable() {
    return s_arrTable;
}

MzmlTraceKind ClassifyTrace(const Lc::ITraceDeclaration& decl) {
    switch (decl.TraceUnit()) {
        case Unit::Pressure:
            return PressureKind(decl);
        case Unit::Flow:
            return MzmlTraceKind::Flow;
        case Unit::SolventComposition:
            return SolventKind(decl);
        case Unit::DetectorSignal:
            if (decl.Description().starts_with(s_MsPrefix)) return MzmlTraceKind::MsDetector;
            return decl.Type() == TraceType::DadChromatogram ? MzmlTraceKind::DadDetector
                                                             : MzmlTraceKind::UvDetector;
        case Unit::None:
            if (decl.Description() == s_AnalogDescription) return MzmlTraceKind::AnalogInput;
            return IsDetectorKind(decl.Type()) ? MzmlTraceKind::DetectorWithoutEntry
                                               : MzmlTraceKind::Other;
        case Unit::Wavelength:
            break;
    }
    return MzmlTraceKind::Other;
}

const TraceTerms& TermsForTrace(const Lc::ITraceDeclaration& decl) {
    return s_arrTable[static_cast<std::size_t>(ClassifyTrace(decl))];
}

std::string NonStandardArrayName(const Lc::ITraceDeclaration& decl) {
    return decl.Description().empty() ? std::string(s_SolventArrayName) : decl.Description();
}

std::span<const CvTerm* const> AllTerms() {
    return s_arrAllTerms;
}

}  // namespace Norv::Pevo::Export::Mzml
