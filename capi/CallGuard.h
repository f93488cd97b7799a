// CallGuard: how every function of the C interface (include/duzu2/duzu2.h) runs its C++ body:
// the calling thread's last error cleared, the body run, any exception it raises turned into a
// duzu2_status and the last error (kind, message, the component's description and status, the
// path, the system's reason), so that no exception ever crosses into C.
//
// The last error is the thread's own (thread_local): threads never see each other's errors. The
// texts it hands out live in it until the thread's next guarded call.
//
//   return Guarded(pAcq->sUntPath, [&] { ...; return DUZU2_OK; });
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "include/duzu2/duzu2.h"

namespace Norv::Pevo::CApi {

// A failure of this interface's own (a NULL argument, a buffer too small): thrown inside a
// guarded body, reported with its status and message.
class CallError {
public:
    CallError(duzu2_status status, std::string sMessage)
        : m_Status(status), m_sMessage(std::move(sMessage)) {}
    duzu2_status Status() const noexcept { return m_Status; }
    const std::string& Message() const noexcept { return m_sMessage; }

private:
    duzu2_status m_Status;   // what the caller gets
    std::string m_sMessage;  // the last error's message
};

// Throws a CallError of DUZU2_INVALID_ARGUMENT naming `pszArgument` when `p` is null.
template <class T>
void Require(const T* p, const char* pszArgument) {
    if (p == nullptr) {
        throw CallError(DUZU2_INVALID_ARGUMENT,
                        std::string("the argument ") + pszArgument + " is NULL");
    }
}

// The calling thread's last error.
struct LastError {
    duzu2_status kind = DUZU2_OK;
    std::string sMessage;                     // the full message
    std::optional<std::string> sDescription;  // the component's own description
    std::uint32_t uComponentStatus = 0;       // the component's status
    std::optional<std::string> sPath;         // the file the failure concerns
    int iSystemCode = 0;                      // errno of a file-system failure
};

LastError& ThreadError() noexcept;

// The value a C caller passed for an enum, whatever it is: in C any int may arrive where C++
// allows only the enumerators' range, so the value is read from the object's bytes.
template <class Enum>
int EnumCode(const Enum& value) noexcept {
    static_assert(sizeof(Enum) == sizeof(int));
    int iCode = 0;
    std::memcpy(&iCode, &value, sizeof iCode);
    return iCode;
}

// Clears the last error.
void ClearLastError() noexcept;
// Sets the last error from the exception in flight (call inside a catch) and returns its kind;
// `pszPath` is the file the call was about, or null.
duzu2_status SetLastErrorFromCurrent(const char* pszPath) noexcept;

// Runs `body` (returning duzu2_status) as a guarded call.
template <class Body>
duzu2_status Guarded(const char* pszPath, Body&& body) noexcept {
    ClearLastError();
    try {
        return body();
    } catch (...) {
        return SetLastErrorFromCurrent(pszPath);
    }
}

template <class Body>
duzu2_status Guarded(const std::optional<std::string>& sPath, Body&& body) noexcept {
    return Guarded(sPath ? sPath->c_str() : nullptr, std::forward<Body>(body));
}

}  // namespace Norv::Pevo::CApi
