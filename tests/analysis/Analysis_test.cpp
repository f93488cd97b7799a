// End-to-end tests of Analysis on whole acquisitions made with the project's own writer.
#include "analysis/Analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "analysis/AcquisitionFiles.h"
#include "component/ReaderComponent.h"
#include "contracts/Errors.h"
#include "contracts/PROCEDURESTRUCT.h"
#include "platform/ComInit.h"
#include "platform/DebugOutput.h"
#include "tests/support/LeakCheck.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace Norv::Pevo::Lc;
using namespace Norv::Pevo::Lc::DuzU2;
using DuzU2Test::AcquisitionBuilder;
using Norv::Pevo::Platform::ScopedDebugCapture;
using Lines = std::vector<std::string>;

const bool g_bCounterRegistered = [] {
    DuzU2Test::AddLiveCounter("reader objects",
                              [] { return Norv::Pevo::Component::LiveObjectCount(); });
    return true;
}();

// Runs `f` and returns the message of the error of type E it raises; fails the test if it
// raises nothing or something else.
template <class E, class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no exception";
    return {};
}

void PatchBytes(const std::string& sPath, std::streamoff iOffset, const std::string& sBytes) {
    std::fstream file(sPath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(iOffset);
    file.write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
}

std::string LittleEndian32(std::uint32_t u) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}

// An acquisition with one UV trace and its time trace.
void OneUvTrace(AcquisitionBuilder& acq) {
    acq.Detector(0, 1, 254, "UV1").Instrument(1, "LC UV").FlowRate(1.0);
    acq.TimeTrace(16, {0.0f, 0.5f, 1.0f}).Trace(4, {1.0f, 2.0f, 3.0f});
}

// ---------------------------------------------------------------------------------------------
// File checks

TEST(AnalysisFiles, MissingOrDirectoryUntIsAnInvalidArgumentNamingThePath) {
    AcquisitionBuilder acq;
    fs::create_directory(acq.PathOf("dir.unt"));
    for (const std::string& sPath : {acq.PathOf("none.unt"), acq.PathOf("dir.unt")}) {
        EXPECT_EQ(MessageOf<InvalidArgumentError>([&] { Analysis a(sPath); }),
                  "The file " + sPath + " does not exist.");
    }
}

TEST(AnalysisFiles, UntHeaderIsTestedBeforeAnyReaderExists) {
    struct Case {
        std::streamoff iOffset;
        std::string sBytes;
        std::string sMessage;
    };
    const Case aCases[] = {
        {0, "X", "Unknown file type: Not a Unt/U2 file"},
        {11, "X", "Unknown file type: Not a Unt/U2 file"},
        {32, LittleEndian32(0x1ff),
         "Unsupported version of Unt file: found version 0x1ff but expected at least version "
         "0x200"},
        {32, LittleEndian32(0x100),
         "Unsupported version of Unt file: found version 0x100 but expected at least version "
         "0x200"},
    };
    for (const Case& c : aCases) {
        AcquisitionBuilder acq;
        OneUvTrace(acq);
        const std::string sPath = acq.Write();
        PatchBytes(sPath, c.iOffset, c.sBytes);
        ScopedDebugCapture capture;
        EXPECT_EQ(MessageOf<NotSupportedError>([&] { Analysis a(sPath); }), c.sMessage);
        EXPECT_EQ(capture.Lines(), Lines{}) << "no reader object may have been made";
    }
}

TEST(AnalysisFiles, ShortUntIsRefusedNamingThePath) {
    AcquisitionBuilder acq;
    acq.File("short.unt", "#QZNLCCHROM#");
    acq.Write();
    const std::string sMessage =
        MessageOf<NotSupportedError>([&] { Analysis a(acq.PathOf("short.unt")); });
    EXPECT_NE(sMessage.find("too short"), std::string::npos) << sMessage;
    EXPECT_NE(sMessage.find(acq.PathOf("short.unt")), std::string::npos) << sMessage;
}

TEST(AnalysisFiles, BadU2HeaderFailsAfterTheUntReaderAndReleasesIt) {
    AcquisitionBuilder acq;
    OneUvTrace(acq);
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3}).Spectrum({4, 5, 6});
    const std::string sPath = acq.Write();
    PatchBytes(acq.PathOf("run.u2"), 32, LittleEndian32(0xff));
    ScopedDebugCapture capture;
    EXPECT_EQ(
        MessageOf<NotSupportedError>([&] { Analysis a(sPath); }),
        "Unsupported version of U2 file: found version 0xff but expected at least version 0x100");
    EXPECT_EQ(capture.Lines(), Lines{"TraceDataWrapper::!TraceDataWrapper()"});
}

TEST(AnalysisFiles, U2OfExactly7168BytesIsNotUsedWhateverItHolds) {
    AcquisitionBuilder acq;
    OneUvTrace(acq);
    acq.Trace(2, {1.0f});
    acq.File("run.u2", std::string(7168, 'x'));
    Analysis analysis(acq.Write());
    EXPECT_TRUE(analysis.GetSpectrumSourceDeclarations().empty());
    EXPECT_EQ(analysis.GetSpectrumCollection(0), nullptr);
    analysis.Dispose();
}

TEST(AnalysisFiles, TwoKwsFilesFailAfterBothReadersAndReleaseBoth) {
    AcquisitionBuilder acq;
    OneUvTrace(acq);
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3});
    acq.File("a.kws", "<a/>").File("B.KWS", "<b/>");
    const std::string sPath = acq.Write();
    ScopedDebugCapture capture;
    EXPECT_EQ(MessageOf<InvalidArgumentError>([&] { Analysis a(sPath); }),
              "the directory " + acq.Directory().string() + " contains more than one .kws file");
    Lines arrLines = capture.Lines();
    std::sort(arrLines.begin(), arrLines.end());
    EXPECT_EQ(arrLines,
              (Lines{"TraceDataWrapper::!TraceDataWrapper()", "UvDataWrapper::!UvDataWrapper()"}));
}

// A directory that cannot be listed fails the opening only where the .kws files are looked
// for: the .u2 file before is found by its exact name and tested as usual, so its own fault
// comes first, and its reader is made and released as in any other failure after it.
TEST(AnalysisFiles, AnUnlistableDirectoryFailsOnlyWhereTheKwsFilesAreLookedFor) {
    struct Case {
        const char* pszName;
        bool bBadU2Header;
        const char* pszU2Name;  // how the .u2 file is spelt on disk
        bool bListingError;     // the opening fails with the listing's error, else the header's
        Lines arrLines;         // the debug lines, sorted
    };
    const Case aCases[] = {
        {"bad .u2 header", true, "run.u2", false, {"TraceDataWrapper::!TraceDataWrapper()"}},
        {"good .u2",
         false,
         "run.u2",
         true,
         {"TraceDataWrapper::!TraceDataWrapper()", "UvDataWrapper::!UvDataWrapper()"}},
        {".u2 in other letter case",
         true,
         "RUN.U2",
         true,
         {"TraceDataWrapper::!TraceDataWrapper()"}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        AcquisitionBuilder acq;
        OneUvTrace(acq);
        acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3});
        const std::string sPath = acq.Write();
        if (c.bBadU2Header) PatchBytes(acq.PathOf("run.u2"), 0, "X");
        if (std::string(c.pszU2Name) != "run.u2")
            fs::rename(acq.PathOf("run.u2"), acq.PathOf(c.pszU2Name));
        ScopedDebugCapture capture;
        FailNthDirectoryRead(1, EIO);
        if (c.bListingError) {
            EXPECT_EQ(MessageOf<FileSystemError>([&] { Analysis a(sPath); }),
                      "Could not list the directory " + acq.Directory().string() + ": " +
                          std::generic_category().message(EIO));
        } else {
            EXPECT_EQ(MessageOf<NotSupportedError>([&] { Analysis a(sPath); }),
                      "Unknown file type: Not a Unt/U2 file");
        }
        FailNthDirectoryRead(0, 0);
        Lines arrLines = capture.Lines();
        std::sort(arrLines.begin(), arrLines.end());
        EXPECT_EQ(arrLines, c.arrLines);
    }
}

TEST(AnalysisFiles, FilesLocatedByTheHostAreTakenWithoutListingTheDirectoryAgain) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "DAD1").Instrument(1, "DAD").FlowRate(1.0);
    acq.TimeTrace(32, {0.0f, 1.0f}).Trace(2, {5.0f, 6.0f});
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3}).Spectrum({4, 5, 6});
    const std::string sPath = acq.Write();
    const AcquisitionFiles files = LocateAcquisitionFiles(sPath);
    FailNthDirectoryRead(1, EIO);  // a listing from here on fails
    Analysis analysis(files);
    FailNthDirectoryRead(0, 0);
    EXPECT_EQ(analysis.Files().sUntPath, sPath);
    EXPECT_EQ(analysis.Files().sU2Path, files.sU2Path);
    EXPECT_EQ(analysis.GetSpectrumSourceDeclarations().size(), 1u);
    PROCEDURESTRUCT method;
    analysis.GetMethodInfo(method);  // through the open reader, not a second one
    analysis.Close();
    EXPECT_THROW(analysis.GetMethodInfo(method), InvalidOperationError);
}

TEST(AnalysisFiles, SiblingFilesAreFoundWhateverTheirLetterCase) {
    AcquisitionBuilder acq("Run");
    acq.Detector(0, 1, 254, "DAD1").Instrument(1, "DAD").FlowRate(1.0);
    acq.TimeTrace(32, {0.0f, 1.0f}).Trace(2, {5.0f, 6.0f});
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3}).Spectrum({4, 5, 6});
    const std::string sPath = acq.Write();
    fs::rename(acq.PathOf("Run.u2"), acq.PathOf("RUN.U2"));
    acq.File("SampleInfo.XML", "<s/>");
    acq.Write();
    fs::remove(acq.PathOf("Run.u2"));
    Analysis analysis(sPath);
    EXPECT_EQ(analysis.GetSpectrumSourceDeclarations().size(), 1u);
    const auto arrBytes = analysis.SampleInfo();
    EXPECT_EQ(std::string(arrBytes.begin(), arrBytes.end()), "<s/>");
    analysis.Close();
}

// ---------------------------------------------------------------------------------------------
// The declaration table

TEST(AnalysisDeclarations, TracesPairWithTheLatestPrecedingTimeTrace) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "UV1").Detector(1, 1, 280, "UV2").FlowRate(1.0);
    acq.TimeTrace(16, {0.0f, 1.0f}).Trace(4, {1, 2}).TimeTrace(16, {2.0f, 3.0f}).Trace(4, {3, 4});
    acq.TimeTrace(257, {0.0f, 0.5f})
        .Trace(258, {7, 8})
        .TimeTrace(257, {1.0f, 1.5f})
        .Trace(259, {9, 10});
    Analysis analysis(acq.Write());
    const auto arrDecls = analysis.GetTraceDeclarations();
    ASSERT_EQ(arrDecls.size(), 4u);
    const std::vector<DoubleArray> arrExpectedTimes = {
        {0.0, 60.0}, {120.0, 180.0}, {0.0, 30.0}, {60.0, 90.0}};
    for (std::size_t i = 0; i < arrDecls.size(); ++i) {
        EXPECT_EQ(arrDecls[i]->TraceId(), static_cast<std::int32_t>(i));
        EXPECT_EQ(analysis.GetTraceDataCollection(arrDecls[i]->TraceId())->Times(),
                  arrExpectedTimes[i]);
    }
    EXPECT_EQ(analysis.GetTraceDataCollection(3)->Values(), (DoubleArray{9, 10}));
    analysis.Close();
}

TEST(AnalysisDeclarations, MissingTimeTraceGivesComputedTimesAndADebugLine) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "UV1").FlowRate(1.0);
    acq.Trace(4, {1, 2, 3, 4}, 0.5).TimeTrace(16, {9.0f, 9.5f, 10.f, 10.5f});
    ScopedDebugCapture capture;
    Analysis analysis(acq.Write());
    EXPECT_EQ(capture.Lines(), Lines{"missing time trace"});
    const auto pData = analysis.GetTraceDataCollection(0);
    EXPECT_EQ(pData->Times(), (DoubleArray{0.0, 2.0, 4.0, 6.0}));
    EXPECT_EQ(pData->Values(), (DoubleArray{1, 2, 3, 4}));
    analysis.Close();
}

TEST(AnalysisDeclarations, TraceWithoutComputableTimesKeepsItsValues) {
    for (double dSliceWidth : {0.0, 1e-17, std::numeric_limits<double>::quiet_NaN(), -1.0}) {
        AcquisitionBuilder acq;
        acq.Detector(0, 1, 254, "UV1").FlowRate(1.0);
        acq.Trace(1, {5, 6, 7}, dSliceWidth);
        Analysis analysis(acq.Write());
        const auto pData = analysis.GetTraceDataCollection(0);
        EXPECT_TRUE(pData->Times().empty()) << dSliceWidth;
        EXPECT_EQ(pData->Values(), (DoubleArray{5, 6, 7})) << dSliceWidth;
        analysis.Close();
    }
}

TEST(AnalysisDeclarations, UnknownCodesAreLeftOutAndIdsStayConsistent) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "UV1").FlowRate(1.0);
    acq.TimeTrace(16, {0.0f, 1.0f}).Trace(3, {99, 99}).Trace(4, {1, 2}).Trace(300, {98, 98});
    ScopedDebugCapture capture;
    Analysis analysis(acq.Write());
    EXPECT_EQ(capture.Lines(), (Lines{"missing time trace", "missing time trace"}));
    const auto arrDecls = analysis.GetTraceDeclarations();
    ASSERT_EQ(arrDecls.size(), 1u);
    EXPECT_EQ(arrDecls[0]->TraceId(), 0);
    EXPECT_EQ(arrDecls[0]->Description(), "UV (254nm)");
    EXPECT_EQ(analysis.GetTraceDataCollection(0)->Values(), (DoubleArray{1, 2}));
    analysis.Close();
}

TEST(AnalysisDeclarations, DummyTraceFailsTheConstruction) {
    AcquisitionBuilder acq;
    OneUvTrace(acq);
    acq.Trace(8, {1.0f});
    ScopedDebugCapture capture;
    EXPECT_EQ(MessageOf<InvalidArgumentError>([&] { Analysis a(acq.Write()); }),
              "Unsupported trace type: TRACETYPE_CHROM_DUMMY");
    // The dummy trace, like every other, is first paired with a time trace: it has none.
    EXPECT_EQ(capture.Lines(),
              (Lines{"missing time trace", "TraceDataWrapper::!TraceDataWrapper()"}));
}

TEST(AnalysisDeclarations, DetectorCursorSkipsEmptyEntriesAndSurplusTracesGetStartValues) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "UV1").Detector(2, 3, 0, "QMS").FlowRate(1.0);
    acq.Instrument(1, "LC UV").Instrument(3, "Quad MS");
    acq.TimeTrace(16, {0.0f}).Trace(4, {1}).Trace(4, {2}).Trace(4, {3});
    Analysis analysis(acq.Write());
    const auto arrDecls = analysis.GetTraceDeclarations();
    ASSERT_EQ(arrDecls.size(), 3u);
    EXPECT_EQ(arrDecls[0]->Description(), "UV (254nm)");
    EXPECT_EQ(arrDecls[0]->Instrument(), "LC UV");
    EXPECT_EQ(arrDecls[0]->TraceUnit(), Unit::DetectorSignal);
    EXPECT_EQ(arrDecls[1]->Description(), "MS (QMS)");
    EXPECT_EQ(arrDecls[1]->Instrument(), "Quad MS");
    EXPECT_EQ(arrDecls[2]->Description(), "");
    EXPECT_EQ(arrDecls[2]->Instrument(), "");
    EXPECT_EQ(arrDecls[2]->TraceUnit(), Unit::None);
    EXPECT_EQ(arrDecls[2]->TimeOffset(), 0.0);
    analysis.Close();
}

TEST(AnalysisDeclarations, ChromatogramDescriptions) {
    struct Case {
        std::int16_t code;
        std::int32_t iKind;
        std::string sInstrument;
        std::string sDescription;
        std::string sExpectedInstrument;
        Unit unit;
        TraceType type;
    };
    const Case aCases[] = {
        {4, 1, "LC UV", "UV (254nm)", "LC UV", Unit::DetectorSignal, TraceType::Chromatogram},
        {2, 1, "DAD", "DAD (Det A)", "DAD", Unit::DetectorSignal, TraceType::DadChromatogram},
        {4, 2, "LC2", "UV (254nm)", "LC2", Unit::DetectorSignal, TraceType::Chromatogram},
        {2, 3, "MS", "MS (Det A)", "MS", Unit::DetectorSignal, TraceType::DadChromatogram},
        {128, 4, "MS2", "MS (Det A)", "MS2", Unit::DetectorSignal, TraceType::Chromatogram128},
        {1, 1, "ANALOG ONLY", "Analog Only", "Analog Input", Unit::None,
         TraceType::ChromatogramNoTimeTrace},
        {4, 2, "Analog Only", "Analog Only", "Analog Input", Unit::None, TraceType::Chromatogram},
        {4, 5, "", "", "", Unit::DetectorSignal, TraceType::Chromatogram},
        {4, -1, "", "", "", Unit::DetectorSignal, TraceType::Chromatogram},
    };
    for (const Case& c : aCases) {
        AcquisitionBuilder acq;
        acq.Detector(0, c.iKind, 254, "Det A").FlowRate(1.0);
        if (c.iKind >= 1 && c.iKind <= 4) acq.Instrument(c.iKind, c.sInstrument);
        acq.TimeTrace(16, {0.0f}).TimeTrace(32, {0.0f}).TimeTrace(64, {0.0f});
        acq.Trace(c.code, {1.0f});
        Analysis analysis(acq.Write());
        const auto arrDecls = analysis.GetTraceDeclarations();
        ASSERT_EQ(arrDecls.size(), 1u);
        EXPECT_EQ(arrDecls[0]->Description(), c.sDescription) << c.code << "/" << c.iKind;
        EXPECT_EQ(arrDecls[0]->Instrument(), c.sExpectedInstrument) << c.code << "/" << c.iKind;
        EXPECT_EQ(arrDecls[0]->InstrumentId(), "");
        EXPECT_EQ(arrDecls[0]->TraceUnit(), c.unit) << c.code << "/" << c.iKind;
        EXPECT_EQ(arrDecls[0]->Type(), c.type) << c.code << "/" << c.iKind;
        analysis.Close();
    }
}

TEST(AnalysisDeclarations, PressureFlowAndSolventTracesComeFromTheFixedTable) {
    AcquisitionBuilder acq;
    acq.FlowRate(1.0).TimeTrace(257, {0.0f, 1.0f});
    for (std::int16_t code = 258; code <= 265; ++code) acq.Trace(code, {0.5f, 0.25f});
    acq.Trace(261, {0.001f, 0.002f});
    Analysis analysis(acq.Write());
    const auto arrDecls = analysis.GetTraceDeclarations();
    ASSERT_EQ(arrDecls.size(), 9u);
    struct Row {
        const char* pszDescription;
        Unit unit;
        TraceType type;
        int iPump, iSolvent, iColumn;
    };
    const Row aRows[] = {
        {"LC Pump 1 Pressure", Unit::Pressure, TraceType::Pressure, 1, 0, 0},
        {"LC Pump 2 Pressure", Unit::Pressure, TraceType::Pressure, 2, 0, 0},
        {"LC Column Pressure", Unit::Pressure, TraceType::Pressure, 0, 0, 1},
        {"Flow", Unit::Flow, TraceType::Flow, 0, 0, 0},
        {"Solvent A", Unit::SolventComposition, TraceType::SolventComposition, 1, 1, 0},
        {"Solvent B", Unit::SolventComposition, TraceType::SolventComposition, 1, 2, 0},
        {"Solvent C", Unit::SolventComposition, TraceType::SolventComposition, 1, 3, 0},
        {"Solvent D", Unit::SolventComposition, TraceType::SolventComposition, 1, 4, 0},
        {"Flow", Unit::Flow, TraceType::Flow, 0, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(aRows); ++i) {
        const ITraceDeclaration& decl = *arrDecls[i];
        EXPECT_EQ(decl.Description(), aRows[i].pszDescription);
        EXPECT_EQ(decl.TraceUnit(), aRows[i].unit) << i;
        EXPECT_EQ(decl.Type(), aRows[i].type) << i;
        EXPECT_EQ(decl.Instrument(), "");
        EXPECT_EQ(decl.TimeOffset(), 0.0);
        const auto* pSolvent = dynamic_cast<const ITraceDeclarationPumpSolvent*>(&decl);
        const auto* pPump = dynamic_cast<const ITraceDeclarationPump*>(&decl);
        const auto* pColumn = dynamic_cast<const ITraceDeclarationColumn*>(&decl);
        EXPECT_EQ(pPump ? pPump->Pump() : 0, aRows[i].iPump) << i;
        EXPECT_EQ(pSolvent ? pSolvent->Solvent() : 0, aRows[i].iSolvent) << i;
        EXPECT_EQ(pColumn ? pColumn->Column() : 0, aRows[i].iColumn) << i;
    }
    // Both flow traces take the latest 257 time trace; flow values come back x1000.
    const auto pFlow = analysis.GetTraceDataCollection(8);
    EXPECT_EQ(pFlow->Times(), (DoubleArray{0.0, 60.0}));
    EXPECT_EQ(pFlow->Values()[0], static_cast<double>(0.001f) * 1000.0);
    EXPECT_EQ(analysis.GetTraceDataCollection(3)->Values(), (DoubleArray{500.0, 250.0}));
    analysis.Close();
}

TEST(AnalysisDeclarations, OnlyTimeTracesGiveAnEmptyTable) {
    AcquisitionBuilder acq;
    acq.FlowRate(1.0).TimeTrace(16, {0.0f}).TimeTrace(257, {0.0f});
    Analysis analysis(acq.Write());
    EXPECT_TRUE(analysis.GetTraceDeclarations().empty());
    EXPECT_EQ(MessageOf<IndexOutOfRangeError>([&] { analysis.GetTraceDataCollection(0); }),
              "Index for trace collection is out of range: index is 0, number of traces is 0");
    analysis.Close();
}

// ---------------------------------------------------------------------------------------------
// Time offsets

// Offsets of a kind-1, a kind-2 and a kind-3 trace.
DoubleArray Offsets(Analysis& analysis) {
    DoubleArray arr;
    for (const auto& pDecl : analysis.GetTraceDeclarations()) arr.push_back(pDecl->TimeOffset());
    return arr;
}

void ThreeKinds(AcquisitionBuilder& acq, double dFlowRate) {
    acq.Detector(0, 1, 254, "UV").Detector(1, 2, 280, "UV2").Detector(2, 3, 0, "MS");
    acq.FlowRate(dFlowRate).InstrumentOffsets(3.0, 5.0);
    acq.TimeTrace(16, {0.0f}).Trace(4, {1}).Trace(4, {2}).Trace(4, {3});
}

TEST(AnalysisTimeOffsets, FromTheSampleFileOrTheInstrumentRecord) {
    struct Case {
        const char* pszName;
        double dFlowRate;
        std::optional<std::string> sKws;  // none: no sample file
        DoubleArray arrExpected;          // kind 1, kind 2, kind 3
    };
    const std::string sHead = "<?xml version=\"1.0\"?><Root>";
    const Case aCases[] = {
        {"both offsets",
         0.5,
         sHead + "<SystemTimeInfo><Offset_LC2 Value=\"10\"/><Offset_MS "
                 "Value=\"20\"/></SystemTimeInfo></Root>",
         {0.0, 20.0, 40.0}},
        {"instrument record", 2.0, std::nullopt, {0.0, 1.5, 2.5}},
        {"no SystemTimeInfo",
         1.0,
         sHead + "<Offset_LC2 Value=\"10\"/><Offset_MS Value=\"20\"/></Root>",
         {0.0, 0.0, 0.0}},
        {"before SystemTimeInfo do not count",
         1.0,
         sHead + "<Offset_LC2 Value=\"10\"/><SystemTimeInfo/><Offset_MS Value=\"20\"/></Root>",
         {0.0, 0.0, 20.0}},
        {"MS only",
         4.0,
         sHead + "<SystemTimeInfo><Offset_MS Value=\"8\"/></SystemTimeInfo></Root>",
         {0.0, 0.0, 2.0}},
        {"later element replaces",
         1.0,
         sHead + "<SystemTimeInfo><Offset_LC2 Value=\"1\"/><Offset_LC2 Value=\"2\"/>"
                 "<Offset_MS Value=\"3\"/></SystemTimeInfo></Root>",
         {0.0, 2.0, 3.0}},
        {"scan stops when both are read",
         1.0,
         sHead + "<SystemTimeInfo><Offset_LC2 Value=\"1\"/><Offset_MS Value=\"3\"/>"
                 "<Offset_LC2 Value=\"5\"/></SystemTimeInfo><broken",
         {0.0, 1.0, 3.0}},
        {"prefixed names do not match",
         1.0,
         "<r xmlns:p=\"urn:x\"><SystemTimeInfo><p:Offset_LC2 Value=\"1\"/><Offset_MS Value=\"3\"/>"
         "</SystemTimeInfo></r>",
         {0.0, 0.0, 3.0}},
        {"names are case-sensitive, Value is required",
         1.0,
         "<r><SystemTimeInfo><offset_lc2 Value=\"1\"/><Offset_LC2 "
         "value=\"7\"/><Offset_LC2>9</Offset_LC2>"
         "<Offset_MS Value=\" 1e1 \"/></SystemTimeInfo></r>",
         {0.0, 0.0, 10.0}},
        {"matching elements after SystemTimeInfo count",
         1.0,
         "<r><SystemTimeInfo/><x><Offset_LC2 Value=\"INF\"/></x><Offset_MS Value=\"-0.5\"/></r>",
         {0.0, std::numeric_limits<double>::infinity(), -0.5}},
        {"an XML 1.1 declaration: read by the rules of XML 1.0",
         0.5,
         "<?xml version=\"1.1\"?><Root><SystemTimeInfo><Offset_LC2 Value=\"10\"/><Offset_MS "
         "Value=\"20\"/></SystemTimeInfo></Root>",
         {0.0, 20.0, 40.0}},
        {"flow rate 0: nothing read, a malformed file is no error", 0.0, "<<<", {0.0, 0.0, 0.0}},
        {"flow rate 0: an empty file is no error", 0.0, "", {0.0, 0.0, 0.0}},
        {"negative flow rate", -1.0, "<<<", {0.0, 0.0, 0.0}},
        {"flow rate at epsilon", std::numeric_limits<double>::epsilon(), "<<<", {0.0, 0.0, 0.0}},
        {"NaN flow rate", std::numeric_limits<double>::quiet_NaN(), "<<<", {0.0, 0.0, 0.0}},
    };
    for (const Case& c : aCases) {
        AcquisitionBuilder acq;
        ThreeKinds(acq, c.dFlowRate);
        if (c.sKws) acq.File("sample.kws", *c.sKws);
        Analysis analysis(acq.Write());
        EXPECT_EQ(Offsets(analysis), c.arrExpected) << c.pszName;
        analysis.Close();
    }
}

TEST(AnalysisTimeOffsets, BadSampleFilesFailTheConstructionNamingTheFile) {
    struct Case {
        const char* pszName;
        std::string sKws;
        std::string sExpectedPart;
    };
    const Case aCases[] = {
        {"not a number", "<r><SystemTimeInfo><Offset_LC2 Value=\"ten\"/></SystemTimeInfo></r>",
         "\"ten\""},
        {"C-style hex is no XML double",
         "<r><SystemTimeInfo><Offset_MS Value=\"0x10\"/></SystemTimeInfo></r>", "\"0x10\""},
        {"empty value", "<r><SystemTimeInfo><Offset_MS Value=\"\"/></SystemTimeInfo></r>", "\"\""},
        {"document type declaration", "<!DOCTYPE r [<!ENTITY e \"1\">]><r><SystemTimeInfo/></r>",
         "document type"},
        {"truncated document", "<r><SystemTimeInfo><Offset_LC2 Value=\"1\"/>", "sample.kws"},
        {"not XML", "hello", "sample.kws"},
        {"empty file", "", "sample.kws: the document is empty"},
        {"XML 2.0 declaration", "<?xml version=\"2.0\"?><r><SystemTimeInfo/></r>",
         "Unsupported version '2.0'"},
        {"XML 1.1 declaration and what only XML 1.1 allows",
         "<?xml version=\"1.1\"?><r><SystemTimeInfo><Offset_LC2 Value=\"&#x1;1\"/>"
         "<Offset_MS Value=\"1\"/></SystemTimeInfo></r>",
         "invalid xmlChar value 1"},
    };
    for (const Case& c : aCases) {
        AcquisitionBuilder acq;
        ThreeKinds(acq, 1.0);
        acq.File("sample.kws", c.sKws);
        const std::string sPath = acq.Write();
        ScopedDebugCapture capture;
        const std::string sMessage = MessageOf<XmlFormatError>([&] { Analysis a(sPath); });
        EXPECT_NE(sMessage.find(acq.PathOf("sample.kws")), std::string::npos)
            << c.pszName << ": " << sMessage;
        EXPECT_NE(sMessage.find(c.sExpectedPart), std::string::npos)
            << c.pszName << ": " << sMessage;
        EXPECT_EQ(capture.Lines(), Lines{"TraceDataWrapper::!TraceDataWrapper()"}) << c.pszName;
    }
}

// ---------------------------------------------------------------------------------------------
// Trace data

TEST(AnalysisTraceData, IndexOutOfRangeOnBothSides) {
    AcquisitionBuilder acq;
    acq.FlowRate(1.0).TimeTrace(257, {0.0f});
    for (std::int16_t code = 258; code <= 262; ++code) acq.Trace(code, {1.0f});
    Analysis analysis(acq.Write());
    for (std::int32_t id : {-1, 5, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_EQ(MessageOf<IndexOutOfRangeError>([&] { analysis.GetTraceDataCollection(id); }),
                  "Index for trace collection is out of range: index is " + std::to_string(id) +
                      ", number of traces is 5");
    }
    EXPECT_EQ(analysis.GetTraceDataCollection(4)->Values(), DoubleArray{1.0});
    analysis.Close();
}

TEST(AnalysisTraceData, FallingFirstTimesDropTheFirstPoint) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "UV").FlowRate(1.0);
    acq.TimeTrace(16, {2.0f, 1.0f, 3.0f}).Trace(4, {10, 20, 30});
    Analysis analysis(acq.Write());
    const auto pFirst = analysis.GetTraceDataCollection(0);
    EXPECT_EQ(pFirst->Times(), (DoubleArray{60.0, 180.0}));
    EXPECT_EQ(pFirst->Values(), (DoubleArray{20, 30}));
    EXPECT_NE(analysis.GetTraceDataCollection(0), pFirst) << "each call makes a new record";
    analysis.Close();
}

// ---------------------------------------------------------------------------------------------
// Spectra

void DadRun(AcquisitionBuilder& acq) {
    acq.Detector(0, 2, 254, "DAD1").Instrument(2, "LC DAD").FlowRate(0.5);
    acq.Kws(1.0, 2.0);
    acq.TimeTrace(32, {0.0f, 1.0f}).Trace(2, {5.0f, 6.0f});
}

TEST(AnalysisSpectra, SourceDeclarationAndAxis) {
    struct Case {
        std::int32_t nPoints;
        DoubleArray arrAxis;
    };
    const Case aCases[] = {
        {3, {200, 300, 400}}, {1, {200}}, {0, {}}, {5, {200, 250, 300, 350, 400}}};
    for (const Case& c : aCases) {
        AcquisitionBuilder acq;
        DadRun(acq);
        acq.Spectra(0x100, 200, 400, c.nPoints, 0.0, 1.0).Spectrum({1, 2, 3}).Spectrum({4, 5, 6});
        Analysis analysis(acq.Write());
        const auto arrSources = analysis.GetSpectrumSourceDeclarations();
        ASSERT_EQ(arrSources.size(), 1u);
        const ISpectrumSourceDeclaration& source = *arrSources[0];
        EXPECT_EQ(source.XAxis(), c.arrAxis);
        EXPECT_EQ(&source.XAxis(), &source.XAxis());
        EXPECT_EQ(source.XAxisUnit(), Unit::Wavelength);
        EXPECT_EQ(source.Description(), "");
        EXPECT_EQ(source.Instrument(), "LC DAD");
        EXPECT_EQ(source.SpectrumCollectionId(), 0);
        EXPECT_EQ(source.TimeOffset(), 2.0);  // the DAD declaration's: LC2 offset 1 / flow 0.5
        analysis.Close();
    }
}

// The source belongs to the first DAD declaration, by its position in the declaration table:
// here it follows a UV trace and a pressure trace (position 2, file index 5), and a second DAD
// trace on an LC1 entry comes after it; a reader that took the file index, the last DAD
// declaration or position 0 would show another instrument or offset.
TEST(AnalysisSpectra, TheSourceIsTheFirstDadDeclarationsWhereverItStands) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "UV1").Detector(1, 2, 0, "DAD1").Detector(2, 1, 0, "UV2");
    acq.Instrument(1, "LC UV").Instrument(2, "LC DAD").FlowRate(0.5).Kws(1.0, 2.0);
    acq.TimeTrace(16, {0.0f, 1.0f}).Trace(4, {1.0f, 2.0f});
    acq.TimeTrace(257, {0.0f, 1.0f}).Trace(258, {100.0f, 110.0f});
    acq.TimeTrace(32, {0.0f, 1.0f}).Trace(2, {5.0f, 6.0f}).Trace(2, {7.0f, 8.0f});
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3});
    Analysis analysis(acq.Write());
    const auto arrDecls = analysis.GetTraceDeclarations();
    ASSERT_EQ(arrDecls.size(), 4u);
    EXPECT_EQ(arrDecls[2]->Description(), "DAD (DAD1)");
    EXPECT_EQ(arrDecls[2]->TimeOffset(), 2.0);
    EXPECT_EQ(arrDecls[3]->Description(), "DAD (UV2)");
    EXPECT_EQ(arrDecls[3]->Instrument(), "LC UV");
    const auto arrSources = analysis.GetSpectrumSourceDeclarations();
    ASSERT_EQ(arrSources.size(), 1u);
    EXPECT_EQ(arrSources[0]->Instrument(), "LC DAD");
    EXPECT_EQ(arrSources[0]->InstrumentId(), arrDecls[2]->InstrumentId());
    EXPECT_EQ(arrSources[0]->TimeOffset(), 2.0);  // LC2 offset 1 / flow 0.5
    EXPECT_NE(analysis.GetSpectrumCollection(0), nullptr);
    analysis.Close();
}

// A DAD trace (code 2) whose detector entry is an MS one (kind 3) is declared as an MS trace,
// and is still the first DAD declaration: the source takes its instrument and MS offset.
TEST(AnalysisSpectra, ADadTraceOnAnMsEntryIsStillTheFirstDadDeclaration) {
    AcquisitionBuilder acq;
    acq.Detector(0, 3, 0, "MS1").Detector(1, 2, 0, "DAD1");
    acq.Instrument(2, "LC DAD").Instrument(3, "LC MS").FlowRate(0.5).Kws(1.0, 2.0);
    acq.TimeTrace(32, {0.0f, 1.0f}).Trace(2, {5.0f, 6.0f}).Trace(2, {7.0f, 8.0f});
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3});
    Analysis analysis(acq.Write());
    const auto arrDecls = analysis.GetTraceDeclarations();
    ASSERT_EQ(arrDecls.size(), 2u);
    EXPECT_EQ(arrDecls[0]->Description(), "MS (MS1)");
    EXPECT_EQ(arrDecls[0]->Type(), TraceType::DadChromatogram);
    EXPECT_EQ(arrDecls[0]->TimeOffset(), 4.0);
    EXPECT_EQ(arrDecls[1]->Description(), "DAD (DAD1)");
    const auto arrSources = analysis.GetSpectrumSourceDeclarations();
    ASSERT_EQ(arrSources.size(), 1u);
    EXPECT_EQ(arrSources[0]->Instrument(), "LC MS");
    EXPECT_EQ(arrSources[0]->TimeOffset(), 4.0);  // MS offset 2 / flow 0.5
    analysis.Close();
}

TEST(AnalysisSpectra, NoSpectraWithoutU2OrWithoutDadTrace) {
    AcquisitionBuilder withoutU2;
    DadRun(withoutU2);
    AcquisitionBuilder withoutDad;
    OneUvTrace(withoutDad);
    withoutDad.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3});
    for (AcquisitionBuilder* pAcq : {&withoutU2, &withoutDad}) {
        Analysis analysis(pAcq->Write());
        EXPECT_TRUE(analysis.GetSpectrumSourceDeclarations().empty());
        for (std::int32_t id : {0, 1, -1}) EXPECT_EQ(analysis.GetSpectrumCollection(id), nullptr);
        analysis.Close();
    }
}

TEST(AnalysisSpectra, OnlyCollectionZeroExists) {
    AcquisitionBuilder acq;
    DadRun(acq);
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3});
    Analysis analysis(acq.Write());
    for (std::int32_t id : {1, -1}) {
        EXPECT_EQ(MessageOf<ArgumentOutOfRangeError>([&] { analysis.GetSpectrumCollection(id); }),
                  "invalid index for spectrum collection: " + std::to_string(id));
    }
    analysis.Close();
}

TEST(AnalysisSpectra, SpectraReadTimesAndIntensitiesAndHideAFallingFirstSpectrum) {
    AcquisitionBuilder acq;
    DadRun(acq);
    acq.Spectra(0x101, 200, 400, 3, 0.0, 1.0)
        .Spectrum({9, 9, 9}, 500.0)
        .Spectrum({1, 2, 3}, 250.0)
        .Spectrum({4, 5, 6}, 750.0);
    Analysis analysis(acq.Write());
    auto pCollection = analysis.GetSpectrumCollection(0);
    ASSERT_NE(pCollection, nullptr);
    EXPECT_EQ(pCollection->NumberOfSpectra(), 2);
    auto pSpectrum = pCollection->Item(0);
    EXPECT_EQ(pSpectrum->Time(), 0.25);
    EXPECT_EQ(pSpectrum->Intensity(), (DoubleArray{1, 2, 3}));
    EXPECT_EQ(pCollection->Item(1)->Time(), 0.75);
    pCollection->Dispose();
    pSpectrum->Dispose();
    analysis.Close();
}

TEST(AnalysisSpectra, Version256TimesComeFromTheTimeRange) {
    AcquisitionBuilder acq;
    DadRun(acq);
    acq.Spectra(0x100, 200, 400, 2, 1.0, 2.0).Spectrum({1, 2}).Spectrum({3, 4}).Spectrum({5, 6});
    Analysis analysis(acq.Write());
    auto pCollection = analysis.GetSpectrumCollection(0);
    EXPECT_EQ(pCollection->NumberOfSpectra(), 3);
    DoubleArray arrTimes;
    for (std::int32_t i = 0; i < 3; ++i) {
        auto pSpectrum = pCollection->Item(i);
        arrTimes.push_back(pSpectrum->Time());
        pSpectrum->Dispose();
    }
    EXPECT_EQ(arrTimes, (DoubleArray{60.0, 90.0, 120.0}));
    pCollection->Dispose();
    analysis.Close();
}

TEST(AnalysisSpectra, SpectraOutliveDisposeButNotClose) {
    AcquisitionBuilder acq;
    DadRun(acq);
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3}).Spectrum({4, 5, 6});
    const std::string sPath = acq.Write();
    {
        ScopedDebugCapture capture;
        auto pAnalysis = std::make_unique<Analysis>(sPath);
        auto pCollection = pAnalysis->GetSpectrumCollection(0);
        auto pSpectrum = pCollection->Item(1);
        pAnalysis->Dispose();
        EXPECT_EQ(pSpectrum->Intensity(), (DoubleArray{4, 5, 6}));
        pCollection->Dispose();
        EXPECT_EQ(pSpectrum->Time(), 60.0);
        capture.Clear();
        pSpectrum->Dispose();
        EXPECT_EQ(capture.Lines(), Lines{"closing u2 file"});
    }
    {
        Analysis analysis(sPath);
        auto pCollection = analysis.GetSpectrumCollection(0);
        auto pSpectrum = pCollection->Item(0);
        analysis.Close();
        EXPECT_EQ(pCollection->NumberOfSpectra(), 2);
        EXPECT_EQ(MessageOf<InvalidOperationError>([&] { pSpectrum->Time(); }),
                  "check open failed: u2 file is already closed");
        EXPECT_EQ(MessageOf<InvalidOperationError>([&] { pCollection->Item(0)->Intensity(); }),
                  "check open failed: u2 file is already closed");
        pSpectrum->Dispose();
        pCollection->Dispose();
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle and sample information

TEST(AnalysisLifecycle, SampleInfoBytesAreHandedOverExactly) {
    const std::string sBinary("<?xml version=\"1.0\"?>\r\n<S a=\"\xE4\"/>\0tail", 38);
    struct Case {
        std::optional<std::string> sFile;
        std::string sExpected;
    };
    const Case aCases[] = {{sBinary, sBinary}, {std::string(), std::string()}, {std::nullopt, ""}};
    for (const Case& c : aCases) {
        AcquisitionBuilder acq;
        OneUvTrace(acq);
        if (c.sFile) acq.SampleInfo(*c.sFile);
        Analysis analysis(acq.Write());
        const auto arrBytes = analysis.SampleInfo();
        EXPECT_EQ(std::string(arrBytes.begin(), arrBytes.end()), c.sExpected);
        analysis.Close();
    }
}

TEST(AnalysisLifecycle, SampleInfoRemovedAfterOpeningIsAFileSystemError) {
    AcquisitionBuilder acq;
    OneUvTrace(acq);
    acq.SampleInfo("<s/>");
    Analysis analysis(acq.Write());
    fs::remove(acq.PathOf("sampleinfo.xml"));
    const std::string sMessage = MessageOf<FileSystemError>([&] { analysis.SampleInfo(); });
    EXPECT_NE(sMessage.find("sampleinfo.xml"), std::string::npos) << sMessage;
    analysis.Close();
}

TEST(AnalysisLifecycle, EveryCallFailsAfterCloseOrDispose) {
    const std::string sClosed = "Invalid operation: The analysis has already been closed";
    for (bool bDispose : {false, true}) {
        AcquisitionBuilder acq;
        DadRun(acq);
        acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3});
        Analysis analysis(acq.Write());
        EXPECT_EQ(MessageOf<NotSupportedError>([&] { analysis.Refresh(); }), "Analysis::Refresh");
        bDispose ? analysis.Dispose() : analysis.Close();
        const std::function<void()> aCalls[] = {
            [&] { analysis.GetTraceDeclarations(); },
            [&] { analysis.GetTraceDataCollection(0); },
            [&] { analysis.GetSpectrumSourceDeclarations(); },
            [&] { analysis.GetSpectrumCollection(0); },
            [&] { analysis.Refresh(); },
            [&] { analysis.SampleInfo(); },
            [&] { analysis.Close(); },
        };
        for (const auto& call : aCalls) EXPECT_EQ(MessageOf<InvalidOperationError>(call), sClosed);
        ScopedDebugCapture capture;
        analysis.Dispose();
        EXPECT_EQ(capture.Lines(), Lines{}) << "nothing is left to release";
    }
}

TEST(AnalysisLifecycle, CloseAndDisposeWriteTheirDebugLinesInOrder) {
    AcquisitionBuilder acq;
    DadRun(acq);
    acq.Spectra(0x100, 200, 400, 3, 0.0, 1.0).Spectrum({1, 2, 3});
    const std::string sPath = acq.Write();
    {
        Analysis analysis(sPath);
        ScopedDebugCapture capture;
        analysis.Close();
        EXPECT_EQ(capture.Lines(),
                  (Lines{"closing unt file", "TraceDataWrapper::~TraceDataWrapper()",
                         "closing u2 file", "UvDataWrapper::~UvDataWrapper()"}));
    }
    {
        ScopedDebugCapture capture;
        {
            Analysis analysis(sPath);
            capture.Clear();
            analysis.Dispose();
        }
        EXPECT_EQ(capture.Lines(),
                  (Lines{"TraceDataWrapper::~TraceDataWrapper()", "closing unt file",
                         "closing u2 file", "UvDataWrapper::!UvDataWrapper()"}));
    }
    {
        ScopedDebugCapture capture;
        {
            Analysis analysis(sPath);
            capture.Clear();
        }
        Lines arrLines = capture.Lines();
        std::sort(arrLines.begin(), arrLines.end());
        EXPECT_EQ(arrLines, (Lines{"TraceDataWrapper::!TraceDataWrapper()",
                                   "UvDataWrapper::!UvDataWrapper()"}))
            << "neither closed nor released: the last-resort clean-up only";
    }
}

TEST(AnalysisLifecycle, ComIsStartedOncePerProcess) {
    AcquisitionBuilder acq;
    OneUvTrace(acq);
    const std::string sPath = acq.Write();
    Analysis first(sPath);
    const auto nCalls = Norv::Pevo::Platform::CoInitializeCallCount();
    Analysis second(sPath);
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(Norv::Pevo::Platform::CoInitializeCallCount(), 1);
    first.Close();
    second.Close();
}

}  // namespace
