// CoInitialize: starts the component runtime on the calling thread.
//
// This platform needs no start-up work; the call is counted so that callers can prove they
// start the runtime once per process. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/HResult.h"

namespace Norv::Pevo::Platform {

// S_OK on the first call of the process, S_FALSE on later ones (the runtime is already up).
HRESULT CoInitialize(void* pvReserved) noexcept;
std::int64_t CoInitializeCallCount() noexcept;

}  // namespace Norv::Pevo::Platform
