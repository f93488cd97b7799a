// The value buffer of a trace or spectrum block: the count in the block's head checked against
// the block's size, and the task memory for the values allocated to match.
//
// Stateless; the buffer handed out is the caller's (freed by TaskMemPtr unless released).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "component/BlockFile.h"
#include "component/ComponentStatus.h"
#include "platform/TaskMemory.h"

namespace Norv::Pevo::Component {

// Checks that `entry`, whose head of `nHead` bytes counts `nPoints` float32 values, holds
// exactly those values after its head and no more than an int32 count allows; then allocates
// them (no buffer for 0 points). `sValues` names the values in descriptions ("values",
// "intensities"). On success *pnBytes is the size of the values.
ComponentStatus AllocateValueBuffer(const BlockFile& file, const BlockEntry& entry,
                                    std::size_t nHead, std::uint64_t nPoints,
                                    std::string_view sValues, Platform::TaskMemPtr<float>& pValues,
                                    std::size_t* pnBytes);

}  // namespace Norv::Pevo::Component
