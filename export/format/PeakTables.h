// PeakTables: the peak table of a trace as the hosts write it: found on the trace's own clock
// (seconds, shifted by its time offset when asked) and written as `duzu2 peaks` writes it, as
// CSV (a row per peak) or as a JSON document of kind "peaks". The export's CSV and JSON formats
// write one such file per chromatogram trace (`<trace file stem>.peaks.csv`), so that a file
// of the export and the command's output for the same trace are the same bytes.
//
// docs/cli.md (peaks) gives the columns; docs/peaks.md the figures. Pure functions over their
// arguments, safe from any thread.
//
//   PeakTrace trace = FindTracePeaks(decl, data, times, options);
//   WritePeakCsv(out, {trace}, times);
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "contracts/ITraceDataCollection.h"
#include "contracts/ITraceDeclaration.h"
#include "host/JsonWriter.h"
#include "host/TimeScale.h"
#include "peaks/PeakFinder.h"

namespace Norv::Pevo::Export {

// One trace's peaks, with what the outputs say about the trace.
struct PeakTrace {
    std::string sId;           // the trace id, or "signal" for a DAD band signal
    std::string sDescription;  // as `duzu2 traces` shows it, or the band
    std::string sUnit;         // of the values
    TimeScale scale;           // how its times are shown
    Peaks::PeakTable table;    // times in seconds on the shifted clock
};

// Whether the peak table of an export covers the trace: every trace a detector gave (UV, DAD,
// MS, analog inputs), not the pump's pressures, flow and solvent composition.
bool HasPeakTable(const Lc::ITraceDeclaration& decl);

// The times as the peak table's clock: seconds, shifted by the offset the scale adds.
std::vector<double> PeakClockTimes(std::span<const double> arrTimes, const TimeScale& scale);

// The peaks of a declared trace, its times shown as `times` asks. Raises std::invalid_argument
// (FindPeaks) for a trace with a NaN, an infinity or times that do not increase.
PeakTrace FindTracePeaks(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data,
                         const TimeOptions& times, const Peaks::PeakOptions& options);

// A time or duration of the peak table (seconds, on the shifted clock) in the shown unit.
double ShownPeakTime(double dSeconds, const TimeScale& scale);

// The peak tables as `duzu2 peaks --format csv` and `--format json` write them.
void WritePeakCsv(std::ostream& out, const std::vector<PeakTrace>& arrTraces,
                  const TimeOptions& times);
void WritePeakJson(std::ostream& out, const std::vector<PeakTrace>& arrTraces,
                   const TimeOptions& times);

// The options a peak table was found with, as members of the open JSON object: peak_width_s,
// threshold, noise, min_height, min_area, windows_s, negative, skim_ratio, deconvolution,
// dead_time_s, noise_window_s, noise_window_widths (times in minutes, "_min", with
// times.bMinutes); null for what was left to be estimated or chosen.
void WritePeakParameters(JsonWriter& json, const Peaks::PeakOptions& options,
                         const TimeOptions& times);

// The name of the peak table file beside a trace file: "trace-00-uv-254nm.peaks.csv" for
// "trace-00-uv-254nm.csv".
std::string PeakTableFileName(const std::string& sTraceFile);

}  // namespace Norv::Pevo::Export
