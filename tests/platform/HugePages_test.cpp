#include "platform/HugePages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using Norv::Pevo::Platform::FreeHugePagesOf;
using Norv::Pevo::Platform::HugePagesFree;

// What this machine's kernel writes: orders 0 to 10 a zone.
constexpr const char* s_OneNode =
    "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1"
    "      3 \n"
    "Node 0, zone    DMA32    122    127    190    221    186    152    106     68     46     47"
    "    692 \n"
    "Node 0, zone   Normal    983    822    811   1282    968   1444   4579   2020   1088   1313"
    "   2006 \n";

struct BuddyCase {
    const char* pszName;
    std::string sText;
    int iHugePageOrder;
    std::optional<std::size_t> nFree;
};

class FreeHugePages : public ::testing::TestWithParam<BuddyCase> {};

TEST_P(FreeHugePages, CountsTheBlocksOfAHugePageAndMoreOutsideDma) {
    EXPECT_EQ(FreeHugePagesOf(GetParam().sText, GetParam().iHugePageOrder), GetParam().nFree);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FreeHugePages,
    ::testing::Values(
        // DMA32 47 + 2 x 692, Normal 1313 + 2 x 2006; DMA's 1 + 2 x 3 left out.
        BuddyCase{"OneNode", s_OneNode, 9, 47 + 2 * 692 + 1313 + 2 * 2006},
        // 64 KiB pages: a huge page is order 5; six orders up to 10 count.
        BuddyCase{"LargePages", "Node 0, zone Normal 9 9 9 9 9 1 1 1 1 1 1\n", 5,
                  1 + 2 + 4 + 8 + 16 + 32},
        BuddyCase{"TwoNodes",
                  "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 2 1\n"
                  "Node 1, zone Normal 0 0 0 0 0 0 0 0 0 3 0\n",
                  9, 2 + 2 + 3},
        BuddyCase{"NoneFree", "Node 0, zone Normal 5 4 3 2 1 0 0 0 0 0 0\n", 9, 0},
        BuddyCase{"Empty", "", 9, std::nullopt},
        BuddyCase{"NotBuddyInfo", "MemTotal: 24678060 kB\n", 9, std::nullopt},
        // A line whose counts are not numbers is passed over, the others still count.
        BuddyCase{"OneBadLine",
                  "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 x 1\n"
                  "Node 0, zone Movable 0 0 0 0 0 0 0 0 0 4 0\n",
                  9, 4},
        BuddyCase{"Huge counts saturate",
                  "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 1 "
                  "18446744073709551615\n",
                  9, std::size_t(-1)}),
    [](const auto& info) {
        std::string s = info.param.pszName;
        std::erase(s, ' ');
        return s;
    });

// Against this machine's own counts: nothing is always free, an exabyte never is.
TEST(HugePagesFree, AsksForHugePagesOnlyWhereTheFreeOnesHoldTheMapping) {
    if (!std::filesystem::exists("/proc/buddyinfo")) GTEST_SKIP() << "no /proc/buddyinfo here";
    EXPECT_TRUE(HugePagesFree(0));
    EXPECT_FALSE(HugePagesFree(std::size_t{1} << 60));
}

}  // namespace
