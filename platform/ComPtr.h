// ComPtr<T>: the counted-reference holder of one interface pointer.
//
// It owns exactly one reference: Release() runs when the holder is destroyed, reset or assigned.
// Attach() takes over a reference the caller already owns; the constructor from a raw pointer
// adds one. Not thread-safe, like the objects it holds.
//
//   ComPtr<IFoo> pFoo;
//   HRESULT hr = QueryInterfaceTo(pUnknown, pFoo);   // pFoo now holds one reference
#pragma once

#include <utility>

#include "platform/IUnknown.h"

namespace Norv::Pevo::Platform {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    explicit ComPtr(T* p) noexcept : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Releases the held reference, if any.
    void Reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    // Takes over a reference that the caller owns.
    void Attach(T* p) noexcept {
        Reset();
        m_p = p;
    }
    // Hands the held reference to the caller.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    // The address to pass as an out-parameter; releases what is held first.
    T** ReleaseAndGetAddressOf() noexcept {
        Reset();
        return &m_p;
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    T* m_p = nullptr;  // the one reference this holder owns, or null
};

// QueryInterface into a holder, typed: `to` gets T::Iid of `from`.
template <class T, class U>
HRESULT QueryInterfaceTo(U* from, ComPtr<T>& to) {
    void* pv = nullptr;
    HRESULT hr = from->QueryInterface(T::Iid, &pv);
    to.Attach(Succeeded(hr) ? static_cast<T*>(pv) : nullptr);
    return hr;
}

}  // namespace Norv::Pevo::Platform
