// The C interface's version, last error, acquisition, declarations and trace data.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "analysis/AcquisitionFiles.h"
#include "capi/CallGuard.h"
#include "capi/Handles.h"
#include "contracts/Errors.h"
#include "export/AcquisitionMethod.h"
#include "export/AcquisitionPath.h"
#include "export/ExportVersion.h"
#include "export/HostNames.h"
#include "export/TimeScale.h"
#include "include/duzu2/duzu2.h"

namespace {

using namespace Norv::Pevo;
using CApi::CallError;
using CApi::Guarded;
using CApi::Require;

constexpr std::string_view s_Version = DUZU2_VERSION;  // NUL-terminated: a literal

// Ids beyond the ones a declaration has.
constexpr std::int32_t s_None = -1;

}  // namespace

extern "C" {

// Unlike most calls here this one is not guarded, so it leaves the thread's last error as it was
// and can be used while reporting one. The value is switched on as a plain int, so a number that
// matches none of the cases, which a C caller can pass, ends in "unknown". The texts are literals
// and need no freeing.
const char* duzu2_status_name(duzu2_status status) {
    switch (CApi::EnumCode(status)) {
        case DUZU2_OK:
            return "ok";
        case DUZU2_INVALID_ARGUMENT:
            return "invalid argument";
        case DUZU2_NOT_SUPPORTED:
            return "not supported";
        case DUZU2_INVALID_OPERATION:
            return "invalid operation";
        case DUZU2_INDEX_OUT_OF_RANGE:
            return "index out of range";
        case DUZU2_ARGUMENT_OUT_OF_RANGE:
            return "argument out of range";
        case DUZU2_COMPONENT_ERROR:
            return "component error";
        case DUZU2_FILE_SYSTEM_ERROR:
            return "file system error";
        case DUZU2_XML_ERROR:
            return "XML error";
        case DUZU2_NOT_FOUND:
            return "not found";
        case DUZU2_DATA_ERROR:
            return "data error";
        case DUZU2_EXPORT_REFUSED:
            return "export refused";
        case DUZU2_BUFFER_TOO_SMALL:
            return "buffer too small";
        case DUZU2_OUT_OF_MEMORY:
            return "out of memory";
        case DUZU2_INTERNAL_ERROR:
            return "internal error";
    }
    return "unknown";
}

// The readers of the last error do not go through Guarded: a guarded call begins by clearing the
// record, which would wipe what they are asked for. They can therefore be called one after
// another, in any order, after a failure.
duzu2_status duzu2_last_error_kind(void) {
    return CApi::ThreadError().kind;
}

// Empty rather than null when there is no error. The pointer leads into the thread's record, so a
// caller that needs the text beyond its next guarded call must copy it.
const char* duzu2_last_error_message(void) {
    return CApi::ThreadError().sMessage.c_str();
}

// Null, not an empty text, when the failure carried no description from a component, so callers
// must test the pointer before using it.
const char* duzu2_last_error_description(void) {
    const auto& error = CApi::ThreadError();
    return error.sDescription ? error.sDescription->c_str() : nullptr;
}

uint32_t duzu2_last_error_component_status(void) {
    return CApi::ThreadError().uComponentStatus;
}

// Null when the failure is not tied to a file, or when the failing call had no path to give.
const char* duzu2_last_error_path(void) {
    const auto& error = CApi::ThreadError();
    return error.sPath ? error.sPath->c_str() : nullptr;
}

int duzu2_last_error_system_code(void) {
    return CApi::ThreadError().iSystemCode;
}

void duzu2_clear_error(void) {
    CApi::ClearLastError();
}

const char* duzu2_version(void) {
    return s_Version.data();
}

int duzu2_abi_version(void) {
    // Major 2 with minor 3 gives 2003, so the two parts stay separable only while the minor number
    // is below 1000.
    return DUZU2_ABI_MAJOR * 1000 + DUZU2_ABI_MINOR;
}

// The path goes to Guarded before it is checked, which is harmless because Guarded only keeps it
// as the file to name in an error. The handle is released into the caller's pointer as the last
// step, so a failure at any earlier point frees it and leaves that pointer unchanged.
duzu2_status duzu2_open(const char* path, duzu2_acquisition** out) {
    return Guarded(path, [&] {
        Require(path, "path");
        Require(out, "out");
        auto pAcq = std::make_unique<duzu2_acquisition>();
        // The resolved path, not the one the caller passed, is what the analysis and the file
        // lookup both use, and what later errors on this handle name.
        pAcq->sUntPath = Export::ResolveUntPath(path);
        pAcq->pAnalysis = std::make_unique<Lc::DuzU2::Analysis>(pAcq->sUntPath);
        const Lc::DuzU2::AcquisitionFiles files = Lc::DuzU2::LocateAcquisitionFiles(pAcq->sUntPath);
        pAcq->sU2Path = files.sU2Path;
        pAcq->sSampleInfoPath = files.sSampleInfoPath;
        *out = pAcq.release();
        return DUZU2_OK;
    });
}

// Accepts null. It returns no status and so clears the last error by hand instead of using
// Guarded. The caller must make sure that no other call is running on the handle, waiting for it
// or about to start, because the mutex goes with it.
void duzu2_close(duzu2_acquisition* acq) {
    if (!acq) return;
    CApi::ClearLastError();
    try {
        // The lock lives only inside the try block: it has to be released before the delete below,
        // since destroying a locked mutex is undefined behaviour.
        std::lock_guard lock(acq->mutex);
        acq->pAnalysis->Dispose();
    } catch (...) {
        // Closing cannot fail: the analysis's members release the files however it went.
    }
    delete acq;
}

// Lends the handle's own string, valid until duzu2_close. No lock is needed, as the path is set in
// duzu2_open and not changed afterwards.
duzu2_status duzu2_acquisition_path(const duzu2_acquisition* acq, const char** path) {
    return Guarded(nullptr, [&] {
        Require(acq, "acq");
        Require(path, "path");
        *path = acq->sUntPath.c_str();
        return DUZU2_OK;
    });
}

// Builds a handle of parallel arrays in which index i means the same declaration everywhere. The
// acquisition stays locked throughout, so with DUZU2_COUNT_POINTS, which loads the data of every
// trace, other calls on it may wait a good while.
duzu2_status duzu2_declarations_read(duzu2_acquisition* acq, unsigned flags,
                                     duzu2_declarations** out) {
    return Guarded(acq ? acq->sUntPath.c_str() : nullptr, [&] {
        Require(acq, "acq");
        Require(out, "out");
        auto pDecls = std::make_unique<duzu2_declarations>();
        std::lock_guard lock(acq->mutex);
        pDecls->arrDecls = acq->pAnalysis->GetTraceDeclarations();
        const auto& arrDecls = pDecls->arrDecls;
        // Both arrays start at -1, so an entry that is not filled in below reads as unknown. For
        // points that keeps "not counted" apart from 0, a trace that was read and has no values.
        pDecls->arrPoints.assign(arrDecls.size(), s_None);
        pDecls->arrDetectorEntries.assign(arrDecls.size(), s_None);
        // Each chromatogram's detector, from the method record; a record that cannot be read
        // leaves the declarations without one (duzu2_method_read then gives its error).
        std::optional<Export::AcquisitionMethod> method;
        // Only the module's own errors are tolerated here. Anything else, such as running out of
        // memory, still fails the whole call.
        try {
            method = Export::ReadAcquisitionMethod(acq->sUntPath);
        } catch (const Lc::DuzU2::DuzU2Error&) {
        }
        // Each pass must append exactly one entry to the kinds, units and unit symbols, even when
        // a later step fails, or duzu2_declaration_get would pair a declaration with another one's
        // texts.
        for (std::size_t i = 0; i < arrDecls.size(); ++i) {
            const Lc::ITraceDeclaration& decl = *arrDecls[i];
            pDecls->arrKinds.push_back(Export::TraceTypeName(decl.Type()));
            pDecls->arrUnits.push_back(Export::UnitName(decl.TraceUnit()));
            pDecls->arrUnitSymbols.emplace_back(Export::UnitSymbol(decl));
            if (method) {
                if (const auto* pDetector = Export::DetectorOfDeclaration(*method, arrDecls, i))
                    pDecls->arrDetectorEntries[i] = pDetector->iEntry;
            }
            if ((flags & DUZU2_COUNT_POINTS) != 0) {
                // One trace at a time, as the command's table reads them; one that cannot be
                // read keeps its declaration.
                try {
                    auto pData = acq->pAnalysis->GetTraceDataCollection(decl.TraceId());
                    // The count is of values, not times. If the read throws, the assignment is
                    // skipped and the entry stays at -1.
                    pDecls->arrPoints[i] = static_cast<std::int64_t>(pData->Values().size());
                    pData->Dispose();
                } catch (const Lc::DuzU2::DuzU2Error&) {
                }
            }
        }
        *out = pDecls.release();
        return DUZU2_OK;
    });
}

void duzu2_declarations_free(duzu2_declarations* decls) {
    delete decls;
}

duzu2_status duzu2_declarations_count(const duzu2_declarations* decls, size_t* count) {
    return Guarded(nullptr, [&] {
        Require(decls, "decls");
        Require(count, "count");
        *count = decls->arrDecls.size();
        return DUZU2_OK;
    });
}

// Fills the struct from the parallel arrays of the handle. The kind, unit and unit symbol point
// into strings the handle owns, so they must not be used after duzu2_declarations_free.
duzu2_status duzu2_declaration_get(const duzu2_declarations* decls, size_t index,
                                   duzu2_declaration* out) {
    return Guarded(nullptr, [&] {
        Require(decls, "decls");
        Require(out, "out");
        // Valid indexes run from 0 to the count less one: with 3 declarations, index 3 gives
        // "declaration 3 of 3 does not exist". The index is unsigned, so a negative number from
        // the caller arrives as a huge one and is refused here too.
        if (index >= decls->arrDecls.size()) {
            throw CallError(DUZU2_INDEX_OUT_OF_RANGE,
                            "declaration " + std::to_string(index) + " of " +
                                std::to_string(decls->arrDecls.size()) + " does not exist");
        }
        const Lc::ITraceDeclaration& decl = *decls->arrDecls[index];
        // Built in a local and copied out at the end, so a failure on the way leaves the caller's
        // struct as it was.
        duzu2_declaration d{};
        d.trace_id = decl.TraceId();
        d.description = decl.Description().c_str();
        d.instrument = decl.Instrument().c_str();
        d.instrument_id = decl.InstrumentId().c_str();
        d.kind = decls->arrKinds[index].c_str();
        d.kind_code = static_cast<std::int32_t>(decl.Type());
        d.unit = decls->arrUnits[index].c_str();
        d.unit_code = static_cast<std::int32_t>(decl.TraceUnit());
        d.unit_symbol = decls->arrUnitSymbols[index].c_str();
        d.time_offset_min = decl.TimeOffset();
        d.column = s_None;
        d.pump = s_None;
        d.solvent = s_None;
        // The three casts are separate tests, not alternatives, so a declaration that implements
        // several of these interfaces fills several fields; the others keep -1.
        if (const auto* pColumn = dynamic_cast<const Lc::ITraceDeclarationColumn*>(&decl))
            d.column = pColumn->Column();
        if (const auto* pPump = dynamic_cast<const Lc::ITraceDeclarationPump*>(&decl))
            d.pump = pPump->Pump();
        if (const auto* pSolvent = dynamic_cast<const Lc::ITraceDeclarationPumpSolvent*>(&decl))
            d.solvent = pSolvent->Solvent();
        // Stays -1 unless the declarations were read with DUZU2_COUNT_POINTS and this trace could
        // be read.
        d.points = decls->arrPoints[index];
        d.detector_entry = decls->arrDetectorEntries[index];
        *out = d;
        return DUZU2_OK;
    });
}

// Reads the data and the time offset under one lock. The offset is only stored beside the data;
// the times themselves are not shifted until duzu2_trace_copy is asked to.
duzu2_status duzu2_trace_read(duzu2_acquisition* acq, int32_t trace_id, duzu2_trace** out) {
    return Guarded(acq ? acq->sUntPath.c_str() : nullptr, [&] {
        Require(acq, "acq");
        Require(out, "out");
        auto pTrace = std::make_unique<duzu2_trace>();
        std::lock_guard lock(acq->mutex);
        pTrace->pData = acq->pAnalysis->GetTraceDataCollection(trace_id);
        // The first declaration with this id gives the offset. If none matches, the offset keeps
        // its initial 0.0 and the call still succeeds.
        for (const auto& pDecl : acq->pAnalysis->GetTraceDeclarations()) {
            if (pDecl->TraceId() == trace_id) {
                pTrace->dTimeOffsetMinutes = pDecl->TimeOffset();
                break;
            }
        }
        *out = pTrace.release();
        return DUZU2_OK;
    });
}

void duzu2_trace_free(duzu2_trace* trace) {
    delete trace;
}

// Either count pointer may be null. The two sizes are reported separately, and callers should not
// take them to be equal.
duzu2_status duzu2_trace_size(const duzu2_trace* trace, size_t* times_count, size_t* values_count) {
    return Guarded(nullptr, [&] {
        Require(trace, "trace");
        if (times_count) *times_count = trace->pData->Times().size();
        if (values_count) *values_count = trace->pData->Values().size();
        return DUZU2_OK;
    });
}

// Lends the stored arrays without copying: the pointers are valid until duzu2_trace_free. The
// times come as stored, with neither the offset nor a change of unit; duzu2_trace_copy is the call
// that applies those. Each output may be null.
duzu2_status duzu2_trace_borrow(const duzu2_trace* trace, const double** times, size_t* times_count,
                                const double** values, size_t* values_count) {
    return Guarded(nullptr, [&] {
        Require(trace, "trace");
        const auto& arrTimes = trace->pData->Times();
        const auto& arrValues = trace->pData->Values();
        if (times) *times = arrTimes.data();
        if (times_count) *times_count = arrTimes.size();
        if (values) *values = arrValues.data();
        if (values_count) *values_count = arrValues.size();
        return DUZU2_OK;
    });
}

// The counts work both ways: on entry the capacity of each buffer in elements, on return the size
// of the trace. Passing null for both buffers therefore asks for the sizes alone, and a second
// call with buffers that large does the copy.
duzu2_status duzu2_trace_copy(const duzu2_trace* trace, unsigned flags, double* times,
                              size_t* times_count, double* values, size_t* values_count) {
    return Guarded(nullptr, [&] {
        Require(trace, "trace");
        Require(times_count, "times_count");
        Require(values_count, "values_count");
        const auto& arrTimes = trace->pData->Times();
        const auto& arrValues = trace->pData->Values();
        // A missing buffer counts as fitting, whatever its capacity says. This has to be worked
        // out before the counts are overwritten below.
        const bool bTimesFit = !times || *times_count >= arrTimes.size();
        const bool bValuesFit = !values || *values_count >= arrValues.size();
        // Kept because the error message needs the capacities after the counts have been replaced
        // by the real sizes.
        const std::size_t nTimesCapacity = *times_count;
        const std::size_t nValuesCapacity = *values_count;
        *times_count = arrTimes.size();
        *values_count = arrValues.size();
        // Both buffers are judged before either is written. With 1200 times and room for 1000, the
        // call fails, the times count now says 1200 and neither buffer has been touched, so the
        // caller can enlarge and retry.
        if (!bTimesFit || !bValuesFit) {
            throw CallError(DUZU2_BUFFER_TOO_SMALL,
                            "the trace has " + std::to_string(arrTimes.size()) + " times and " +
                                std::to_string(arrValues.size()) + " values; the buffers hold " +
                                std::to_string(nTimesCapacity) + " and " +
                                std::to_string(nValuesCapacity));
        }
        if (times) {
            const Export::TimeScale scale =
                Export::TimeScaleFor(Export::TimeOptions{(flags & DUZU2_TIMES_MINUTES) != 0,
                                                         (flags & DUZU2_TIMES_APPLY_OFFSET) != 0},
                                     trace->dTimeOffsetMinutes);
            // With neither minutes nor a shift the times would come out unchanged, so they are
            // copied as a block. Asking for the offset on a trace whose shift is 0 takes this path
            // too.
            if (!scale.bMinutes && scale.dShiftSeconds == 0.0) {
                // An empty vector may have a null data pointer, which memcpy must not be given
                // even for zero bytes.
                if (!arrTimes.empty())
                    std::memcpy(times, arrTimes.data(), arrTimes.size() * sizeof(double));
            } else {
                std::transform(arrTimes.begin(), arrTimes.end(), times, scale);
            }
        }
        // The flags concern the times only; values are copied exactly as stored.
        if (values && !arrValues.empty())
            std::memcpy(values, arrValues.data(), arrValues.size() * sizeof(double));
        return DUZU2_OK;
    });
}

// Always in minutes, whichever unit the times are copied in, and 0 if no declaration matched the
// trace when it was read.
duzu2_status duzu2_trace_time_offset(const duzu2_trace* trace, double* offset_min) {
    return Guarded(nullptr, [&] {
        Require(trace, "trace");
        Require(offset_min, "offset_min");
        *offset_min = trace->dTimeOffsetMinutes;
        return DUZU2_OK;
    });
}

}  // extern "C"
