#include "plot/FigureRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "plot/AxisTicks.h"
#include "plot/ColourMap.h"
#include "plot/PictureText.h"

namespace Norv::Pevo::Plot {
namespace {

constexpr Colour s_Ink{0x22, 0x22, 0x22};     // text, frames, ticks
constexpr Colour s_Muted{0x66, 0x66, 0x66};   // the subtitle
constexpr Colour s_Grid{0xE4, 0xE4, 0xE4};    // grid lines
constexpr Colour s_Ground{0xFF, 0xFF, 0xFF};  // the paper
constexpr double s_LineWidth = 1.3;           // of a data line
constexpr double s_TickLength = 4.0;
constexpr double s_PixelsPerXTick = 90.0;  // room a time label needs
constexpr double s_PixelsPerYTick = 38.0;
constexpr double s_LeastTicks = 3.0;      // even on a small panel
constexpr double s_LeastTitleSize = 8.0;  // an axis title shrinks to fit, down to this
constexpr int s_ColourBarSteps = 256;
constexpr double s_PeakShade = 0.22;     // opacity of a peak's area in its line's colour
constexpr double s_BaselineWidth = 1.0;  // of a peak's baseline
constexpr double s_ApexTick = 5.0;       // the mark over an apex
constexpr double s_PeakLabelSize = 9.0;  // its retention time
constexpr Colour s_Baseline{0x22, 0x22, 0x22};

using Anchor = TextMark::Anchor;

// Half a unit off a whole number: where a line one unit wide is drawn sharp in a PNG.
double Crisp(double d) {
    return std::floor(d) + 0.5;
}

class Painter {
public:
    Painter(cairo_t* cr, const Figure& figure, const FigureLayout& layout, const FontSet& fonts)
        : m_cr(cr), m_figure(figure), m_layout(layout), m_fonts(fonts) {}

    FigureMarks Run() {
        cairo_save(m_cr);
        SetColour(s_Ground);
        cairo_paint(m_cr);
        DrawTitle();
        const AxisTicks xTicks = TicksOf(m_figure.x, m_layout.PlotColumns() / s_PixelsPerXTick);
        for (std::size_t i = 0; i < m_figure.arrPanels.size() && i < m_layout.Panels(); ++i) {
            DrawPanel(static_cast<int>(i), xTicks, i + 1 == m_figure.arrPanels.size());
        }
        cairo_restore(m_cr);
        return std::move(m_marks);
    }

private:
    void SetColour(const Colour& c) {
        cairo_set_source_rgb(m_cr, Colour::Unit(c.r), Colour::Unit(c.g), Colour::Unit(c.b));
    }

    static AxisTicks TicksOf(const Axis& axis, double dRoom) {
        const double dScale = std::pow(10.0, axis.iExponent);
        return AxisTicks::Choose(axis.dLow / dScale, axis.dHigh / dScale,
                                 static_cast<int>(std::max(s_LeastTicks, dRoom)));
    }

    // The advance of the text in the current font (as it is shown: see PictureText).
    double TextWidth(const std::string& sText) {
        cairo_text_extents_t extents;
        cairo_text_extents(m_cr, PictureText::Shown(sText).c_str(), &extents);
        return extents.x_advance;
    }

    // The text as shown, cut at a character boundary and ended with an ellipsis to fit `dWidth`.
    std::string Fit(const std::string& sText, double dWidth) {
        return PictureText::Fit(PictureText::Shown(sText), dWidth,
                                [this](const std::string& s) { return TextWidth(s); });
    }

    void Text(const std::string& sRole, const std::string& sGiven, double x, double y,
              FontSet::Style style, double dSize, Anchor anchor, bool bUpright, int iPanel,
              const Colour& colour = s_Ink) {
        const std::string sText = PictureText::Shown(sGiven);
        if (sText.empty()) return;
        m_fonts.Use(m_cr, style, dSize);
        const double dWidth = TextWidth(sText);
        const double dShift = anchor == Anchor::Start    ? 0.0
                              : anchor == Anchor::Middle ? -dWidth / 2.0
                                                         : -dWidth;
        cairo_save(m_cr);
        cairo_translate(m_cr, x, y);
        if (bUpright) cairo_rotate(m_cr, -std::numbers::pi / 2.0);
        cairo_move_to(m_cr, dShift, 0.0);
        SetColour(colour);
        cairo_show_text(m_cr, sText.c_str());
        cairo_new_path(m_cr);
        cairo_restore(m_cr);
        m_marks.arrTexts.push_back(TextMark{sRole, sText, x, y, dSize, anchor, bUpright, iPanel});
    }

    void DrawTitle() {
        const double x = m_layout.Plot(0).dLeft;
        const double y = m_layout.TitleBaseline();
        m_fonts.Use(m_cr, FontSet::Style::Bold, FigureLayout::s_TitleSize);
        const double dRoom = m_figure.iWidth - x - 12.0;
        const std::string sTitle = Fit(m_figure.sTitle, dRoom);
        const double dTitleWidth = TextWidth(sTitle);
        Text("title", sTitle, x, y, FontSet::Style::Bold, FigureLayout::s_TitleSize, Anchor::Start,
             false, -1);
        if (m_figure.sSubtitle.empty()) return;
        const double xSub = sTitle.empty() ? x : x + dTitleWidth + 12.0;
        m_fonts.Use(m_cr, FontSet::Style::Regular, FigureLayout::s_AxisTitleSize);
        const std::string sSub = Fit(m_figure.sSubtitle, m_figure.iWidth - xSub - 12.0);
        Text("subtitle", sSub, xSub, y, FontSet::Style::Regular, FigureLayout::s_AxisTitleSize,
             Anchor::Start, false, -1, s_Muted);
    }

    void DrawPanel(int iPanel, const AxisTicks& xTicks, bool bLowest) {
        const Panel& panel = m_figure.arrPanels[static_cast<std::size_t>(iPanel)];
        const Box& box = m_layout.Plot(static_cast<std::size_t>(iPanel));
        m_marks.arrAreas.push_back(
            AreaMark{"plot-area", box.dLeft, box.dTop, box.dWidth, box.dHeight, iPanel});
        const AxisTicks yTicks = TicksOf(panel.y, box.dHeight / s_PixelsPerYTick);
        if (!panel.pHeatMap) DrawGrid(box, panel.y, xTicks, yTicks);
        cairo_save(m_cr);
        cairo_rectangle(m_cr, box.dLeft, box.dTop, box.dWidth, box.dHeight);
        cairo_clip(m_cr);
        if (panel.pHeatMap) DrawHeatMap(box, panel);
        for (const Series& series : panel.arrSeries) DrawPeakAreas(box, panel.y, series);
        for (const Series& series : panel.arrSeries) DrawSeries(box, panel.y, series);
        m_arrPeakLabels.clear();
        for (const Series& series : panel.arrSeries) DrawPeakLabels(box, panel.y, series, iPanel);
        cairo_restore(m_cr);
        DrawFrame(box);
        DrawXTicks(box, xTicks, bLowest, iPanel);
        DrawYTicks(box, panel.y, yTicks, iPanel);
        DrawYTitle(box, panel.y.sTitle, iPanel);
        if (panel.pHeatMap) {
            DrawColourBar(box, panel, iPanel);
        } else {
            DrawLegend(box, panel, iPanel);
        }
    }

    // The y axis title along the panel, made smaller when the panel is too short for it (it may
    // reach into the gaps beside the panel), and cut when even that is not enough.
    void DrawYTitle(const Box& box, const std::string& sTitle, int iPanel) {
        const double dRoom = box.dHeight + 10.0;
        m_fonts.Use(m_cr, FontSet::Style::Regular, FigureLayout::s_AxisTitleSize);
        const double dWidth = TextWidth(sTitle);
        double dSize = FigureLayout::s_AxisTitleSize;
        if (dWidth > dRoom)
            dSize = std::max(s_LeastTitleSize, std::floor(dSize * dRoom / dWidth * 2.0) / 2.0);
        m_fonts.Use(m_cr, FontSet::Style::Regular, dSize);
        Text("axis-title", Fit(sTitle, dRoom), 12.0 + FigureLayout::s_AxisTitleSize,
             box.dTop + box.dHeight / 2.0, FontSet::Style::Regular, dSize, Anchor::Middle, true,
             iPanel);
    }

    void DrawGrid(const Box& box, const Axis& y, const AxisTicks& xTicks, const AxisTicks& yTicks) {
        SetColour(s_Grid);
        cairo_set_line_width(m_cr, 1.0);
        const double dXScale = std::pow(10.0, m_figure.x.iExponent);
        for (const double v : xTicks.Values()) {
            const double x = Crisp(m_figure.x.Map(v * dXScale, box.dLeft, box.Right()));
            cairo_move_to(m_cr, x, box.dTop);
            cairo_line_to(m_cr, x, box.Bottom());
        }
        const double dYScale = std::pow(10.0, y.iExponent);
        for (const double v : yTicks.Values()) {
            const double yPix = Crisp(y.Map(v * dYScale, box.Bottom(), box.dTop));
            cairo_move_to(m_cr, box.dLeft, yPix);
            cairo_line_to(m_cr, box.Right(), yPix);
        }
        cairo_stroke(m_cr);
    }

    void DrawFrame(const Box& box) {
        SetColour(s_Ink);
        cairo_set_line_width(m_cr, 1.0);
        cairo_rectangle(m_cr, box.dLeft - 0.5, box.dTop - 0.5, box.dWidth + 1.0, box.dHeight + 1.0);
        cairo_stroke(m_cr);
    }

    void DrawXTicks(const Box& box, const AxisTicks& ticks, bool bLabels, int iPanel) {
        SetColour(s_Ink);
        cairo_set_line_width(m_cr, 1.0);
        const double dScale = std::pow(10.0, m_figure.x.iExponent);
        for (const double v : ticks.Values()) {
            const double x = Crisp(m_figure.x.Map(v * dScale, box.dLeft, box.Right()));
            cairo_move_to(m_cr, x, box.Bottom() + 0.5);
            cairo_line_to(m_cr, x, box.Bottom() + 0.5 + s_TickLength);
        }
        cairo_stroke(m_cr);
        if (!bLabels) return;
        for (const double v : ticks.Values()) {
            const double x = m_figure.x.Map(v * dScale, box.dLeft, box.Right());
            Text("tick-label", ticks.Label(v), x,
                 box.Bottom() + s_TickLength + 2.0 + FigureLayout::s_TickLabelSize,
                 FontSet::Style::Regular, FigureLayout::s_TickLabelSize, Anchor::Middle, false,
                 iPanel);
        }
        Text("axis-title", m_figure.x.sTitle, box.dLeft + box.dWidth / 2.0,
             box.Bottom() + s_TickLength + 10.0 + FigureLayout::s_TickLabelSize +
                 FigureLayout::s_AxisTitleSize,
             FontSet::Style::Regular, FigureLayout::s_AxisTitleSize, Anchor::Middle, false, iPanel);
    }

    void DrawYTicks(const Box& box, const Axis& y, const AxisTicks& ticks, int iPanel) {
        SetColour(s_Ink);
        cairo_set_line_width(m_cr, 1.0);
        const double dScale = std::pow(10.0, y.iExponent);
        for (const double v : ticks.Values()) {
            const double yPix = Crisp(y.Map(v * dScale, box.Bottom(), box.dTop));
            cairo_move_to(m_cr, box.dLeft - 0.5, yPix);
            cairo_line_to(m_cr, box.dLeft - 0.5 - s_TickLength, yPix);
        }
        cairo_stroke(m_cr);
        for (const double v : ticks.Values()) {
            const double yPix = y.Map(v * dScale, box.Bottom(), box.dTop);
            Text("tick-label", ticks.Label(v), box.dLeft - s_TickLength - 3.0,
                 yPix + FigureLayout::s_TickLabelSize * 0.36, FontSet::Style::Regular,
                 FigureLayout::s_TickLabelSize, Anchor::End, false, iPanel);
        }
    }

    // The line through each column's first point, its extremes in the order they came, and
    // its last point: the shape the full line has at this width.
    void DrawSeries(const Box& box, const Axis& y, const Series& series) {
        const auto px = [&](double x) { return m_figure.x.Map(x, box.dLeft, box.Right()); };
        const auto py = [&](double v) { return y.Map(v, box.Bottom(), box.dTop); };
        bool bStarted = false;
        const auto to = [&](double x, double v) {
            if (bStarted) {
                cairo_line_to(m_cr, px(x), py(v));
            } else {
                cairo_move_to(m_cr, px(x), py(v));
                bStarted = true;
            }
        };
        for (const ColumnExtent& column : series.line.arrColumns) {
            if (column.nPoints == 0) continue;
            to(column.dFirstX, column.dFirstY);
            if (column.nPoints > 2) {
                const bool bMinFirst = column.dMinX <= column.dMaxX;
                to(bMinFirst ? column.dMinX : column.dMaxX, bMinFirst ? column.dMin : column.dMax);
                to(bMinFirst ? column.dMaxX : column.dMinX, bMinFirst ? column.dMax : column.dMin);
            }
            if (column.nPoints > 1) to(column.dLastX, column.dLastY);
        }
        if (!bStarted) return;
        // A single point is a dot, not nothing.
        if (series.line.nPoints == 1) cairo_rel_line_to(m_cr, 0.01, 0.0);
        SetColour(series.colour);
        cairo_set_line_width(m_cr, s_LineWidth);
        cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(m_cr);
    }

    // Each peak's area: the line's points between the peak's start and end, closed along its
    // baseline, shaded in the line's colour; then the baseline itself.
    void DrawPeakAreas(const Box& box, const Axis& y, const Series& series) {
        if (series.arrPeaks.empty()) return;
        const auto px = [&](double x) { return m_figure.x.Map(x, box.dLeft, box.Right()); };
        const auto py = [&](double v) { return y.Map(v, box.Bottom(), box.dTop); };
        for (const Series::Peak& peak : series.arrPeaks) {
            const PeakMark& m = peak.mark;
            cairo_move_to(m_cr, px(m.dStart), py(m.dStartBase));
            for (const ColumnExtent& column : series.line.arrColumns) {
                if (column.nPoints == 0 || column.dLastX < m.dStart || column.dFirstX > m.dEnd)
                    continue;
                const auto to = [&](double x, double v) {
                    if (x >= m.dStart && x <= m.dEnd) cairo_line_to(m_cr, px(x), py(v));
                };
                to(column.dFirstX, column.dFirstY);
                const bool bMinFirst = column.dMinX <= column.dMaxX;
                to(bMinFirst ? column.dMinX : column.dMaxX, bMinFirst ? column.dMin : column.dMax);
                to(bMinFirst ? column.dMaxX : column.dMinX, bMinFirst ? column.dMax : column.dMin);
                to(column.dLastX, column.dLastY);
            }
            cairo_line_to(m_cr, px(m.dEnd), py(m.dEndBase));
            cairo_close_path(m_cr);
            cairo_set_source_rgba(m_cr, Colour::Unit(series.colour.r),
                                  Colour::Unit(series.colour.g), Colour::Unit(series.colour.b),
                                  s_PeakShade);
            cairo_fill(m_cr);
            SetColour(s_Baseline);
            cairo_set_line_width(m_cr, s_BaselineWidth);
            cairo_move_to(m_cr, px(m.dStart), py(m.dStartBase));
            cairo_line_to(m_cr, px(m.dEnd), py(m.dEndBase));
            cairo_stroke(m_cr);
        }
    }

    // A tick over each apex (under it for a negative peak) and the retention time beyond it.
    void DrawPeakLabels(const Box& box, const Axis& y, const Series& series, int iPanel) {
        for (const Series::Peak& peak : series.arrPeaks) {
            const PeakMark& m = peak.mark;
            const double x = m_figure.x.Map(m.dApex, box.dLeft, box.Right());
            const double yApex = y.Map(m.BaseAt(m.dApex) + m.dHeight, box.Bottom(), box.dTop);
            const double dSign = m.dHeight >= 0.0 ? -1.0 : 1.0;  // up the picture for a peak
            SetColour(series.colour);
            cairo_set_line_width(m_cr, s_LineWidth);
            cairo_move_to(m_cr, x, yApex + dSign * 2.0);
            cairo_line_to(m_cr, x, yApex + dSign * (2.0 + s_ApexTick));
            cairo_stroke(m_cr);
            double yText =
                dSign < 0.0 ? yApex - 4.0 - s_ApexTick : yApex + 4.0 + s_ApexTick + s_PeakLabelSize;
            // A label that would cover one drawn before in the panel (peaks of two traces at
            // one time) moves on past it.
            m_fonts.Use(m_cr, FontSet::Style::Regular, s_PeakLabelSize);
            const double dHalf = TextWidth(peak.sLabel) / 2.0 + 1.0;
            for (bool bMoved = true; bMoved;) {
                bMoved = false;
                for (const auto& [xOther, yOther, dOther] : m_arrPeakLabels) {
                    if (std::fabs(x - xOther) < dHalf + dOther &&
                        std::fabs(yText - yOther) < s_PeakLabelSize + 1.0) {
                        yText = yOther + dSign * (s_PeakLabelSize + 1.0);
                        bMoved = true;
                    }
                }
            }
            m_arrPeakLabels.push_back({x, yText, dHalf});
            Text("peak-label", peak.sLabel, x, yText, FontSet::Style::Regular, s_PeakLabelSize,
                 Anchor::Middle, false, iPanel);
        }
    }

    static Colour HeatColour(const HeatMap& map, double dValue) {
        const double dRange = map.Max() - map.Min();
        return ColourMap::Viridis(dRange > 0.0 ? (dValue - map.Min()) / dRange : 0.5);
    }

    // Paints an image of `nColumns` by `nRows` cells, made by `cell(i, j)` (j from the top),
    // over the box, each cell a sharp-edged block.
    template <class CellColour>
    void PaintCells(double dLeft, double dTop, double dWidth, double dHeight, int nColumns,
                    int nRows, CellColour cell) {
        // Nothing covers no area; and a scale of zero would put cairo's context in an error
        // state (which leaks what it holds), failing the whole picture.
        if (nColumns <= 0 || nRows <= 0 || !std::isfinite(dLeft) || !std::isfinite(dTop) ||
            !(std::fabs(dWidth) > 0.0 && std::isfinite(dWidth)) ||
            !(std::fabs(dHeight) > 0.0 && std::isfinite(dHeight))) {
            return;
        }
        cairo_surface_t* pImage = cairo_image_surface_create(CAIRO_FORMAT_RGB24, nColumns, nRows);
        cairo_surface_flush(pImage);
        unsigned char* pData = cairo_image_surface_get_data(pImage);
        const int iStride = cairo_image_surface_get_stride(pImage);
        if (pData) {
            for (int j = 0; j < nRows; ++j) {
                auto* pRow = reinterpret_cast<std::uint32_t*>(
                    pData + static_cast<std::ptrdiff_t>(j) * iStride);
                for (int i = 0; i < nColumns; ++i) {
                    const Colour c = cell(i, j);
                    pRow[i] =
                        (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | std::uint32_t{c.b};
                }
            }
        }
        cairo_surface_mark_dirty(pImage);
        cairo_save(m_cr);
        cairo_translate(m_cr, dLeft, dTop);
        cairo_scale(m_cr, dWidth / nColumns, dHeight / nRows);
        cairo_set_source_surface(m_cr, pImage, 0.0, 0.0);
        cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(m_cr, 0.0, 0.0, nColumns, nRows);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
        cairo_surface_destroy(pImage);
    }

    void DrawHeatMap(const Box& box, const Panel& panel) {
        const HeatMap& map = *panel.pHeatMap;
        if (map.Empty()) return;
        const double dLeft = m_figure.x.Map(map.TimeLow(), box.dLeft, box.Right());
        const double dRight = m_figure.x.Map(map.TimeHigh(), box.dLeft, box.Right());
        const double dTop = panel.y.Map(map.WaveHigh(), box.Bottom(), box.dTop);
        const double dBottom = panel.y.Map(map.WaveLow(), box.Bottom(), box.dTop);
        const int nRows = map.Rows();
        PaintCells(dLeft, dTop, dRight - dLeft, dBottom - dTop, map.Columns(), nRows,
                   [&](int i, int j) {
                       const double d = map.Cell(i, nRows - 1 - j);
                       return std::isnan(d) ? s_Ground : HeatColour(map, d);
                   });
    }

    void DrawLegend(const Box& box, const Panel& panel, int iPanel) {
        const double x = m_layout.LegendLeft();
        const double dRoom = m_figure.iWidth - 12.0 - x - FigureLayout::s_LegendSample - 6.0;
        double y = box.dTop + FigureLayout::s_LegendLine / 2.0;
        m_fonts.Use(m_cr, FontSet::Style::Regular, FigureLayout::s_LegendSize);
        for (const Series& series : panel.arrSeries) {
            SetColour(series.colour);
            cairo_set_line_width(m_cr, 2.0);
            cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
            cairo_move_to(m_cr, x, y);
            cairo_line_to(m_cr, x + FigureLayout::s_LegendSample, y);
            cairo_stroke(m_cr);
            m_fonts.Use(m_cr, FontSet::Style::Regular, FigureLayout::s_LegendSize);
            Text("legend-entry", Fit(series.sName, dRoom), x + FigureLayout::s_LegendSample + 6.0,
                 y + FigureLayout::s_LegendSize * 0.36, FontSet::Style::Regular,
                 FigureLayout::s_LegendSize, Anchor::Start, false, iPanel);
            y += FigureLayout::s_LegendLine;
        }
    }

    void DrawColourBar(const Box& box, const Panel& panel, int iPanel) {
        const HeatMap& map = *panel.pHeatMap;
        const double x = m_layout.LegendLeft();
        const double w = FigureLayout::s_ColourBarWidth;
        m_marks.arrAreas.push_back(AreaMark{"colour-bar", x, box.dTop, w, box.dHeight, iPanel});
        if (!map.Empty()) {
            PaintCells(x, box.dTop, w, box.dHeight, 1, s_ColourBarSteps, [&](int, int j) {
                return ColourMap::Viridis((s_ColourBarSteps - 1 - j + 0.5) / s_ColourBarSteps);
            });
        }
        DrawFrame(Box{x, box.dTop, w, box.dHeight});
        const Axis scale{map.Min(), map.Max(), panel.sColourBarTitle, 0};
        if (!map.Empty() && map.Max() > map.Min()) {
            const AxisTicks ticks = AxisTicks::Choose(
                scale.dLow, scale.dHigh,
                static_cast<int>(std::max(s_LeastTicks, box.dHeight / s_PixelsPerYTick)));
            SetColour(s_Ink);
            cairo_set_line_width(m_cr, 1.0);
            for (const double v : ticks.Values()) {
                const double y = Crisp(scale.Map(v, box.Bottom(), box.dTop));
                cairo_move_to(m_cr, x + w + 0.5, y);
                cairo_line_to(m_cr, x + w + 0.5 + s_TickLength, y);
            }
            cairo_stroke(m_cr);
            for (const double v : ticks.Values()) {
                Text("tick-label", ticks.Label(v), x + w + s_TickLength + 3.0,
                     scale.Map(v, box.Bottom(), box.dTop) + FigureLayout::s_TickLabelSize * 0.36,
                     FontSet::Style::Regular, FigureLayout::s_TickLabelSize, Anchor::Start, false,
                     iPanel);
            }
        }
        Text("colour-bar-title", panel.sColourBarTitle, m_figure.iWidth - 12.0 - 2.0,
             box.dTop + box.dHeight / 2.0, FontSet::Style::Regular, FigureLayout::s_AxisTitleSize,
             Anchor::Middle, true, iPanel);
    }

    cairo_t* m_cr;  // the caller's context
    const Figure& m_figure;
    const FigureLayout& m_layout;
    const FontSet& m_fonts;
    FigureMarks m_marks;  // what was drawn, for the caller
    // The peak labels of the panel being drawn: their middle, baseline and half width.
    std::vector<std::tuple<double, double, double>> m_arrPeakLabels;
};

}  // namespace

FigureMarks FigureRenderer::Draw(cairo_t* cr, const Figure& figure, const FigureLayout& layout,
                                 const FontSet& fonts) {
    if (figure.arrPanels.empty() || layout.Panels() == 0) {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        return {};
    }
    return Painter(cr, figure, layout, fonts).Run();
}

}  // namespace Norv::Pevo::Plot
