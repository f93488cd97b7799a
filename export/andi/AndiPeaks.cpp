/*
 * Adds a trace's peak table to a netCDF file in two steps: DefineAndiPeaks declares attributes,
 * dimensions and variables, and PutAndiPeaks later fills them. Both walk the table from
 * PeakVariables, whose order links a variable's id to its figures by index. The calls must come in
 * this order and with the same peaks, because the dimension sizes are fixed by the first.
 */
#include "export/andi/AndiPeaks.h"

#include <cmath>
#include <functional>
#include <string>

#include "export/andi/AndiAttributes.h"
#include "export/andi/AndiTimeAxis.h"
#include "export/format/ExportVersion.h"
#include "host/NumberFormat.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::size_t s_NameLength = 30;  // the template's _30_byte_string
constexpr std::size_t s_CodeLength = 2;   // the template's _2_byte_string

// What a figure measures, not its unit text: the text depends on the trace and the time options
// and is chosen in DefineAndiPeaks.
enum class PeakUnit { Time, Value, Area, Percent, None };

// A float variable of the template along peak_number and the figure it holds.
struct PeakVariable {
    std::string_view sName;
    PeakUnit unit;
    // Plain figures ignore the scale but take it too, so that one function type serves the whole
    // table.
    std::function<double(const Peaks::Peak&, const TimeScale&)> value;
};

// The inner lambdas capture the member pointer by value, as they outlive the call that makes them.
// The table is static and constant, so both passes see the same order; a new row here is defined
// and filled without further changes.
const std::vector<PeakVariable>& PeakVariables() {
    const auto time = [](double Peaks::Peak::*pField) {
        return [pField](const Peaks::Peak& p, const TimeScale& scale) {
            return ShownPeakTime(p.*pField, scale);
        };
    };
    const auto plain = [](double Peaks::Peak::*pField) {
        return [pField](const Peaks::Peak& p, const TimeScale&) { return p.*pField; };
    };
    static const std::vector<PeakVariable> s_arr{
        {"peak_retention_time", PeakUnit::Time, time(&Peaks::Peak::dRetention)},
        {"peak_start_time", PeakUnit::Time, time(&Peaks::Peak::dStart)},
        {"peak_end_time", PeakUnit::Time, time(&Peaks::Peak::dEnd)},
        {"peak_width", PeakUnit::Time, time(&Peaks::Peak::dWidthHalf)},
        {"peak_area", PeakUnit::Area, plain(&Peaks::Peak::dArea)},
        {"peak_area_percent", PeakUnit::Percent, plain(&Peaks::Peak::dAreaPercent)},
        {"peak_height", PeakUnit::Value, plain(&Peaks::Peak::dHeight)},
        {"baseline_start_time", PeakUnit::Time, time(&Peaks::Peak::dStart)},
        {"baseline_start_value", PeakUnit::Value, plain(&Peaks::Peak::dBaselineStart)},
        {"baseline_stop_time", PeakUnit::Time, time(&Peaks::Peak::dEnd)},
        {"baseline_stop_value", PeakUnit::Value, plain(&Peaks::Peak::dBaselineEnd)},
        {"peak_asymmetry", PeakUnit::None, plain(&Peaks::Peak::dAsymmetry)},
    };
    return s_arr;
}

// The peak's height as a percentage of the sum of the absolute heights of the table.
std::vector<float> HeightPercents(const Peaks::PeakTable& table) {
    // Absolute heights keep negative peaks from cancelling positive ones: heights 30 and -10 sum
    // to 40 and give 75 and 25. If all heights are 0, each share is 0 instead of a division by
    // zero.
    double dSum = 0.0;
    for (const auto& p : table.arrPeaks) dSum += std::abs(p.dHeight);
    std::vector<float> arr;
    for (const auto& p : table.arrPeaks)
        arr.push_back(ToFloat(dSum > 0.0 ? 100.0 * std::abs(p.dHeight) / dSum : 0.0));
    return arr;
}

std::string Comments(const PeakTrace& peaks) {
    const auto& table = peaks.table;
    return "found by duzu2 " + std::string(s_DuzU2Version) +
           " (docs/peaks.md): " + std::to_string(table.arrPeaks.size()) + " peaks; noise " +
           FormatNumber(table.dNoise) + ", peak-to-peak noise " +
           FormatNumber(table.dPeakToPeakNoise) + "; width at half height used " +
           FormatNumber(table.dPeakWidth) +
           " s; peak_width is the width at half height, "
           "peak_asymmetry b/a at 10 % of the height";
}

}  // namespace

AndiPeakVariables DefineAndiPeaks(NetcdfClassicFile& file, const PeakTrace& peaks,
                                  const Lc::ITraceDeclaration& decl, const TimeOptions& times) {
    // The three text attributes are written before the check for peaks, so a file whose search
    // found nothing still says so, with "0 peaks" in its comments.
    file.PutText(
        NC_GLOBAL, "peak_processing_results_table_name",
        AndiText(decl.Description() + " (trace " + std::to_string(decl.TraceId()) + ") peaks"));
    file.PutText(NC_GLOBAL, "peak_processing_results_comments", Comments(peaks));
    file.PutText(NC_GLOBAL, "peak_processing_method_name", "duzu2 peaks");
    AndiPeakVariables vars;
    // No dimension may be defined for an empty table, because netCDF takes length 0 as the
    // unlimited dimension. The ids in vars then stay unset, and PutAndiPeaks returns early on the
    // same condition.
    if (peaks.table.arrPeaks.empty()) return vars;
    const std::string sValueUnit(AndiDetectorUnit(decl));
    const int iPeaks = file.DefineDimension("peak_number", peaks.table.arrPeaks.size());
    const int iName = file.DefineDimension("_30_byte_string", s_NameLength);
    const int iCode = file.DefineDimension("_2_byte_string", s_CodeLength);
    for (const auto& variable : PeakVariables()) {
        const int iVar = file.DefineVariable(variable.sName, NC_FLOAT, {iPeaks});
        std::string sUnit;
        switch (variable.unit) {
            case PeakUnit::Time:
                sUnit = times.Symbol();
                break;
            case PeakUnit::Value:
                sUnit = sValueUnit;
                break;
            case PeakUnit::Area:
                // Areas are stored as the table has them, without the time scale, so their unit
                // keeps seconds even when times are shown in minutes: "mAU*s", or "s" when the
                // value unit is unknown.
                sUnit = sValueUnit.empty() ? "s" : sValueUnit + "*s";
                break;
            case PeakUnit::Percent:
                sUnit = "%";
                break;
            case PeakUnit::None:
                break;
        }
        // A figure without a unit, such as the asymmetry or a height of unknown unit, gets no
        // "units" attribute rather than an empty one.
        if (!sUnit.empty()) file.PutText(iVar, "units", sUnit);
        vars.arrFloats.push_back(iVar);
    }
    // Not a row of PeakVariables because it needs the sum over all peaks. It must stay the last id
    // in arrFloats, where PutAndiPeaks looks for it with back().
    vars.arrFloats.push_back(file.DefineVariable("peak_height_percent", NC_FLOAT, {iPeaks}));
    file.PutText(vars.arrFloats.back(), "units", "%");
    vars.iName = file.DefineVariable("peak_name", NC_CHAR, {iPeaks, iName});
    vars.iStartCode = file.DefineVariable("peak_start_detection_code", NC_CHAR, {iPeaks, iCode});
    vars.iStopCode = file.DefineVariable("peak_stop_detection_code", NC_CHAR, {iPeaks, iCode});
    return vars;
}

void PutAndiPeaks(NetcdfClassicFile& file, const AndiPeakVariables& vars, const PeakTrace& peaks) {
    const auto& arrPeaks = peaks.table.arrPeaks;
    if (arrPeaks.empty()) return;
    const auto& arrVariables = PeakVariables();
    std::vector<float> arr;
    for (std::size_t k = 0; k < arrVariables.size(); ++k) {
        arr.clear();
        for (const auto& p : arrPeaks)
            arr.push_back(ToFloat(arrVariables[k].value(p, peaks.scale)));
        // Index k fits both lists because DefineAndiPeaks pushed the ids in table order, before
        // the height percentage.
        file.PutFloats(vars.arrFloats[k], arr);
    }
    file.PutFloats(vars.arrFloats.back(), HeightPercents(peaks.table));
    // No compound is identified: the names are empty. The codes are the baseline code's letters
    // (B, V, P; a rider skimmed by a tangent is T at both ends).
    const std::vector<char> arrNames(arrPeaks.size() * s_NameLength, '\0');
    // One flat array in row order, 30 bytes per peak: 3 peaks take 90 zero bytes.
    file.PutChars(vars.iName, arrNames);
    std::vector<char> arrStart, arrStop;
    for (const auto& p : arrPeaks) {
        // The first letter describes the start and the last one the end: "BV" gives B and V, a
        // single letter serves both, and an empty code gives a blank.
        const char cStart = p.sBaseline.empty() ? ' ' : p.sBaseline.front();
        const char cStop = p.sBaseline.empty() ? ' ' : p.sBaseline.back();
        // A letter and a zero byte fill the 2 bytes of s_CodeLength; a different count per peak
        // would shift the codes of all later peaks.
        arrStart.insert(arrStart.end(), {cStart, '\0'});
        arrStop.insert(arrStop.end(), {cStop, '\0'});
    }
    file.PutChars(vars.iStartCode, arrStart);
    file.PutChars(vars.iStopCode, arrStop);
}

}  // namespace Norv::Pevo::Export
