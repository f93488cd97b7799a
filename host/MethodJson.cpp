/*
 * Writes the method record and its detectors as members of an object that the caller has opened
 * and must close, which lets callers add members of their own.
 */
#include "host/MethodJson.h"

namespace Norv::Pevo::Export {

void WriteDetectorMembers(JsonWriter& json, const MethodDetector& detector) {
    json.MemberInteger("entry", detector.iEntry);
    json.MemberInteger("kind_code", detector.iKind);
    json.MemberString("kind", detector.KindName());
    json.MemberString("name", detector.sName);
    json.MemberString("instrument", detector.sInstrument);
    // Without a wavelength the key is left out, not written as null.
    if (detector.HasWavelength()) json.MemberInteger("wavelength_nm", detector.iWavelength);
}

void WriteMethodMembers(JsonWriter& json, const AcquisitionMethod& method,
                        const std::vector<std::shared_ptr<Lc::ITraceDeclaration>>& arrDecls) {
    json.MemberNumber("flow_rate", method.dFlowRate);
    json.MemberString("flow_rate_unit", s_MethodFlowRateUnit);
    json.Key("detectors").BeginArray();
    for (const auto& detector : method.arrDetectors) {
        json.BeginObject();
        WriteDetectorMembers(json, detector);
        json.Key("trace_ids").BeginArray();
        for (std::size_t i = 0; i < arrDecls.size(); ++i) {
            // Compares addresses, not contents, so the loop must take detectors by reference. A
            // detector that no declaration matches gets an empty list.
            if (DetectorOfDeclaration(method, arrDecls, i) == &detector)
                json.Integer(arrDecls[i]->TraceId());
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
}

}  // namespace Norv::Pevo::Export
