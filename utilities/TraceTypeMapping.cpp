// The one table of known raw trace codes: host trace kind and time-trace code of each.
#include "utilities/Utilities.h"

namespace Norv::Pevo::Lc::DuzU2::Utilities {

namespace {

// Time-trace code of a trace of which no time trace is known.
constexpr std::int16_t s_NoKnownTimeTrace = 0;

}  // namespace

Lc::TraceType MapTraceType(std::int16_t kwTraceType) noexcept {
    switch (kwTraceType) {
        case s_CodeNoTimeTrace:
            return Lc::TraceType::ChromatogramNoTimeTrace;
        case s_CodeDad:
            return Lc::TraceType::DadChromatogram;
        case s_CodeChrom4:
            return Lc::TraceType::Chromatogram;
        case s_CodeChromDummy:
            return Lc::TraceType::None;  // a placeholder has no kind
        case s_CodeChrom128:
            return Lc::TraceType::Chromatogram128;
        case s_CodePump1Pressure:
        case s_CodePump2Pressure:
        case s_CodeColumnPressure:
            return Lc::TraceType::Pressure;
        case s_CodeFlow:
            return Lc::TraceType::Flow;
        case s_CodeSolventA:
        case s_CodeSolventB:
        case s_CodeSolventC:
        case s_CodeSolventD:
            return Lc::TraceType::SolventComposition;
        default:
            return Lc::TraceType::None;
    }
}

std::int16_t MapToTimeTraceType(std::int16_t kwTraceType) noexcept {
    switch (kwTraceType) {
        case s_CodeNoTimeTrace:
            return s_NoTimeTrace;
        case s_CodeDad:
            return s_CodeTime32;
        case s_CodeChrom4:
            return s_CodeTime16;
        case s_CodeChromDummy:
            return s_NoKnownTimeTrace;  // a placeholder has no time trace
        case s_CodeChrom128:
            return s_CodeTime64;
        case s_CodePump1Pressure:
        case s_CodePump2Pressure:
        case s_CodeColumnPressure:
        case s_CodeFlow:
        case s_CodeSolventA:
        case s_CodeSolventB:
        case s_CodeSolventC:
        case s_CodeSolventD:
            return s_CodeTimeLc;
        default:
            return s_NoKnownTimeTrace;
    }
}

bool IsTimeTraceCode(std::int16_t kwTraceType) noexcept {
    switch (kwTraceType) {
        case s_CodeTime16:
        case s_CodeTime32:
        case s_CodeTime64:
        case s_CodeTimeLc:
            return true;
        default:
            return false;
    }
}

bool IsChromatogramCode(std::int16_t kwTraceType) noexcept {
    switch (kwTraceType) {
        case s_CodeNoTimeTrace:
        case s_CodeDad:
        case s_CodeChrom4:
        case s_CodeChrom128:
            return true;
        default:
            return false;
    }
}

bool IsLcTraceCode(std::int16_t kwTraceType) noexcept {
    return kwTraceType >= s_CodePump1Pressure && kwTraceType <= s_CodeSolventD;
}

bool IsDeclaredTraceCode(std::int16_t kwTraceType) noexcept {
    return IsChromatogramCode(kwTraceType) || IsLcTraceCode(kwTraceType);
}

}  // namespace Norv::Pevo::Lc::DuzU2::Utilities
