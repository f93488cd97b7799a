// Globally unique identifiers of classes (CLSID) and interfaces (IID).
//
// Plain values, freely copied and compared; safe to share between threads.
//
//   inline constexpr IID IID_IFoo{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Norv::Pevo::Platform {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

using IID = Guid;
using CLSID = Guid;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case, as the registry writes it.
std::string ToString(const Guid& guid);

}  // namespace Norv::Pevo::Platform
