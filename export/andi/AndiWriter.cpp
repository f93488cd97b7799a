#include "export/andi/AndiWriter.h"

#include <cmath>
#include <limits>
#include <string>

#include "export/ExportFileNames.h"
#include "export/ExportSchema.h"
#include "export/andi/AndiTimeAxis.h"
#include "export/andi/NetcdfClassicFile.h"

namespace Norv::Pevo::Export {
namespace {

constexpr std::string_view s_Extension = "cdf";

// Our own attributes beside the template's (readers pass over names they do not know).
constexpr std::string_view s_TraceIdAttribute = "duzu2_trace_id";
constexpr std::string_view s_TimeOffsetAttribute = "duzu2_time_offset";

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

void ToFloats(const Lc::DoubleArray& arrIn, std::vector<float>& arrOut) {
    arrOut.clear();
    arrOut.reserve(arrIn.size());
    for (const double d : arrIn) arrOut.push_back(ToFloat(d));
}

}  // namespace

AndiWriter::AndiWriter(ExportContext& context)
    : m_context(context), m_run(ReadAndiRunInfo(context.Files(), context.sampleInfo)) {}

void AndiWriter::AddTrace(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data) {
    const auto& arrTimes = data.Times();
    const auto& arrValues = data.Values();
    if (arrTimes.size() != arrValues.size()) {
        throw ExportDataError("trace " + std::to_string(decl.TraceId()) + " (" +
                              decl.Description() + ") has " + std::to_string(arrTimes.size()) +
                              " times but " + std::to_string(arrValues.size()) +
                              " values; an ANDI file needs one time per value");
    }
    const std::string sName = TraceFileName(decl, m_context.arrDeclarations.size(), s_Extension);
    const AndiTimeAxis axis = DescribeTimes(arrTimes);
    ToFloats(arrValues, m_arrFloats);
    const auto [fMax, fMin] = FiniteRange(m_arrFloats);

    NetcdfClassicFile file(m_context.Target(sName), m_context.Deferred());
    for (const auto& attribute :
         AndiGlobalAttributes(m_run, decl, NetcdfClassicFile::LibraryVersion())) {
        file.PutText(NC_GLOBAL, attribute.sName, attribute.sValue);
    }
    file.PutInt(NC_GLOBAL, s_TraceIdAttribute, decl.TraceId());
    file.PutDouble(NC_GLOBAL, s_TimeOffsetAttribute, decl.TimeOffset());

    // No points: the record dimension, of length 0 (classic netCDF has no other empty one).
    const int iPoints = file.DefineDimension("point_number", arrValues.size());
    const int iMax = file.DefineVariable("detector_maximum_value", NC_FLOAT, {});
    const int iMin = file.DefineVariable("detector_minimum_value", NC_FLOAT, {});
    const int iRunLength = file.DefineVariable("actual_run_time_length", NC_FLOAT, {});
    const int iInterval = file.DefineVariable("actual_sampling_interval", NC_FLOAT, {});
    const int iDelay = file.DefineVariable("actual_delay_time", NC_FLOAT, {});
    const int iOrdinate = file.DefineVariable("ordinate_values", NC_FLOAT, {iPoints});
    file.PutText(iOrdinate, "uniform_sampling_flag", axis.bUniform ? "Y" : "N");
    file.PutText(iOrdinate, "autosampler_position", m_run.sample.sVial);
    const int iRetention =
        axis.bUniform ? -1 : file.DefineVariable("raw_data_retention", NC_FLOAT, {iPoints});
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
    file.Commit();
    m_context.Record({sName, "trace", "andi", decl.TraceId(), "s", false});
}

std::unique_ptr<FormatWriter> MakeAndiWriter(ExportContext& context) {
    return std::make_unique<AndiWriter>(context);
}

}  // namespace Norv::Pevo::Export
