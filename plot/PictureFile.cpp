#include "plot/PictureFile.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "plot/FigureLayout.h"
#include "plot/FigureRenderer.h"
#include "plot/PictureText.h"
#include "plot/SvgDocument.h"

namespace Norv::Pevo::Plot {
namespace {

struct SurfaceRelease {
    void operator()(cairo_surface_t* p) const noexcept { cairo_surface_destroy(p); }
};
struct ContextRelease {
    void operator()(cairo_t* p) const noexcept { cairo_destroy(p); }
};
using SurfaceHold = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using ContextHold = std::unique_ptr<cairo_t, ContextRelease>;

cairo_status_t AppendTo(void* pClosure, const unsigned char* pData, unsigned int nLength) {
    static_cast<std::string*>(pClosure)->append(reinterpret_cast<const char*>(pData), nLength);
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WriteTo(void* pClosure, const unsigned char* pData, unsigned int nLength) {
    auto& out = *static_cast<std::ostream*>(pClosure);
    out.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(nLength));
    return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void Check(cairo_status_t status, const char* pszWhat) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("cannot ") + pszWhat + ": " +
                                 cairo_status_to_string(status));
    }
}

FigureMarks Draw(cairo_surface_t* pSurface, const Figure& figure, const FontSet& fonts) {
    Check(cairo_surface_status(pSurface), "make the picture");
    const ContextHold cr(cairo_create(pSurface));
    const FigureMarks marks =
        FigureRenderer::Draw(cr.get(), figure, FigureLayout::Of(figure, fonts), fonts);
    Check(cairo_status(cr.get()), "draw the picture");
    return marks;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<PictureFormat> PictureFile::FormatOf(const std::filesystem::path& path) {
    std::string sExtension = path.extension().string();
    std::transform(sExtension.begin(), sExtension.end(), sExtension.begin(), Lower);
    if (sExtension == ".png") return PictureFormat::Png;
    if (sExtension == ".svg") return PictureFormat::Svg;
    if (sExtension == ".pdf") return PictureFormat::Pdf;
    return std::nullopt;
}

FigureMarks PictureFile::Write(const Figure& figure, PictureFormat format, const FontSet& fonts,
                               std::ostream& out) {
    const int iWidth = std::max(figure.iWidth, FigureLayout::s_MinWidth);
    const int iHeight = std::max(figure.iHeight, FigureLayout::s_MinHeight);
    FigureMarks marks;
    switch (format) {
        case PictureFormat::Png: {
            const SurfaceHold pSurface(
                cairo_image_surface_create(CAIRO_FORMAT_RGB24, iWidth, iHeight));
            marks = Draw(pSurface.get(), figure, fonts);
            cairo_surface_flush(pSurface.get());
            Check(cairo_surface_write_to_png_stream(pSurface.get(), WriteTo, &out),
                  "write the PNG image");
            break;
        }
        case PictureFormat::Svg: {
            std::string sSvg;
            {
                const SurfaceHold pSurface(
                    cairo_svg_surface_create_for_stream(AppendTo, &sSvg, iWidth, iHeight));
                cairo_svg_surface_restrict_to_version(pSurface.get(), CAIRO_SVG_VERSION_1_1);
                cairo_svg_surface_set_document_unit(pSurface.get(), CAIRO_SVG_UNIT_PX);
                marks = Draw(pSurface.get(), figure, fonts);
                cairo_surface_finish(pSurface.get());
                Check(cairo_surface_status(pSurface.get()), "write the SVG document");
            }
            const std::string sDocument = SvgDocument::Finish(sSvg, figure.sTitle, marks);
            out.write(sDocument.data(), static_cast<std::streamsize>(sDocument.size()));
            break;
        }
        case PictureFormat::Pdf: {
            const SurfaceHold pSurface(
                cairo_pdf_surface_create_for_stream(WriteTo, &out, iWidth, iHeight));
            // No creation date: the same picture makes the same file.
            cairo_pdf_surface_set_metadata(pSurface.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
            cairo_pdf_surface_set_metadata(pSurface.get(), CAIRO_PDF_METADATA_CREATOR, "duzu2");
            cairo_pdf_surface_set_metadata(pSurface.get(), CAIRO_PDF_METADATA_TITLE,
                                           PictureText::Shown(figure.sTitle).c_str());
            marks = Draw(pSurface.get(), figure, fonts);
            cairo_surface_finish(pSurface.get());
            Check(cairo_surface_status(pSurface.get()), "write the PDF document");
            break;
        }
    }
    if (!out) throw std::runtime_error("cannot write the picture");
    return marks;
}

}  // namespace Norv::Pevo::Plot
