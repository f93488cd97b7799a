// PlotRequest: what picture of an acquisition to draw: the traces, the time window, the time
// unit, whether the declarations' time offsets are applied, the size, and whether the DAD map or
// spectra are wanted instead of the chromatograms.
//
// Times (window, spectra) are in the picture's time unit and, with bApplyOffsets, include the
// offsets, as the time axis shows them (host/TimeScale.h: t + 60 x offset seconds). A plain
// value.
//
//   PlotRequest request;
//   request.arrSpectrumTimes = {2.4, 4.3};   // spectra nearest 2.4 and 4.3 min
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Norv::Pevo::Plot {

enum class TimeUnit { Minutes, Seconds };

struct PlotRequest {
    enum class Picture { Chromatograms, DadMap, Spectra };

    Picture picture = Picture::Chromatograms;
    std::vector<std::int32_t> arrTraceIds;  // none: every trace (the DAD traces for the map)
    std::optional<double> dFrom;            // window start, in timeUnit
    std::optional<double> dTo;              // window end, in timeUnit
    TimeUnit timeUnit = TimeUnit::Minutes;  // `duzu2 plot` asks for seconds unless --minutes
    bool bApplyOffsets = false;             // each trace's (spectrum source's) offset added
    std::vector<double> arrSpectrumTimes;   // for Picture::Spectra, in timeUnit
    int iWidth = 1000;
    int iHeight = 800;
};

}  // namespace Norv::Pevo::Plot
