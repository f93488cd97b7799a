// The count of live ReadWriteData and Read2D objects, shared by both classes and read by
// LiveObjectCount(). Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

namespace Norv::Pevo::Component {

inline std::atomic<std::int64_t> g_nLiveReaderObjects{0};

}  // namespace Norv::Pevo::Component
