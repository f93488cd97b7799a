// The bodies of the reader component's fuzz targets, shared by the libFuzzer entry points and
// by the ordinary test run, which replays every input kept in fuzz/corpus/.
//
// Each call writes the input to a scratch file, opens it through the class registry as the
// module does, calls every reading method, and then checks that nothing leaked: a leak, an
// impossible output or a crash is a finding. Not thread-safe (one scratch file per process).
#pragma once

#include <cstddef>
#include <cstdint>

namespace DuzU2Fuzz {

// Returns normally when the input was handled soundly (accepted or refused); aborts otherwise.
void FuzzUntReader(const std::uint8_t* pData, std::size_t nSize);
void FuzzU2Reader(const std::uint8_t* pData, std::size_t nSize);

}  // namespace DuzU2Fuzz
