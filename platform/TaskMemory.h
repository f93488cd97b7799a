// The task allocator: memory that one side allocates and the other side frees, such as the
// value buffers the reader component hands to its callers.
//
// CoTaskMemAlloc returns 64-byte-aligned memory, or null when none is left (or when a test
// made this allocation fail). CoTaskMemFree accepts null. The live count is process-wide and
// thread-safe; tests read it to prove that nothing leaks.
//
//   float* pData = static_cast<float*>(CoTaskMemAlloc(n * sizeof(float)));
//   ...
//   CoTaskMemFree(pData);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Norv::Pevo::Platform {

void* CoTaskMemAlloc(std::size_t cb) noexcept;
void CoTaskMemFree(void* pv) noexcept;

// Number of task-memory blocks allocated and not yet freed.
std::int64_t TaskMemLiveCount() noexcept;

// Makes allocation number n (1 = the next one) fail, and with `fromThenOn` every later one as
// well; 0 disarms. Returns how many allocations this has failed since it was armed.
void TaskMemFailAt(std::int64_t n, bool fromThenOn = false) noexcept;
std::int64_t TaskMemFailuresFired() noexcept;

// Owner of one task-memory block, for "freed on every path".
struct TaskMemDeleter {
    void operator()(void* pv) const noexcept { CoTaskMemFree(pv); }
};
template <class T>
using TaskMemPtr = std::unique_ptr<T, TaskMemDeleter>;

}  // namespace Norv::Pevo::Platform
