// HostError: the one family of failures that the hosts' shared code raises beside the module's
// own errors (DuzU2Error), each with the kind that tells a host how to report it.
//
// The module's errors say what went wrong in an acquisition; these say what went wrong in what
// a host asked of the shared code: a request written wrongly, a path that names no acquisition,
// an export's place taken by something else, values a format cannot carry. Each host translates
// the family in one place: the command into its error line and exit status
// (tools/ErrorReport.cpp), the Python package into its exception classes
// (python/src/ErrorTranslation.cpp).
//
//   throw ExportPlaceError("the directory out/run7 holds files that are not an export");
//   ...
//   } catch (const HostError& e) { switch (e.Kind()) { ... } }
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace Norv::Pevo::Export {

enum class HostErrorKind {
    Usage,            // a request the caller wrote wrongly: an option, a format, a source
    InvalidArgument,  // a path that names no acquisition
    TargetRefused,    // a directory asked to receive an export cannot take it (not empty, ...)
    PlaceTaken,       // an export's place holds something that is not an export, or is locked
    Data,             // values that cannot be written in the form asked for
};

class HostError : public std::runtime_error {
public:
    HostError(HostErrorKind kind, const std::string& sMessage,
              std::error_code code = std::error_code())
        : std::runtime_error(sMessage), m_kind(kind), m_code(code) {}

    HostErrorKind Kind() const noexcept { return m_kind; }
    // For PlaceTaken: the system's word for it (file_exists, or device_or_resource_busy for a
    // place another run holds); empty otherwise.
    std::error_code Code() const noexcept { return m_code; }

private:
    HostErrorKind m_kind;
    std::error_code m_code;
};

}  // namespace Norv::Pevo::Export
