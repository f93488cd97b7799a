// AndiPeaks: the peak-processing results of an ANDI chromatography file (the template's
// category C2): the global attributes peak_processing_results_table_name,
// peak_processing_results_comments and peak_processing_method_name, and one entry per peak
// along the dimension peak_number in the template's peak variables (docs/cli.md, ANDI).
//
// Defined while the file is in define mode, written after it. A table without peaks defines
// the attributes only (classic netCDF has no empty dimension but the record dimension, which
// an empty trace's point_number may hold).
//
//   const AndiPeakVariables vars = DefineAndiPeaks(file, peaks, decl, times);
//   file.EndDefinitions();
//   PutAndiPeaks(file, vars, peaks);
#pragma once

#include <vector>

#include "contracts/ITraceDeclaration.h"
#include "export/andi/NetcdfClassicFile.h"
#include "export/format/PeakTables.h"
#include "host/TimeScale.h"

namespace Norv::Pevo::Export {

struct AndiPeakVariables {
    std::vector<int> arrFloats;  // the float variables, in the order PutAndiPeaks fills them
    int iName = -1;              // peak_name
    int iStartCode = -1;         // peak_start_detection_code
    int iStopCode = -1;          // peak_stop_detection_code
};

AndiPeakVariables DefineAndiPeaks(NetcdfClassicFile& file, const PeakTrace& peaks,
                                  const Lc::ITraceDeclaration& decl, const TimeOptions& times);
void PutAndiPeaks(NetcdfClassicFile& file, const AndiPeakVariables& vars, const PeakTrace& peaks);

}  // namespace Norv::Pevo::Export
