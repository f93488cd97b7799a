// AcquisitionFigure: the pictures of one acquisition, built through the host interfaces:
//
// - chromatograms: the detector traces overlaid, one panel per quantity (absorbance,
//   mass intensity, unitless signal), and below them smaller panels for pressure, flow and
//   solvent composition; time across;
// - the DAD map: the spectra as a heat map, time across and wavelength up, with the DAD
//   chromatogram above it on the same time axis;
// - spectra: the spectra nearest the times asked for, wavelength across.
//
// Memory is bounded by the picture: one trace or one spectrum is held at a time and reduced
// at once to the picture's pixel columns (ColumnReducer) or cells (HeatMap). The title is the
// sample name from sampleinfo.xml; the subtitle the file `sFile`, the .unt file, whose method
// record gives a DAD trace's legend its detector's wavelength. Raises PlotRequestError for a
// request the acquisition cannot meet, and the module's errors unchanged. Use from the thread
// that uses the analysis.
//
//   Figure figure = AcquisitionFigure::Build(analysis, request, "run7/run7.unt", fonts);
#pragma once

#include <string>

#include "contracts/IAnalysis.h"
#include "plot/Figure.h"
#include "plot/FontSet.h"
#include "plot/PlotRequest.h"

namespace Norv::Pevo::Plot {

class AcquisitionFigure {
public:
    static Figure Build(Lc::IAnalysis& analysis, const PlotRequest& request,
                        const std::string& sFile, const FontSet& fonts);
};

}  // namespace Norv::Pevo::Plot
