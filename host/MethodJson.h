// MethodJson: the method record as JSON, the one form every document that carries it uses
// (`info --json`, the export's manifest, the JSON trace files).
//
// The method object holds the flow rate with its unit and the detector table; each detector
// lists the trace ids of the declarations it describes (DetectorOfDeclaration). A trace's own
// detector is written with the same members. Pure writing; use from one thread.
//
//   json.Key("method").BeginObject();
//   WriteMethodMembers(json, method, arrDecls);
//   json.EndObject();
#pragma once

#include <memory>
#include <vector>

#include "contracts/ITraceDeclaration.h"
#include "host/AcquisitionMethod.h"
#include "host/JsonWriter.h"

namespace Norv::Pevo::Export {

// "flow_rate", "flow_rate_unit" and "detectors" (each with its members and "trace_ids") into
// the object the writer has open.
void WriteMethodMembers(JsonWriter& json, const AcquisitionMethod& method,
                        const std::vector<std::shared_ptr<Lc::ITraceDeclaration>>& arrDecls);
// "entry", "kind_code", "kind", "name", "instrument" and, for an LC detector that has one,
// "wavelength_nm" of one detector into the object the writer has open.
void WriteDetectorMembers(JsonWriter& json, const MethodDetector& detector);

}  // namespace Norv::Pevo::Export
