// The C interface's method record and sample information.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "capi/CallGuard.h"
#include "capi/Handles.h"
#include "export/AcquisitionMethod.h"
#include "export/mzml/SampleInfoFields.h"
#include "include/duzu2/duzu2.h"

namespace {

using namespace Norv::Pevo;
using CApi::CallError;
using CApi::Guarded;
using CApi::Require;

}  // namespace

extern "C" {

// Joins the method's detectors with the acquisition's traces. The result keeps three lists with
// one entry per detector at the same index: the detectors, their kind names and their trace ids.
// duzu2_method_detector_get relies on that, so the lists must grow together.
duzu2_status duzu2_method_read(duzu2_acquisition* acq, duzu2_method** out) {
    return Guarded(acq ? acq->sUntPath.c_str() : nullptr, [&] {
        Require(acq, "acq");
        Require(out, "out");
        auto pMethod = std::make_unique<duzu2_method>();
        // Stays locked to the end, since the declarations fetched from the analysis are still used
        // in the last loop.
        std::lock_guard lock(acq->mutex);
        // The declarations first: a closed acquisition answers with its own error.
        const auto arrDecls = acq->pAnalysis->GetTraceDeclarations();
        pMethod->method = Export::ReadAcquisitionMethod(acq->sUntPath);
        // Refers into the method object on the heap, so it stays valid while the other lists are
        // filled.
        const auto& arrDetectors = pMethod->method.arrDetectors;
        // Sized in advance so that a detector without traces still has its own, empty list.
        pMethod->arrTraceIds.resize(arrDetectors.size());
        // Stores each name in the method, because the getter hands out a pointer to it that must
        // last as long as the handle.
        for (const auto& detector : arrDetectors)
            pMethod->arrKindNames.emplace_back(detector.KindName());
        for (std::size_t i = 0; i < arrDecls.size(); ++i) {
            // A declaration for which no detector is found is skipped: its trace id then appears
            // under no detector, and the call still succeeds.
            if (const auto* pDetector =
                    Export::DetectorOfDeclaration(pMethod->method, arrDecls, i)) {
                // Turns the detector's address into its index, which holds only because the
                // pointer refers into this method's own detector array. A pointer to the third
                // detector gives 2, so the trace id goes into arrTraceIds[2]. A pointer into a
                // copy of the array would make the subtraction meaningless.
                pMethod->arrTraceIds[static_cast<std::size_t>(pDetector - arrDetectors.data())]
                    .push_back(arrDecls[i]->TraceId());
            }
        }
        *out = pMethod.release();
        return DUZU2_OK;
    });
}

// Ends the kind names and trace id arrays that duzu2_method_detector_get handed out. NULL is
// ignored.
void duzu2_method_free(duzu2_method* method) {
    delete method;
}

// `unit` may be NULL when the caller wants only the number; `flow_rate` may not.
duzu2_status duzu2_method_flow_rate(const duzu2_method* method, double* flow_rate,
                                    const char** unit) {
    return Guarded(nullptr, [&] {
        Require(method, "method");
        Require(flow_rate, "flow_rate");
        *flow_rate = method->method.dFlowRate;
        // A literal of its own: NUL-terminated.
        if (unit) *unit = Export::s_MethodFlowRateUnit.data();
        return DUZU2_OK;
    });
}

duzu2_status duzu2_method_detector_count(const duzu2_method* method, size_t* count) {
    return Guarded(nullptr, [&] {
        Require(method, "method");
        Require(count, "count");
        *count = method->method.arrDetectors.size();
        return DUZU2_OK;
    });
}

// The texts and the trace ids are borrowed from the method and must not be used after
// duzu2_method_free. `*out` is written only when the whole structure is filled.
duzu2_status duzu2_method_detector_get(const duzu2_method* method, size_t index,
                                       duzu2_detector* out) {
    return Guarded(nullptr, [&] {
        Require(method, "method");
        Require(out, "out");
        const auto& arrDetectors = method->method.arrDetectors;
        // This one test covers arrKindNames and arrTraceIds too, as they have the same length as
        // the detectors.
        if (index >= arrDetectors.size()) {
            throw CallError(DUZU2_INDEX_OUT_OF_RANGE, "detector " + std::to_string(index) + " of " +
                                                          std::to_string(arrDetectors.size()) +
                                                          " does not exist");
        }
        const Export::MethodDetector& detector = arrDetectors[index];
        duzu2_detector d{};
        d.entry = detector.iEntry;
        d.kind_code = detector.iKind;
        d.kind = method->arrKindNames[index].c_str();
        d.name = detector.sName.c_str();
        d.instrument = detector.sInstrument.c_str();
        // 0 tells the caller that the detector has no wavelength.
        d.wavelength_nm = detector.HasWavelength() ? detector.iWavelength : 0;
        // For a detector without traces this pointer may be null, so a caller has to go by the
        // count beside it.
        d.trace_ids = method->arrTraceIds[index].data();
        d.trace_id_count = method->arrTraceIds[index].size();
        *out = d;
        return DUZU2_OK;
    });
}

// Reads the raw bytes and tries to split them into fields. Bytes that cannot be split are not an
// error: the call returns DUZU2_OK, the bytes stay available, and duzu2_sample_info_well_formed
// tells the two cases apart.
duzu2_status duzu2_sample_info_read(duzu2_acquisition* acq, duzu2_sample_info** out) {
    const char* pszPath = nullptr;
    // Errors name the sample information file if the acquisition has one, and its main file if
    // not.
    if (acq) pszPath = acq->sSampleInfoPath ? acq->sSampleInfoPath->c_str() : acq->sUntPath.c_str();
    return Guarded(pszPath, [&] {
        Require(acq, "acq");
        Require(out, "out");
        auto pInfo = std::make_unique<duzu2_sample_info>();
        {
            // Only the read from the analysis needs the mutex. Splitting the fields works on the
            // new handle, which no other thread can see yet.
            std::lock_guard lock(acq->mutex);
            pInfo->arrBytes = acq->pAnalysis->SampleInfo();
        }
        // The fields as the mzML export writes them.
        if (auto arrFields = Export::Mzml::ReadSampleInfoFields(pInfo->arrBytes)) {
            pInfo->bWellFormed = true;
            // The fields are a temporary result of the split, so their strings are moved into the
            // handle and not copied.
            for (auto& field : *arrFields)
                pInfo->arrFields.emplace_back(std::move(field.sName), std::move(field.sValue));
        }
        *out = pInfo.release();
        return DUZU2_OK;
    });
}

// Also ends the bytes, names and values that the getters below lent out.
void duzu2_sample_info_free(duzu2_sample_info* info) {
    delete info;
}

// Lends the handle's own buffer. With no sample information the size is 0 and the pointer may be
// null.
duzu2_status duzu2_sample_info_bytes(const duzu2_sample_info* info, const uint8_t** bytes,
                                     size_t* size) {
    return Guarded(nullptr, [&] {
        Require(info, "info");
        Require(bytes, "bytes");
        Require(size, "size");
        *bytes = info->arrBytes.data();
        *size = info->arrBytes.size();
        return DUZU2_OK;
    });
}

duzu2_status duzu2_sample_info_well_formed(const duzu2_sample_info* info, int* well_formed) {
    return Guarded(nullptr, [&] {
        Require(info, "info");
        Require(well_formed, "well_formed");
        *well_formed = info->bWellFormed ? 1 : 0;
        return DUZU2_OK;
    });
}

// 0 can mean either bytes that could not be split or a well-formed text without fields.
duzu2_status duzu2_sample_info_field_count(const duzu2_sample_info* info, size_t* count) {
    return Guarded(nullptr, [&] {
        Require(info, "info");
        Require(count, "count");
        *count = info->arrFields.size();
        return DUZU2_OK;
    });
}

duzu2_status duzu2_sample_info_field_get(const duzu2_sample_info* info, size_t index,
                                         const char** name, const char** value) {
    return Guarded(nullptr, [&] {
        Require(info, "info");
        Require(name, "name");
        Require(value, "value");
        // Tested before either output is written, so a bad index leaves both pointers as they
        // were. With 3 fields, index 2 is the last one accepted.
        if (index >= info->arrFields.size()) {
            throw CallError(DUZU2_INDEX_OUT_OF_RANGE, "field " + std::to_string(index) + " of " +
                                                          std::to_string(info->arrFields.size()) +
                                                          " does not exist");
        }
        *name = info->arrFields[index].first.c_str();
        *value = info->arrFields[index].second.c_str();
        return DUZU2_OK;
    });
}

}  // extern "C"
