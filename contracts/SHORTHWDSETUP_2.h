// SHORTHWDSETUP_2: the instrument information record, a 3616-byte image as the reader
// component hands it out (little-endian), with typed access to the two offset values.
//
// A plain value: copy it freely, read it from any number of threads.
#pragma once

#include <array>
#include <cstddef>

namespace Norv::Pevo::Lc::DuzU2 {

struct SHORTHWDSETUP_2 {
    static constexpr std::size_t s_Size = 3616;
    static constexpr std::size_t s_OffsetLc2Offset = 2408;  // double
    static constexpr std::size_t s_OffsetMsOffset = 2424;   // double

    std::array<unsigned char, s_Size> m_arrBytes{};

    double OffsetLc2() const noexcept;
    void SetOffsetLc2(double dValue) noexcept;
    double OffsetMs() const noexcept;
    void SetOffsetMs(double dValue) noexcept;
};

static_assert(sizeof(SHORTHWDSETUP_2) == SHORTHWDSETUP_2::s_Size);

}  // namespace Norv::Pevo::Lc::DuzU2
