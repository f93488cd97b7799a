/*
 * Keeps one error record per thread and turns C++ exceptions into it. A guarded call clears the
 * record and runs its body; if that throws, SetLastErrorFromCurrent rethrows the exception inside
 * Translate, where the handler that matches picks the status and fills in the message and details.
 * The path of the call is added afterwards, and only for errors about a file. The record then
 * stays as it is until the thread's next clear, which is what the C readers of the last error
 * depend on.
 */
#include "capi/CallGuard.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "contracts/Errors.h"
#include "export/AcquisitionPath.h"
#include "export/ExportDirectory.h"
#include "export/ExportEntry.h"
#include "export/ExportSchema.h"
#include "export/FileSystemMessage.h"

namespace Norv::Pevo::CApi {
namespace {

using Lc::DuzU2::ErrorKind;

// A kind without a case of its own ends in DUZU2_INTERNAL_ERROR, so a new ErrorKind needs a line
// here to be told apart by callers.
duzu2_status StatusOf(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::InvalidArgument:
            return DUZU2_INVALID_ARGUMENT;
        case ErrorKind::NotSupported:
            return DUZU2_NOT_SUPPORTED;
        case ErrorKind::InvalidOperation:
            return DUZU2_INVALID_OPERATION;
        case ErrorKind::IndexOutOfRange:
            return DUZU2_INDEX_OUT_OF_RANGE;
        case ErrorKind::ArgumentOutOfRange:
            return DUZU2_ARGUMENT_OUT_OF_RANGE;
        case ErrorKind::Component:
            return DUZU2_COMPONENT_ERROR;
        case ErrorKind::FileSystem:
            return DUZU2_FILE_SYSTEM_ERROR;
        case ErrorKind::Xml:
            return DUZU2_XML_ERROR;
    }
    return DUZU2_INTERNAL_ERROR;
}

// Whether an error of this kind is about a file, so that the call's file is its path.
bool ConcernsFile(duzu2_status status) noexcept {
    return status == DUZU2_COMPONENT_ERROR || status == DUZU2_FILE_SYSTEM_ERROR ||
           status == DUZU2_XML_ERROR || status == DUZU2_DATA_ERROR || status == DUZU2_NOT_FOUND;
}

// Leaves the description, path and codes alone, so it relies on the record having been cleared
// first. Copying the message can itself throw when memory is short.
void Set(LastError& error, duzu2_status kind, const char* pszMessage) {
    error.kind = kind;
    error.sMessage = pszMessage;
}

// Fills `error` from the exception in flight.
void Translate(LastError& error) {
    // The bare throw raises the current exception again and would end the process if there were
    // none. Handlers are tried from top to bottom, so derived types must stay above their bases:
    // filesystem_error before system_error, and both before std::exception.
    try {
        throw;
    } catch (const CallError& e) {
        Set(error, e.Status(), e.Message().c_str());
    } catch (const Lc::DuzU2::ComponentError& e) {
        // As the command words it: the component's own description where it gave one.
        const bool bDescribed = e.Description() && !e.Description()->empty();
        Set(error, DUZU2_COMPONENT_ERROR, bDescribed ? e.Description()->c_str() : e.what());
        error.uComponentStatus = static_cast<std::uint32_t>(e.Status());
        error.sDescription = e.Description();
    } catch (const Lc::DuzU2::FileSystemError& e) {
        Set(error, DUZU2_FILE_SYSTEM_ERROR, e.what());
        error.iSystemCode = e.Code().value();
    } catch (const Lc::DuzU2::DuzU2Error& e) {
        Set(error, StatusOf(e.Kind()), e.what());
    } catch (const Export::AcquisitionPathError& e) {
        Set(error, DUZU2_NOT_FOUND, e.what());
    } catch (const Export::ExportRequestError& e) {
        Set(error, DUZU2_INVALID_ARGUMENT, e.what());
    } catch (const Export::ExportTargetError& e) {
        Set(error, DUZU2_EXPORT_REFUSED, e.what());
    } catch (const Export::ExportPlaceError& e) {
        Set(error, DUZU2_EXPORT_REFUSED, e.what());
    } catch (const Export::ExportDataError& e) {
        Set(error, DUZU2_DATA_ERROR, e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        // Worded as the command words it: the path first.
        Set(error, DUZU2_FILE_SYSTEM_ERROR, Export::FileSystemMessage(e).c_str());
        error.iSystemCode = e.code().value();
        // A path set here wins over the one the call was given, because SetLastErrorFromCurrent
        // fills the path only when it is still empty.
        if (!e.path1().empty()) error.sPath = e.path1().string();
    } catch (const std::system_error& e) {
        Set(error, DUZU2_FILE_SYSTEM_ERROR, e.what());
        error.iSystemCode = e.code().value();
    } catch (const std::bad_alloc&) {
        Set(error, DUZU2_OUT_OF_MEMORY, "out of memory");
    } catch (const std::invalid_argument& e) {
        Set(error, DUZU2_INVALID_ARGUMENT, e.what());
    } catch (const std::exception& e) {
        Set(error, DUZU2_INTERNAL_ERROR, e.what());
    } catch (...) {
        Set(error, DUZU2_INTERNAL_ERROR, "an unexpected failure");
    }
}

}  // namespace

// Created on a thread's first use and destroyed when that thread ends, so texts lent from it must
// not outlive the thread.
LastError& ThreadError() noexcept {
    thread_local LastError s_Error;
    return s_Error;
}

// Resets every field of LastError; a field added there must be reset here as well, or a later
// failure would show an old value.
void ClearLastError() noexcept {
    LastError& error = ThreadError();
    error.kind = DUZU2_OK;
    error.sMessage.clear();
    error.sDescription.reset();
    error.uComponentStatus = 0;
    error.sPath.reset();
    error.iSystemCode = 0;
}

// Clears again although Guarded already did, since the body may have left something in the record
// meanwhile. Being noexcept, it has to deal with failures of its own recording, which the outer
// catch does.
duzu2_status SetLastErrorFromCurrent(const char* pszPath) noexcept {
    LastError& error = ThreadError();
    ClearLastError();
    try {
        Translate(error);
        if (!error.sPath && pszPath && ConcernsFile(error.kind)) error.sPath = pszPath;
    } catch (...) {
        // Memory ran out while the error was being recorded: the kind is all that is left.
        error.kind = DUZU2_OUT_OF_MEMORY;
        error.sMessage.clear();
    }
    return error.kind;
}

}  // namespace Norv::Pevo::CApi
