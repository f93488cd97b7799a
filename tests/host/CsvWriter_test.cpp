#include "host/CsvWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

using Norv::Pevo::Export::CsvWriter;
using Norv::Pevo::Export::QuoteCsvField;

struct QuoteCase {
    const char* pszField;
    const char* pszWritten;
};

class CsvQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(CsvQuoting, QuotesOnlyWhatRfc4180Requires) {
    EXPECT_EQ(QuoteCsvField(GetParam().pszField), GetParam().pszWritten);
}

INSTANTIATE_TEST_SUITE_P(Fields, CsvQuoting,
                         ::testing::Values(QuoteCase{"UV (254nm)", "UV (254nm)"}, QuoteCase{"", ""},
                                           QuoteCase{"a,b", "\"a,b\""},
                                           QuoteCase{"say \"hi\"", "\"say \"\"hi\"\"\""},
                                           QuoteCase{"two\nlines", "\"two\nlines\""},
                                           QuoteCase{"cr\r", "\"cr\r\""},
                                           QuoteCase{" padded ", " padded "}));

TEST(CsvWriter, WritesRowsWithCrLfAndNumbersWithAPoint) {
    std::ostringstream out;
    {
        CsvWriter csv(out);
        csv.Field("time_s").Field("a,b").EndRow();
        csv.Number(0.5).Integer(-3).EndRow();
        csv.Number(std::numeric_limits<double>::quiet_NaN())
            .Number(-std::numeric_limits<double>::infinity())
            .EndRow();
    }
    EXPECT_EQ(out.str(), "time_s,\"a,b\"\r\n0.5,-3\r\nNaN,-Infinity\r\n");
}

TEST(CsvWriter, HandsLargeOutputToTheStreamInBlocks) {
    std::ostringstream out;
    CsvWriter csv(out);
    for (int i = 0; i < 100000; ++i) csv.Integer(i).EndRow();
    EXPECT_GT(out.str().size(), 0u);  // written before Flush
    csv.Flush();
    EXPECT_EQ(out.str().substr(out.str().size() - 7), "99999\r\n");
}

}  // namespace
