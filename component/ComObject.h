// ComObject: what every class of the reader component shares as a component object: the
// reference count, the interface queries, the class factory and the error-info support.
//
// Derived serves `Interface`, its base interface `BaseIid`, IUnknown and ISupportErrorInfo;
// error objects are declared for `Interface` and `BaseIid`. A new object holds one reference
// for its creator and is counted among the component's live objects until its last Release.
// An object is used from one thread at a time; the count itself is atomic.
//
//   class ReadWriteData final
//       : public ComObject<ReadWriteData, IReadWriteData4, IID_IReadWriteData> { ... };
//   RegisterClassFactory(CLSID_ReadWriteData, &ReadWriteData::Create);
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "component/ComObjectCount.h"
#include "platform/ErrorInfo.h"
#include "platform/IUnknown.h"

namespace Norv::Pevo::Component {

template <class Derived, class Interface, const Platform::IID& BaseIid>
class ComObject : public Interface, public Platform::ISupportErrorInfo {
public:
    // The class factory: a new object's interface `iid` in *ppv.
    static Platform::HRESULT Create(const Platform::IID& iid, void** ppv) noexcept {
        if (!ppv) return Platform::E_POINTER;
        *ppv = nullptr;
        auto* pObject = new (std::nothrow) Derived;
        if (!pObject) return Platform::E_OUTOFMEMORY;
        const Platform::HRESULT hr = pObject->QueryInterface(iid, ppv);
        pObject->Release();
        return hr;
    }

    Platform::HRESULT QueryInterface(const Platform::IID& iid, void** ppv) override {
        if (!ppv) return Platform::E_POINTER;
        if (iid == Platform::IID_IUnknown || Declares(iid)) {
            *ppv = static_cast<Interface*>(this);
        } else if (iid == Platform::IID_ISupportErrorInfo) {
            *ppv = static_cast<Platform::ISupportErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return Platform::E_NOINTERFACE;
        }
        AddRef();
        return Platform::S_OK;
    }
    std::uint32_t AddRef() override { return ++m_nRefs; }
    std::uint32_t Release() override {
        const std::uint32_t nRefs = --m_nRefs;
        if (nRefs == 0) delete static_cast<Derived*>(this);  // closes the file with it
        return nRefs;
    }

    // S_OK for the interfaces whose methods set error objects.
    Platform::HRESULT InterfaceSupportsErrorInfo(const Platform::IID& iid) override {
        return Declares(iid) ? Platform::S_OK : Platform::S_FALSE;
    }

protected:
    ComObject() noexcept { ++g_nLiveReaderObjects; }
    ~ComObject() { --g_nLiveReaderObjects; }

private:
    static bool Declares(const Platform::IID& iid) noexcept {
        return iid == BaseIid || iid == Interface::Iid;
    }

    std::atomic<std::uint32_t> m_nRefs{1};  // references held by callers
};

}  // namespace Norv::Pevo::Component
