// `duzu2 plot` run as a user runs it: the three formats by extension, the same bytes twice,
// and the requests it refuses, each with its exit status and message, leaving any earlier
// picture of that name as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "tests/tools/CliRunner.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class PlotCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const RunResult result = RunDuzu2({"demo", Demo(), "--points", "600", "--spectra", "120"});
        ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
    }
    std::string Demo() const { return (m_scratch / "demo").string(); }
    std::string Out(const std::string& sName) const { return (m_scratch / sName).string(); }

    ScratchDir m_scratch;
};

TEST_F(PlotCommand, WritesEachFormatByItsExtension) {
    struct Case {
        std::string sName;
        std::vector<std::string> arrExtra;
        std::string sStart;
    };
    const std::vector<Case> arrCases = {
        {"demo.png", {}, "\x89PNG\r\n\x1a\n"},
        {"demo.SVG", {}, "<?xml"},
        {"demo.pdf", {}, "%PDF-"},
        {"map.png", {"--dad-map"}, "\x89PNG\r\n\x1a\n"},
        {"spectra.svg", {"--spectra-at", "1.05,2.4", "--minutes"}, "<?xml"},
        {"one.pdf", {"--spectrum-at", "2.4", "--seconds"}, "%PDF-"},
        {"window.svg",
         {"--traces", "0,5", "--from", "60", "--to", "180", "--width", "640", "--height", "400"},
         "<?xml"},
    };
    for (const Case& c : arrCases) {
        std::vector<std::string> arrArgs = {"plot", Demo(), "-o", Out(c.sName)};
        arrArgs.insert(arrArgs.end(), c.arrExtra.begin(), c.arrExtra.end());
        const RunResult result = RunDuzu2(arrArgs);
        EXPECT_EQ(result.iExitStatus, 0) << c.sName << ": " << result.sErr;
        EXPECT_EQ(result.sErr, "") << c.sName;
        EXPECT_TRUE(ReadFileBytes(Out(c.sName)).starts_with(c.sStart)) << c.sName;
    }
    // --spectrum-at in seconds: 2.4 s is the spectrum at 2 s of a 10-minute run of 120 spectra.
    EXPECT_EQ(RunDuzu2({"plot", Demo(), "-o", Out("one.svg"), "--spectrum-at", "2.4", "--seconds"})
                  .iExitStatus,
              0);
    EXPECT_THAT(ReadFileBytes(Out("one.svg")), HasSubstr(">Spectrum at 0.0 s</text>"));
    const std::string sWindow = ReadFileBytes(Out("window.svg"));
    EXPECT_THAT(sWindow, HasSubstr(">UV (254nm)</text>"));  // its wavelength once, not twice
    // A DAD trace's legend gives its detector's wavelength from the method record.
    EXPECT_THAT(ReadFileBytes(Out("demo.SVG")), HasSubstr(">DAD (DAD1) 230 nm</text>"));
    EXPECT_THAT(sWindow, HasSubstr(">LC Pump 1 Pressure</text>"));
    EXPECT_THAT(sWindow, Not(HasSubstr(">UV (280nm)</text>")));
    EXPECT_THAT(sWindow, HasSubstr("width=\"640px\" height=\"400px\""));
    EXPECT_THAT(sWindow, HasSubstr(">DuzU2 demo mix</text>"));
    // Nothing but the pictures was left in the directory: no temporary files.
    for (const auto& entry : fs::directory_iterator(m_scratch.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

// An acquisition under a path that is not UTF-8 (a file system written in another encoding):
// every picture is drawn, the path shown with U+FFFD for the bytes that are not UTF-8.
TEST_F(PlotCommand, DrawsAnAcquisitionWhosePathIsNotUtf8) {
    const fs::path dir = m_scratch / "r\xE9sultats\x01";
    fs::rename(Demo(), dir);
    for (const std::vector<std::string>& arrExtra :
         {std::vector<std::string>{}, {"--dad-map"}, {"--spectrum-at", "120", "--seconds"}}) {
        for (const char* psz : {"p.svg", "p.png", "p.pdf"}) {
            std::vector<std::string> arrArgs = {"plot", dir.string(), "-o", Out(psz)};
            arrArgs.insert(arrArgs.end(), arrExtra.begin(), arrExtra.end());
            const RunResult result = RunDuzu2(arrArgs);
            EXPECT_EQ(result.iExitStatus, 0) << psz << ": " << result.sErr;
        }
        const std::string sSvg = ReadFileBytes(Out("p.svg"));
        EXPECT_THAT(sSvg, HasSubstr("r\uFFFDsultats\uFFFD/demo.unt</text>"));
        EXPECT_THAT(sSvg, Not(HasSubstr("\xE9")));
    }
}

// Times follow the rule of every subcommand: seconds unless --minutes (--seconds says the
// default outright); --apply-offsets shifts each trace by its own offset, the window included.
TEST_F(PlotCommand, TimesAreSecondsUnlessMinutesAndOffsetsApplyAsAsked) {
    struct Case {
        std::vector<std::string> arrArgs;
        std::string sAxis;        // the time axis title
        std::string sFirstLabel;  // the first time tick label
    };
    const std::vector<Case> arrCases = {
        {{"--from", "60", "--to", "120"}, "Time (s)", ">60</text>"},
        {{"--from", "60", "--to", "120", "--seconds"}, "Time (s)", ">60</text>"},
        {{"--from", "1", "--to", "2", "--minutes"}, "Time (min)", ">1.0</text>"},
    };
    for (const Case& c : arrCases) {
        std::vector<std::string> arrArgs = {"plot", Demo(), "-o", Out("t.svg"), "--traces", "0"};
        arrArgs.insert(arrArgs.end(), c.arrArgs.begin(), c.arrArgs.end());
        const RunResult result = RunDuzu2(arrArgs);
        ASSERT_EQ(result.iExitStatus, 0) << result.sErr;
        const std::string sSvg = ReadFileBytes(Out("t.svg"));
        EXPECT_THAT(sSvg, HasSubstr(">" + c.sAxis + "</text>")) << c.arrArgs.at(0);
        EXPECT_THAT(sSvg, HasSubstr("class=\"tick-label\"")) << c.arrArgs.at(0);
        EXPECT_THAT(sSvg, HasSubstr(c.sFirstLabel)) << c.sAxis;
    }
    // The demo's MS trace (id 3) has an offset of -0.1 min: with it applied its data end at
    // 594 s, so a window from 595 s holds none of them; without, it holds the last points.
    EXPECT_EQ(RunDuzu2({"plot", Demo(), "-o", Out("ms.svg"), "--traces", "3", "--from", "595"})
                  .iExitStatus,
              0);
    const RunResult shifted = RunDuzu2(
        {"plot", Demo(), "-o", Out("ms.svg"), "--traces", "3", "--from", "595", "--apply-offsets"});
    EXPECT_EQ(shifted.iExitStatus, 2);
    EXPECT_THAT(shifted.sErr,
                HasSubstr("nothing to draw after 595.0 s: the data run from -6.0 s to 594.0 s"));
    const RunResult early = RunDuzu2({"plot", Demo(), "-o", Out("ms.svg"), "--traces", "3",
                                      "--minutes", "--apply-offsets", "--to=-0.05"});
    EXPECT_EQ(early.iExitStatus, 0) << early.sErr << " (the data run from -0.1 min)";
}

TEST_F(PlotCommand, TheSameOptionsGiveTheSameSvgBytes) {
    for (const std::string& sMode : {std::string("--minutes"), std::string("--dad-map")}) {
        ASSERT_EQ(RunDuzu2({"plot", Demo(), "-o", Out("a.svg"), sMode}).iExitStatus, 0);
        ASSERT_EQ(RunDuzu2({"plot", Demo(), "-o", Out("b.svg"), sMode}).iExitStatus, 0);
        EXPECT_EQ(ReadFileBytes(Out("a.svg")), ReadFileBytes(Out("b.svg"))) << sMode;
    }
}

TEST_F(PlotCommand, RefusesWhatItCannotDrawAndKeepsAnEarlierPicture) {
    AcquisitionBuilder noSpectra;
    noSpectra.Detector(0, 1, 254, "VWD1").Instrument(1, "LC");
    noSpectra.TimeTrace(16, {0.0f, 1.0f}).Trace(4, {1.0f, 2.0f});
    const std::string sNoSpectra = noSpectra.Write();
    struct Case {
        std::vector<std::string> arrArgs;  // after "plot ACQ -o OUT"
        int iExit;
        std::string sError;
        bool bNoSpectra = false;
    };
    const std::vector<Case> arrCases = {
        {{"--traces", "0,99"},
         2,
         "duzu2: error: usage error: no trace with id 99: the acquisition's traces are 0 to 12"},
        {{"--from", "3", "--to", "3"},
         2,
         "duzu2: error: usage error: the time window is empty: --from must be earlier than --to"},
        {{"--from", "4", "--to", "2"}, 2, "usage error: the time window is empty"},
        {{"--from", "20", "--minutes"},
         2,
         "usage error: nothing to draw after 20.00 min: the data run from 0.00 min to 10.00 min"},
        {{"--from", "700"},
         2,
         "usage error: nothing to draw after 700.0 s: the data run from 0.0 s to 600.0 s"},
        {{"--from", "11", "--to", "12", "--minutes"},
         2,
         "usage error: nothing to draw: no point of the traces chosen lies between"},
        {{"--spectrum-at", "99", "--minutes"},
         2,
         "usage error: no spectrum at 99.00 min: the spectra run from 0.00 min to 10.00 min"},
        {{"--spectrum-at", "601"}, 2, "usage error: no spectrum at 601.0 s: the spectra run from"},
        {{"--dad-map"},
         2,
         "usage error: the acquisition " + sNoSpectra +
             " has no spectra, so there is no DAD map to draw",
         true},
        {{"--spectra-at", "0.5,0.7"}, 2, "has no spectra, so there is no spectrum to draw", true},
        {{"--dad-map", "--spectrum-at", "2"},
         2,
         "usage error: --dad-map and --spectrum-at cannot be given together"},
        {{"--spectrum-at", "2", "--from", "1"},
         2,
         "usage error: --from and --to apply to chromatograms and the DAD map"},
        {{"--width", "10"},
         2,
         "usage error: --width must be 320 to 10000 and --height 200 to 10000"},
        {{"--from", "nan"}, 2, "usage error: --from must be a finite time"},
        {{"--minutes", "--seconds"},
         2,
         "usage error: --minutes and --seconds cannot be given together"},
        {{"--threshold", "5"}, 2, "usage error: --threshold needs --peaks as well"},
        {{"--peaks", "--skim-ratio", "2"}, 2, "usage error: the skim ratio must be from 0 to 1"},
        {{"--wavelength", "254", "--dad-map"},
         2,
         "usage error: --wavelength applies to chromatograms, not to the DAD map"},
        {{"--wavelength", "700"},
         1,
         "invalid argument: the band from 698 to 702 nm reaches outside the wavelength axis"},
        {{"--wavelength", "254"}, 1, "has no spectra", true},
    };
    const std::string sOut = Out("kept.png");
    const std::string sEarlier = "an earlier picture";
    for (const Case& c : arrCases) {
        std::ofstream(sOut, std::ios::binary) << sEarlier;
        std::vector<std::string> arrArgs = {"plot", c.bNoSpectra ? sNoSpectra : Demo(), "-o", sOut};
        arrArgs.insert(arrArgs.end(), c.arrArgs.begin(), c.arrArgs.end());
        const RunResult result = RunDuzu2(arrArgs);
        EXPECT_EQ(result.iExitStatus, c.iExit) << c.sError << "\n" << result.sErr;
        EXPECT_THAT(result.sErr, HasSubstr(c.sError));
        EXPECT_EQ(std::count(result.sErr.begin(), result.sErr.end(), '\n'), 1) << result.sErr;
        EXPECT_EQ(ReadFileBytes(sOut), sEarlier) << c.sError;
    }
}

TEST_F(PlotCommand, ReportsAnUnreadableAcquisitionOrOutputAsUsual) {
    struct Case {
        std::vector<std::string> arrArgs;
        int iExit;
        std::string sError;
    };
    const std::string sMissing = Out("nowhere/run.unt");
    // -o follows the command's one rule: a link is never followed into a rename.
    std::filesystem::create_symlink(Out("elsewhere.png"), Out("link.png"));
    const std::vector<Case> arrCases = {
        {{"plot", Demo(), "-o", Out("link.png")},
         2,
         "usage error: the output " + Out("link.png") + " is a symbolic link"},
        {{"plot", sMissing, "-o", Out("x.png")},
         1,
         "duzu2: error: invalid argument: The file " + sMissing + " does not exist."},
        {{"plot", Demo(), "-o", Out("x.gif")},
         2,
         "usage error: the output " + Out("x.gif") + " must end in .png, .svg or .pdf"},
        {{"plot", Demo(), "-o", Out("")}, 2, "usage error: the output"},
        {{"plot", Demo()}, 2, "usage error: --output is missing"},
        {{"plot", Demo(), "-o", Out("no-such-dir/x.png")},
         1,
         "file system error: cannot write " + Out("no-such-dir/x.png") + ": the directory"},
    };
    for (const Case& c : arrCases) {
        const RunResult result = RunDuzu2(c.arrArgs);
        EXPECT_EQ(result.iExitStatus, c.iExit) << c.sError << "\n" << result.sErr;
        EXPECT_THAT(result.sErr, HasSubstr(c.sError));
    }
    // A damaged trace file: the component's error, as every other command reports it.
    const fs::path unt = m_scratch / "demo" / "demo.unt";
    std::string sBytes = ReadFileBytes(unt);
    sBytes[sBytes.size() / 2] = static_cast<char>(sBytes[sBytes.size() / 2] ^ 0x55);
    std::ofstream(unt, std::ios::binary | std::ios::trunc) << sBytes;
    const RunResult damaged = RunDuzu2({"plot", Demo(), "-o", Out("damaged.png")});
    EXPECT_EQ(damaged.iExitStatus, 1) << damaged.sErr;
    EXPECT_THAT(damaged.sErr, HasSubstr("duzu2: error: component error:"));
    EXPECT_FALSE(fs::exists(Out("damaged.png")));
}

// --peaks marks the peaks `duzu2 peaks` finds, each labelled with its retention time as the time
// axis counts, on every detector trace drawn and on the DAD band signal of --wavelength, which
// joins the absorbance panel under the name `peaks` gives it.
TEST_F(PlotCommand, PeaksAreLabelledAtTheRetentionTimesThePeaksCommandFinds) {
    for (const bool bMinutes : {false, true}) {
        SCOPED_TRACE(bMinutes ? "minutes" : "seconds");
        std::vector<std::string> arrTimes;
        if (bMinutes) arrTimes.push_back("--minutes");
        std::vector<std::string> arrPlot = {
            "plot",         Demo(), "-o",      Out("peaks.svg"), "--traces", "0,1,5",
            "--wavelength", "254",  "--peaks", "--threshold",    "4"};
        arrPlot.insert(arrPlot.end(), arrTimes.begin(), arrTimes.end());
        const RunResult plot = RunDuzu2(arrPlot);
        ASSERT_EQ(plot.iExitStatus, 0) << plot.sErr;
        std::vector<std::string> arrPeaks = {"peaks",        Demo(), "0",        "1",
                                             "--wavelength", "254",  "--format", "csv",
                                             "--threshold",  "4"};
        arrPeaks.insert(arrPeaks.end(), arrTimes.begin(), arrTimes.end());
        const RunResult peaks = RunDuzu2(arrPeaks);
        ASSERT_EQ(peaks.iExitStatus, 0) << peaks.sErr;
        // The third column of each row is the retention time, in the unit of the axis.
        std::multiset<std::string> expected;
        std::istringstream rows(peaks.sOut);
        std::string sRow;
        std::getline(rows, sRow);
        while (std::getline(rows, sRow)) {
            std::istringstream fields(sRow);
            std::string sField;
            for (int i = 0; i < 3; ++i) std::getline(fields, sField, ',');
            char szLabel[32];
            std::snprintf(szLabel, sizeof szLabel, bMinutes ? "%.2f" : "%.1f", std::stod(sField));
            expected.insert(szLabel);
        }
        EXPECT_EQ(expected.size(), 15u);  // five in each UV trace and in the signal
        const std::string sSvg = ReadFileBytes(Out("peaks.svg"));
        std::multiset<std::string> drawn;
        const std::regex label(R"(class="peak-label" data-panel="0"[^>]*>([^<]*)</text>)");
        for (auto it = std::sregex_iterator(sSvg.begin(), sSvg.end(), label);
             it != std::sregex_iterator(); ++it) {
            drawn.insert((*it)[1].str());
        }
        EXPECT_EQ(drawn, expected);
        EXPECT_THAT(sSvg, HasSubstr(">DAD signal 254 nm (4 nm)</text>"));
        EXPECT_THAT(sSvg, Not(HasSubstr("class=\"peak-label\" data-panel=\"1\"")));  // pressure
    }
}

}  // namespace
}  // namespace DuzU2Test
