// RepairInputChecksums: makes the checksums of the .unt and .u2 files inside an acquisition input
// (AcquisitionInput.h: a 4-byte little-endian length, then the file's bytes) right again, in
// place, where they are in the input; a file cut short is repaired as far as it goes. The
// mutators of the fuzz targets that take acquisition inputs call it after libFuzzer's own
// mutation. Stateless; any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/ChecksumRepair.h"
#include "fuzz/acquisition/AcquisitionInput.h"

namespace DuzU2Fuzz {

inline void RepairInputChecksums(std::uint8_t* pData, std::size_t cbData) {
    std::size_t iPos = 0;
    for (std::size_t iFile = 0; iFile < DuzU2Reliability::s_arrAcquisitionFileNames.size();
         ++iFile) {
        if (cbData - iPos < 4) return;
        const std::uint32_t cbFile = static_cast<std::uint32_t>(pData[iPos]) |
                                     (static_cast<std::uint32_t>(pData[iPos + 1]) << 8) |
                                     (static_cast<std::uint32_t>(pData[iPos + 2]) << 16) |
                                     (static_cast<std::uint32_t>(pData[iPos + 3]) << 24);
        iPos += 4;
        if (cbFile == DuzU2Reliability::s_AbsentFileLength) continue;
        const std::size_t cbTaken = std::min<std::size_t>(cbFile, cbData - iPos);
        if (iFile < 2) RepairChecksums(pData + iPos, cbTaken);  // run.unt, run.u2
        iPos += cbTaken;
    }
}

}  // namespace DuzU2Fuzz
