// The ANDI format of an export, read back through the netCDF C library and compared with what
// the library hands out: every value and every time of every trace (in seconds or minutes, with
// or without the time offsets), the template's attributes, the method's detectors, the units, the
// first-point rule and the time offset, values that are not finite, and bad input that writes
// nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "analysis/Analysis.h"
#include "export/andi/AndiAttributes.h"
#include "export/andi/AndiTimeAxis.h"
#include "export/format/ExportSchema.h"
#include "export/walk/Exporter.h"
#include "export/walk/FormatRegistry.h"
#include "tests/andi/AndiAcquisitions.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
namespace E = Norv::Pevo::Export;
namespace L = Norv::Pevo::Lc;

// What an ANDI file holds, as the netCDF library reads it.
struct AndiFile {
    int iFormat = 0;
    std::map<std::string, std::string> text;  // the global text attributes
    int iTraceId = -1;
    double dTimeOffset = 0.0;
    std::size_t nPoints = 0;
    bool bRecordDimension = false;
    float fMax = 0, fMin = 0, fRunLength = 0, fInterval = 0, fDelay = 0;
    std::vector<float> arrValues;
    std::string sUniformFlag;
    std::string sAutosampler;
    bool bRetention = false;
    std::vector<float> arrRetention;
    std::map<std::string, std::string> units;  // each variable's units attribute
    float fInjectionVolume = -1.0f;            // sample_injection_volume, -1 without
    int iWavelength = -1;                      // duzu2_detector_wavelength, -1 without
    double dFlowRate = -1.0;                   // duzu2_flow_rate, -1 without
};

void Ok(int iStatus) {
    ASSERT_EQ(iStatus, NC_NOERR) << nc_strerror(iStatus);
}

std::string TextAttribute(int ncid, int iVar, const char* pszName) {
    std::size_t n = 0;
    if (nc_inq_attlen(ncid, iVar, pszName, &n) != NC_NOERR) return "<missing>";
    std::string s(n, '\0');
    if (n > 0) Ok(nc_get_att_text(ncid, iVar, pszName, s.data()));
    return s;
}

float Scalar(int ncid, const char* pszName) {
    int iVar = -1;
    float f = 0;
    EXPECT_EQ(nc_inq_varid(ncid, pszName, &iVar), NC_NOERR) << pszName;
    EXPECT_EQ(nc_get_var_float(ncid, iVar, &f), NC_NOERR) << pszName;
    return f;
}

std::vector<float> Floats(int ncid, int iVar, std::size_t n) {
    std::vector<float> arr(n);
    if (n == 0) return arr;
    const std::size_t arrStart[1] = {0};
    const std::size_t arrCount[1] = {n};
    EXPECT_EQ(nc_get_vara_float(ncid, iVar, arrStart, arrCount, arr.data()), NC_NOERR);
    return arr;
}

AndiFile ReadAndi(const fs::path& path) {
    AndiFile file;
    int ncid = -1;
    const int iOpen = nc_open(path.c_str(), NC_NOWRITE, &ncid);
    EXPECT_EQ(iOpen, NC_NOERR) << path << ": " << nc_strerror(iOpen);
    if (iOpen != NC_NOERR) return file;
    nc_inq_format(ncid, &file.iFormat);
    int nAttributes = 0;
    nc_inq_natts(ncid, &nAttributes);
    for (int i = 0; i < nAttributes; ++i) {
        char szName[NC_MAX_NAME + 1] = {};
        nc_type type = NC_NAT;
        nc_inq_attname(ncid, NC_GLOBAL, i, szName);
        nc_inq_atttype(ncid, NC_GLOBAL, szName, &type);
        if (type == NC_CHAR) file.text[szName] = TextAttribute(ncid, NC_GLOBAL, szName);
    }
    nc_get_att_int(ncid, NC_GLOBAL, "duzu2_trace_id", &file.iTraceId);
    nc_get_att_double(ncid, NC_GLOBAL, "duzu2_time_offset", &file.dTimeOffset);
    nc_get_att_float(ncid, NC_GLOBAL, "sample_injection_volume", &file.fInjectionVolume);
    nc_get_att_int(ncid, NC_GLOBAL, "duzu2_detector_wavelength", &file.iWavelength);
    nc_get_att_double(ncid, NC_GLOBAL, "duzu2_flow_rate", &file.dFlowRate);
    int nVariables = 0;
    nc_inq_nvars(ncid, &nVariables);
    for (int i = 0; i < nVariables; ++i) {
        char szName[NC_MAX_NAME + 1] = {};
        nc_inq_varname(ncid, i, szName);
        file.units[szName] = TextAttribute(ncid, i, "units");
    }
    int iDim = -1;
    int iUnlimited = -1;
    Ok(nc_inq_dimid(ncid, "point_number", &iDim));
    Ok(nc_inq_dimlen(ncid, iDim, &file.nPoints));
    nc_inq_unlimdim(ncid, &iUnlimited);
    file.bRecordDimension = iUnlimited == iDim;
    file.fMax = Scalar(ncid, "detector_maximum_value");
    file.fMin = Scalar(ncid, "detector_minimum_value");
    file.fRunLength = Scalar(ncid, "actual_run_time_length");
    file.fInterval = Scalar(ncid, "actual_sampling_interval");
    file.fDelay = Scalar(ncid, "actual_delay_time");
    int iVar = -1;
    Ok(nc_inq_varid(ncid, "ordinate_values", &iVar));
    file.arrValues = Floats(ncid, iVar, file.nPoints);
    file.sUniformFlag = TextAttribute(ncid, iVar, "uniform_sampling_flag");
    file.sAutosampler = TextAttribute(ncid, iVar, "autosampler_position");
    if (nc_inq_varid(ncid, "raw_data_retention", &iVar) == NC_NOERR) {
        file.bRetention = true;
        file.arrRetention = Floats(ncid, iVar, file.nPoints);
    }
    nc_close(ncid);
    return file;
}

// Equal as floats, NaN equal to NaN.
bool SameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> arr;
    for (const auto& entry : fs::directory_iterator(dir))
        arr.push_back(entry.path().filename().string());
    std::sort(arr.begin(), arr.end());
    return arr;
}

class AndiExport : public ::testing::Test {
protected:
    // Exports the acquisition in `formats` into a new directory beside it.
    E::ExportRecord Export(AcquisitionBuilder& acq, std::vector<std::string> arrFormats = {"andi"},
                           const std::string& sDir = "export", E::TimeOptions times = {}) {
        const std::string sUnt =
            fs::exists(acq.Directory() / "run.unt") ? acq.PathOf("run.unt") : acq.Write();
        m_pAnalysis = std::make_unique<L::DuzU2::Analysis>(sUnt);
        m_files = L::DuzU2::LocateAcquisitionFiles(sUnt);
        m_out = acq.Directory() / sDir;
        fs::create_directories(m_out);
        E::ExportOptions options;
        options.arrFormats = std::move(arrFormats);
        options.bMinutes = times.bMinutes;
        options.bApplyOffsets = times.bApplyOffsets;
        return E::ExportAcquisition(*m_pAnalysis, m_files, m_out, options, {});
    }

    // Every trace's file against the library's times (shown as `times` asks) and values, and its
    // record for the manifest.
    void ExpectEveryTraceValueForValue(const E::ExportRecord& record, E::TimeOptions times = {}) {
        const auto arrDecls = m_pAnalysis->GetTraceDeclarations();
        for (std::size_t iDecl = 0; iDecl < arrDecls.size(); ++iDecl) {
            const auto& pDecl = arrDecls[iDecl];
            const auto sFile = record.FirstFile("trace", pDecl->TraceId());
            ASSERT_TRUE(sFile) << "trace " << pDecl->TraceId();
            const AndiFile file = ReadAndi(m_out / *sFile);
            const auto pData = m_pAnalysis->GetTraceDataCollection(pDecl->TraceId());
            const E::TimeScale scale = E::TimeScaleFor(times, pDecl->TimeOffset());
            std::vector<double> arrTimes;
            for (const double d : pData->Times()) arrTimes.push_back(scale(d));
            const auto& arrValues = pData->Values();
            EXPECT_EQ(file.iFormat, NC_FORMAT_CLASSIC);
            EXPECT_EQ(file.iTraceId, pDecl->TraceId());
            EXPECT_EQ(file.dTimeOffset, pDecl->TimeOffset());
            EXPECT_EQ(file.text.at("duzu2_time_offset_unit"), "min");
            EXPECT_EQ(file.text.at("duzu2_time_offset_applied"), times.bApplyOffsets ? "Y" : "N");
            const E::MethodDetector* pDetector =
                E::DetectorOfDeclaration(*record.method, arrDecls, iDecl);
            EXPECT_EQ(file.text.at("detector_name"),
                      pDetector ? pDetector->sName : pDecl->Description());
            EXPECT_EQ(file.iWavelength,
                      pDetector && pDetector->HasWavelength() ? pDetector->iWavelength : -1);
            EXPECT_EQ(file.dFlowRate, record.method->dFlowRate);
            EXPECT_EQ(file.text.at("retention_unit"), times.bMinutes ? "Minutes" : "Seconds");
            const std::string sTimeUnit(times.Symbol());
            for (const char* psz :
                 {"actual_delay_time", "actual_sampling_interval", "actual_run_time_length"}) {
                EXPECT_EQ(file.units.at(psz), sTimeUnit) << *sFile << " " << psz;
            }
            if (file.bRetention) {
                EXPECT_EQ(file.units.at("raw_data_retention"), sTimeUnit);
            }
            const std::string sValueUnit(E::AndiDetectorUnit(*pDecl));
            for (const char* psz :
                 {"ordinate_values", "detector_maximum_value", "detector_minimum_value"}) {
                EXPECT_EQ(file.units.at(psz), sValueUnit.empty() ? "<missing>" : sValueUnit)
                    << *sFile << " " << psz;
            }
            const auto it =
                std::find_if(record.arrFiles.begin(), record.arrFiles.end(),
                             [&](const E::WrittenFile& f) { return f.sName == *sFile; });
            ASSERT_NE(it, record.arrFiles.end());
            EXPECT_EQ(it->sTimeUnit, sTimeUnit);
            EXPECT_EQ(it->bTimeOffsetsApplied, times.bApplyOffsets);
            ASSERT_EQ(file.nPoints, arrValues.size());
            for (std::size_t i = 0; i < arrValues.size(); ++i) {
                EXPECT_TRUE(SameFloat(file.arrValues[i], E::ToFloat(arrValues[i])))
                    << *sFile << " value " << i << ": " << file.arrValues[i] << " vs "
                    << arrValues[i];
            }
            EXPECT_EQ(file.bRetention, file.sUniformFlag == "N") << *sFile;
            if (!arrTimes.empty()) {
                EXPECT_EQ(file.fDelay, E::ToFloat(arrTimes.front()));
                EXPECT_EQ(file.fRunLength, E::ToFloat(arrTimes.back()));
            }
            for (std::size_t i = 0; i < arrTimes.size(); ++i) {
                if (file.bRetention) {
                    EXPECT_TRUE(SameFloat(file.arrRetention[i], E::ToFloat(arrTimes[i])))
                        << *sFile << " time " << i;
                } else {
                    const double dComputed =
                        static_cast<double>(file.fDelay) + static_cast<double>(i) * file.fInterval;
                    EXPECT_NEAR(dComputed, arrTimes[i],
                                E::s_UniformTolerance * std::fabs(file.fInterval) +
                                    1e-6 * std::fabs(arrTimes[i]))
                        << *sFile << " time " << i;
                }
            }
        }
    }

    std::unique_ptr<L::DuzU2::Analysis> m_pAnalysis;  // the acquisition exported
    L::DuzU2::AcquisitionFiles m_files;
    fs::path m_out;  // the export directory
};

TEST_F(AndiExport, EvenRunHoldsEveryValueAndEveryTimeOfTheLibrary) {
    AcquisitionBuilder acq;
    BuildEvenRun(acq);
    const E::ExportRecord record = Export(acq);
    ExpectEveryTraceValueForValue(record);
    const AndiFile uv = ReadAndi(m_out / "trace-00-uv-254nm.cdf");
    EXPECT_EQ(uv.sUniformFlag, "Y");
    EXPECT_FALSE(uv.bRetention);
    EXPECT_EQ(uv.fDelay, 0.0f);
    EXPECT_FLOAT_EQ(uv.fInterval, 0.6f);
    EXPECT_FLOAT_EQ(uv.fRunLength, 3.0f);
    EXPECT_FALSE(uv.bRecordDimension);
}

// --minutes and --apply-offsets, alone and together: the times of every file, its retention unit
// and units, and what its record claims.
TEST_F(AndiExport, TimesAreWrittenInTheUnitAndWithTheOffsetsAskedFor) {
    for (const E::TimeOptions times :
         {E::TimeOptions{true, false}, E::TimeOptions{false, true}, E::TimeOptions{true, true}}) {
        SCOPED_TRACE(std::string(times.Symbol()) + (times.bApplyOffsets ? " with" : " without") +
                     " offsets");
        AcquisitionBuilder acq;
        BuildEvenRun(acq);
        const E::ExportRecord record = Export(acq, {"andi"}, "export", times);
        ExpectEveryTraceValueForValue(record, times);
        // The LC2 trace's offset (6 min) moves its first time, actual_delay_time, by as much.
        const AndiFile second = ReadAndi(m_out / "trace-01-uv-280nm.cdf");
        const double dFirst =
            static_cast<double>(0.1f) * 60.0 + (times.bApplyOffsets ? 360.0 : 0.0);
        EXPECT_EQ(second.fDelay, static_cast<float>(times.bMinutes ? dFirst / 60.0 : dFirst));
        EXPECT_THAT(
            second.text.at("detection_method_comments"),
            ::testing::HasSubstr(times.bApplyOffsets ? "time offset 6 min (added to the times)"
                                                     : "time offset 6 min (not added"));
    }
}

TEST_F(AndiExport, ValuesThatAreNotFiniteAreWrittenAsTheyAre) {
    AcquisitionBuilder acq;
    BuildEvenRun(acq);
    Export(acq);
    const AndiFile uv = ReadAndi(m_out / "trace-00-uv-254nm.cdf");
    ASSERT_EQ(uv.arrValues.size(), 6u);
    EXPECT_EQ(uv.arrValues[0], 1.5f);
    EXPECT_TRUE(std::isnan(uv.arrValues[1]));
    EXPECT_EQ(uv.arrValues[2], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(uv.arrValues[3], std::numeric_limits<float>::infinity());
    // The range is that of the finite values.
    EXPECT_EQ(uv.fMax, 3.0e38f);
    EXPECT_EQ(uv.fMin, -0.25f);
}

TEST_F(AndiExport, TheFirstPointRuleAndTheTimeOffsetAreCarriedAsTheLibraryHasThem) {
    AcquisitionBuilder acq;
    BuildEvenRun(acq);
    Export(acq);
    // The first time (0.5 min) is later than the second: the library drops that point.
    const AndiFile second = ReadAndi(m_out / "trace-01-uv-280nm.cdf");
    EXPECT_EQ(second.arrValues, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(second.fDelay, static_cast<float>(static_cast<double>(0.1f) * 60.0));
    EXPECT_EQ(second.fRunLength, static_cast<float>(static_cast<double>(0.3f) * 60.0));
    // The LC2 offset (3 / flow 0.5) is recorded, not applied to the times.
    EXPECT_EQ(second.dTimeOffset, 6.0);
    EXPECT_EQ(second.text.at("duzu2_time_offset_applied"), "N");
    EXPECT_THAT(second.text.at("detection_method_comments"),
                ::testing::HasSubstr("time offset 6 min (not added to the times)"));
    // A trace without time trace gets the library's computed times.
    const AndiFile computed = ReadAndi(m_out / "trace-02-trace.cdf");
    EXPECT_EQ(computed.arrValues, (std::vector<float>{7.0f, 8.0f, 9.0f}));
}

TEST_F(AndiExport, UnevenTimesAreWrittenPointByPoint) {
    AcquisitionBuilder acq;
    BuildUnevenRun(acq);
    const E::ExportRecord record = Export(acq);
    ExpectEveryTraceValueForValue(record);
    for (const char* pszFile :
         {"trace-00-uv-230nm.cdf", "trace-01-lc-pump-1-pressure.cdf", "trace-02-flow.cdf"}) {
        const AndiFile file = ReadAndi(m_out / pszFile);
        EXPECT_EQ(file.sUniformFlag, "N") << pszFile;
        EXPECT_TRUE(file.bRetention) << pszFile;
    }
    const AndiFile flow = ReadAndi(m_out / "trace-02-flow.cdf");
    EXPECT_EQ(flow.text.at("detector_unit"), "uL/min");
    EXPECT_EQ(flow.text.at("detection_method_name"), "flow (not a detector)");
    EXPECT_EQ(flow.arrValues[0], 500.0f);
    EXPECT_EQ(flow.arrRetention, (std::vector<float>{0.0f, 60.0f, 120.0f, 300.0f}));
    const AndiFile pressure = ReadAndi(m_out / "trace-01-lc-pump-1-pressure.cdf");
    EXPECT_EQ(pressure.text.at("detector_unit"), "bar");
}

TEST_F(AndiExport, SampleInformationAndTheTraceFilesTimeFillTheAdministrativeAttributes) {
    AcquisitionBuilder acq;
    BuildEvenRun(acq);
    Export(acq);
    const AndiFile uv = ReadAndi(m_out / "trace-00-uv-254nm.cdf");
    EXPECT_EQ(uv.text.at("dataset_completeness"), "C1");
    EXPECT_EQ(uv.text.at("aia_template_revision"), "1.0");
    EXPECT_EQ(uv.text.at("sample_name"), "Caffeine std 10 mg/L");
    EXPECT_EQ(uv.text.at("sample_id"), "S-0042");
    EXPECT_EQ(uv.text.at("sample_type"), "Standard");
    EXPECT_EQ(uv.text.at("operator_name"), "Ana");
    EXPECT_EQ(uv.text.at("company_method_name"), "Isocratic 30 % B");
    EXPECT_EQ(uv.text.at("sample_id_comments"), "first <run>; injection volume 5 uL");
    EXPECT_EQ(uv.fInjectionVolume, 5.0f);
    EXPECT_EQ(uv.text.at("duzu2_sample_injection_volume_unit"), "uL");
    // The method: the detector's name and wavelength, its kind and entry.
    EXPECT_EQ(uv.text.at("detector_name"), "UV1");
    EXPECT_EQ(uv.text.at("detection_method_name"), "UV/VIS absorbance at 254 nm");
    EXPECT_THAT(uv.text.at("detection_method_comments"),
                ::testing::HasSubstr("detector UV1 (method entry 0, LC1, 254 nm)"));
    EXPECT_EQ(uv.iWavelength, 254);
    EXPECT_EQ(uv.text.at("duzu2_detector_wavelength_unit"), "nm");
    EXPECT_EQ(uv.dFlowRate, 0.5);
    EXPECT_EQ(uv.text.at("duzu2_flow_rate_unit"), "mL/min");
    EXPECT_EQ(uv.text.at("experiment_title"), "Caffeine std 10 mg/L: UV (254nm)");
    EXPECT_EQ(uv.text.at("source_file_reference"), "run.unt");
    EXPECT_EQ(uv.sAutosampler, "P2-B-07");
    struct stat info {};
    ASSERT_EQ(::stat(m_files.sUntPath.c_str(), &info), 0);
    EXPECT_EQ(uv.text.at("dataset_date_time_stamp"), E::AndiDateTimeStamp(info.st_mtime));
    EXPECT_EQ(uv.text.at("injection_date_time_stamp"), E::AndiDateTimeStamp(info.st_mtime));
    // A damaged sample information gives what can be recovered; its entity is not expanded.
    AcquisitionBuilder uneven;
    BuildUnevenRun(uneven);
    Export(uneven);
    const AndiFile other = ReadAndi(m_out / "trace-00-uv-230nm.cdf");
    EXPECT_EQ(other.text.at("sample_name"), "Mix B");
    EXPECT_EQ(other.text.at("operator_name"), "Lee");
    EXPECT_EQ(other.fInjectionVolume, -1.0f) << "no injection volume: none is written";
    EXPECT_EQ(other.text.count("duzu2_sample_injection_volume_unit"), 0u);
}

TEST_F(AndiExport, EachFileIsRecordedForTheManifestAndNoSpectraAreRead) {
    AcquisitionBuilder acq;
    BuildEvenRun(acq);
    // A DAD trace (past the detector entries, so without description) lets the spectra count.
    acq.TimeTrace(32, {0.0f, 0.5f}).Trace(2, {1.0f, 2.0f});
    acq.Spectra(0x101, 200.0, 400.0, 3, 0.0, 1.0).Spectrum({1.0f, 2.0f, 3.0f}, 100.0);
    const E::ExportRecord record = Export(acq);
    ASSERT_EQ(record.arrFiles.size(), 5u);  // four traces, sampleinfo.xml
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(record.arrFiles[i].sContent, "trace");
        EXPECT_EQ(record.arrFiles[i].sFormat, "andi");
        EXPECT_EQ(record.arrFiles[i].traceId, static_cast<std::int32_t>(i));
    }
    EXPECT_THAT(FilesIn(m_out),
                ::testing::ElementsAre("manifest.json", "sampleinfo.xml", "trace-00-uv-254nm.cdf",
                                       "trace-01-uv-280nm.cdf", "trace-02-trace.cdf",
                                       "trace-03-trace.cdf"));
}

TEST_F(AndiExport, BesideCsvTheSpectraAreWrittenOnceAndTheTracesInBothFormats) {
    AcquisitionBuilder acq;
    BuildUnevenRun(acq);
    const E::ExportRecord record = Export(acq, {"csv", "andi"});
    EXPECT_EQ(record.FirstFile("trace", 0), "trace-00-uv-230nm.csv");
    EXPECT_TRUE(fs::exists(m_out / "trace-00-uv-230nm.cdf"));
    EXPECT_TRUE(fs::exists(m_out / "trace-00-uv-230nm.csv"));
}

TEST_F(AndiExport, ATraceWithoutPointsHasAnEmptyRecordDimension) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "UV1").Instrument(1, "LC UV");
    acq.TimeTrace(16, {}).Trace(4, {});
    Export(acq);
    const AndiFile file = ReadAndi(m_out / "trace-00-uv-254nm.cdf");
    EXPECT_EQ(file.nPoints, 0u);
    EXPECT_TRUE(file.bRecordDimension);
    EXPECT_TRUE(file.arrValues.empty());
    EXPECT_EQ(file.sUniformFlag, "Y");
    EXPECT_TRUE(std::isnan(file.fMax));
}

TEST_F(AndiExport, TimesAndValuesOfDifferentLengthAreADataErrorAndNothingIsWritten) {
    AcquisitionBuilder acq;
    acq.Detector(0, 1, 254, "UV1").Instrument(1, "LC UV");
    acq.TimeTrace(16, {0.0f, 0.1f, 0.2f}).Trace(4, {1.0f, 2.0f, 3.0f, 4.0f});
    try {
        Export(acq);
        FAIL() << "no error";
    } catch (const E::ExportDataError& e) {
        EXPECT_STREQ(
            e.what(),
            "trace 0 (UV (254nm)) has 3 times but 4 values; an ANDI file needs one time per value");
    }
    EXPECT_TRUE(FilesIn(m_out).empty());
}

TEST_F(AndiExport, AFileThatCannotBeCommittedLeavesNoTemporaryAndTheTargetAsItWas) {
    AcquisitionBuilder acq;
    BuildEvenRun(acq);
    // A non-empty directory where the file would go: the rename into place fails.
    fs::create_directories(acq.Directory() / "export" / "trace-00-uv-254nm.cdf" / "keep");
    try {
        Export(acq);
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("cannot write"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("trace-00-uv-254nm.cdf"));
    }
    EXPECT_THAT(FilesIn(m_out), ::testing::ElementsAre("trace-00-uv-254nm.cdf"));
    EXPECT_TRUE(fs::is_directory(m_out / "trace-00-uv-254nm.cdf" / "keep"));
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AndiExport, TheSameAcquisitionGivesTheSameBytes) {
    AcquisitionBuilder acq;
    BuildUnevenRun(acq);
    Export(acq, {"andi"}, "first");
    const fs::path first = m_out;
    Export(acq, {"andi"}, "second");
    for (const auto& sName : FilesIn(first)) {
        EXPECT_EQ(Bytes(first / sName), Bytes(m_out / sName)) << sName;
    }
}

TEST(AndiFormat, IsInTheFormatTable) {
    const E::FormatEntry* pEntry = E::FindExportFormat("andi");
    ASSERT_NE(pEntry, nullptr);
    EXPECT_THAT(E::ExportFormatNames(), ::testing::HasSubstr("andi"));
}

}  // namespace
}  // namespace DuzU2Test
