#include "ErrorTranslation.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "AnalysisHandle.h"
#include "contracts/Errors.h"
#include "export/io/FileSystemMessage.h"
#include "host/HostError.h"

namespace Norv::Pevo::Python {
namespace {

namespace py = pybind11;
using Lc::DuzU2::ErrorKind;

const char* ClassName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::InvalidArgument:
            return "InvalidArgumentError";
        case ErrorKind::NotSupported:
            return "NotSupportedError";
        case ErrorKind::InvalidOperation:
            return "InvalidOperationError";
        case ErrorKind::IndexOutOfRange:
            return "IndexOutOfRangeError";
        case ErrorKind::ArgumentOutOfRange:
            return "ArgumentOutOfRangeError";
        case ErrorKind::Component:
            return "ComponentError";
        case ErrorKind::FileSystem:
            return "FileSystemError";
        case ErrorKind::Xml:
            return "XmlFormatError";
    }
    return "Error";
}

// A message as Python text; bytes that are not UTF-8 (a path, say) come through as
// surrogates, as os.fsdecode gives them.
py::object Text(std::string_view s) {
    PyObject* pText =
        PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
    if (!pText) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(pText);
}

// Sets the pending Python exception: duzu2.exceptions.<name>(message), with the attributes.
void Raise(const char* pszClass, std::string_view sMessage, const py::dict& attributes) {
    try {
        py::object cls = py::module_::import("duzu2.exceptions").attr(pszClass);
        py::object exc = cls(Text(sMessage));
        for (const auto& item : attributes) py::setattr(exc, item.first, item.second);
        PyErr_SetObject(cls.ptr(), exc.ptr());
    } catch (py::error_already_set&) {
        // Without the package's classes the failure still comes through, as a RuntimeError.
        PyErr_SetString(PyExc_RuntimeError, std::string(sMessage).c_str());
    }
}

void Translate(std::exception_ptr pError) {
    try {
        if (pError) std::rethrow_exception(pError);
    } catch (const Lc::DuzU2::ComponentError& e) {
        py::dict attributes;
        attributes["status"] = static_cast<std::uint32_t>(e.Status());
        attributes["description"] = e.Description() ? Text(*e.Description()) : py::none();
        Raise(ClassName(e.Kind()), e.what(), attributes);
    } catch (const Lc::DuzU2::FileSystemError& e) {
        py::dict attributes;
        attributes["errno"] = e.Code().value();
        Raise(ClassName(e.Kind()), e.what(), attributes);
    } catch (const Lc::DuzU2::DuzU2Error& e) {
        Raise(ClassName(e.Kind()), e.what(), py::dict());
    } catch (const SpectraShapeError& e) {
        Raise("DataError", e.what(), py::dict());
    } catch (const Export::HostError& e) {
        py::dict attributes;
        switch (e.Kind()) {
            case Export::HostErrorKind::Usage:
            case Export::HostErrorKind::InvalidArgument:
            case Export::HostErrorKind::TargetRefused:
                Raise("InvalidArgumentError", e.what(), attributes);
                return;
            case Export::HostErrorKind::PlaceTaken:
                // A file-system refusal: the place holds something else, or another run has it.
                attributes["errno"] = e.Code().value();
                Raise("FileSystemError", e.what(), attributes);
                return;
            case Export::HostErrorKind::Data:
                Raise("DataError", e.what(), attributes);
                return;
        }
        Raise("Error", e.what(), attributes);
    } catch (const std::filesystem::filesystem_error& e) {
        // Worded as the command words it: the path first.
        py::dict attributes;
        attributes["errno"] = e.code().value();
        Raise("FileSystemError", Export::FileSystemMessage(e), attributes);
    } catch (const std::system_error& e) {
        // A file the export could not write.
        py::dict attributes;
        attributes["errno"] = e.code().value();
        Raise("FileSystemError", e.what(), attributes);
    } catch (const std::invalid_argument& e) {
        Raise("InvalidArgumentError", e.what(), py::dict());
    }
    // Everything else goes on to pybind11's own translation (MemoryError, RuntimeError, ...).
}

}  // namespace

void RegisterErrorTranslation() {
    py::register_exception_translator(&Translate);
}

}  // namespace Norv::Pevo::Python
