// PictureText: the texts of a picture as cairo can draw them and an SVG can hold them, and the
// cut of a text that is too wide for its place.
//
// Names and paths come from the files: they may hold bytes that are not UTF-8 (a path of a
// file system in another encoding) or control characters, which cairo refuses to draw and XML
// does not allow, even escaped. Shown makes each such byte U+FFFD (a tab, line feed or carriage
// return a space), so the picture says that something was there. Fit cuts a text at a character
// boundary and ends it with an ellipsis, measuring O(log n) candidates. Pure; any thread.
//
//   const std::string sShown = PictureText::Shown(sPath);
//   const std::string sTitle = PictureText::Fit(sShown, 640.0, measure);
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Norv::Pevo::Plot {

class PictureText {
public:
    // `sText` as valid UTF-8 without control characters (U+0000 to U+001F, U+007F).
    static std::string Shown(std::string_view sText);

    // `sText` (valid UTF-8) when `measure` finds it at most `dWidth` wide; else its longest
    // start that fits with an ellipsis after it, or "" when not even the ellipsis does. The
    // width of a start is taken to grow with its length.
    static std::string Fit(std::string_view sText, double dWidth,
                           const std::function<double(const std::string&)>& measure);
};

}  // namespace Norv::Pevo::Plot
