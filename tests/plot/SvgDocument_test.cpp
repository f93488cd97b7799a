#include "plot/SvgDocument.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Norv::Pevo::Plot::FigureMarks;
using Norv::Pevo::Plot::SvgDocument;

TEST(SvgDocument, RenumbersCountedIdsAndTheirReferences) {
    const std::string sIn =
        "<image id=\"image13\"/><g id=\"surface9\"><clipPath id=\"clip4\"/>"
        "<use xlink:href=\"#image13\"/><g clip-path=\"url(#clip4)\"/><use "
        "xlink:href=\"#glyph0-1\"/>"
        "<image id=\"image27\"/><use xlink:href=\"#image27\"/><use xlink:href=\"#image133\"/></g>";
    const std::string sExpected =
        "<image id=\"image1\"/><g id=\"surface1\"><clipPath id=\"clip1\"/>"
        "<use xlink:href=\"#image1\"/><g clip-path=\"url(#clip1)\"/><use xlink:href=\"#glyph0-1\"/>"
        "<image id=\"image2\"/><use xlink:href=\"#image2\"/><use xlink:href=\"#image133\"/></g>";
    EXPECT_EQ(SvgDocument::RenumberIds(sIn), sExpected);
}

TEST(SvgDocument, AddsTitleAndTextLayer) {
    FigureMarks marks;
    marks.arrTexts.push_back({"legend-entry", "A & <B>", 10.0, 20.0, 11.0, {}, false, 0});
    marks.arrAreas.push_back({"plot-area", 1.0, 2.0, 3.0, 4.0, 0});
    const std::string sOut =
        SvgDocument::Finish("<?xml?>\n<svg a=\"1\">\n<g/>\n</svg>\n", "Run \"7\"", marks);
    EXPECT_NE(sOut.find("<svg a=\"1\">\n<title>Run &quot;7&quot;</title>"), std::string::npos)
        << sOut;
    EXPECT_NE(sOut.find(">A &amp; &lt;B&gt;</text>"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("<rect class=\"plot-area\" data-panel=\"0\" x=\"1.00\" y=\"2.00\" "
                        "width=\"3.00\" height=\"4.00\"/>"),
              std::string::npos)
        << sOut;
    EXPECT_LT(sOut.find("duzu2-marks"), sOut.find("</svg>"));
    EXPECT_THROW(SvgDocument::Finish("not svg", "", marks), std::runtime_error);
}

// XML 1.0 allows no control character but tab and line ends, not even as a reference, and
// only UTF-8 in a document that declares no other encoding.
TEST(SvgDocument, EscapeLeavesNothingXmlForbids) {
    EXPECT_EQ(SvgDocument::Escape(std::string("a\x01<b\0c\xFF\x1B\"", 9)),
              "a\uFFFD&lt;b\uFFFDc\uFFFD\uFFFD&quot;");
    EXPECT_EQ(SvgDocument::Escape("\u00B5L/min & more"), "\u00B5L/min &amp; more");
}

}  // namespace
