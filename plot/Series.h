// Series: one line of a panel: the name the legend gives it, its colour and its points,
// already reduced to the columns of the picture, and the peaks to mark on it.
//
// A plain value; the panel that holds it owns it.
#pragma once

#include <string>
#include <vector>

#include "plot/Colour.h"
#include "plot/ColumnReducer.h"
#include "plot/PeakMark.h"

namespace Norv::Pevo::Plot {

struct Series {
    std::string sName;  // in the legend
    Colour colour;
    ReducedLine line;
    // Its peaks, in the picture's time unit (already converted from PeakMark's seconds), each
    // with its retention time as the label to draw over the apex.
    struct Peak {
        PeakMark mark;
        std::string sLabel;
    };
    std::vector<Peak> arrPeaks;
};

}  // namespace Norv::Pevo::Plot
