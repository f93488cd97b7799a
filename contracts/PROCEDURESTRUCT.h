// PROCEDURESTRUCT: the method information record, an 11568-byte image as the reader component
// hands it out (little-endian), with typed access to the fields the module reads.
//
// The component that writes records and the module that reads them share these offsets. Texts
// are raw 8-bit bytes, read up to the first NUL and never past their field; the module decodes
// them. A plain value: copy it freely, read it from any number of threads.
//
//   PROCEDURESTRUCT info;
//   info.SetDetectorKind(0, 1);
//   info.SetDetectorWavelength(0, 254);
//   double dFlow = info.FlowRate();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Norv::Pevo::Lc::DuzU2 {

struct PROCEDURESTRUCT {
    static constexpr std::size_t s_Size = 11568;
    static constexpr std::size_t s_FlowRateOffset = 1552;       // double
    static constexpr std::size_t s_DetectorTableOffset = 1592;  // 8 entries
    static constexpr std::size_t s_DetectorEntrySize = 584;
    static constexpr int s_DetectorCount = 8;
    static constexpr std::size_t s_DetectorKindOffset = 0;         // int32, in the entry
    static constexpr std::size_t s_DetectorWavelengthOffset = 16;  // int32, in the entry
    static constexpr std::size_t s_DetectorNameOffset = 32;        // text, to the entry's end
    static constexpr std::size_t s_InstrumentNamesOffset = 6264;   // 4 names
    static constexpr std::size_t s_InstrumentNameSize = 32;
    static constexpr int s_InstrumentNameCount = 4;  // one per detector kind 1 to 4

    // Detector kinds of a detector entry. Kinds above 4 are entries of no known detector.
    static constexpr std::int32_t s_DetectorKindEmpty = 0;    // an unused entry
    static constexpr std::int32_t s_DetectorKindLc1 = 1;      // an LC detector, no time offset
    static constexpr std::int32_t s_DetectorKindLc2 = 2;      // an LC detector, the LC2 offset
    static constexpr std::int32_t s_DetectorKindMsFirst = 3;  // kinds 3 and 4: mass spectrometers
    static constexpr std::int32_t s_DetectorKindMsLast = 4;

    static constexpr bool IsLcDetectorKind(std::int32_t iKind) noexcept {
        return iKind == s_DetectorKindLc1 || iKind == s_DetectorKindLc2;
    }
    static constexpr bool IsMsDetectorKind(std::int32_t iKind) noexcept {
        return iKind >= s_DetectorKindMsFirst && iKind <= s_DetectorKindMsLast;
    }

    std::array<unsigned char, s_Size> m_arrBytes{};

    double FlowRate() const noexcept;
    void SetFlowRate(double dFlowRate) noexcept;

    // Detector entry k, 0 to 7.
    std::int32_t DetectorKind(int k) const noexcept;
    void SetDetectorKind(int k, std::int32_t iKind) noexcept;
    std::int32_t DetectorWavelength(int k) const noexcept;
    void SetDetectorWavelength(int k, std::int32_t iWavelength) noexcept;
    std::string_view DetectorName(int k) const noexcept;
    // Stores the text, cut to the field; a NUL follows when there is room.
    void SetDetectorName(int k, std::string_view sName) noexcept;

    // Instrument name of detector kind 1 to 4.
    std::string_view InstrumentName(int iKind) const noexcept;
    void SetInstrumentName(int iKind, std::string_view sName) noexcept;
};

static_assert(sizeof(PROCEDURESTRUCT) == PROCEDURESTRUCT::s_Size);
static_assert(PROCEDURESTRUCT::s_DetectorTableOffset +
                  PROCEDURESTRUCT::s_DetectorCount * PROCEDURESTRUCT::s_DetectorEntrySize ==
              PROCEDURESTRUCT::s_InstrumentNamesOffset);

}  // namespace Norv::Pevo::Lc::DuzU2
