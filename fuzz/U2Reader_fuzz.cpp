// libFuzzer entry point for the .u2 reader (Read2D); the body is FuzzU2Reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/ReaderFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    DuzU2Fuzz::FuzzU2Reader(pData, nSize);
    return 0;
}
