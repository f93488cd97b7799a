#include "export/andi/AndiWriter.h"

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "export/andi/AndiPeaks.h"
#include "export/andi/AndiTimeAxis.h"
#include "export/andi/NetcdfClassicFile.h"
#include "export/format/ExportFileNames.h"
#include "export/format/ExportSchema.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_Extension = "cdf";

// Our own attributes beside the template's (readers pass over names they do not know). A
// global number cannot carry a units attribute of its own; its unit is the text attribute of its
// name and "_unit".
constexpr std::string_view s_TraceIdAttribute = "duzu2_trace_id";
constexpr std::string_view s_TimeOffsetAttribute = "duzu2_time_offset";
constexpr std::string_view s_TimeOffsetAppliedAttribute = "duzu2_time_offset_applied";
constexpr std::string_view s_WavelengthAttribute = "duzu2_detector_wavelength";
constexpr std::string_view s_FlowRateAttribute = "duzu2_flow_rate";
constexpr std::string_view s_InjectionVolumeUnitAttribute = "duzu2_sample_injection_volume_unit";
// The unit attribute generic netCDF tools read on a variable; ANDI's own is retention_unit.
constexpr std::string_view s_UnitsAttribute = "units";

// A global number and, beside it, its unit.
void PutDoubleWithUnit(NetcdfClassicFile& file, std::string_view sName, double dValue,
                       std::string_view sUnit) {
    file.PutDouble(NC_GLOBAL, sName, dValue);
    file.PutText(NC_GLOBAL, std::string(sName) + "_unit", sUnit);
}

// The largest and smallest finite value; NaN for both when there is none.
std::pair<float, float> FiniteRange(const std::vector<float>& arrValues) {
    float fMax = -std::numeric_limits<float>::infinity();
    float fMin = std::numeric_limits<float>::infinity();
    bool bAny = false;
    for (const float f : arrValues) {
        if (!std::isfinite(f)) continue;
        fMax = std::max(fMax, f);
        fMin = std::min(fMin, f);
        bAny = true;
    }
    if (!bAny)
        return {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    return {fMax, fMin};
}

void ToFloats(std::span<const double> arrIn, std::vector<float>& arrOut) {
    arrOut.clear();
    arrOut.reserve(arrIn.size());
    for (const double d : arrIn) arrOut.push_back(ToFloat(d));
}

// The method's detector entry for `decl`, one of `context`'s declarations, or null.
const MethodDetector* DetectorOf(const ExportContext& context, const Lc::ITraceDeclaration& decl) {
    if (!context.method) return nullptr;
    for (std::size_t i = 0; i < context.arrDeclarations.size(); ++i) {
        if (context.arrDeclarations[i].get() == &decl)
            return DetectorOfDeclaration(*context.method, context.arrDeclarations, i);
    }
    return nullptr;
}

// The file's global attributes: the template's, then what this system adds about the trace.
void PutGlobalAttributes(NetcdfClassicFile& file, const AndiRunInfo& run,
                         const std::optional<AcquisitionMethod>& method,
                         const Lc::ITraceDeclaration& decl, const AndiTraceInfo& trace) {
    for (const auto& attribute :
         AndiGlobalAttributes(run, decl, NetcdfClassicFile::LibraryVersion(), trace)) {
        file.PutText(NC_GLOBAL, attribute.sName, attribute.sValue);
    }
    // The template's sample amount is left out: the acquisition does not record one.
    if (run.sample.injectionVolumeMicroliters) {
        file.PutFloat(NC_GLOBAL, "sample_injection_volume",
                      ToFloat(*run.sample.injectionVolumeMicroliters));
        file.PutText(NC_GLOBAL, s_InjectionVolumeUnitAttribute, "uL");
    }
    file.PutInt(NC_GLOBAL, s_TraceIdAttribute, decl.TraceId());
    PutDoubleWithUnit(file, s_TimeOffsetAttribute, decl.TimeOffset(), s_TimeOffsetUnit);
    file.PutText(NC_GLOBAL, s_TimeOffsetAppliedAttribute, trace.times.bApplyOffsets ? "Y" : "N");
    if (trace.pDetector && trace.pDetector->HasWavelength()) {
        file.PutInt(NC_GLOBAL, s_WavelengthAttribute, trace.pDetector->iWavelength);
        file.PutText(NC_GLOBAL, std::string(s_WavelengthAttribute) + "_unit", "nm");
    }
    if (method) {
        PutDoubleWithUnit(file, s_FlowRateAttribute, method->dFlowRate, s_MethodFlowRateUnit);
    }
}

}  // namespace

AndiWriter::AndiWriter(ExportContext& context)
    : m_context(context), m_run(ReadAndiRunInfo(context.Files(), context.sampleInfo)) {}

void AndiWriter::AddPeaks(const Lc::ITraceDeclaration&, const PeakTrace& peaks) {
    m_peaks = peaks;
}

void AndiWriter::AddTrace(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data) {
    const TimeOptions times = m_context.Options().Times();
    const TimeScale scale = TimeScaleFor(times, decl.TimeOffset());
    const auto& arrLibraryTimes = data.Times();
    const auto& arrValues = data.Values();
    if (arrLibraryTimes.size() != arrValues.size()) {
        throw ExportDataError(
            "trace " + std::to_string(decl.TraceId()) + " (" + decl.Description() + ") has " +
            std::to_string(arrLibraryTimes.size()) + " times but " +
            std::to_string(arrValues.size()) + " values; an ANDI file needs one time per value");
    }
    // The times as the file gives them: in its retention unit, with the offset added when asked.
    m_arrTimes.assign(arrLibraryTimes.begin(), arrLibraryTimes.end());
    for (double& d : m_arrTimes) d = scale(d);
    const std::vector<double>& arrTimes = m_arrTimes;
    const std::string sName = TraceFileName(decl, m_context.arrDeclarations.size(), s_Extension);
    // A peak table belongs to the trace right after it only.
    const std::optional<PeakTrace> peaks = std::exchange(m_peaks, std::nullopt);
    const AndiTraceInfo trace{DetectorOf(m_context, decl), times, peaks.has_value()};
    const AndiTimeAxis axis = DescribeTimes(arrTimes);
    ToFloats(arrValues, m_arrFloats);
    const auto [fMax, fMin] = FiniteRange(m_arrFloats);

    NetcdfClassicFile file(m_context.Target(sName), m_context.Deferred());
    PutGlobalAttributes(file, m_run, m_context.method, decl, trace);

    // No points: the record dimension, of length 0 (classic netCDF has no other empty one).
    const int iPoints = file.DefineDimension("point_number", arrValues.size());
    const int iMax = file.DefineVariable("detector_maximum_value", NC_FLOAT, {});
    const int iMin = file.DefineVariable("detector_minimum_value", NC_FLOAT, {});
    const int iRunLength = file.DefineVariable("actual_run_time_length", NC_FLOAT, {});
    const int iInterval = file.DefineVariable("actual_sampling_interval", NC_FLOAT, {});
    const int iDelay = file.DefineVariable("actual_delay_time", NC_FLOAT, {});
    const int iOrdinate = file.DefineVariable("ordinate_values", NC_FLOAT, {iPoints});
    file.PutText(iOrdinate, "uniform_sampling_flag", axis.bUniform ? "Y" : "N");
    file.PutText(iOrdinate, "autosampler_position", AndiText(m_run.sample.sVial));
    const int iRetention =
        axis.bUniform ? -1 : file.DefineVariable("raw_data_retention", NC_FLOAT, {iPoints});
    const std::string_view sValueUnit = AndiDetectorUnit(decl);
    for (const int iVar : {iOrdinate, iMax, iMin}) {
        if (!sValueUnit.empty()) file.PutText(iVar, s_UnitsAttribute, sValueUnit);
    }
    for (const int iVar : {iRunLength, iInterval, iDelay, iRetention}) {
        if (iVar >= 0) file.PutText(iVar, s_UnitsAttribute, times.Symbol());
    }
    const AndiPeakVariables peakVars =
        peaks ? DefineAndiPeaks(file, *peaks, decl, times) : AndiPeakVariables{};
    file.EndDefinitions();

    file.PutScalarFloat(iMax, fMax);
    file.PutScalarFloat(iMin, fMin);
    file.PutScalarFloat(iRunLength, axis.fRunLength);
    file.PutScalarFloat(iInterval, axis.fInterval);
    file.PutScalarFloat(iDelay, axis.fDelay);
    file.PutFloats(iOrdinate, m_arrFloats);
    if (iRetention >= 0) {
        ToFloats(arrTimes, m_arrFloats);
        file.PutFloats(iRetention, m_arrFloats);
    }
    if (peaks) PutAndiPeaks(file, peakVars, *peaks);
    file.Commit();
    m_context.Record({sName, "trace", "andi", decl.TraceId(), std::string(times.Symbol()),
                      times.bApplyOffsets, peaks.has_value()});
}

std::unique_ptr<FormatWriter> MakeAndiWriter(ExportContext& context) {
    return std::make_unique<AndiWriter>(context);
}

}  // namespace Norv::Pevo::Export
