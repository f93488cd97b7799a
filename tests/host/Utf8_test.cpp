// The one UTF-8 check of the text writers: sequence lengths at the edges of each form.
#include "host/Utf8.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace Norv::Pevo::Export {
namespace {

TEST(Utf8SequenceLength, AcceptsWellFormedSequencesOnly) {
    struct Case {
        std::string_view sBytes;
        std::size_t n;
    };
    const std::vector<Case> arrCases = {
        {"a", 1},
        {"\xC2\xB5", 2},
        {"\xC1\xBF", 0} /* overlong */,
        {"\xE0\xA0\x80", 3},
        {"\xE0\x9F\xBF", 0} /* overlong */,
        {"\xED\x9F\xBF", 3},
        {"\xED\xA0\x80", 0} /* surrogate */,
        {"\xF0\x90\x80\x80", 4},
        {"\xF4\x8F\xBF\xBF", 4},
        {"\xF4\x90\x80\x80", 0} /* above U+10FFFF */,
        {"\xC2", 0} /* cut */,
        {"\xE2\x82", 0} /* cut */,
        {"\x80", 0},
        {"\xFF", 0},
    };
    for (const Case& c : arrCases)
        EXPECT_EQ(Utf8SequenceLength(c.sBytes, 0), c.n) << testing::PrintToString(c.sBytes);
}

}  // namespace
}  // namespace Norv::Pevo::Export
