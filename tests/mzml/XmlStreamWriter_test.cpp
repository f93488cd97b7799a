// XmlStreamWriter: what it escapes and replaces, its offsets, and the digest of its bytes; and
// Sha1 on its own.
#include "export/mzml/XmlStreamWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Norv::Pevo::Export::Mzml {
namespace {

struct EscapeCase {
    const char* pszName;
    std::string sIn;
    std::string sText;       // as character data
    std::string sAttribute;  // as an attribute value
};

void PrintTo(const EscapeCase& c, std::ostream* pOut) {
    *pOut << c.pszName;
}

class XmlEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscaping, TextAndAttribute) {
    const EscapeCase& c = GetParam();
    std::ostringstream text, attribute;
    {
        XmlStreamWriter xml(text);
        xml.Text(c.sIn);
        xml.Flush();
    }
    {
        XmlStreamWriter xml(attribute);
        xml.AttributeValue(c.sIn);
        xml.Flush();
    }
    EXPECT_EQ(text.str(), c.sText);
    EXPECT_EQ(attribute.str(), c.sAttribute);
}

const EscapeCase s_EscapeCases[] = {
    {"Plain", "UV (254nm)", "UV (254nm)", "UV (254nm)"},
    {"Markup", "a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'", "a&amp;b&lt;c&gt;&quot;d'"},
    {"TabNewlineReturn", "a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
    {"ControlCharacters",
     std::string("a\x01"
                 "b\x1F"
                 "c\0d",
                 7),
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD"
     "d",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD"
     "d"},
    {"Utf8Kept", "\xC2\xB5L \xE2\x82\xAC \xF0\x9F\x98\x80",
     "\xC2\xB5L \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC2\xB5L \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"BrokenUtf8Replaced",
     "a\xC3"
     "b\x80"
     "c\xED\xA0\x80"
     "d\xC0\xAF",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
     "d\xEF\xBF\xBD\xEF\xBF\xBD",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
     "d\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"NonCharactersReplaced", "\xEF\xBF\xBE\xEF\xBF\xBF",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

INSTANTIATE_TEST_SUITE_P(Cases, XmlEscaping, ::testing::ValuesIn(s_EscapeCases),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) {
                             return std::string(info.param.pszName);
                         });

TEST(XmlStreamWriter, IndentsAndReportsTheOffsetOfEachStartTag) {
    std::ostringstream out;
    XmlStreamWriter xml(out);
    xml.Raw("<?xml version=\"1.0\"?>\n");
    const auto nRun = xml.Open("run", {{"id", "a&b"}});
    const auto nParam = xml.Empty("cvParam", {{"value", "1"}});
    xml.Element("offset", "12");
    xml.Close("run");
    xml.Flush();
    const std::string s = out.str();
    EXPECT_EQ(s,
              "<?xml version=\"1.0\"?>\n<run id=\"a&amp;b\">\n  <cvParam value=\"1\"/>\n  "
              "<offset>12</offset>\n</run>\n");
    EXPECT_EQ(s.substr(nRun, 4), "<run");
    EXPECT_EQ(s.substr(nParam, 8), "<cvParam");
    EXPECT_EQ(xml.Offset(), s.size());
}

// The byte and digest cases hold for both ways of writing: on helper threads, and on the
// caller's thread only (the parameter).
class XmlStreamWriterSink : public ::testing::TestWithParam<bool> {};

TEST_P(XmlStreamWriterSink, DigestsEveryByteUpToTheDigestAcrossManyFlushes) {
    std::ostringstream out;
    XmlStreamWriter xml(out, GetParam());
    const std::string sBig(3 * XmlStreamWriter::BufferSize() + 17, 'x');
    xml.Raw(sBig);
    xml.Raw("<fileChecksum>");
    const std::string sDigest = xml.DigestHex();
    xml.Raw(sDigest);
    xml.Flush();
    Sha1 sha;
    const std::string sHashed = sBig + "<fileChecksum>";
    sha.Update(sHashed.data(), sHashed.size());
    EXPECT_EQ(sDigest, sha.FinishHex());
    EXPECT_EQ(out.str(), sHashed + sDigest);
}

TEST_P(XmlStreamWriterSink, ManyMoreBuffersThanInFlightArriveWholeAndInOrder) {
    // More buffers than the sink keeps in flight, each of its own bytes, digest taken midway.
    std::ostringstream out;
    XmlStreamWriter xml(out, GetParam());
    std::string sExpected;
    const std::size_t nPieces = 5 * DigestingSink::s_Depth + 3;
    for (std::size_t i = 0; i < nPieces; ++i) {
        const std::string sPiece(XmlStreamWriter::BufferSize() - i,
                                 static_cast<char>('a' + i % 26));
        xml.Raw(sPiece);
        sExpected += sPiece;
    }
    Sha1 sha;
    sha.Update(sExpected.data(), sExpected.size());
    EXPECT_EQ(xml.DigestHex(), sha.FinishHex());
    const std::string sAfter(2 * XmlStreamWriter::BufferSize(), 'z');
    xml.Raw(sAfter);
    xml.Flush();
    EXPECT_EQ(out.str(), sExpected + sAfter);
}

// A stream buffer that takes a number of bytes and then fails every write.
class FailingAfter : public std::streambuf {
public:
    explicit FailingAfter(std::size_t nTaken) : m_nLeft(nTaken) {}

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        if (static_cast<std::size_t>(n) > m_nLeft) throw std::runtime_error("the disk is gone");
        m_nLeft -= static_cast<std::size_t>(n);
        return n;
    }

private:
    std::size_t m_nLeft;
};

TEST_P(XmlStreamWriterSink, AFailedWriteIsRaisedByTheWriterAndNothingHangs) {
    FailingAfter buf(3 * XmlStreamWriter::BufferSize());
    std::ostream out(&buf);
    out.exceptions(std::ios::badbit);
    const std::string sPiece(XmlStreamWriter::BufferSize(), 'x');
    auto write = [&] {
        XmlStreamWriter xml(out, GetParam());
        for (std::size_t i = 0; i < 10 * DigestingSink::s_Depth; ++i) xml.Raw(sPiece);
        xml.Flush();
    };
    EXPECT_THROW(write(), std::runtime_error);  // the stream buffer's own failure, passed on
}

INSTANTIATE_TEST_SUITE_P(Ways, XmlStreamWriterSink, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnHelperThreads" : "OnTheCallersThread";
                         });

TEST(Sha1, GivesTheStandardDigestsInAnyPieces) {
    Sha1 empty;
    EXPECT_EQ(empty.FinishHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    Sha1 abc;
    abc.Update("a", 1);
    abc.Update("bc", 2);
    EXPECT_EQ(abc.FinishHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_THROW(abc.Update("d", 1), std::logic_error);
}

TEST(XsdDouble, WritesTheShortestRoundTripAndTheSchemaWords) {
    EXPECT_EQ(XsdDouble(0.1), "0.1");
    EXPECT_EQ(XsdDouble(600.0), "600");
    EXPECT_EQ(XsdDouble(static_cast<double>(0.1f) * 60.0), "6.000000089406967");
    EXPECT_EQ(XsdDouble(-0.0), "-0");
    EXPECT_EQ(XsdDouble(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(XsdDouble(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(XsdDouble(-std::numeric_limits<double>::infinity()), "-INF");
}

}  // namespace
}  // namespace Norv::Pevo::Export::Mzml
