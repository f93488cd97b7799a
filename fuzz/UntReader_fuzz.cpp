// libFuzzer entry point for the .unt reader (ReadWriteData); the body is FuzzUntReader.
#include <cstddef>
#include <cstdint>

#include "fuzz/ReaderFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    DuzU2Fuzz::FuzzUntReader(pData, nSize);
    return 0;
}
