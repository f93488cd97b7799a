// The one reader of sampleinfo.xml: elements in document order with depth, own text and
// attributes; faults, document types and entities noted, never followed.
#include "host/SampleInfoFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Norv::Pevo::Export {
namespace {

SampleInfoDocument Read(std::string_view s) {
    return ReadSampleInfoDocument(
        std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// "depth:name=text" per element, attributes as "@name=value".
std::string Outline(const SampleInfoDocument& doc) {
    std::string s;
    for (const auto& element : doc.arrElements) {
        s += std::to_string(element.nDepth) + ":" + QualifiedName(element.sPrefix, element.sName) +
             "=" + element.sText;
        for (const auto& attribute : element.arrAttributes)
            s += " @" + attribute.sName + "=" + attribute.sValue;
        s += element.bBeforeFault ? ";" : "(after fault);";
    }
    return s;
}

TEST(ReadSampleInfoDocument, GivesEveryElementInDocumentOrder) {
    struct Case {
        const char* pszName;
        std::string sXml;
        std::string sOutline;
        bool bWellFormed;
        bool bDocumentType;
    };
    const std::vector<Case> arrCases = {
        {"fields",
         "<S><SampleName> A &amp; B </SampleName><Volume unit=\" \xC2\xB5L\">2</Volume></S>",
         "0:S=;1:SampleName=A & B;1:Volume=2 @unit= \xC2\xB5L;", true, false},
        {"nested, own text only", "<S><Run>a<X>b</X>c</Run></S>", "0:S=;1:Run=ac;2:X=b;", true,
         false},
        {"cdata and prefixes", "<p:S xmlns:p=\"urn:x\"><p:N><![CDATA[<n>]]></p:N></p:S>",
         "0:p:S=;1:p:N=<n>;", true, false},
        {"broken end", "<S><A>1</A><B>2<C>", "0:S=;1:A=1;1:B=2;2:C=;", false, false},
        {"recovered after a fault", "<S><V></S><N>x</N>", "0:S=;1:V=;1:N=x(after fault);", false,
         false},
        {"entity not expanded", "<!DOCTYPE S [<!ENTITY e \"boom\">]><S><N>&e;A</N></S>",
         "0:S=;1:N=A;", true, true},
        {"external document type not read", "<!DOCTYPE S SYSTEM \"file:///etc/passwd\"><S/>",
         "0:S=;", true, true},
        {"not xml", "SampleName: x", "", false, false},
        {"empty", "", "", false, false},
        {"too large", "<S>" + std::string(s_MaxSampleInfoBytes, ' ') + "</S>", "", false, false},
    };
    for (const Case& c : arrCases) {
        const SampleInfoDocument doc = Read(c.sXml);
        EXPECT_EQ(Outline(doc), c.sOutline) << c.pszName;
        EXPECT_EQ(doc.bWellFormed, c.bWellFormed) << c.pszName;
        EXPECT_EQ(doc.bDocumentType, c.bDocumentType) << c.pszName;
    }
}

TEST(ReadSampleInfoDocument, FindsByNameExactlyOrInAnyCase) {
    const SampleInfoDocument doc =
        Read("<S><SAMPLENAME UNIT=\"x\">a</SAMPLENAME><SampleName>b</SampleName></S>");
    ASSERT_NE(FindSampleInfoElement(doc, "SampleName", NameCase::Exact), nullptr);
    EXPECT_EQ(FindSampleInfoElement(doc, "SampleName", NameCase::Exact)->sText, "b");
    const SampleInfoElement* pAny = FindSampleInfoElement(doc, "SampleName", NameCase::Any);
    ASSERT_NE(pAny, nullptr);
    EXPECT_EQ(pAny->sText, "a");
    EXPECT_EQ(FindSampleInfoAttribute(*pAny, "unit", NameCase::Exact), nullptr);
    ASSERT_NE(FindSampleInfoAttribute(*pAny, "unit", NameCase::Any), nullptr);
    EXPECT_EQ(FindSampleInfoAttribute(*pAny, "unit", NameCase::Any)->sValue, "x");
    EXPECT_EQ(FindSampleInfoElement(doc, "Vial", NameCase::Any), nullptr);
}

TEST(ReadSampleInfoDocument, ADeepDocumentDoesNotExhaustTheStack) {
    std::string sXml;
    for (int i = 0; i < 100000; ++i) sXml += "<a>";
    const SampleInfoDocument doc = Read(sXml);
    EXPECT_FALSE(doc.bWellFormed);
}

}  // namespace
}  // namespace Norv::Pevo::Export
