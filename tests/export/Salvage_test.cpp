// What a rescue (ExportOptions::bSalvage) holds for each kind of damage: which traces and spectra
// it writes, what it lists as lost, which fields it says it cannot tell, and that an acquisition
// that reads whole is exported exactly as without it. The acquisitions are made with our own
// writer and damaged by changing bytes of one block (its checksum then fails) or of the .kws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "export/walk/Exporter.h"
#include "export/walk/SalvagedAcquisition.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "tests/support_acquisition/BlockDamage.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
namespace Ex = Norv::Pevo::Export;
using ::testing::HasSubstr;

// UV on an LC1 entry, DAD on an LC2 entry, MS, a pressure and the flow, each chromatogram with
// its time trace; three spectra; a .kws with the LC2 and MS offsets (at 0.5 mL/min: 20 and 40
// minutes).
void BuildAcquisition(AcquisitionBuilder& acq) {
    acq.FlowRate(0.5)
        .Detector(0, 1, 254, "UV1")
        .Detector(1, 2, 0, "DAD1")
        .Detector(2, 3, 0, "TIC")
        .Instrument(1, "LC UV")
        .Instrument(2, "LC DAD")
        .Instrument(3, "MS");
    const std::vector<float> arrMinutes{0.0f, 0.5f, 1.0f};
    acq.TimeTrace(16, arrMinutes)           // block 0
        .Trace(4, {1.0f, 2.0f, 3.0f})       // block 1: trace 0
        .TimeTrace(32, arrMinutes)          // block 2
        .Trace(2, {4.0f, 5.0f, 6.0f})       // block 3: trace 1
        .TimeTrace(64, arrMinutes)          // block 4
        .Trace(128, {7.0f, 8.0f, 9.0f})     // block 5: trace 2
        .TimeTrace(257, arrMinutes)         // block 6
        .Trace(258, {10.0f, 11.0f, 12.0f})  // block 7: trace 3
        .Trace(261, {0.5f, 0.5f, 0.5f});    // block 8: trace 4
    acq.Spectra(0x101, 200.0, 400.0, 3, 0.0, 1.0)
        .Spectrum({1.0f, 2.0f, 3.0f}, 0.0)
        .Spectrum({4.0f, 5.0f, 6.0f}, 30000.0)
        .Spectrum({7.0f, 8.0f, 9.0f}, 60000.0);
    acq.Kws(10.0, 20.0).SampleInfo("<Sample/>");
}

enum class Damage { TraceBlockLast, TimeTraceFirst, DadBlock, Method, Kws, LastSpectrum };

struct SalvageCase {
    const char* pszName;
    Damage damage;
    bool bApplyOffsets;
    bool bAnalysisOpens;
    std::vector<std::int32_t> arrWritten;  // trace ids of the trace files
    // The lost items as "what id block index" ("trace block 4 8 -").
    std::vector<std::string> arrLost;
    std::map<std::int32_t, std::vector<std::string>> unknownOf;  // trace id -> unknown fields
    std::vector<std::string> arrSpectraUnknown;
    const char* pszSummary;
};

void PrintTo(const SalvageCase& c, std::ostream* pOut) {
    *pOut << c.pszName;
}

std::string Opt(const std::optional<std::int32_t>& i) {
    return i ? std::to_string(*i) : "-";
}

class SalvageTest : public ::testing::TestWithParam<SalvageCase> {
protected:
    void Damage(AcquisitionBuilder& acq, const std::string& sUnt, Damage damage) {
        const fs::path u2 = acq.PathOf("run.u2");
        switch (damage) {
            case Damage::TraceBlockLast:
                return DamageBlock(sUnt, s_TraceBlock, 8);
            case Damage::TimeTraceFirst:
                return DamageBlock(sUnt, s_TraceBlock, 0);
            case Damage::DadBlock:
                return DamageBlock(sUnt, s_TraceBlock, 3);
            case Damage::Method:
                return DamageBlock(sUnt, s_MethodBlock, 0);
            case Damage::Kws:
                return WriteBytes(acq.PathOf("run.kws"), "<SystemTimeInfo><Offset_LC2 Value=");
            case Damage::LastSpectrum:
                return DamageBlock(u2, s_SpectrumBlock, 2);
        }
    }

    static Ex::ExportRecord Export(const std::string& sUnt, const fs::path& dir, bool bSalvage,
                                   bool bApplyOffsets, std::vector<std::string> arrFormats) {
        const auto files = Norv::Pevo::Lc::DuzU2::LocateAcquisitionFiles(sUnt);
        const auto pAnalysis = Ex::OpenAnalysisOrRescue(files, bSalvage);
        Ex::ExportOptions options;
        options.arrFormats = std::move(arrFormats);
        options.bSalvage = bSalvage;
        options.bApplyOffsets = bApplyOffsets;
        fs::create_directories(dir);
        Ex::ExportRecord record = Ex::ExportAcquisition(*pAnalysis, files, dir, options, nullptr);
        pAnalysis->Dispose();
        return record;
    }
};

TEST_P(SalvageTest, WritesWhatReadsAndListsWhatDoesNot) {
    const SalvageCase& c = GetParam();
    AcquisitionBuilder intact;
    BuildAcquisition(intact);
    const std::string sIntact = intact.Write();
    const fs::path whole = intact.Directory() / "whole";
    Export(sIntact, whole, false, c.bApplyOffsets, {"csv"});

    AcquisitionBuilder acq;
    BuildAcquisition(acq);
    const std::string sUnt = acq.Write();
    Damage(acq, sUnt, c.damage);
    const fs::path out = acq.Directory() / "out";
    const auto files = Norv::Pevo::Lc::DuzU2::LocateAcquisitionFiles(sUnt);
    EXPECT_EQ(dynamic_cast<Ex::SalvagedAcquisition*>(Ex::OpenAnalysisOrRescue(files, true).get()) ==
                  nullptr,
              c.bAnalysisOpens);
    const Ex::ExportRecord record = Export(sUnt, out, true, c.bApplyOffsets, {"csv"});

    EXPECT_TRUE(record.Partial());
    EXPECT_EQ(record.rescue.has_value(), !c.bAnalysisOpens);
    EXPECT_EQ(Ex::RescueSummary(record), c.pszSummary);
    std::vector<std::int32_t> arrWritten;
    for (const auto& entry : record.arrTraces) arrWritten.push_back(entry.pDecl->TraceId());
    EXPECT_EQ(arrWritten, c.arrWritten);
    std::vector<std::string> arrLost;
    for (const auto& item : record.arrLost) {
        arrLost.push_back(item.sWhat + " " + Opt(item.traceId) + " " + Opt(item.iBlock) + " " +
                          Opt(item.iSpectrum));
        EXPECT_FALSE(item.problem.sMessage.empty()) << item.sWhat;
    }
    EXPECT_EQ(arrLost, c.arrLost);

    // The manifest says the same: partial, each loss with its error, each unknown field.
    const nlohmann::json manifest = nlohmann::json::parse(ReadBytes(out / "manifest.json"));
    EXPECT_EQ(manifest["partial"], true);
    EXPECT_EQ(manifest["salvage"]["summary"], c.pszSummary);
    EXPECT_EQ(manifest["salvage"]["lost"].size(), c.arrLost.size());
    EXPECT_EQ(manifest["salvage"]["analysis_error"].is_null(), c.bAnalysisOpens);
    std::map<std::int32_t, std::vector<std::string>> unknownOf;
    for (const auto& decl : manifest["declarations"]) {
        if (decl.contains("unknown"))
            unknownOf[decl["trace_id"]] = decl["unknown"].get<std::vector<std::string>>();
        if (!c.bAnalysisOpens) {
            EXPECT_TRUE(decl.contains("block")) << decl.dump();
        }
    }
    EXPECT_EQ(unknownOf, c.unknownOf);
    const auto& sources = manifest["spectrum_sources"];
    std::vector<std::string> arrSpectraUnknown;
    if (!sources.empty() && sources[0].contains("unknown"))
        arrSpectraUnknown = sources[0]["unknown"].get<std::vector<std::string>>();
    EXPECT_EQ(arrSpectraUnknown, c.arrSpectraUnknown);

    // A trace written is the intact acquisition's, byte for byte, when all of it is known; no
    // file is written for a trace that was lost.
    for (const auto& entry : record.arrTraces) {
        const auto sFile = record.FirstFile("trace", entry.pDecl->TraceId());
        ASSERT_TRUE(sFile);
        const auto it = c.unknownOf.find(entry.pDecl->TraceId());
        if (it == c.unknownOf.end() && fs::exists(whole / *sFile)) {
            EXPECT_EQ(ReadBytes(out / *sFile), ReadBytes(whole / *sFile)) << *sFile;
        }
    }
    std::size_t nTraceFiles = 0;
    for (const auto& file : record.arrFiles) nTraceFiles += file.sContent == "trace";
    EXPECT_EQ(nTraceFiles, c.arrWritten.size());
    EXPECT_EQ(record.SampleInfoCopied(), true);
}

const std::vector<std::string> s_Chromatogram{"description", "instrument", "time_offset", "unit"};
const std::vector<std::string> s_Source{"instrument", "instrument_id", "time_offset"};

const SalvageCase s_Cases[] = {
    {"TheLastTraceBlock",
     Damage::TraceBlockLast,
     false,
     false,
     {0, 1, 2, 3},
     {"trace block 4 8 -"},
     {},
     {},
     "rescued 4 of 5 traces and 3 of 3 spectra"},
    // Without its time trace the UV trace's times cannot be told; the traces after the damaged
    // block keep their data but not their certain ids, nor the chromatograms their entries.
    {"TheFirstTimeTrace",
     Damage::TimeTraceFirst,
     false,
     false,
     {2, 3, 4, 5},
     {"trace block 0 0 -", "trace 1 1 -"},
     {{2, {"trace_id", "description", "instrument", "time_offset", "unit"}},
      {3, {"trace_id", "description", "instrument", "time_offset", "unit"}},
      {4, {"trace_id"}},
      {5, {"trace_id"}}},
     s_Source,
     "rescued 4 of 6 traces and 3 of 3 spectra"},
    {"TheDadTrace",
     Damage::DadBlock,
     false,
     false,
     {0, 2, 3, 4},
     {"trace block 1 3 -"},
     {{2, {"trace_id", "description", "instrument", "time_offset", "unit"}},
      {3, {"trace_id"}},
      {4, {"trace_id"}}},
     s_Source,
     "rescued 4 of 5 traces and 3 of 3 spectra"},
    {"TheMethodRecord",
     Damage::Method,
     false,
     false,
     {0, 1, 2, 3, 4},
     {"method record - - -"},
     {{0, s_Chromatogram}, {1, s_Chromatogram}, {2, s_Chromatogram}},
     s_Source,
     "rescued 5 of 5 traces and 3 of 3 spectra"},
    {"TheSampleFile",
     Damage::Kws,
     false,
     false,
     {0, 1, 2, 3, 4},
     {"sample file - - -"},
     {{1, {"time_offset"}}, {2, {"time_offset"}}},
     {"time_offset"},
     "rescued 5 of 5 traces and 3 of 3 spectra"},
    // Times shifted by an offset that cannot be told would be made up: those traces and the
    // spectra stay out.
    {"TheSampleFileWithOffsetsApplied",
     Damage::Kws,
     true,
     false,
     {0, 3, 4},
     {"sample file - - -", "spectra - - -", "trace 1 3 -", "trace 2 5 -"},
     {},
     {},
     "rescued 3 of 5 traces and none of the spectra"},
    {"TheLastSpectrum",
     Damage::LastSpectrum,
     false,
     true,
     {0, 1, 2, 3, 4},
     {"spectrum - - 2"},
     {},
     {},
     "rescued 5 of 5 traces and 2 of 3 spectra"},
};

INSTANTIATE_TEST_SUITE_P(Damage, SalvageTest, ::testing::ValuesIn(s_Cases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Without a damaged block a rescue is the export itself, file for file and byte for byte.
TEST(Salvage, AnAcquisitionThatReadsWholeIsExportedAsWithoutIt) {
    AcquisitionBuilder acq;
    BuildAcquisition(acq);
    const std::string sUnt = acq.Write();
    const std::vector<std::string> arrFormats{"csv", "json", "mzml", "andi"};
    for (const bool bApplyOffsets : {false, true}) {
        std::map<std::string, std::string> mapFiles[2];
        for (const bool bSalvage : {false, true}) {
            const fs::path dir = acq.Directory() / (bSalvage ? "salvaged" : "plain");
            fs::remove_all(dir);
            const auto files = Norv::Pevo::Lc::DuzU2::LocateAcquisitionFiles(sUnt);
            const auto pAnalysis = Ex::OpenAnalysisOrRescue(files, bSalvage);
            Ex::ExportOptions options;
            options.arrFormats = arrFormats;
            options.bSalvage = bSalvage;
            options.bApplyOffsets = bApplyOffsets;
            fs::create_directories(dir);
            const auto record = Ex::ExportAcquisition(*pAnalysis, files, dir, options, nullptr);
            pAnalysis->Dispose();
            EXPECT_FALSE(record.Partial());
            for (const auto& entry : fs::directory_iterator(dir))
                mapFiles[bSalvage][entry.path().filename().string()] = ReadBytes(entry.path());
        }
        // csv and json: a file per trace and the spectra; mzml: one; andi: a file per trace;
        // sampleinfo.xml and the manifest.
        EXPECT_EQ(mapFiles[0].size(), 6u + 6u + 1u + 5u + 2u);
        EXPECT_EQ(mapFiles[0], mapFiles[1]) << "offsets applied: " << bApplyOffsets;
    }
}

// Without --salvage a damaged acquisition still fails whole, with the analysis's error.
TEST(Salvage, WithoutItADamagedAcquisitionFailsAsBefore) {
    AcquisitionBuilder acq;
    BuildAcquisition(acq);
    const std::string sUnt = acq.Write();
    DamageBlock(sUnt, s_TraceBlock, 8);
    const auto files = Norv::Pevo::Lc::DuzU2::LocateAcquisitionFiles(sUnt);
    try {
        static_cast<void>(Ex::OpenAnalysisOrRescue(files, false));
        FAIL() << "the damaged acquisition opened";
    } catch (const Norv::Pevo::Lc::DuzU2::ComponentError& e) {
        EXPECT_THAT(e.Description().value_or(""), HasSubstr("trace block 8: checksum mismatch"));
    }
}

// A trace block between a trace and the latest time trace of its code may itself have been a
// later time trace of that code: the trace's times cannot be told and it is not written; a
// placeholder block (code 8), which the analysis refuses, is only listed.
TEST(Salvage, ATraceWhoseTimeTraceMayBeTheDamagedBlockIsNotWritten) {
    AcquisitionBuilder acq;
    acq.FlowRate(0.0).Detector(0, 1, 254, "UV1").Detector(1, 1, 280, "UV2");
    acq.TimeTrace(16, {0.0f, 1.0f})
        .Trace(4, {1.0f, 2.0f})        // block 1: trace 0
        .Trace(4, {3.0f, 4.0f})        // block 2: damaged
        .Trace(8, {0.0f, 0.0f})        // block 3: placeholder
        .Trace(4, {5.0f, 6.0f})        // block 4: its times may be block 2's
        .Trace(1, {7.0f, 8.0f}, 2.0);  // block 5: times from its slice width, whatever came before
    const std::string sUnt = acq.Write();
    DamageBlock(sUnt, s_TraceBlock, 2);
    const auto files = Norv::Pevo::Lc::DuzU2::LocateAcquisitionFiles(sUnt);
    const auto pAnalysis = Ex::OpenAnalysisOrRescue(files, true);
    Ex::ExportOptions options;
    options.bSalvage = true;
    const fs::path dir = acq.Directory() / "out";
    fs::create_directories(dir);
    const auto record = Ex::ExportAcquisition(*pAnalysis, files, dir, options, nullptr);
    pAnalysis->Dispose();
    ASSERT_EQ(record.arrTraces.size(), 2u);
    EXPECT_EQ(record.arrTraces[0].pDecl->Description(), "UV (254nm)");
    EXPECT_EQ(record.arrTraces[1].pDecl->TraceId(), 3);
    EXPECT_EQ(record.arrTraces[1].summary.dLastTime, 0.5);  // 1 / slice width 2
    ASSERT_EQ(record.arrLost.size(), 3u);
    EXPECT_EQ(record.arrLost[0].sWhat, "trace block");
    EXPECT_EQ(record.arrLost[1].iBlock, 3);
    EXPECT_THAT(record.arrLost[1].problem.sMessage, HasSubstr("placeholder trace (code 8)"));
    EXPECT_EQ(record.arrLost[2].traceId, 2);
    EXPECT_THAT(record.arrLost[2].problem.sMessage,
                HasSubstr("damaged block 2 before it may have been its time trace"));
    EXPECT_EQ(Ex::RescueSummary(record), "rescued 2 of 5 traces");
}

}  // namespace
}  // namespace DuzU2Test
