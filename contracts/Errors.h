// The failure kinds of the reader module, one exception type each, under one base.
//
// Every failure the module raises is one of these; a host catches DuzU2Error to catch them all.
// what() is the message alone, exactly as the module words it. ComponentError also carries the
// reader component's status and, where the component gave one, its own description.
// Exceptions are values: copy and share them freely.
//
//   try { Analysis analysis(sPath); ... }
//   catch (const ComponentError& e) { report(e.what(), e.Status(), e.Description()); }
//   catch (const DuzU2Error& e) { report(KindName(e.Kind()), e.what()); }
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/HResult.h"

namespace Norv::Pevo::Lc::DuzU2 {

enum class ErrorKind {
    InvalidArgument,
    NotSupported,
    InvalidOperation,
    IndexOutOfRange,
    ArgumentOutOfRange,
    Component,
    FileSystem,  // a file of the acquisition could not be found, opened or read
    Xml,         // the .kws sample file is not a document the module accepts
};

// "invalid argument", "not supported", "invalid operation", "index out of range",
// "argument out of range", "component error", "file system error", "XML error".
std::string_view KindName(ErrorKind kind);

class DuzU2Error : public std::runtime_error {
public:
    DuzU2Error(ErrorKind kind, const std::string& message)
        : std::runtime_error(message), m_Kind(kind) {}
    ErrorKind Kind() const noexcept { return m_Kind; }

private:
    ErrorKind m_Kind;  // which of the kinds this is
};

class InvalidArgumentError : public DuzU2Error {
public:
    explicit InvalidArgumentError(const std::string& message)
        : DuzU2Error(ErrorKind::InvalidArgument, message) {}
};

class NotSupportedError : public DuzU2Error {
public:
    explicit NotSupportedError(const std::string& message)
        : DuzU2Error(ErrorKind::NotSupported, message) {}
};

class InvalidOperationError : public DuzU2Error {
public:
    explicit InvalidOperationError(const std::string& message)
        : DuzU2Error(ErrorKind::InvalidOperation, message) {}
};

class IndexOutOfRangeError : public DuzU2Error {
public:
    explicit IndexOutOfRangeError(const std::string& message)
        : DuzU2Error(ErrorKind::IndexOutOfRange, message) {}
};

class ArgumentOutOfRangeError : public DuzU2Error {
public:
    explicit ArgumentOutOfRangeError(const std::string& message)
        : DuzU2Error(ErrorKind::ArgumentOutOfRange, message) {}
};

class ComponentError : public DuzU2Error {
public:
    ComponentError(Platform::HRESULT status, const std::string& message,
                   std::optional<std::string> description = std::nullopt)
        : DuzU2Error(ErrorKind::Component, message),
          m_Status(status),
          m_Description(std::move(description)) {}

    Platform::HRESULT Status() const noexcept { return m_Status; }
    // The component's own description of the failure, when it set an error object.
    const std::optional<std::string>& Description() const noexcept { return m_Description; }

private:
    Platform::HRESULT m_Status;                // the component's status
    std::optional<std::string> m_Description;  // from the component's error object
};

// A file-system operation failed: `Code()` says why (as errno does), the message names the path.
class FileSystemError : public DuzU2Error {
public:
    FileSystemError(std::error_code code, const std::string& message)
        : DuzU2Error(ErrorKind::FileSystem, message), m_Code(code) {}
    std::error_code Code() const noexcept { return m_Code; }

private:
    std::error_code m_Code;  // the system's reason
};

// The .kws sample file is not well-formed, holds a document type declaration, or a value that
// does not read as a number; the message names the file, and the place or the text.
class XmlFormatError : public DuzU2Error {
public:
    explicit XmlFormatError(const std::string& message) : DuzU2Error(ErrorKind::Xml, message) {}
};

}  // namespace Norv::Pevo::Lc::DuzU2
