// Whole pictures of a small synthetic acquisition with one Gaussian peak at a known time,
// read back as a user's program would: the PNG's pixels decoded, the SVG's text layer, areas
// and data paths parsed. Where the peak must appear is computed from the acquisition's shape
// and the plot area, not from the renderer.
#include "plot/AcquisitionFigure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include "analysis/Analysis.h"
#include "plot/ColourMap.h"
#include "plot/FigureLayout.h"
#include "plot/HeatMap.h"
#include "plot/Palette.h"
#include "plot/PictureFile.h"
#include "plot/PlotRequestError.h"
#include "tests/plot/PictureReading.h"
#include "tests/plot/PlotTestAcquisition.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"

namespace DuzU2Test {
namespace {

using namespace Norv::Pevo::Plot;
using S = PlotTestShape;

// Opens the acquisition for one picture and releases it afterwards.
Figure BuildFigure(const std::string& sUnt, const PlotRequest& request, const FontSet& fonts) {
    Norv::Pevo::Lc::DuzU2::Analysis analysis(sUnt);
    struct Release {
        Norv::Pevo::Lc::DuzU2::Analysis& analysis;
        ~Release() { analysis.Dispose(); }
    } release{analysis};
    return AcquisitionFigure::Build(analysis, request, sUnt, fonts);
}

std::string Render(const Figure& figure, PictureFormat format, const FontSet& fonts) {
    std::ostringstream out;
    PictureFile::Write(figure, format, fonts, out);
    return out.str();
}

PlotRequest UvOnly() {
    PlotRequest request;
    request.arrTraceIds = {0};
    request.iWidth = 800;
    request.iHeight = 500;
    return request;
}

// A pixel of a data line in the first colour of the palette (blue), not the grid, the frame or
// the ground; antialiased edges count when they are clearly blue.
bool IsBlueLine(const Colour& c) {
    return c.b > 100 && c.b > c.r + 60;
}
bool IsLight(const Colour& c) {
    return c.r >= 0xE0 && c.g >= 0xE0 && c.b >= 0xE0;
}

// The highest pixel of a blue line inside the box, as (column, row).
std::pair<int, int> HighestBluePixel(const PngPixels& png, const Box& box) {
    for (int y = static_cast<int>(box.dTop); y < static_cast<int>(box.Bottom()); ++y) {
        for (int x = static_cast<int>(box.dLeft); x < static_cast<int>(box.Right()); ++x) {
            if (IsBlueLine(png.At(x, y))) return {x, y};
        }
    }
    return {-1, -1};
}

class PlotPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pAcquisition = new PlotTestAcquisition();
        s_pFonts = new FontSet();
    }
    static void TearDownTestSuite() {
        delete s_pFonts;
        delete s_pAcquisition;
    }
    static const std::string& Unt() { return s_pAcquisition->UntPath(); }
    static const FontSet& Fonts() { return *s_pFonts; }
    static Figure Build(const PlotRequest& request) { return BuildFigure(Unt(), request, Fonts()); }

    static PlotTestAcquisition* s_pAcquisition;
    static FontSet* s_pFonts;
};

PlotTestAcquisition* PlotPictures::s_pAcquisition = nullptr;
FontSet* PlotPictures::s_pFonts = nullptr;

TEST_F(PlotPictures, PngDrawsThePeakApexAtItsTimeAndHeight) {
    const Figure figure = Build(UvOnly());
    const PngPixels png = DecodePng(Render(figure, PictureFormat::Png, Fonts()));
    ASSERT_EQ(png.iWidth, 800);
    ASSERT_EQ(png.iHeight, 500);
    const Box box = FigureLayout::Of(figure, Fonts()).Plot(0);
    // The axis holds the values 0 to 100 mAU with 5 % to spare on either side.
    const auto row = [&](double dValue) {
        return box.dTop + box.dHeight * (105.0 - dValue) / 110.0;
    };
    const auto column = [&](double dMinutes) {
        return box.dLeft + box.dWidth * dMinutes / S::s_RunMinutes;
    };
    const auto [x, y] = HighestBluePixel(png, box);
    EXPECT_NEAR(x, column(S::s_PeakMinutes), 2.0);
    EXPECT_NEAR(y, row(S::s_UvHeight), 1.5);
    // The baseline is drawn where the value 0 is; where the data hold nothing, the ground.
    EXPECT_TRUE(IsBlueLine(png.At(static_cast<int>(column(0.7)), static_cast<int>(row(0.0)))));
    EXPECT_TRUE(IsLight(png.At(static_cast<int>(column(0.7)), static_cast<int>(row(70.0)))));
    EXPECT_TRUE(IsLight(png.At(static_cast<int>(column(3.3)), static_cast<int>(row(30.0)))));
    EXPECT_FALSE(IsBlueLine(png.At(static_cast<int>(column(1.5)), static_cast<int>(row(50.0)))));
    // Outside the plot area, on the margin: white paper.
    EXPECT_EQ(png.At(2, 2), (Colour{0xFF, 0xFF, 0xFF}));
}

TEST_F(PlotPictures, PngKeepsAOnePointSpikeOfALongTrace) {
    const PlotTestAcquisition spiked(false, 200001);
    const Figure figure = BuildFigure(spiked.UntPath(), UvOnly(), Fonts());
    const FigureLayout layout = FigureLayout::Of(figure, Fonts());
    // The line holds one entry per pixel column, not 200001 points.
    ASSERT_EQ(figure.arrPanels.at(0).arrSeries.at(0).line.arrColumns.size(),
              static_cast<std::size_t>(layout.PlotColumns()));
    const PngPixels png = DecodePng(Render(figure, PictureFormat::Png, Fonts()));
    const Box box = layout.Plot(0);
    const auto [x, y] = HighestBluePixel(png, box);
    EXPECT_NEAR(x, box.dLeft + box.dWidth * 1.234 / S::s_RunMinutes, 2.0);
    EXPECT_NEAR(y, box.dTop + box.dHeight * (52.5 - 50.0) / 55.0,
                1.5);  // 0 to 50 mAU, 5 % to spare
}

TEST_F(PlotPictures, SvgShowsPanelsAxisTitlesLegendAndTitle) {
    const std::string sSvg = Render(Build(PlotRequest{}), PictureFormat::Svg, Fonts());
    ASSERT_EQ(SvgAreas(sSvg, "plot-area").size(), 2u);  // absorbance above, pressure below
    const auto arrTitles = SvgTexts(sSvg, "axis-title");
    const auto titleOf = [&](int iPanel, std::size_t k) {
        std::vector<std::string> arr;
        for (const auto& t : arrTitles)
            if (t.iPanel == iPanel) arr.push_back(t.sText);
        return k < arr.size() ? arr[k] : std::string("(none)");
    };
    EXPECT_EQ(titleOf(0, 0), "Absorbance (mAU)");
    EXPECT_EQ(titleOf(1, 0), "Time (min)");  // under the lowest panel only
    EXPECT_EQ(titleOf(1, 1), "Pressure (bar)");
    std::vector<std::pair<int, std::string>> arrLegend;
    for (const auto& t : SvgTexts(sSvg, "legend-entry")) arrLegend.emplace_back(t.iPanel, t.sText);
    EXPECT_EQ(arrLegend,
              (std::vector<std::pair<int, std::string>>{
                  {0, "UV (254nm)"}, {0, "DAD (DAD1) 230 nm"}, {1, "LC Pump 1 Pressure"}}));
    ASSERT_EQ(SvgTexts(sSvg, "title").size(), 1u);
    EXPECT_EQ(SvgTexts(sSvg, "title")[0].sText, S::s_SampleName);
    EXPECT_EQ(SvgTexts(sSvg, "subtitle").at(0).sText, Unt());
    EXPECT_NE(sSvg.find("<title>Peak test</title>"), std::string::npos);
    std::vector<std::string> arrTimeLabels;
    for (const auto& t : SvgTexts(sSvg, "tick-label")) {
        if (t.iPanel == 1 &&
            t.y > SvgAreas(sSvg, "plot-area")[1].dTop + SvgAreas(sSvg, "plot-area")[1].dHeight) {
            arrTimeLabels.push_back(t.sText);
        }
    }
    EXPECT_EQ(arrTimeLabels, (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5",
                                                       "3.0", "3.5", "4.0"}));
}

TEST_F(PlotPictures, SvgPathOfThePeakHasItsApexAtItsTimeAndHeight) {
    const std::string sSvg = Render(Build(PlotRequest{}), PictureFormat::Svg, Fonts());
    const SvgArea plot = SvgAreas(sSvg, "plot-area").at(0);
    const std::string sBlue = SvgRgb(Palette::Line(0));
    const auto arrLines = SvgDataLines(sSvg);
    const auto it = std::find_if(arrLines.begin(), arrLines.end(),
                                 [&](const SvgLine& l) { return l.sStroke == sBlue; });
    ASSERT_NE(it, arrLines.end()) << "no line drawn in " << sBlue;
    ASSERT_FALSE(it->arrPoints.empty());
    const auto apex =
        *std::min_element(it->arrPoints.begin(), it->arrPoints.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_NEAR(apex.first, plot.dLeft + plot.dWidth * S::s_PeakMinutes / S::s_RunMinutes, 0.5);
    EXPECT_NEAR(apex.second, plot.dTop + plot.dHeight * 5.0 / 110.0, 0.5);
    // The path starts at the first time and ends at the last, on the baseline.
    EXPECT_NEAR(it->arrPoints.front().first, plot.dLeft, 0.01);
    EXPECT_NEAR(it->arrPoints.back().first, plot.dLeft + plot.dWidth, 0.01);
    EXPECT_NEAR(it->arrPoints.back().second, plot.dTop + plot.dHeight * 105.0 / 110.0, 0.5);
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The SVG drawn again by another renderer (librsvg): the peak is where it must be there too.
TEST_F(PlotPictures, SvgDrawnByLibrsvgShowsThePeakAtItsPlace) {
    const std::string sTool = "/usr/bin/rsvg-convert";
    ASSERT_TRUE(std::filesystem::exists(sTool)) << "rsvg-convert (Debian: librsvg2-bin) is needed";
    const Figure figure = Build(UvOnly());
    const std::filesystem::path dir = s_pAcquisition->Directory();
    std::ofstream(dir / "uv.svg", std::ios::binary) << Render(figure, PictureFormat::Svg, Fonts());
    ASSERT_EQ(RunTool({sTool, (dir / "uv.svg").string(), "-o", (dir / "uv-rsvg.png").string()},
                      (dir / "rsvg.out").string()),
              0);
    const PngPixels png = DecodePng(ReadAll(dir / "uv-rsvg.png"));
    ASSERT_EQ(png.iWidth, 800);
    ASSERT_EQ(png.iHeight, 500);
    const Box box = FigureLayout::Of(figure, Fonts()).Plot(0);
    const auto [x, y] = HighestBluePixel(png, box);
    EXPECT_NEAR(x, box.dLeft + box.dWidth * S::s_PeakMinutes / S::s_RunMinutes, 2.0);
    EXPECT_NEAR(y, box.dTop + box.dHeight * 5.0 / 110.0, 1.5);
}

// The PDF read by poppler: its texts, its page size, its title and no creation date.
TEST_F(PlotPictures, PdfReadByPopplerHoldsTheTextsAndNoDate) {
    const std::string sText = "/usr/bin/pdftotext";
    const std::string sInfo = "/usr/bin/pdfinfo";
    ASSERT_TRUE(std::filesystem::exists(sText) && std::filesystem::exists(sInfo))
        << "poppler-utils is needed";
    const std::filesystem::path dir = s_pAcquisition->Directory();
    std::ofstream(dir / "all.pdf", std::ios::binary)
        << Render(Build(PlotRequest{}), PictureFormat::Pdf, Fonts());
    ASSERT_EQ(RunTool({sText, (dir / "all.pdf").string(), "-"}, (dir / "all.txt").string()), 0);
    const std::string sTexts = ReadAll(dir / "all.txt");
    for (const char* psz : {"Peak test", "Absorbance (mAU)", "Pressure (bar)", "Time (min)",
                            "UV (254nm)", "DAD (DAD1) 230 nm", "LC Pump 1 Pressure"}) {
        EXPECT_NE(sTexts.find(psz), std::string::npos) << psz << " not in\n" << sTexts;
    }
    ASSERT_EQ(RunTool({sInfo, (dir / "all.pdf").string()}, (dir / "all.info").string()), 0);
    const std::string sInfoText = ReadAll(dir / "all.info");
    EXPECT_NE(sInfoText.find("Title:           Peak test"), std::string::npos) << sInfoText;
    EXPECT_NE(sInfoText.find("Page size:       1000 x 800 pts"), std::string::npos) << sInfoText;
    EXPECT_EQ(sInfoText.find("CreationDate"), std::string::npos) << sInfoText;
}

// Names and paths from the files with control characters, bytes that are not UTF-8 and a
// length no title can hold: every format is written, the SVG well-formed XML that librsvg
// draws, each text shown with U+FFFD where a character could not be, the title cut to fit.
TEST_F(PlotPictures, TextsFromTheFilesGiveSoundPicturesInEveryFormat) {
    Figure figure = Build(UvOnly());
    std::string sLong = "Sample \x01\x1b[31m";
    while (sLong.size() < 100000) sLong += "long name ";
    figure.sTitle = sLong;
    figure.sSubtitle = "/data/r\xE9sultats\x7F/run\x02.unt";
    figure.arrPanels.at(0).arrSeries.at(0).sName = std::string("UV\0(254nm)", 10);
    const std::filesystem::path dir = s_pAcquisition->Directory();
    const std::string sSvg = Render(figure, PictureFormat::Svg, Fonts());
    std::ofstream(dir / "texts.svg", std::ios::binary) << sSvg;
    EXPECT_EQ(RunTool({"/usr/bin/xmllint", "--noout", (dir / "texts.svg").string()},
                      (dir / "xmllint.out").string()),
              0)
        << "not well-formed XML";
    ASSERT_EQ(RunTool({"/usr/bin/rsvg-convert", (dir / "texts.svg").string(), "-o",
                       (dir / "texts-rsvg.png").string()},
                      (dir / "rsvg.out").string()),
              0);
    EXPECT_EQ(DecodePng(ReadAll(dir / "texts-rsvg.png")).iWidth, 800);

    const std::string sFffd = "\uFFFD";
    const auto arrTitle = SvgTexts(sSvg, "title");
    ASSERT_EQ(arrTitle.size(), 1u);
    EXPECT_TRUE(arrTitle[0].sText.starts_with("Sample " + sFffd + sFffd + "[31mlong name"))
        << arrTitle[0].sText;
    EXPECT_TRUE(arrTitle[0].sText.ends_with("\u2026"));
    EXPECT_LT(arrTitle[0].sText.size(), 200u);
    EXPECT_TRUE(SvgTexts(sSvg, "subtitle").empty()) << "the title takes all the room";
    EXPECT_EQ(SvgTexts(sSvg, "legend-entry").at(0).sText, "UV" + sFffd + "(254nm)");
    Figure shortTitle = figure;
    shortTitle.sTitle = "Run\x03";
    const std::string sShort = Render(shortTitle, PictureFormat::Svg, Fonts());
    EXPECT_EQ(SvgTexts(sShort, "title").at(0).sText, "Run" + sFffd);
    ASSERT_EQ(SvgTexts(sShort, "subtitle").size(), 1u);
    EXPECT_EQ(SvgTexts(sShort, "subtitle")[0].sText,
              "/data/r" + sFffd + "sultats" + sFffd + "/run" + sFffd + ".unt");
    for (const char c : sSvg) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 || u == '\n' || u == '\t' || u == '\r') << "byte " << int{u};
    }

    const PngPixels png = DecodePng(Render(figure, PictureFormat::Png, Fonts()));
    EXPECT_EQ(png.iWidth, 800);
    std::ofstream(dir / "texts.pdf", std::ios::binary)
        << Render(figure, PictureFormat::Pdf, Fonts());
    ASSERT_EQ(
        RunTool({"/usr/bin/pdfinfo", (dir / "texts.pdf").string()}, (dir / "texts.info").string()),
        0);
    EXPECT_NE(ReadAll(dir / "texts.info").find("Title:           Sample " + sFffd + sFffd),
              std::string::npos)
        << ReadAll(dir / "texts.info");
}

// Spectra whose wavelength axis is one value repeated: the map is one row, drawn in every
// format (cairo is never handed a scale of zero).
TEST_F(PlotPictures, DadMapOfASingleWavelengthIsOneRow) {
    AcquisitionBuilder builder;
    builder.Detector(0, 1, 0, "DAD1").Instrument(1, "Test LC").FlowRate(0.5);  // no wavelength
    builder.TimeTrace(32, {0.0f, 1.0f, 2.0f}).Trace(2, {1.0f, 5.0f, 2.0f});
    builder.Spectra(0x101, 254.0, 254.0, 3, 0.0, 2.0);
    for (int i = 0; i < 5; ++i) {
        const auto f = static_cast<float>(i);
        builder.Spectrum({f, 2.0f * f, 3.0f * f}, i * 30000.0);
    }
    const std::string sUnt = builder.Write();
    PlotRequest request;
    request.picture = PlotRequest::Picture::DadMap;
    const Figure figure = BuildFigure(sUnt, request, Fonts());
    const auto& pMap = figure.arrPanels.back().pHeatMap;
    ASSERT_TRUE(pMap);
    EXPECT_EQ(pMap->Rows(), 1);
    EXPECT_LT(pMap->WaveLow(), 254.0);
    EXPECT_GT(pMap->WaveHigh(), 254.0);
    EXPECT_EQ(pMap->Max(), 12.0);
    for (const PictureFormat format :
         {PictureFormat::Svg, PictureFormat::Pdf, PictureFormat::Png}) {
        EXPECT_GT(Render(figure, format, Fonts()).size(), 1000u) << static_cast<int>(format);
    }
    // The highest spectrum's cell is drawn in viridis's brightest colour, in the map's middle.
    const PngPixels png = DecodePng(Render(figure, PictureFormat::Png, Fonts()));
    const Box box = FigureLayout::Of(figure, Fonts()).Plot(figure.arrPanels.size() - 1);
    const Colour c =
        png.At(static_cast<int>(box.Right() - 2), static_cast<int>(box.dTop + box.dHeight / 2));
    EXPECT_EQ(c, ColourMap::Viridis(1.0));
    // A detector without a wavelength adds none to the legend.
    EXPECT_EQ(SvgTexts(Render(figure, PictureFormat::Svg, Fonts()), "legend-entry").at(0).sText,
              "DAD (DAD1)");
}

// A heat map of no height (made by hand: the figure builder gives one row a nanometre high) is
// an area with nothing to paint, not a picture that fails.
TEST_F(PlotPictures, AHeatMapOfNoHeightIsDrawnAsNothing) {
    Figure figure;
    figure.x = Axis{0.0, 2.0, "Time (min)", 0};
    Panel panel;
    panel.y = Axis{249.0, 251.0, "Wavelength (nm)", 0};
    panel.pHeatMap = std::make_shared<HeatMap>(0.0, 2.0, 2, 250.0, 250.0, 1);
    panel.pHeatMap->AddSpectrum(0.5, std::vector<double>{250.0}, std::vector<double>{3.0});
    panel.sColourBarTitle = "Absorbance (mAU)";
    figure.arrPanels.push_back(std::move(panel));
    for (const PictureFormat format :
         {PictureFormat::Svg, PictureFormat::Pdf, PictureFormat::Png}) {
        EXPECT_GT(Render(figure, format, Fonts()).size(), 1000u) << static_cast<int>(format);
    }
}

TEST_F(PlotPictures, TheSameOptionsGiveTheSameBytes) {
    PlotRequest map;
    map.picture = PlotRequest::Picture::DadMap;
    for (const PlotRequest& request : {PlotRequest{}, map}) {
        for (const PictureFormat format :
             {PictureFormat::Svg, PictureFormat::Pdf, PictureFormat::Png}) {
            const std::string sFirst = Render(Build(request), format, Fonts());
            const std::string sSecond = Render(Build(request), format, Fonts());
            EXPECT_EQ(sFirst, sSecond) << "format " << static_cast<int>(format);
            EXPECT_GT(sFirst.size(), 1000u);
            if (format == PictureFormat::Pdf) {
                EXPECT_TRUE(sFirst.starts_with("%PDF-"));
                EXPECT_EQ(sFirst.find("/CreationDate"), std::string::npos);
            }
        }
    }
}

TEST_F(PlotPictures, DadMapPutsTheBandAtItsTimeAndWavelength) {
    PlotRequest request;
    request.picture = PlotRequest::Picture::DadMap;
    request.iWidth = 800;
    request.iHeight = 600;
    const Figure figure = Build(request);
    ASSERT_EQ(figure.arrPanels.size(), 2u);
    ASSERT_TRUE(figure.arrPanels[1].pHeatMap);
    // One column per spectrum (fewer spectra than pixels), one row per wavelength.
    EXPECT_EQ(figure.arrPanels[1].pHeatMap->Columns(), S::s_Spectra);
    EXPECT_EQ(figure.arrPanels[1].pHeatMap->Rows(), S::s_Wavelengths);
    const Box box = FigureLayout::Of(figure, Fonts()).Plot(1);
    const auto px = [&](double dMinutes, double dWave) {
        return std::pair{static_cast<int>(box.dLeft + box.dWidth * dMinutes / S::s_RunMinutes),
                         static_cast<int>(box.Bottom() - box.dHeight * (dWave - S::s_WaveLow) /
                                                             (S::s_WaveHigh - S::s_WaveLow))};
    };
    const PngPixels png = DecodePng(Render(figure, PictureFormat::Png, Fonts()));
    const auto [xBand, yBand] = px(S::s_PeakMinutes, S::s_BandNm);
    EXPECT_EQ(png.At(xBand, yBand), ColourMap::Viridis(1.0));  // the highest intensity
    const auto [xQuiet, yQuiet] = px(0.5, 350.0);
    EXPECT_EQ(png.At(xQuiet, yQuiet), ColourMap::Viridis(0.0));  // nothing absorbs there
    const std::string sSvg = Render(figure, PictureFormat::Svg, Fonts());
    EXPECT_EQ(SvgAreas(sSvg, "colour-bar").size(), 1u);
    EXPECT_EQ(SvgTexts(sSvg, "colour-bar-title").at(0).sText, "Absorbance (mAU)");
    EXPECT_EQ(SvgTexts(sSvg, "legend-entry").at(0).sText, "DAD (DAD1) 230 nm");
    bool bWavelengthTitle = false;
    for (const auto& t : SvgTexts(sSvg, "axis-title"))
        bWavelengthTitle |= t.iPanel == 1 && t.sText == "Wavelength (nm)";
    EXPECT_TRUE(bWavelengthTitle);
}

TEST_F(PlotPictures, SpectraAtTimesPickTheNearestSpectra) {
    PlotRequest request;
    request.picture = PlotRequest::Picture::Spectra;
    request.arrSpectrumTimes = {1.97, 3.0, 3.01};  // 3.0 and 3.01 are nearest the same spectrum
    const std::string sSvg = Render(Build(request), PictureFormat::Svg, Fonts());
    std::vector<std::string> arrLegend;
    for (const auto& t : SvgTexts(sSvg, "legend-entry")) arrLegend.push_back(t.sText);
    EXPECT_EQ(arrLegend,
              (std::vector<std::string>{"Spectrum at 2.00 min", "Spectrum at 3.00 min"}));
    const SvgArea plot = SvgAreas(sSvg, "plot-area").at(0);
    const auto arrLines = SvgDataLines(sSvg);
    ASSERT_EQ(arrLines.size(), 2u);
    const auto& points = arrLines[0].arrPoints;
    const auto apex =
        *std::min_element(points.begin(), points.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_NEAR(
        apex.first,
        plot.dLeft + plot.dWidth * (S::s_BandNm - S::s_WaveLow) / (S::s_WaveHigh - S::s_WaveLow),
        0.5);
    bool bWavelength = false;
    for (const auto& t : SvgTexts(sSvg, "axis-title")) bWavelength |= t.sText == "Wavelength (nm)";
    EXPECT_TRUE(bWavelength);
}

TEST_F(PlotPictures, SecondsAndAWindowSetTheTimeAxis) {
    PlotRequest request = UvOnly();
    request.timeUnit = TimeUnit::Seconds;
    request.dFrom = 60.0;
    request.dTo = 180.0;
    const Figure figure = Build(request);
    EXPECT_EQ(figure.x.sTitle, "Time (s)");
    EXPECT_EQ(figure.x.dLow, 60.0);
    EXPECT_EQ(figure.x.dHigh, 180.0);
    const auto& line = figure.arrPanels.at(0).arrSeries.at(0).line;
    EXPECT_EQ(line.arrColumns.front().dFirstX, 60.0);
    EXPECT_NEAR(line.dMax, S::s_UvHeight, 1e-3);
}

TEST_F(PlotPictures, RequestsTheAcquisitionCannotMeetAreRefusedClearly) {
    const PlotTestAcquisition withoutSpectra(false);
    struct Case {
        const char* pszName;
        bool bSpectra;
        PlotRequest request;
        const char* pszMessage;
    };
    PlotRequest unknown;
    unknown.arrTraceIds = {0, 7};
    PlotRequest late;
    late.dFrom = 5.0;
    late.dTo = 6.0;
    PlotRequest after;
    after.dFrom = 4.5;
    PlotRequest map;
    map.picture = PlotRequest::Picture::DadMap;
    PlotRequest spectrum;
    spectrum.picture = PlotRequest::Picture::Spectra;
    spectrum.arrSpectrumTimes = {1.0};
    PlotRequest outside = spectrum;
    outside.arrSpectrumTimes = {1.0, 9.0};
    PlotRequest lateMap = map;
    lateMap.dFrom = 7.0;
    lateMap.dTo = 8.0;
    const std::vector<Case> arrCases = {
        {"unknown trace id", true, unknown,
         "no trace with id 7: the acquisition's traces are 0 to 2"},
        {"window after the data", true, late,
         "no point of the traces chosen lies between 5.00 min and 6.00 min"},
        {"start after the data", true, after,
         "nothing to draw after 4.50 min: the data run from 0.00 min to 4.00 min"},
        {"map without spectra", false, map, "has no spectra, so there is no DAD map to draw"},
        {"spectrum without spectra", false, spectrum,
         "has no spectra, so there is no spectrum to draw"},
        {"spectrum after the run", true, outside,
         "no spectrum at 9.00 min: the spectra run from 0.00 min to 4.00 min"},
        {"map window after the run", true, lateMap,
         "no spectrum lies between 7.00 min and 8.00 min"},
    };
    for (const Case& c : arrCases) {
        const std::string& sUnt = c.bSpectra ? Unt() : withoutSpectra.UntPath();
        try {
            BuildFigure(sUnt, c.request, Fonts());
            ADD_FAILURE() << c.pszName << ": no error";
        } catch (const PlotRequestError& e) {
            EXPECT_NE(std::string(e.what()).find(c.pszMessage), std::string::npos)
                << c.pszName << ": " << e.what();
        }
    }
}

// The peak of the UV trace as a peak search gives it: apex at 2 min, 100 mAU above a baseline
// from 1.8 to 2.2 min that rises from 0 to 10 mAU (so that a baseline drawn flat would show).
// What the search was handed is kept, to check the clock it is given.
struct PeakSearchStub {
    std::vector<double> arrTimes;
    PeakSearch Search() {
        return [this](std::span<const double> arrT, std::span<const double>, const std::string&) {
            arrTimes.assign(arrT.begin(), arrT.end());
            return PeakMarks{{120.0, 95.0, 108.0, 0.0, 132.0, 10.0}};
        };
    }
};

bool IsShadedBlue(const Colour& c) {
    return c.b > c.r + 20 && c.b < 250 && c.r > 120;  // the line's blue, mostly see-through
}

// --peaks on a picture: the area between the trace and the peak's baseline shaded in the
// trace's colour, the baseline drawn, the apex marked with its retention time, in the PNG, in
// the SVG drawn again by librsvg and in the PDF's text; a picture without peaks has none.
TEST_F(PlotPictures, PeaksAreShadedAboveTheirBaselineAndLabelledAtTheApex) {
    PeakSearchStub stub;
    PlotRequest request = UvOnly();
    request.findPeaks = stub.Search();
    const Figure figure = Build(request);
    // The search had the trace's own times in seconds.
    ASSERT_EQ(stub.arrTimes.size(), static_cast<std::size_t>(S::s_Points));
    EXPECT_DOUBLE_EQ(stub.arrTimes.back(), S::s_RunMinutes * 60.0);
    const Box box = FigureLayout::Of(figure, Fonts()).Plot(0);
    const Axis& y = figure.arrPanels.at(0).y;
    const auto row = [&](double v) { return static_cast<int>(y.Map(v, box.Bottom(), box.dTop)); };
    const auto column = [&](double dMinutes) {
        return static_cast<int>(box.dLeft + box.dWidth * dMinutes / S::s_RunMinutes);
    };
    const auto check = [&](const PngPixels& png, const char* pszWho) {
        SCOPED_TRACE(pszWho);
        // Inside the area (below the Gaussian, above the rising baseline): shaded.
        EXPECT_TRUE(IsShadedBlue(png.At(column(2.0), row(50.0))));
        EXPECT_TRUE(IsShadedBlue(png.At(column(1.97), row(30.0))));
        // Under the baseline, which stands at 5 mAU at the apex: the ground.
        EXPECT_TRUE(IsLight(png.At(column(2.1), row(1.0))));
        // Above the trace, and before the peak's start: not shaded.
        EXPECT_TRUE(IsLight(png.At(column(1.9), row(90.0))));
        EXPECT_TRUE(IsLight(png.At(column(1.5), row(50.0))));
    };
    const std::string sPng = Render(figure, PictureFormat::Png, Fonts());
    check(DecodePng(sPng), "cairo");
    const std::filesystem::path dir = s_pAcquisition->Directory();
    std::ofstream(dir / "peaks.svg", std::ios::binary)
        << Render(figure, PictureFormat::Svg, Fonts());
    ASSERT_EQ(RunTool({"/usr/bin/rsvg-convert", (dir / "peaks.svg").string(), "-o",
                       (dir / "peaks-rsvg.png").string()},
                      (dir / "rsvg.out").string()),
              0);
    check(DecodePng(ReadAll(dir / "peaks-rsvg.png")), "librsvg");
    const auto arrLabels = SvgTexts(ReadAll(dir / "peaks.svg"), "peak-label");
    ASSERT_EQ(arrLabels.size(), 1u);
    EXPECT_EQ(arrLabels[0].sText, "2.00");
    EXPECT_NEAR(arrLabels[0].x, column(2.0), 1.0);
    EXPECT_LT(arrLabels[0].y, row(100.0));  // over the apex
    std::ofstream(dir / "peaks.pdf", std::ios::binary)
        << Render(figure, PictureFormat::Pdf, Fonts());
    ASSERT_EQ(RunTool({"/usr/bin/pdftotext", (dir / "peaks.pdf").string(), "-"},
                      (dir / "peaks.txt").string()),
              0);
    EXPECT_NE(ReadAll(dir / "peaks.txt").find("2.00"), std::string::npos);
    ASSERT_EQ(
        RunTool({"/usr/bin/pdfinfo", (dir / "peaks.pdf").string()}, (dir / "peaks.info").string()),
        0);
    EXPECT_NE(ReadAll(dir / "peaks.info").find("Page size:       800 x 500 pts"),
              std::string::npos);

    const Figure plain = Build(UvOnly());
    const Box plainBox = FigureLayout::Of(plain, Fonts()).Plot(0);
    const Axis& plainY = plain.arrPanels.at(0).y;
    const PngPixels png = DecodePng(Render(plain, PictureFormat::Png, Fonts()));
    EXPECT_TRUE(
        IsLight(png.At(static_cast<int>(plainBox.dLeft + plainBox.dWidth * 2.0 / S::s_RunMinutes),
                       static_cast<int>(plainY.Map(50.0, plainBox.Bottom(), plainBox.dTop)))));
    EXPECT_TRUE(SvgTexts(Render(plain, PictureFormat::Svg, Fonts()), "peak-label").empty());
}

// A trace the host made (the DAD band signal) joins the absorbance panel with its own legend
// entry and line; its peaks are searched on its times with its offset when offsets apply.
TEST_F(PlotPictures, AHostTraceIsDrawnAmongTheAbsorbances) {
    PeakSearchStub stub;
    PlotRequest request = UvOnly();
    request.timeUnit = TimeUnit::Seconds;
    request.bApplyOffsets = true;
    request.arrHostTraces.push_back(
        {"DAD signal 250 nm (4 nm)", {0.0, 120.0, 240.0}, {0.0, 40.0, 0.0}, 0.5});
    request.findPeaks = stub.Search();
    const Figure figure = Build(request);
    ASSERT_EQ(figure.arrPanels.at(0).arrSeries.size(), 2u);
    const Series& host = figure.arrPanels[0].arrSeries[1];
    EXPECT_EQ(host.sName, "DAD signal 250 nm (4 nm)");
    EXPECT_EQ(host.line.nPoints, 3u);
    EXPECT_DOUBLE_EQ(host.line.dMax, 40.0);
    EXPECT_EQ(stub.arrTimes, (std::vector<double>{30.0, 150.0, 270.0}));  // 0.5 min later
    ASSERT_EQ(host.arrPeaks.size(), 1u);
    EXPECT_EQ(host.arrPeaks[0].sLabel, "120.0");
    EXPECT_DOUBLE_EQ(figure.x.dHigh, 270.0);  // the window reaches the host trace's end
    const std::string sSvg = Render(figure, PictureFormat::Svg, Fonts());
    std::vector<std::string> arrLegend;
    for (const auto& t : SvgTexts(sSvg, "legend-entry")) arrLegend.push_back(t.sText);
    EXPECT_EQ(arrLegend, (std::vector<std::string>{"UV (254nm)", "DAD signal 250 nm (4 nm)"}));
}

}  // namespace
}  // namespace DuzU2Test
