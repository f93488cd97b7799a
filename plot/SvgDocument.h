// SvgDocument: turns the SVG that cairo wrote into the one DuzU2 hands out: the same bytes for
// the same picture (cairo numbers some ids from a counter of the process, which would differ
// between two pictures drawn by one program), a <title>, and an invisible layer of the
// picture's texts and areas (see FigureMarks) over the drawing, in which the texts can be
// found, selected and read aloud.
//
// Stateless; safe from any thread.
//
//   std::string sSvg = SvgDocument::Finish(sFromCairo, figure.sTitle, marks);
#pragma once

#include <string>
#include <string_view>

#include "plot/FigureMarks.h"

namespace Norv::Pevo::Plot {

class SvgDocument {
public:
    // The finished document. Raises std::runtime_error when `sFromCairo` is not an SVG document.
    static std::string Finish(std::string_view sFromCairo, std::string_view sTitle,
                              const FigureMarks& marks);

    // The document with every id made of letters and a number ("image13", "surface9")
    // renumbered from 1 per prefix in the order the ids are defined, references included.
    static std::string RenumberIds(std::string_view sSvg);

    // `sText` with &, <, > and " written as entities, as shown (PictureText::Shown): XML holds
    // no control character and no byte that is not UTF-8, not even as a reference.
    static std::string Escape(std::string_view sText);
};

}  // namespace Norv::Pevo::Plot
