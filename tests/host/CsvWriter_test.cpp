#include "host/CsvWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

// The rows of two numbers written whole must be what a field at a time writes, for every kind of
// number (the words, signed zeros, the longest forms) and wherever the buffer's edge falls: the
// rows start after text fields of every length up to past a block, and a field longer than the
// whole buffer.
TEST(CsvWriter, PairRowsAreWhatFieldsOneAtATimeWrite) {
    const double dInf = std::numeric_limits<double>::infinity();
    std::vector<double> arrFirst = {0.0,
                                    -0.0,
                                    1.0,
                                    -1.7976931348623157e308,
                                    5e-324,
                                    0.0001,
                                    1e16,
                                    123456789012345680.0,
                                    dInf,
                                    -dInf,
                                    std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(7);
    while (arrFirst.size() < 5000) {
        const double d = std::bit_cast<double>(random());
        arrFirst.push_back(arrFirst.size() % 3 == 0 ? d : static_cast<float>(d / 1e300));
    }
    std::vector<double> arrSecond(arrFirst.rbegin(), arrFirst.rend());
    for (const std::size_t nLead : {std::size_t{0}, std::size_t{1}, std::size_t{40000},
                                    std::size_t{65535}, std::size_t{69000}, std::size_t{200000}}) {
        std::ostringstream pairs, fields;
        {
            CsvWriter csv(pairs);
            csv.Field(std::string(nLead, 'x')).EndRow();
            csv.NumberPairRows(arrFirst, arrSecond).Field("end").EndRow();
        }
        {
            CsvWriter csv(fields);
            csv.Field(std::string(nLead, 'x')).EndRow();
            for (std::size_t i = 0; i < arrFirst.size(); ++i)
                csv.Number(arrFirst[i]).Number(arrSecond[i]).EndRow();
            csv.Field("end").EndRow();
        }
        ASSERT_EQ(pairs.str(), fields.str()) << "after a field of " << nLead;
    }
}

}  // namespace
