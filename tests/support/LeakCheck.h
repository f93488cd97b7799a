// Leak checks that every test ends with: no live task memory, BSTRs, SAFEARRAYs or error
// objects, and no live object of any counter a test library registers (reader objects of the
// real or the fake component, for example).
//
//   AddLiveCounter("fake reader objects", [] { return FakeReadWriteData::LiveCount(); });
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace DuzU2Test {

void AddLiveCounter(std::string name, std::function<std::int64_t()> counter);

}  // namespace DuzU2Test
