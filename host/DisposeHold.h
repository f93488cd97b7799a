// DisposeHold: holds an object of the host interfaces (a trace data collection, a spectrum
// collection, a spectrum) and gives its hold on the acquisition's files back (Dispose) when
// the scope ends, however it is left. Errors of the release are dropped: it is the last step
// and has nowhere to report them. Use from one thread.
//
//   const DisposeHold<Lc::ISpectrum> spectrum(collection.Item(i));
//   const double dTime = spectrum->Time();
#pragma once

#include <memory>
#include <utility>

namespace Norv::Pevo::Export {

template <class T>
class DisposeHold {
public:
    explicit DisposeHold(std::shared_ptr<T> p) : m_p(std::move(p)) {}
    DisposeHold(const DisposeHold&) = delete;
    DisposeHold& operator=(const DisposeHold&) = delete;
    ~DisposeHold() {
        try {
            if (m_p) m_p->Dispose();
        } catch (...) {
            // Release is the last step.
        }
    }
    T& operator*() const { return *m_p; }
    T* operator->() const noexcept { return m_p.get(); }
    T* Get() const noexcept { return m_p.get(); }

private:
    std::shared_ptr<T> m_p;  // held until the end of the scope
};

}  // namespace Norv::Pevo::Export
