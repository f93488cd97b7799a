// AcquisitionMethod: the method record of an acquisition as the hosts show and export it: the
// flow rate and the detector table, each detector with the declarations it describes.
//
// Read through the module's open analysis (Analysis::GetMethodInfo), or, for an acquisition
// that is not the module's (a rescue of a damaged one), from the .unt file through the reader
// component (TraceFileReader), since the host interfaces do not offer it. Each chromatogram
// declaration takes the next non-empty detector entry in table order, as the analysis declares
// them; DetectorOfDeclaration gives that entry. A plain value; any thread.
//
//   AcquisitionMethod method = ReadAcquisitionMethod(analysis, files.sUntPath);
//   const MethodDetector* pDetector = DetectorOfDeclaration(method, arrDecls, 2);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/IAnalysis.h"
#include "contracts/ITraceDeclaration.h"
#include "contracts/PROCEDURESTRUCT.h"

namespace Norv::Pevo::Export {

// The unit the method record holds the flow rate in.
inline constexpr std::string_view s_MethodFlowRateUnit = "mL/min";

// One non-empty entry of the method record's detector table.
struct MethodDetector {
    int iEntry = 0;                // position in the table, 0 to 7
    std::int32_t iKind = 0;        // 1 and 2: LC detectors; 3 and 4: MS detectors
    std::string sName;             // the detector's name ("DAD1")
    std::string sInstrument;       // the instrument of its kind, empty for kinds beyond 4
    std::int32_t iWavelength = 0;  // nm, as the entry holds it; only an LC detector has one

    // "LC1", "LC2", "MS" or "other".
    std::string_view KindName() const noexcept;
    // An LC detector (kind 1 or 2) with a wavelength above 0.
    bool HasWavelength() const noexcept {
        return Lc::DuzU2::PROCEDURESTRUCT::IsLcDetectorKind(iKind) && iWavelength > 0;
    }
};

struct AcquisitionMethod {
    double dFlowRate = 0.0;  // mL/min, as the record holds it
    std::vector<MethodDetector> arrDetectors;
};

// The method of a decoded method record.
AcquisitionMethod MethodOf(const Lc::DuzU2::PROCEDURESTRUCT& record);
// The method record of the .unt file at `sUntPath`, opened anew; raises the module's
// ComponentError.
AcquisitionMethod ReadAcquisitionMethod(const std::string& sUntPath);
// The method record of the open acquisition `analysis` of `sUntPath`: through the module's
// own reader when `analysis` is the module's Analysis (the .unt is not opened again), else as
// above. Raises the module's errors.
AcquisitionMethod ReadAcquisitionMethod(Lc::IAnalysis& analysis, const std::string& sUntPath);

// Whether a declaration is a chromatogram, which the analysis describes from a detector entry.
bool IsChromatogramDeclaration(const Lc::ITraceDeclaration& decl) noexcept;
// The detector entry that describes declaration `iDecl` of `arrDecls` (in table order), or null:
// not a chromatogram, or one beyond the table's non-empty entries.
const MethodDetector* DetectorOfDeclaration(
    const AcquisitionMethod& method,
    const std::vector<std::shared_ptr<Lc::ITraceDeclaration>>& arrDecls, std::size_t iDecl);

}  // namespace Norv::Pevo::Export
