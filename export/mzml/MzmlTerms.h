// MzmlTerms: the one table of what each kind of trace becomes in mzML (chromatogram type, value
// array, unit), and every controlled-vocabulary term the mzML writer uses.
//
// Accessions and names are those of the PSI-MS vocabulary (psi-ms.obo, version s_PsiMsVersion)
// and the Unit Ontology (unit.obo) that Debian's openms-common ships; a test checks each against
// those files. Where the vocabulary has no term (a solvent composition chromatogram, the unit of
// an analog input), the table names the documented fallback; pressures go out in pascal, the
// pressure array's unit, and absorbances in absorbance units (AU: mAU / 1000), the one
// absorbance unit the vocabulary allows for an intensity array.
// docs/cli.md mirrors the table. Constants and pure functions, safe from any thread.
//
//   const TraceTerms& terms = TermsForTrace(decl);
//   terms.pChromatogramType->sAccession   // "MS:1003019" for a pump pressure
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "contracts/ITraceDeclaration.h"

namespace Norv::Pevo::Export::Mzml {

struct CvTerm {
    std::string_view sCvRef;      // "MS" or "UO", an id of the document's cvList
    std::string_view sAccession;  // "MS:1000812"
    std::string_view sName;       // "absorption chromatogram", exactly as the vocabulary has it
};

inline constexpr std::string_view s_PsiMsVersion = "4.1.28";
inline constexpr std::string_view s_UnitOntologyVersion = "12:10:2011";

namespace Terms {
// Chromatogram types (children of MS:1000626 "chromatogram type").
inline constexpr CvTerm s_AbsorptionChromatogram{"MS", "MS:1000812", "absorption chromatogram"};
inline constexpr CvTerm s_TicChromatogram{"MS", "MS:1000235", "total ion current chromatogram"};
inline constexpr CvTerm s_EmrChromatogram{"MS", "MS:1000811",
                                          "electromagnetic radiation chromatogram"};
inline constexpr CvTerm s_PressureChromatogram{"MS", "MS:1003019", "pressure chromatogram"};
inline constexpr CvTerm s_FlowRateChromatogram{"MS", "MS:1003020", "flow rate chromatogram"};
inline constexpr CvTerm s_ChromatogramTitle{"MS", "MS:1000809", "chromatogram title"};
// Spectra.
inline constexpr CvTerm s_AbsorptionSpectrum{"MS", "MS:1000806", "absorption spectrum"};
inline constexpr CvTerm s_ProfileSpectrum{"MS", "MS:1000128", "profile spectrum"};
inline constexpr CvTerm s_LowestWavelength{"MS", "MS:1000619", "lowest observed wavelength"};
inline constexpr CvTerm s_HighestWavelength{"MS", "MS:1000618", "highest observed wavelength"};
inline constexpr CvTerm s_NoCombination{"MS", "MS:1000795", "no combination"};
inline constexpr CvTerm s_ScanStartTime{"MS", "MS:1000016", "scan start time"};
// Binary data arrays (children of MS:1000513 "binary data array").
inline constexpr CvTerm s_TimeArray{"MS", "MS:1000595", "time array"};
inline constexpr CvTerm s_IntensityArray{"MS", "MS:1000515", "intensity array"};
inline constexpr CvTerm s_PressureArray{"MS", "MS:1000821", "pressure array"};
inline constexpr CvTerm s_FlowRateArray{"MS", "MS:1000820", "flow rate array"};
inline constexpr CvTerm s_WavelengthArray{"MS", "MS:1000617", "wavelength array"};
inline constexpr CvTerm s_NonStandardArray{"MS", "MS:1000786", "non-standard data array"};
inline constexpr CvTerm s_Float64{"MS", "MS:1000523", "64-bit float"};
inline constexpr CvTerm s_Float32{"MS", "MS:1000521", "32-bit float"};
inline constexpr CvTerm s_NoCompression{"MS", "MS:1000576", "no compression"};
inline constexpr CvTerm s_ZlibCompression{"MS", "MS:1000574", "zlib compression"};
// The file, its sources, the software and the processing.
inline constexpr CvTerm s_Sha1{"MS", "MS:1000569", "SHA-1"};
inline constexpr CvTerm s_NoNativeIdFormat{"MS", "MS:1000824", "no nativeID format"};
inline constexpr CvTerm s_IndexNativeIdFormat{"MS", "MS:1000774",
                                              "multiple peak list nativeID format"};
inline constexpr CvTerm s_CustomSoftware{"MS", "MS:1000799", "custom unreleased software tool"};
inline constexpr CvTerm s_InstrumentModel{"MS", "MS:1000031", "instrument model"};
inline constexpr CvTerm s_ConversionToMzml{"MS", "MS:1000544", "Conversion to mzML"};
inline constexpr CvTerm s_DataProcessingAction{"MS", "MS:1000543", "data processing action"};
inline constexpr CvTerm s_DetectorCounts{"MS", "MS:1000131", "number of detector counts"};
inline constexpr CvTerm s_ParameterFile{"MS", "MS:1000740", "parameter file"};
inline constexpr CvTerm s_SampleName{"MS", "MS:1000002", "sample name"};
// Units.
inline constexpr CvTerm s_Second{"UO", "UO:0000010", "second"};
inline constexpr CvTerm s_Minute{"UO", "UO:0000031", "minute"};
inline constexpr CvTerm s_AbsorbanceUnit{"UO", "UO:0000269", "absorbance unit"};
inline constexpr CvTerm s_Nanometer{"UO", "UO:0000018", "nanometer"};
inline constexpr CvTerm s_Percent{"UO", "UO:0000187", "percent"};
inline constexpr CvTerm s_MicrolitersPerMinute{"UO", "UO:0000271", "microliters per minute"};
inline constexpr CvTerm s_Pascal{"UO", "UO:0000110", "pascal"};
}  // namespace Terms

// The kinds of trace a declaration can be, as the table tells them apart.
enum class MzmlTraceKind {
    UvDetector,
    DadDetector,
    MsDetector,
    AnalogInput,
    DetectorWithoutEntry,
    Pump1Pressure,
    Pump2Pressure,
    ColumnPressure,
    Flow,
    SolventA,
    SolventB,
    SolventC,
    SolventD,
    Other,
};

struct TraceTerms {
    MzmlTraceKind kind;
    std::string_view sKind;           // for people: "UV detector"
    const CvTerm* pChromatogramType;  // the chromatogram's type
    bool bFileContent;                // the type is also a "data file content" term
    const CvTerm* pValueArray;        // the array the values go in
    const CvTerm* pValueUnit;         // the values' unit term, or null
    std::string_view sUnitFallback;   // the unit where the vocabulary has none, or ""
    double dScale;                    // the factor from the host's unit to the array's (bar to Pa)
    double dDivisor;                  // the host's units per unit of the array (mAU per AU)
};

// Pascal per bar. A pressure the module returns is a float widened to a double, so the product
// is exact (24 + 12 significant bits) and dividing by it gives the pressure back exactly.
inline constexpr double s_PascalPerBar = 100000.0;

// Milli-absorbance units per absorbance unit. An absorbance is written as the module's mAU
// divided by this: the correctly rounded quotient, the nearest double to the exact AU.
inline constexpr double s_MauPerAu = 1000.0;

// Every row, in the order of MzmlTraceKind.
std::span<const TraceTerms> TraceTable();
MzmlTraceKind ClassifyTrace(const Lc::ITraceDeclaration& decl);
const TraceTerms& TermsForTrace(const Lc::ITraceDeclaration& decl);
// The name of a non-standard value array (the value of its MS:1000786 parameter).
std::string NonStandardArrayName(const Lc::ITraceDeclaration& decl);

// Every term the writer may write, for the check against the vocabulary files.
std::span<const CvTerm* const> AllTerms();

}  // namespace Norv::Pevo::Export::Mzml
