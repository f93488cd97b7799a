// TimeScale: how an output shows the times of one trace or spectrum source: in seconds (as the
// module hands them out) or in minutes, with or without the declaration's time offset added.
//
// The module's times are seconds; a declaration's time offset is in minutes (in our files the
// offset volume divided by the flow rate: mL over mL/min). It is the shift that lines the
// detector's trace up with the LC1 detectors': negative for a detector that sees each compound
// later, as an MS behind the UV cell does. With offsets applied, a time t becomes
// t + 60 * offset seconds. Without a shift the time is passed on bit for bit. The
// column and member names carry the unit ("time_s", "time_min"). Plain values; pure.
//
//   const TimeScale scale = TimeScaleFor(options.Times(), decl.TimeOffset());
//   csv.Field(scale.Name("time"));
//   csv.Number(scale(t));
#pragma once

#include <string>
#include <string_view>

namespace Norv::Pevo::Export {

// What was asked for on the command line (--minutes, --apply-offsets).
struct TimeOptions {
    bool bMinutes = false;       // times in minutes instead of seconds
    bool bApplyOffsets = false;  // each declaration's time offset added to its times

    std::string_view Symbol() const noexcept { return bMinutes ? "min" : "s"; }
};

inline constexpr double s_SecondsPerMinute = 60.0;
inline constexpr std::string_view s_TimeOffsetUnit = "min";  // the unit of every TimeOffset()

struct TimeScale {
    bool bMinutes = false;
    double dShiftSeconds = 0.0;  // added before the unit is changed

    double operator()(double dSeconds) const noexcept {
        const double d = dShiftSeconds == 0.0 ? dSeconds : dSeconds + dShiftSeconds;
        return bMinutes ? d / s_SecondsPerMinute : d;
    }
    // A time given in the shown unit (a window bound) back in the module's seconds.
    double ToSeconds(double dShown) const noexcept {
        const double d = bMinutes ? dShown * s_SecondsPerMinute : dShown;
        return dShiftSeconds == 0.0 ? d : d - dShiftSeconds;
    }
    std::string_view Symbol() const noexcept { return bMinutes ? "min" : "s"; }
    // `sBase` and the unit: "time_s", "first_time_min".
    std::string Name(std::string_view sBase) const {
        return std::string(sBase) + "_" + std::string(Symbol());
    }
};

// The scale for times of something whose time offset is `dOffsetMinutes`.
inline TimeScale TimeScaleFor(const TimeOptions& options, double dOffsetMinutes) {
    return TimeScale{options.bMinutes,
                     options.bApplyOffsets ? dOffsetMinutes * s_SecondsPerMinute : 0.0};
}

}  // namespace Norv::Pevo::Export
