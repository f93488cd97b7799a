// The texts of a picture as cairo and XML take them, and the cut of one too wide for its place.
#include "plot/PictureText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Norv::Pevo::Plot::PictureText;

TEST(PictureText, ShowsWhatCairoAndXmlRefuseAsReplacementCharacters) {
    struct Case {
        const char* pszName;
        std::string sIn;
        std::string sShown;
    };
    const std::string sFffd = "\uFFFD";
    const Case arrCases[] = {
        {"plain", "Run 7 (DAD1)", "Run 7 (DAD1)"},
        {"letters of other scripts", "µL \u00E9t\u00E9 \u2026 \U0001F600",
         "µL \u00E9t\u00E9 \u2026 \U0001F600"},
        {"control characters",
         "a\x01"
         "b\x1F"
         "c\x7F"
         "d",
         "a" + sFffd + "b" + sFffd + "c" + sFffd + "d"},
        {"a NUL byte", std::string("a\0b", 3), "a" + sFffd + "b"},
        {"tab and line ends", "a\tb\r\nc", "a b  c"},
        {"bytes of another encoding", "r\xE9sum\xE9", "r" + sFffd + "sum" + sFffd},
        {"a sequence cut short", "ab\xE2\x80", "ab" + sFffd + sFffd},
        {"an overlong form", "\xC0\xAF", sFffd + sFffd},
        {"a surrogate", "\xED\xA0\x80", sFffd + sFffd + sFffd},
    };
    for (const Case& c : arrCases) EXPECT_EQ(PictureText::Shown(c.sIn), c.sShown) << c.pszName;
}

// Width: one unit per character, the ellipsis included.
double CharacterCount(const std::string& s) {
    double d = 0.0;
    for (const char c : s) d += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1.0 : 0.0;
    return d;
}

TEST(PictureText, FitKeepsTheLongestStartThatFitsWithAnEllipsis) {
    struct Case {
        const char* pszName;
        std::string sIn;
        double dWidth;
        std::string sFit;
    };
    const Case arrCases[] = {
        {"fits", "abcdef", 6.0, "abcdef"},
        {"one too many", "abcdefg", 6.0, "abcde\u2026"},
        {"much too long", "abcdefghijklmnop", 4.0, "abc\u2026"},
        {"only the ellipsis", "abcdef", 1.0, "\u2026"},
        {"not even the ellipsis", "abcdef", 0.5, ""},
        {"cut between whole characters", "\u00E9\u00E9\u00E9\u00E9\u00E9", 3.0,
         "\u00E9\u00E9\u2026"},
        {"empty", "", 0.0, ""},
    };
    for (const Case& c : arrCases)
        EXPECT_EQ(PictureText::Fit(c.sIn, c.dWidth, CharacterCount), c.sFit) << c.pszName;
}

// A sample name of 100,000 characters is cut after a few dozen measurements (each of which
// takes time in proportion to the text), not one per character removed.
TEST(PictureText, FitMeasuresALongTextLogarithmicallyOften) {
    std::string sName;
    for (int i = 0; i < 100000; ++i) sName += i % 2 ? "\u00E9" : "x";
    int nMeasured = 0;
    const std::string sFit = PictureText::Fit(sName, 80.0, [&](const std::string& s) {
        ++nMeasured;
        return CharacterCount(s);
    });
    EXPECT_EQ(CharacterCount(sFit), 80.0);
    EXPECT_EQ(sFit, sName.substr(0, 79 / 2 * 3 + 1) + "\u2026");
    EXPECT_LE(nMeasured, 20);  // the whole text once, then halving 100,000 candidates
}

}  // namespace
