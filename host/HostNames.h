// HostNames: the words the exports use for the host's trace kinds and units.
//
// Stable names, part of the documented output: "chromatogram", "pressure", ... for trace kinds;
// "detector_signal", "pressure", ... for units; and the CSV column a trace's values go in
// with its unit ("signal_mAU", "signal_counts", "pressure_bar", "flow_µL/min",
// "solvent_composition_%", and "value" for a trace without unit). The physical unit of each
// host unit and of each declaration, as a symbol ("mAU", "counts", "bar", "µL/min", "%", "nm";
// empty for none) is here too, for every format to use.
// Values outside the host's enumerations get "type_<n>" and "unit_<n>". Pure functions, safe
// from any thread.
#pragma once

#include <string>
#include <string_view>

#include "contracts/HostTypes.h"
#include "contracts/ITraceDeclaration.h"

namespace Norv::Pevo::Export {

std::string TraceTypeName(Lc::TraceType type);
std::string UnitName(Lc::Unit unit);
// The physical unit of values in `unit` (UTF-8; "" for Unit::None and unknown units).
std::string_view UnitSymbol(Lc::Unit unit);
// The CSV header of a trace's value column: the quantity and its unit symbol.
std::string_view ValueColumnName(Lc::Unit unit);

// Whether a declaration is a mass spectrometer's trace: the reader describes every
// chromatogram of an MS detector entry "MS (<detector>)", whatever its code.
bool IsMassSpectrometerTrace(const Lc::ITraceDeclaration& decl);
// The physical unit of a declaration's values: as UnitSymbol of its unit, but "counts" for the
// detector signal of a mass spectrometer.
std::string_view UnitSymbol(const Lc::ITraceDeclaration& decl);
// The CSV header of a declaration's value column ("signal_counts" for an MS trace).
std::string_view ValueColumnName(const Lc::ITraceDeclaration& decl);

inline constexpr std::string_view s_TimeColumn = "time_s";
inline constexpr std::string_view s_WavelengthColumn = "wavelength_nm";
inline constexpr std::string_view s_TraceIdColumn = "trace_id";
inline constexpr std::string_view s_GenericValueColumn = "value";

}  // namespace Norv::Pevo::Export
