/*
 * Maps the host's trace kinds and units to the fixed words, symbols and CSV headers of the
 * exports. The switches have no default branch, so a value they do not list drops to the return
 * after the switch. The overloads that take a declaration ask IsMassSpectrometerTrace first and
 * otherwise pass its unit to the overloads that take a unit. Returned views point at literals and
 * constants, so they stay valid.
 */
#include "host/HostNames.h"

namespace Norv::Pevo::Export {

using Lc::TraceType;
using Lc::Unit;

std::string TraceTypeName(TraceType type) {
    switch (type) {
        case TraceType::Chromatogram:
            return "chromatogram";
        case TraceType::DadChromatogram:
            return "dad_chromatogram";
        case TraceType::Chromatogram128:
            return "chromatogram_128";
        case TraceType::Pressure:
            return "pressure";
        case TraceType::SolventComposition:
            return "solvent_composition";
        case TraceType::Flow:
            return "flow";
        case TraceType::ChromatogramNoTimeTrace:
            return "chromatogram_no_time_trace";
        case TraceType::None:
            return "none";
    }
    // The number keeps unlisted kinds apart in the output: an unlisted 99 gives "type_99".
    return "type_" + std::to_string(static_cast<std::int32_t>(type));
}

std::string UnitName(Unit unit) {
    switch (unit) {
        case Unit::Wavelength:
            return "wavelength";
        case Unit::Flow:
            return "flow";
        case Unit::Pressure:
            return "pressure";
        case Unit::SolventComposition:
            return "solvent_composition";
        case Unit::DetectorSignal:
            return "detector_signal";
        case Unit::None:
            return "none";
    }
    return "unit_" + std::to_string(static_cast<std::int32_t>(unit));
}

std::string_view UnitSymbol(Unit unit) {
    switch (unit) {
        case Unit::Wavelength:
            return "nm";
        case Unit::Flow:
            return "\xC2\xB5L/min";  // µL/min: the module turns the stored mL/min into µL/min
        case Unit::Pressure:
            return "bar";
        case Unit::SolventComposition:
            return "%";
        case Unit::DetectorSignal:
            return "mAU";
        case Unit::None:
            break;
    }
    return "";
}

std::string_view ValueColumnName(Unit unit) {
    switch (unit) {
        case Unit::Flow:
            // The escape \xB5 ends at L because L is no hexadecimal digit; a letter from a to f
            // there would be read as part of it.
            return "flow_\xC2\xB5L/min";
        case Unit::Pressure:
            return "pressure_bar";
        case Unit::SolventComposition:
            return "solvent_composition_%";
        case Unit::DetectorSignal:
            return "signal_mAU";
        case Unit::Wavelength:
            return s_WavelengthColumn;
        case Unit::None:
            break;
    }
    return s_GenericValueColumn;
}

bool IsMassSpectrometerTrace(const Lc::ITraceDeclaration& decl) {
    // The unit is tested first, so a pressure trace described "MS (...)" keeps bar. The prefix
    // must match exactly, case and space included.
    return decl.TraceUnit() == Unit::DetectorSignal && decl.Description().starts_with("MS (");
}

std::string_view UnitSymbol(const Lc::ITraceDeclaration& decl) {
    return IsMassSpectrometerTrace(decl) ? "counts" : UnitSymbol(decl.TraceUnit());
}

std::string_view ValueColumnName(const Lc::ITraceDeclaration& decl) {
    return IsMassSpectrometerTrace(decl) ? "signal_counts" : ValueColumnName(decl.TraceUnit());
}

}  // namespace Norv::Pevo::Export
