// PeakMark: one integrated peak as a picture shows it on its trace: the apex marked with its
// retention time, and the area between the trace and the peak's baseline shaded, the baseline
// drawn from the peak's start to its end.
//
// Times are in seconds on the trace's clock as the picture draws it (its time offset added
// when the picture applies offsets); values in the trace's unit. A plain value.
#pragma once

#include <vector>

namespace Norv::Pevo::Plot {

struct PeakMark {
    double dApex = 0.0;       // s, the retention time
    double dHeight = 0.0;     // above the baseline at the apex (below for a negative peak)
    double dStart = 0.0;      // s
    double dStartBase = 0.0;  // the baseline's value at the start
    double dEnd = 0.0;        // s
    double dEndBase = 0.0;    // the baseline's value at the end

    // The baseline's value at `t` (the straight line from the start to the end).
    double BaseAt(double t) const noexcept {
        return dEnd > dStart ? dStartBase + (dEndBase - dStartBase) * (t - dStart) / (dEnd - dStart)
                             : dStartBase;
    }
};

using PeakMarks = std::vector<PeakMark>;

}  // namespace Norv::Pevo::Plot
