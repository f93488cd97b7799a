#include "plot/FigureLayout.h"

#include <algorithm>
#include <cmath>

#include "plot/PictureText.h"

namespace Norv::Pevo::Plot {
namespace {

constexpr double s_Margin = 12.0;         // around the whole picture
constexpr double s_TitleArea = 38.0;      // from the top to the first panel
constexpr double s_LeftArea = 78.0;       // y tick labels and the rotated y axis title
constexpr double s_BottomArea = 46.0;     // x tick labels and the x axis title
constexpr double s_PanelGap = 14.0;       // between two panels
constexpr double s_LegendGap = 14.0;      // between a plot area and its legend
constexpr double s_ColourBarArea = 96.0;  // bar, tick labels and the rotated title
constexpr double s_LeastLegend = 60.0;

// The width the widest legend entry needs.
double LegendWidth(const Figure& figure, const FontSet& fonts) {
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(pSurface);
    fonts.Use(cr, FontSet::Style::Regular, FigureLayout::s_LegendSize);
    double dWidest = 0.0;
    bool bColourBar = false;
    for (const Panel& panel : figure.arrPanels) {
        if (panel.pHeatMap || !panel.sColourBarTitle.empty()) bColourBar = true;
        for (const Series& series : panel.arrSeries) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, PictureText::Shown(series.sName).c_str(), &extents);
            dWidest = std::max(dWidest, extents.x_advance);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(pSurface);
    double dWidth = std::max(s_LeastLegend, FigureLayout::s_LegendSample + 6.0 + dWidest);
    if (bColourBar) dWidth = std::max(dWidth, s_ColourBarArea);
    return dWidth;
}

}  // namespace

FigureLayout FigureLayout::Of(const Figure& figure, const FontSet& fonts) {
    FigureLayout layout;
    const double dWidth = std::max(figure.iWidth, s_MinWidth);
    const double dHeight = std::max(figure.iHeight, s_MinHeight);
    layout.m_dTitleBaseline = s_Margin + s_TitleSize;
    // The legend may take at most a third of the width; longer names are cut when drawn.
    const double dLegend = std::min(LegendWidth(figure, fonts), dWidth / 3.0);
    const double dLeft = s_Margin + s_LeftArea;
    const double dRight = dWidth - s_Margin - dLegend - s_LegendGap;
    layout.m_dLegendLeft = dRight + s_LegendGap;
    const double dTop = s_Margin + s_TitleArea;
    const double dBottom = dHeight - s_Margin - s_BottomArea;
    const std::size_t nPanels = figure.arrPanels.size();
    if (nPanels == 0) return layout;
    double dWeights = 0.0;
    for (const Panel& panel : figure.arrPanels) dWeights += std::max(panel.dWeight, 0.1);
    const double dFree =
        std::max(1.0, dBottom - dTop - s_PanelGap * static_cast<double>(nPanels - 1));
    double y = dTop;
    for (const Panel& panel : figure.arrPanels) {
        // Whole units, so that a PNG's plot area starts and ends on pixel edges.
        const double dPanel =
            std::max(1.0, std::floor(dFree * std::max(panel.dWeight, 0.1) / dWeights));
        layout.m_arrPlots.push_back(Box{dLeft, std::floor(y), std::floor(dRight - dLeft), dPanel});
        y += dPanel + s_PanelGap;
    }
    return layout;
}

int FigureLayout::PlotColumns() const noexcept {
    if (m_arrPlots.empty()) return 1;
    return std::max(1, static_cast<int>(m_arrPlots.front().dWidth));
}

int FigureLayout::PlotRows(std::size_t iPanel) const {
    return std::max(1, static_cast<int>(Plot(iPanel).dHeight));
}

}  // namespace Norv::Pevo::Plot
