// MzmlWriter through the export library, as a host calls it: the document and its place in the
// export record, the same bytes for the same acquisition, and a refused target that leaves no
// file behind.
#include "export/mzml/MzmlWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "analysis/AcquisitionFiles.h"
#include "analysis/Analysis.h"
#include "export/walk/Exporter.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "tests/tools/CliRunner.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
namespace Ex = Norv::Pevo::Export;
using Norv::Pevo::Lc::DuzU2::Analysis;
using Norv::Pevo::Lc::DuzU2::LocateAcquisitionFiles;
using ::testing::HasSubstr;

class MzmlWriterExport : public ::testing::Test {
protected:
    void SetUp() override {
        m_acq.Detector(0, 1, 254, "UV1").Instrument(1, "LC");
        m_acq.FlowRate(0.5);
        m_acq.TimeTrace(16, {0.0f, 0.5f, 1.0f}).Trace(4, {1.0f, 2.0f, 3.0f});
        m_acq.TimeTrace(257, {0.0f, 1.0f}).Trace(258, {100.0f, 101.0f});
        m_sUnt = m_acq.Write();
    }

    // Exports with the options into `dir`; returns the record.
    Ex::ExportRecord Export(const fs::path& dir, Ex::ExportOptions options,
                            std::function<void(const fs::path&)> refuse = {}) {
        fs::create_directories(dir);
        Analysis analysis(m_sUnt);
        const auto files = LocateAcquisitionFiles(m_sUnt);
        Ex::ExportRecord record =
            Ex::ExportAcquisition(analysis, files, dir, options, std::move(refuse));
        analysis.Close();
        return record;
    }

    AcquisitionBuilder m_acq{"lib"};
    std::string m_sUnt;
    ScratchDir m_scratch;
};

TEST_F(MzmlWriterExport, WritesOneDocumentAndRecordsIt) {
    Ex::ExportOptions options;
    options.arrFormats = {"mzml", "csv"};
    const Ex::ExportRecord record = Export(m_scratch / "out", options);
    ASSERT_EQ(record.FirstFile("acquisition"), Ex::Mzml::MzmlWriter::FileName("lib"));
    const std::string sBytes = ReadFileBytes(m_scratch / "out" / "lib.mzML");
    EXPECT_THAT(sBytes, HasSubstr("<chromatogramList count=\"2\""));
    EXPECT_THAT(sBytes, HasSubstr("</indexedmzML>\n"));
    EXPECT_THAT(ReadFileBytes(m_scratch / "out" / "manifest.json"),
                HasSubstr("\"format\": \"mzml\""));
    EXPECT_TRUE(record.FirstFile("trace", 0).has_value());  // the CSV files from the same walk
}

TEST_F(MzmlWriterExport, TheSameAcquisitionGivesTheSameBytesAndTheOptionsChangeThem) {
    Ex::ExportOptions options;
    options.arrFormats = {"mzml"};
    Export(m_scratch / "a", options);
    options.bHelperThreads = false;  // the way a busy batch writes it: the same document
    Export(m_scratch / "b", options);
    options.mzmlPrecision = Ex::MzmlPrecision::Float32;
    Export(m_scratch / "c", options);
    const std::string sA = ReadFileBytes(m_scratch / "a" / "lib.mzML");
    EXPECT_EQ(sA, ReadFileBytes(m_scratch / "b" / "lib.mzML"));
    const std::string sC = ReadFileBytes(m_scratch / "c" / "lib.mzML");
    EXPECT_NE(sA, sC);
    EXPECT_THAT(sC, HasSubstr("name=\"32-bit float\""));
    EXPECT_THAT(sC, ::testing::Not(HasSubstr("name=\"64-bit float\"")));
}

// What the record claims for the document is what the document holds: its times' unit and
// whether the offsets were added (the values themselves are read back in MzmlClients_test).
struct TimesCase {
    bool bMinutes;
    bool bApplyOffsets;
    const char* pszUnit;           // the record's
    const char* pszUnitAccession;  // the time arrays'
};

TEST_F(MzmlWriterExport, TheRecordSaysHowTheTimesAreWritten) {
    const TimesCase arrCases[] = {
        {false, false, "s", "UO:0000010"},
        {true, false, "min", "UO:0000031"},
        {false, true, "s", "UO:0000010"},
        {true, true, "min", "UO:0000031"},
    };
    for (const TimesCase& c : arrCases) {
        const std::string sLabel = std::string(c.pszUnit) + (c.bApplyOffsets ? "-offsets" : "");
        SCOPED_TRACE(sLabel);
        Ex::ExportOptions options;
        options.arrFormats = {"mzml"};
        options.bMinutes = c.bMinutes;
        options.bApplyOffsets = c.bApplyOffsets;
        const Ex::ExportRecord record = Export(m_scratch / sLabel, options);
        ASSERT_EQ(record.arrFiles.size(), 1u);
        EXPECT_EQ(record.arrFiles[0].sFormat, "mzml");
        EXPECT_EQ(record.arrFiles[0].sTimeUnit, c.pszUnit);
        EXPECT_EQ(record.arrFiles[0].bTimeOffsetsApplied, c.bApplyOffsets);
        const std::string sBytes = ReadFileBytes(m_scratch / sLabel / "lib.mzML");
        EXPECT_THAT(sBytes, HasSubstr(std::string("name=\"time array\" value=\"\" unitCvRef=\"UO\" "
                                                  "unitAccession=\"") +
                                      c.pszUnitAccession + "\""));
        EXPECT_EQ(sBytes.find("time offset added to their times") != std::string::npos,
                  c.bApplyOffsets);
    }
}

TEST_F(MzmlWriterExport, ARefusedTargetRaisesAndLeavesNothing) {
    Ex::ExportOptions options;
    options.arrFormats = {"mzml"};
    const fs::path dir = m_scratch / "refused";
    auto refuse = [](const fs::path& path) {
        if (path.extension() == ".mzML") throw std::invalid_argument("refused " + path.string());
    };
    EXPECT_THROW(Export(dir, options, refuse), std::invalid_argument);
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace DuzU2Test
