#include "component/ComponentStatus.h"

#include "platform/ErrorInfo.h"

namespace Norv::Pevo::Component {

Platform::HRESULT Report(const ComponentStatus& status, const Platform::IID& iid,
                         const char* pszSource) noexcept {
    if (status.IsOk()) return Platform::S_OK;
    Platform::SetErrorDescription(iid, pszSource, status.m_sDescription);
    return status.m_hr;
}

}  // namespace Norv::Pevo::Component
