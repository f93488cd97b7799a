// The sample information flattened by its one rule: the fields of well-formed documents, and
// none for documents that are not well-formed or carry a document type declaration (no entity
// is ever expanded).
#include <gtest/gtest.h>

#include "host/SampleInfoFields.h"

namespace Norv::Pevo::Export {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

SampleInfoDocument Parse(std::string_view s) {
    return ReadSampleInfoDocument(
        std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

std::optional<Fields> Read(std::string_view s) {
    const auto arrFields = FlattenSampleInfo(Parse(s));
    if (!arrFields) return std::nullopt;
    Fields arrGot;
    for (const auto& field : *arrFields) arrGot.emplace_back(field.sName, field.sValue);
    return arrGot;
}

TEST(FlattenSampleInfo, NamesFieldsByTheirPathAndNumbersRepeats) {
    struct Case {
        const char* pszName;
        const char* pszXml;
        Fields want;
    };
    const Case aCases[] = {
        {"elements by path, attributes with an at",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SampleInfo>\n  <SampleName> mix &amp; match "
         "</SampleName>\n"
         "  <Injection><Volume unit=\"\xC2\xB5L\">2</Volume></Injection>\n  <Empty/>\n  "
         "<Note><![CDATA[a<b]]></Note>\n</SampleInfo>\n",
         {{"SampleName", "mix & match"},
          {"Injection/Volume@unit", "\xC2\xB5L"},
          {"Injection/Volume", "2"},
          {"Note", "a<b"}}},
        {"a root with text is one field", "<Sample>only text</Sample>", {{"Sample", "only text"}}},
        {"the root's attributes and namespaces are kept, by the root's name",
         "<S version=\"2\" xmlns:x=\"urn:x\"><x:Vial>A1</x:Vial></S>",
         {{"S@xmlns:x", "urn:x"}, {"S@version", "2"}, {"x:Vial", "A1"}}},
        {"a repeated name is numbered, attributes by their own name",
         "<S><Peak at=\"1\">x</Peak><Other>y</Other><Peak at=\"2\">z</Peak><Peak>w</Peak></S>",
         {{"Peak@at", "1"},
          {"Peak", "x"},
          {"Other", "y"},
          {"Peak@at[2]", "2"},
          {"Peak[2]", "z"},
          {"Peak[3]", "w"}}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const auto got = Read(c.pszXml);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.want);
    }
}

TEST(FlattenSampleInfo, RefusesWhatIsNotAPlainWellFormedDocumentAndSaysWhy) {
    for (const char* psz : {"", "not xml", "<a><b></a>", "<a>&undefined;</a>",
                            "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>",
                            "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"}) {
        EXPECT_FALSE(Read(psz)) << psz;
    }
    EXPECT_EQ(Parse("<a>\n<b></a>").sFault.rfind("line 2: ", 0), 0u)
        << Parse("<a>\n<b></a>").sFault;
    EXPECT_EQ(Parse("<a/>").sFault, "");
}

}  // namespace
}  // namespace Norv::Pevo::Export
