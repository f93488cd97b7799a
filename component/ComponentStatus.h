// ComponentStatus: the outcome of one step inside the reader component, a status and, for a
// failure, the description its error object will carry.
//
// A plain value, returned like LevelDB's Status; the COM classes turn a failure into their
// call's HRESULT and an error object (Report).
#pragma once

#include <string>
#include <utility>

#include "platform/Guid.h"
#include "platform/HResult.h"

namespace Norv::Pevo::Component {

struct ComponentStatus {
    Platform::HRESULT m_hr = Platform::S_OK;  // S_OK or a failure status
    std::string m_sDescription;               // what is wrong, naming file and place

    static ComponentStatus Ok() { return {}; }
    static ComponentStatus Failure(Platform::HRESULT hr, std::string sDescription) {
        return {hr, std::move(sDescription)};
    }
    bool IsOk() const noexcept { return m_hr == Platform::S_OK; }
};

// Sets the calling thread's error object for a failure (with `iid` as the declaring interface
// and `source` as the class) and returns its status; returns S_OK for success.
Platform::HRESULT Report(const ComponentStatus& status, const Platform::IID& iid,
                         const char* pszSource) noexcept;

}  // namespace Norv::Pevo::Component
