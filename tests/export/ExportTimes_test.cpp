// What an export says of its times holds in every file it wrote: the demo exported with
// --minutes --apply-offsets in each format, and the MS trace's times read back from the written
// file as a reader of that format reads them, against what the manifest claims for that file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "demo/DemoAcquisition.h"
#include "export/walk/FormatRegistry.h"
#include "tests/tools/CliRunner.h"
#include "tests/tools/DemoExpectation.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr std::size_t s_MsTrace = 3;  // the demo's MS (TIC) declaration

// The first and the last time of the MS trace, as the file holds them.
struct FileTimes {
    double dFirst = 0.0;
    double dLast = 0.0;
    std::string sUnit;  // as the file itself names it: "s" or "min"
};

FileTimes FromCsv(const fs::path& file) {
    const auto arrRows = ParseCsv(ReadFileBytes(file));
    const std::string& sHeader = arrRows.at(0).at(0);
    return {ParseNumber(arrRows.at(1).at(0)), ParseNumber(arrRows.back().at(0)),
            sHeader.substr(sHeader.rfind('_') + 1)};
}

FileTimes FromJson(const fs::path& file) {
    const auto doc = nlohmann::json::parse(ReadFileBytes(file));
    const auto& trace = doc["traces"].at(0);
    for (const char* pszUnit : {"s", "min"}) {
        const std::string sKey = std::string("times_") + pszUnit;
        if (trace.contains(sKey))
            return {trace[sKey].front().get<double>(), trace[sKey].back().get<double>(), pszUnit};
    }
    ADD_FAILURE() << file << " has no times";
    return {};
}

std::vector<std::uint8_t> DecodeBase64(std::string_view sText) {
    static const std::string s_Alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> arrBytes;
    std::uint32_t uBits = 0;
    int nBits = 0;
    for (const char c : sText) {
        const auto iPos = s_Alphabet.find(c);
        if (iPos == std::string::npos) continue;  // padding
        uBits = (uBits << 6) | static_cast<std::uint32_t>(iPos);
        nBits += 6;
        if (nBits >= 8) {
            nBits -= 8;
            arrBytes.push_back(static_cast<std::uint8_t>(uBits >> nBits));
        }
    }
    return arrBytes;
}

// The time array of the chromatogram titled "MS (TIC)" (64-bit floats, no compression: the
// export's defaults).
FileTimes FromMzml(const fs::path& file) {
    const std::string sDoc = ReadFileBytes(file);
    const auto iTitle = sDoc.find("name=\"chromatogram title\" value=\"MS (TIC)\"");
    const auto iArray = sDoc.find("accession=\"MS:1000595\"", iTitle);
    const auto iLineEnd = sDoc.find('>', iArray);
    const auto iBinary = sDoc.find("<binary>", iArray);
    const auto iEnd = sDoc.find("</binary>", iBinary);
    if (iTitle == std::string::npos || iArray == std::string::npos || iEnd == std::string::npos) {
        ADD_FAILURE() << file << " has no time array of the MS trace";
        return {};
    }
    const std::string sParam = sDoc.substr(iArray, iLineEnd - iArray);
    std::string sUnit = "unknown";
    if (sParam.find("unitAccession=\"UO:0000010\"") != std::string::npos) sUnit = "s";
    if (sParam.find("unitAccession=\"UO:0000031\"") != std::string::npos) sUnit = "min";
    const auto arrBytes =
        DecodeBase64(std::string_view(sDoc).substr(iBinary + 8, iEnd - iBinary - 8));
    const std::size_t n = arrBytes.size() / sizeof(double);
    std::vector<double> arrTimes(n);
    std::memcpy(arrTimes.data(), arrBytes.data(), n * sizeof(double));
    if (arrTimes.empty()) return {0.0, 0.0, sUnit};
    return {arrTimes.front(), arrTimes.back(), sUnit};
}

std::string TextAttribute(int nc, const char* pszName) {
    std::size_t n = 0;
    if (nc_inq_attlen(nc, NC_GLOBAL, pszName, &n) != NC_NOERR) return "";
    std::string sText(n, '\0');
    nc_get_att_text(nc, NC_GLOBAL, pszName, sText.data());
    return sText.substr(0, sText.find('\0'));
}

float FloatVariable(int nc, const char* pszName, std::size_t i = 0) {
    int iVar = 0;
    float f = std::nanf("");
    if (nc_inq_varid(nc, pszName, &iVar) == NC_NOERR) nc_get_var1_float(nc, iVar, &i, &f);
    return f;
}

// As the template's readers compute the times: the raw retention times when the file has
// them, else the delay time plus the sampling interval per point.
FileTimes FromAndi(const fs::path& file) {
    int nc = 0;
    if (nc_open(file.c_str(), NC_NOWRITE, &nc) != NC_NOERR) {
        ADD_FAILURE() << "netCDF cannot open " << file;
        return {};
    }
    int iDim = 0;
    std::size_t nPoints = 0;
    nc_inq_dimid(nc, "point_number", &iDim);
    nc_inq_dimlen(nc, iDim, &nPoints);
    int iRetention = 0;
    FileTimes times;
    if (nc_inq_varid(nc, "raw_data_retention", &iRetention) == NC_NOERR) {
        times.dFirst = FloatVariable(nc, "raw_data_retention", 0);
        times.dLast = FloatVariable(nc, "raw_data_retention", nPoints - 1);
    } else {
        const double dDelay = FloatVariable(nc, "actual_delay_time");
        times.dFirst = dDelay;
        times.dLast = dDelay + FloatVariable(nc, "actual_sampling_interval") *
                                   static_cast<double>(nPoints - 1);
    }
    const std::string sUnit = TextAttribute(nc, "retention_unit");
    times.sUnit = sUnit == "Seconds" ? "s" : sUnit == "Minutes" ? "min" : sUnit;
    nc_close(nc);
    return times;
}

struct FormatRow {
    const char* pszFormat;
    std::function<FileTimes(const fs::path&)> read;
    double dRelativeTolerance;  // 0: the double itself; ANDI's variables are 32-bit floats
};

class ExportTimes : public ::testing::TestWithParam<FormatRow> {};

TEST_P(ExportTimes, EveryFileHoldsTheTimesTheManifestClaimsForIt) {
    const FormatRow& row = GetParam();
    const ScratchDir scratch;
    const fs::path demo = scratch / "demo";
    ASSERT_EQ(RunDuzu2({"demo", demo.string(), "--points", "240", "--spectra", "20"}).iExitStatus,
              0);
    const fs::path out = scratch / "out";
    const RunResult exported = RunDuzu2({"export", demo.string(), "-o", out.string(), "--format",
                                         row.pszFormat, "--minutes", "--apply-offsets"});
    ASSERT_EQ(exported.iExitStatus, 0) << exported.sErr;
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));

    // The file holding the MS trace: its own, or the one document of every trace.
    const nlohmann::json* pFile = nullptr;
    for (const auto& file : manifest["files"]) {
        if (file["format"] != row.pszFormat) continue;
        if (file.value("trace_id", -1) == static_cast<int>(s_MsTrace) ||
            file["content"] == "acquisition")
            pFile = &file;
    }
    ASSERT_NE(pFile, nullptr) << manifest["files"].dump();
    const std::string sUnit = (*pFile)["time_unit"].get<std::string>();
    const bool bApplied = (*pFile)["time_offsets_applied"].get<bool>();

    const auto content = Norv::Pevo::Tools::BuildDemoContent(
        Norv::Pevo::Tools::DemoSize{.iPointsPerTrace = 240, .iSpectra = 20});
    const ExpectedTrace ms = ExpectedTraceData(content, s_MsTrace);
    const double dOffset = manifest["declarations"][s_MsTrace]["time_offset"].get<double>();
    ASSERT_NE(dOffset, 0.0) << "the demo's MS trace has an offset, or the test shows nothing";
    const auto shown = [&](double t) {
        const double d = bApplied ? t + dOffset * 60.0 : t;
        return sUnit == "min" ? d / 60.0 : d;
    };

    const FileTimes times = row.read(out / (*pFile)["path"].get<std::string>());
    EXPECT_EQ(times.sUnit, sUnit) << "the file names another unit than the manifest";
    const auto expectClose = [&](double dRead, double dWanted, const char* pszWhich) {
        if (row.dRelativeTolerance == 0.0) {
            EXPECT_EQ(dRead, dWanted) << pszWhich;
        } else {
            EXPECT_NEAR(dRead, dWanted, row.dRelativeTolerance * std::max(1.0, std::abs(dWanted)))
                << pszWhich;
        }
    };
    expectClose(times.dFirst, shown(ms.arrTimes.front()), "first time");
    expectClose(times.dLast, shown(ms.arrTimes.back()), "last time");

    // The top-level members claim only what every file holds.
    if (manifest["time_unit"].is_null()) {
        EXPECT_TRUE(manifest["time_offsets_applied"].is_null());
    } else {
        EXPECT_EQ(manifest["time_unit"], sUnit);
        EXPECT_EQ(manifest["time_offsets_applied"], bApplied);
    }
    EXPECT_EQ(manifest["requested_times"]["time_unit"], "min");
    EXPECT_EQ(manifest["requested_times"]["time_offsets_applied"], true);
    if (sUnit != "min" || !bApplied) {
        EXPECT_THAT(exported.sOut, HasSubstr("; " + std::string(row.pszFormat) + ": times in"));
    }
}

const FormatRow s_Formats[] = {
    {"csv", FromCsv, 0.0},
    {"json", FromJson, 0.0},
    {"mzml", FromMzml, 0.0},
    {"andi", FromAndi, 1e-6},
};

INSTANTIATE_TEST_SUITE_P(Formats, ExportTimes, ::testing::ValuesIn(s_Formats),
                         [](const ::testing::TestParamInfo<FormatRow>& info) {
                             return std::string(info.param.pszFormat);
                         });

// Exported in every format at once, the manifest's top-level members claim a unit and whether
// the offsets were added only when every file with times holds them so.
TEST(ExportTimesOfAllFormats, TheTopLevelClaimsOnlyWhatEveryFileHolds) {
    const ScratchDir scratch;
    const fs::path demo = scratch / "demo";
    ASSERT_EQ(RunDuzu2({"demo", demo.string(), "--points", "40", "--spectra", "4"}).iExitStatus, 0);
    const fs::path out = scratch / "out";
    const RunResult exported = RunDuzu2({"export", demo.string(), "-o", out.string(), "--format",
                                         "csv,json,mzml,andi", "--minutes", "--apply-offsets"});
    ASSERT_EQ(exported.iExitStatus, 0) << exported.sErr;
    const auto manifest = nlohmann::json::parse(ReadFileBytes(out / "manifest.json"));
    std::set<std::pair<std::string, bool>> held;
    for (const auto& file : manifest["files"]) {
        if (file["content"] == "sample_info") {
            EXPECT_FALSE(file.contains("time_unit"));
            continue;
        }
        held.insert(
            {file["time_unit"].get<std::string>(), file["time_offsets_applied"].get<bool>()});
    }
    ASSERT_FALSE(held.empty());
    if (held.size() == 1) {
        EXPECT_EQ(manifest["time_unit"], held.begin()->first);
        EXPECT_EQ(manifest["time_offsets_applied"], held.begin()->second);
    } else {
        EXPECT_TRUE(manifest["time_unit"].is_null()) << manifest["time_unit"];
        EXPECT_TRUE(manifest["time_offsets_applied"].is_null());
    }
    // The manifest's own times are as asked.
    EXPECT_TRUE(manifest["declarations"][s_MsTrace].contains("first_time_min"));
}

// A format that has no place for an option refuses it, naming the format and the option; the
// other formats and the options it can carry pass.
TEST(ExportTimeOptions, AFormatWithoutAPlaceForAnOptionRefusesIt) {
    namespace Ex = Norv::Pevo::Export;
    const Ex::FormatEntry arrTable[] = {
        {"whole", "", nullptr, true, true},
        {"seconds", "", nullptr, false, true},
        {"unshifted", "", nullptr, true, false},
    };
    const struct {
        std::vector<std::string> arrFormats;
        Ex::TimeOptions times;
        const char* pszRefusal;  // null: accepted
    } cases[] = {
        {{"whole"}, {true, true}, nullptr},
        {{"seconds"}, {false, true}, nullptr},
        {{"whole", "seconds"}, {true, false}, "the seconds format has no place for --minutes"},
        {{"unshifted"}, {true, true}, "the unshifted format has no place for --apply-offsets"},
        {{"seconds"}, {false, false}, nullptr},
    };
    for (const auto& c : cases) {
        const auto sRefusal = Ex::TimeOptionsRefusal(arrTable, c.arrFormats, c.times);
        if (!c.pszRefusal) {
            EXPECT_FALSE(sRefusal) << *sRefusal;
        } else {
            ASSERT_TRUE(sRefusal) << c.pszRefusal;
            EXPECT_THAT(*sRefusal, ::testing::StartsWith(c.pszRefusal));
        }
    }
    // Each host names the options as its callers spell them (Python: keyword arguments).
    const auto sPython = Ex::TimeOptionsRefusal(arrTable, {"seconds", "unshifted"}, {true, true},
                                                {"minutes=True", "apply_offsets=True"});
    ASSERT_TRUE(sPython);
    EXPECT_THAT(*sPython,
                ::testing::StartsWith("the seconds format has no place for minutes=True: "));
    const auto sOffsets = Ex::TimeOptionsRefusal(arrTable, {"whole", "unshifted"}, {true, true},
                                                 {"minutes=True", "apply_offsets=True"});
    ASSERT_TRUE(sOffsets);
    EXPECT_THAT(*sOffsets, ::testing::StartsWith(
                               "the unshifted format has no place for apply_offsets=True: "));
    // The export's own formats all carry both options.
    EXPECT_NO_THROW(Ex::CheckFormatsCarryTimes({"csv", "json", "mzml", "andi"}, {true, true}));
}

}  // namespace
}  // namespace DuzU2Test
