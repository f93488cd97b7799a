// mzML exports proven by the software that reads them: `duzu2 export --format mzml` on the demo
// acquisition and on small acquisitions made for the purpose, with every combination of
// compression and precision, in seconds and in minutes with the time offsets applied; each file
// validated by xmllint against Debian's mzML_idx_1_10.xsd and by OpenMS's FileInfo (its semantic
// rules broken only as docs/cli.md lists), read back value for value with pymzml (Debian's
// python3), its checksum and index offsets checked byte by byte, and its vocabulary terms looked
// up in psi-ms.obo and unit.obo. And the failures: an acquisition that cannot be read gives the
// error the other formats give, and no mzML file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "tests/tools/CliRunner.h"

namespace DuzU2Test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string s_Python = "/usr/bin/python3";
const std::string s_Xmllint = "/usr/bin/xmllint";
const std::string s_FileInfo = "/usr/bin/FileInfo";
const fs::path s_Schema = "/usr/share/openms/SCHEMAS/mzML_idx_1_10.xsd";
const fs::path s_PsiMs = "/usr/share/openms/CV/psi-ms.obo";
const fs::path s_UnitOntology = "/usr/share/openms/CV/unit.obo";
const fs::path s_Scripts = DUZU2_MZML_SCRIPTS_DIR;
const fs::path s_CliDoc = DUZU2_CLI_DOC;

constexpr float s_Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float s_Inf = std::numeric_limits<float>::infinity();

struct Options {
    const char* pszCompression;
    const char* pszPrecision;
    bool bMinutesAndOffsets = false;  // --minutes --apply-offsets
};
constexpr Options s_AllOptions[] = {{"none", "64"}, {"none", "32"},       {"zlib", "64"},
                                    {"zlib", "32"}, {"none", "64", true}, {"zlib", "32", true}};

// The semantic validator's messages that docs/cli.md lists as remaining ("What the validator
// still reports"): each message exactly as FileInfo prints it, and how often the demo gives it.
std::map<std::string, int> DocumentedValidatorMessages() {
    std::ifstream in(s_CliDoc);
    std::map<std::string, int> messages;
    bool bTable = false;
    for (std::string sLine; std::getline(in, sLine);) {
        if (sLine.starts_with("| `FileInfo -v` message |")) {
            bTable = true;
            continue;
        }
        if (!bTable || sLine.starts_with("|---")) continue;
        if (!sLine.starts_with("| `")) break;
        const std::size_t nEnd = sLine.find("` |", 3);
        if (nEnd == std::string::npos) break;
        messages[sLine.substr(3, nEnd - 3)] = std::atoi(sLine.c_str() + nEnd + 3);
    }
    return messages;
}

// The messages of `FileInfo -in FILE -v` and how often each occurred: FileInfo prints a message
// once and, when it occurred more often, "<Error: x> occurred 4 times".
std::map<std::string, int> ValidatorMessages(const std::string& sOutput) {
    std::map<std::string, int> messages;
    std::istringstream lines(sOutput);
    for (std::string sLine; std::getline(lines, sLine);) {
        const std::size_t nOccurred = sLine.rfind("> occurred ");
        if (sLine.starts_with("<") && nOccurred != std::string::npos) {
            messages[sLine.substr(1, nOccurred - 1)] =
                std::atoi(sLine.c_str() + nOccurred + std::string_view("> occurred ").size());
        } else if (sLine.starts_with("Error: ") || sLine.starts_with("Warning: ")) {
            messages.try_emplace(sLine, 1);
        }
    }
    return messages;
}

// Every row of the term table, hostile values, texts that need escaping or replacing, a trace
// whose times and values differ in length, spectra with NaN and infinities.
std::string WriteEveryKind(AcquisitionBuilder& acq) {
    acq.Detector(0, 1, 254, "UV1").Instrument(1, "LC <UV> & \"co\"");
    acq.Detector(1, 2, 0,
                 "DAD\x01"
                 "1")
        .Instrument(2, "LC DAD");
    acq.Detector(2, 3, 0, "TIC").Instrument(3, "MS");
    acq.Detector(3, 4, 0, "A1").Instrument(4, "ANALOG ONLY");
    acq.FlowRate(0.5).InstrumentOffsets(3.0, 4.0);
    acq.TimeTrace(16, {0.0f, 0.5f, 1.0f, 1.5f}).Trace(4, {1.5f, s_Nan, s_Inf, -s_Inf});
    acq.TimeTrace(32, {0.0f, 0.25f, 0.5f}).Trace(2, {-0.0f, FLT_MAX, FLT_TRUE_MIN});
    acq.TimeTrace(64, {0.0f, 1.0f}).Trace(128, {100.0f, 2.5e9f});
    acq.Trace(1, {7.0f, 8.0f, -1e-20f}, 2.0);
    acq.Trace(4, {1.0f, 2.0f, 3.0f});  // past the last detector entry; four times, three values
    acq.TimeTrace(257, {0.0f, 0.1f, 0.2f});
    acq.Trace(258, {100.0f, 110.5f, s_Nan})
        .Trace(259, {1.0f, FLT_MAX, 0.001f})
        .Trace(260, {50.25f, -s_Inf, 0.0f});
    acq.Trace(261, {0.5f, 0.25f, 0.001f});
    acq.Trace(262, {95.0f, 50.0f, 5.0f})
        .Trace(263, {5.0f, 50.0f, 95.0f})
        .Trace(264, {0.0f, 0.0f, 0.0f})
        .Trace(265, {0.0f, s_Nan, 0.0f});
    acq.Spectra(0x101, 200.0, 400.0, 3, 0.0, 1.0);
    acq.Spectrum({1.0f, s_Nan, s_Inf}, 100.0)
        .Spectrum({-s_Inf, -0.0f, 3.5f}, 200.0)
        .Spectrum({0.0f, 0.0f, 0.0f}, 300.0);
    acq.Kws(10.0, 20.0)
        .SampleInfo("<SampleInfo><Name>a &amp; b</Name><Vial pos=\"1\">P1</Vial></SampleInfo>");
    return acq.Write();
}

// Time traces only: no trace is declared and there are no spectra.
std::string WriteNothingDeclared(AcquisitionBuilder& acq) {
    acq.TimeTrace(16, {0.0f, 1.0f}).TimeTrace(257, {0.0f, 1.0f});
    return acq.Write();
}

// Pump traces, without sample information, .kws file or spectra; sampleinfo.xml not XML.
std::string WritePumpsOnly(AcquisitionBuilder& acq) {
    acq.FlowRate(1.0);
    acq.TimeTrace(257, {0.0f, 0.5f, 1.0f, 1.5f})
        .Trace(258, {200.0f, 201.5f, 199.0f, 200.0f})
        .Trace(261, {1.0f, 1.0f, 1.0f, 1.0f});
    acq.SampleInfo("<!DOCTYPE s [<!ENTITY x \"y\">]><s>&x;</s>");
    return acq.Write();
}

class MzmlClients : public ::testing::Test {
protected:
    // Exports `acq` with the options, checks the file with every client and returns its bytes.
    std::string ExportAndCheck(const fs::path& acq, const std::string& sBase,
                               const Options& options, bool bSpectra) {
        const std::string sLabel = sBase + "-" + Label(options);
        SCOPED_TRACE(sLabel);
        const fs::path out = m_scratch / ("out-" + sLabel);
        const RunResult exported = ExportMzml(acq, out, options);
        EXPECT_EQ(exported.iExitStatus, 0) << exported.sErr;
        const fs::path mzml = out / (sBase + ".mzML");
        if (!fs::exists(mzml)) {
            ADD_FAILURE() << "no " << mzml;
            return {};
        }
        const fs::path expected = ExpectedJson(acq, sBase, bSpectra, options.bMinutesAndOffsets);
        ExpectSucceeds({s_Xmllint, "--noout", "--schema", s_Schema.string(), mzml.string()});
        ExpectSucceeds({s_Python, (s_Scripts / "read_back.py").string(), mzml.string(),
                        (expected / "traces.json").string(),
                        bSpectra ? (expected / "spectra.json").string() : "-",
                        options.pszPrecision});
        ExpectSucceeds({s_Python, (s_Scripts / "check_terms.py").string(), mzml.string(),
                        s_PsiMs.string(), s_UnitOntology.string()});
        const std::string sBytes = ReadFileBytes(mzml);
        if (sBytes.find("<indexedmzML") != std::string::npos) {
            ExpectSucceeds({s_Python, (s_Scripts / "check_index.py").string(), mzml.string()});
        }
        ExpectOpenmsValidates(mzml);
        return sBytes;
    }

    // The options in words, for labels and directory names: "zlib-32-minutes".
    static std::string Label(const Options& options) {
        return std::string(options.pszCompression) + "-" + options.pszPrecision +
               (options.bMinutesAndOffsets ? "-minutes" : "");
    }

    // `duzu2 export ACQ -o OUT --format mzml` with the options.
    static RunResult ExportMzml(const fs::path& acq, const fs::path& out, const Options& options) {
        std::vector<std::string> arrArgs{"export",
                                         acq.string(),
                                         "-o",
                                         out.string(),
                                         "--format",
                                         "mzml",
                                         "--mzml-compression",
                                         options.pszCompression,
                                         "--mzml-precision",
                                         options.pszPrecision};
        if (options.bMinutesAndOffsets)
            arrArgs.insert(arrArgs.end(), {"--minutes", "--apply-offsets"});
        return RunDuzu2(arrArgs);
    }

    // traces.json and spectra.json of the acquisition as `duzu2 trace` and `duzu2 spectra` give
    // them, in minutes with the offsets applied when asked.
    fs::path ExpectedJson(const fs::path& acq, const std::string& sBase, bool bSpectra,
                          bool bMinutesAndOffsets) {
        const std::vector<std::string> arrTimes =
            bMinutesAndOffsets ? std::vector<std::string>{"--minutes", "--apply-offsets"}
                               : std::vector<std::string>{};
        const fs::path dir =
            m_scratch / ("expected-" + sBase + (bMinutesAndOffsets ? "-minutes" : ""));
        if (fs::exists(dir)) return dir;
        fs::create_directories(dir);
        const RunResult declarations = RunDuzu2({"traces", acq.string(), "--json"});
        EXPECT_EQ(declarations.iExitStatus, 0) << declarations.sErr;
        const std::size_t nTraces = nlohmann::json::parse(declarations.sOut)["declarations"].size();
        if (nTraces == 0) {
            std::ofstream(dir / "traces.json") << R"({"traces": []})";
        } else {
            std::vector<std::string> arrArgs{"trace", acq.string()};
            for (std::size_t i = 0; i < nTraces; ++i) arrArgs.push_back(std::to_string(i));
            arrArgs.insert(arrArgs.end(),
                           {"--format", "json", "-o", (dir / "traces.json").string()});
            arrArgs.insert(arrArgs.end(), arrTimes.begin(), arrTimes.end());
            const RunResult traces = RunDuzu2(arrArgs);
            EXPECT_EQ(traces.iExitStatus, 0) << traces.sErr;
        }
        if (bSpectra) {
            std::vector<std::string> arrArgs{
                "spectra", acq.string(), "--format", "json", "-o", (dir / "spectra.json").string()};
            arrArgs.insert(arrArgs.end(), arrTimes.begin(), arrTimes.end());
            const RunResult spectra = RunDuzu2(arrArgs);
            EXPECT_EQ(spectra.iExitStatus, 0) << spectra.sErr;
        }
        return dir;
    }

    static void ExpectSucceeds(const std::vector<std::string>& arrArgs) {
        const RunResult result = RunProgram(arrArgs);
        EXPECT_EQ(result.iExitStatus, 0)
            << arrArgs[0] << " " << (arrArgs.size() > 1 ? arrArgs[1] : "") << ":\n"
            << result.sOut << result.sErr;
    }

    // OpenMS's own validation: the schema passes, and the semantic rules are broken only where the
    // vocabulary has no term to give, as docs/cli.md lists. Returns the messages and their counts.
    static std::map<std::string, int> ExpectOpenmsValidates(const fs::path& mzml) {
        const RunResult result = RunProgram({s_FileInfo, "-in", mzml.string(), "-v"});
        EXPECT_THAT(result.sOut, HasSubstr("Success - the file is valid!"))
            << result.sOut << result.sErr;
        const std::map<std::string, int> documented = DocumentedValidatorMessages();
        EXPECT_FALSE(documented.empty()) << "no validator messages listed in " << s_CliDoc;
        const std::map<std::string, int> messages = ValidatorMessages(result.sOut + result.sErr);
        for (const auto& [sMessage, n] : messages) {
            EXPECT_TRUE(documented.contains(sMessage))
                << "FileInfo reports what docs/cli.md does not list: " << sMessage;
        }
        return messages;
    }

    fs::path Demo() {
        const fs::path demo = m_scratch / "demo";
        if (!fs::exists(demo)) {
            const RunResult result = RunDuzu2({"demo", demo.string()});
            EXPECT_EQ(result.iExitStatus, 0) << result.sErr;
        }
        return demo;
    }

    ScratchDir m_scratch;  // acquisitions, exports, expectations
};

TEST_F(MzmlClients, TheDemoAcquisitionInEveryOption) {
    const fs::path demo = Demo();
    for (const Options& options : s_AllOptions) {
        const std::string sBytes = ExportAndCheck(demo, "demo", options, true);
        EXPECT_THAT(sBytes, HasSubstr("<spectrumList count=\"600\""));
        EXPECT_THAT(sBytes, HasSubstr("<chromatogramList count=\"13\""));
        EXPECT_THAT(sBytes,
                    HasSubstr(std::string("name=\"") +
                              (options.pszCompression == std::string("zlib") ? "zlib compression"
                                                                             : "no compression")));
        EXPECT_THAT(sBytes,
                    HasSubstr(std::string("name=\"") + options.pszPrecision + "-bit float\""));
    }
}

TEST_F(MzmlClients, TheDemoGivesEachKindOfTraceItsTerms) {
    const std::string sBytes = ExportAndCheck(Demo(), "demo", s_AllOptions[0], true);
    // In table order: UV, UV, DAD, MS, analog input, three pressures, flow, four solvents.
    const std::vector<std::string> arrTypes{"MS:1000812", "MS:1000812", "MS:1000812", "MS:1000235",
                                            "MS:1000811", "MS:1003019", "MS:1003019", "MS:1003019",
                                            "MS:1003020", "MS:1003020", "MS:1003020", "MS:1003020",
                                            "MS:1003020"};
    const std::vector<std::string> arrArrays{"MS:1000515", "MS:1000515", "MS:1000515", "MS:1000515",
                                             "MS:1000515", "MS:1000821", "MS:1000821", "MS:1000821",
                                             "MS:1000820", "MS:1000786", "MS:1000786", "MS:1000786",
                                             "MS:1000786"};
    for (std::size_t i = 0; i < arrTypes.size(); ++i) {
        const std::size_t nStart = sBytes.find("<chromatogram index=\"" + std::to_string(i) + "\"");
        ASSERT_NE(nStart, std::string::npos) << i;
        const std::string sChromatogram =
            sBytes.substr(nStart, sBytes.find("</chromatogram>", nStart) - nStart);
        EXPECT_THAT(sChromatogram, HasSubstr("accession=\"" + arrTypes[i] + "\"")) << i;
        EXPECT_THAT(sChromatogram, HasSubstr("accession=\"" + arrArrays[i] + "\"")) << i;
        EXPECT_THAT(sChromatogram,
                    HasSubstr("accession=\"MS:1000595\" name=\"time array\" value=\"\" "
                              "unitCvRef=\"UO\" unitAccession=\"UO:0000010\""))
            << i;
    }
    EXPECT_THAT(sBytes, HasSubstr("name=\"non-standard data array\" value=\"Solvent A\" "
                                  "unitCvRef=\"UO\" unitAccession=\"UO:0000187\""));
    EXPECT_THAT(
        sBytes,
        HasSubstr(
            "name=\"flow rate array\" value=\"\" unitCvRef=\"UO\" unitAccession=\"UO:0000271\""));
    EXPECT_THAT(
        sBytes,
        HasSubstr(
            "name=\"pressure array\" value=\"\" unitCvRef=\"UO\" unitAccession=\"UO:0000110\""));
    EXPECT_THAT(
        sBytes,
        HasSubstr("<userParam name=\"SampleName\" type=\"xsd:string\" value=\"DuzU2 demo mix\"/>"));
    EXPECT_THAT(
        sBytes,
        HasSubstr("<userParam name=\"sampleinfo.xml\" type=\"xsd:base64Binary\" value=\"PD94bWwg"));
}

// The semantic rules of mzML (OpenMS's FileInfo -v with the rules of Debian's ms-mapping.xml):
// the demo, in seconds, in minutes with the offsets applied and zlib-compressed at 32 bits,
// breaks exactly the rules docs/cli.md lists as broken on the demo, as often as it says, and no
// other.
TEST_F(MzmlClients, TheDemoBreaksOnlyTheDocumentedSemanticRules) {
    const fs::path demo = Demo();
    std::map<std::string, int> demoRows;
    for (const auto& [sMessage, n] : DocumentedValidatorMessages()) {
        if (n > 0) demoRows[sMessage] = n;
    }
    EXPECT_FALSE(demoRows.empty());
    for (const Options& options :
         {Options{"none", "64"}, Options{"none", "64", true}, Options{"zlib", "32"}}) {
        SCOPED_TRACE(Label(options));
        const fs::path out = m_scratch / ("semantic-" + Label(options));
        const RunResult exported = ExportMzml(demo, out, options);
        ASSERT_EQ(exported.iExitStatus, 0) << exported.sErr;
        EXPECT_EQ(ExpectOpenmsValidates(out / "demo.mzML"), demoRows);
    }
}

// The peak tables (--peaks) are user parameters of the chromatograms, and the DAD band signal
// (--wavelength) one more chromatogram: the document stays valid against the schema and breaks
// no semantic rule beyond those of the demo without them.
TEST_F(MzmlClients, PeakTablesKeepTheDocumentValidAndAddNoValidatorMessage) {
    const fs::path demo = Demo();
    std::map<std::string, int> demoRows;
    for (const auto& [sMessage, n] : DocumentedValidatorMessages()) {
        if (n > 0) demoRows[sMessage] = n;
    }
    for (const bool bMinutes : {false, true}) {
        SCOPED_TRACE(bMinutes ? "minutes" : "seconds");
        const fs::path out = m_scratch / (bMinutes ? "peaks-minutes" : "peaks");
        std::vector<std::string> arrArgs{"export",   demo.string(), "-o",     out.string(),
                                         "--format", "mzml",        "--peaks"};
        // In minutes also with the DAD band signal: one more chromatogram, counted.
        if (bMinutes)
            arrArgs.insert(arrArgs.end(), {"--minutes", "--apply-offsets", "--wavelength", "254"});
        const RunResult exported = RunDuzu2(arrArgs);
        ASSERT_EQ(exported.iExitStatus, 0) << exported.sErr;
        const fs::path mzml = out / "demo.mzML";
        const std::string sBytes = ReadFileBytes(mzml);
        EXPECT_THAT(sBytes, HasSubstr("<userParam name=\"peak 5 retention time\""));
        EXPECT_THAT(sBytes, HasSubstr(bMinutes ? "<chromatogramList count=\"14\""
                                               : "<chromatogramList count=\"13\""));
        EXPECT_EQ(bMinutes, sBytes.find("id=\"trace=13\"") != std::string::npos);
        ExpectSucceeds({s_Xmllint, "--noout", "--schema", s_Schema.string(), mzml.string()});
        EXPECT_EQ(ExpectOpenmsValidates(mzml), demoRows);
    }
}

// --minutes --apply-offsets, checked against the acquisition in seconds with arithmetic of the
// check's own rather than the library's time scale (which the read-back shares): on the demo,
// whose MS trace has an offset, and on every kind of trace.
TEST_F(MzmlClients, MinutesWithOffsetsShiftAndScaleEveryTime) {
    AcquisitionBuilder acq("every");
    const std::string sUnt = WriteEveryKind(acq);
    for (const auto& [acquisition, sBase] :
         {std::pair<fs::path, std::string>{Demo(), "demo"}, {fs::path(sUnt), "every"}}) {
        SCOPED_TRACE(sBase);
        const fs::path out = m_scratch / ("minutes-" + sBase);
        const RunResult exported = ExportMzml(acquisition, out, Options{"none", "64", true});
        ASSERT_EQ(exported.iExitStatus, 0) << exported.sErr;
        const fs::path seconds = ExpectedJson(acquisition, sBase, true, false);
        ExpectSucceeds({s_Python, (s_Scripts / "check_minutes.py").string(),
                        (out / (sBase + ".mzML")).string(), (seconds / "traces.json").string(),
                        (seconds / "spectra.json").string()});
    }
}

// The method record and the run's stamps: the detector table in the instrument configurations,
// each detector chromatogram's detector and wavelength (the DAD's 230 nm too), the flow rate,
// the start time the ANDI files stamp, the sample's name.
TEST_F(MzmlClients, TheDemoCarriesTheMethodAndTheRunsStamps) {
    const fs::path demo = Demo();
    // A known modification time, so that the stamp is seen to come from the trace file.
    ASSERT_EQ(RunProgram(
                  {"/usr/bin/touch", "-d", "2024-05-06 07:08:09 UTC", (demo / "demo.unt").string()})
                  .iExitStatus,
              0);
    const fs::path out = m_scratch / "method";
    const RunResult exported =
        RunDuzu2({"export", demo.string(), "-o", out.string(), "--format", "mzml,andi"});
    ASSERT_EQ(exported.iExitStatus, 0) << exported.sErr;
    const std::string sBytes = ReadFileBytes(out / "demo.mzML");
    EXPECT_THAT(sBytes, HasSubstr("sampleRef=\"sample\" startTimeStamp=\"2024-05-06T07:08:09Z\">"));
    const RunResult andi =
        RunProgram({"/usr/bin/ncdump", "-h", (out / "trace-00-uv-254nm.cdf").string()});
    EXPECT_THAT(andi.sOut, HasSubstr("dataset_date_time_stamp = \"20240506070809+0000\""));
    EXPECT_THAT(sBytes, HasSubstr("<sample id=\"sample\" name=\"DuzU2 demo mix\">"));
    EXPECT_THAT(sBytes, HasSubstr("<userParam name=\"spectrum collection id\" type=\"xsd:int\" "
                                  "value=\"0\"/>"));
    EXPECT_THAT(
        sBytes,
        HasSubstr("accession=\"MS:1000002\" name=\"sample name\" value=\"DuzU2 demo mix\""));
    EXPECT_THAT(sBytes, HasSubstr("<userParam name=\"flow rate\" type=\"xsd:double\" value=\"400\" "
                                  "unitCvRef=\"UO\" unitAccession=\"UO:0000271\""));
    const auto section = [&](const std::string& sStart, const std::string& sEnd) {
        const std::size_t n = sBytes.find(sStart);
        return n == std::string::npos ? std::string() : sBytes.substr(n, sBytes.find(sEnd, n) - n);
    };
    const std::string sNm = "\" unitCvRef=\"UO\" unitAccession=\"UO:0000018\"";
    const std::string sLc = section("value=\"DuzU2 Demo LC\"", "</instrumentConfiguration>");
    for (const char* psz : {"\"detector 0\" type=\"xsd:string\" value=\"VWD1\"",
                            "\"detector 0 wavelength\" type=\"xsd:int\" value=\"254",
                            "\"detector 1\" type=\"xsd:string\" value=\"VWD2\"",
                            "\"detector 1 wavelength\" type=\"xsd:int\" value=\"280",
                            "\"detector 2\" type=\"xsd:string\" value=\"DAD1\"",
                            "\"detector 2 kind\" type=\"xsd:string\" value=\"LC1\"",
                            "\"detector 2 wavelength\" type=\"xsd:int\" value=\"230"}) {
        EXPECT_THAT(sLc, HasSubstr(psz));
    }
    EXPECT_THAT(sLc, HasSubstr("value=\"230" + sNm));
    EXPECT_THAT(section("value=\"DuzU2 Demo MS\"", "</instrumentConfiguration>"),
                HasSubstr("\"detector 3\" type=\"xsd:string\" value=\"TIC\""));
    EXPECT_THAT(section("value=\"Analog only\"", "</instrumentConfiguration>"),
                HasSubstr("\"detector 4\" type=\"xsd:string\" value=\"AIN1\""));
    // Each detector chromatogram names the entry that describes it; pump traces name none.
    const std::vector<std::pair<std::string, std::string>> arrDetectors{
        {"VWD1", "254"}, {"VWD2", "280"}, {"DAD1", "230"}, {"TIC", ""}, {"AIN1", ""}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::string sChromatogram =
            section("<chromatogram index=\"" + std::to_string(i) + "\"", "<binaryDataArrayList");
        if (i == arrDetectors.size()) {
            EXPECT_THAT(sChromatogram, ::testing::Not(HasSubstr("\"detector\"")));
            continue;
        }
        const auto& [sName, sWavelength] = arrDetectors[i];
        EXPECT_THAT(sChromatogram,
                    HasSubstr("<userParam name=\"detector\" type=\"xsd:string\" value=\"" + sName));
        EXPECT_THAT(sChromatogram, HasSubstr("<userParam name=\"detector entry\" type=\"xsd:int\" "
                                             "value=\"" +
                                             std::to_string(i) + "\""));
        if (sWavelength.empty()) {
            EXPECT_THAT(sChromatogram, ::testing::Not(HasSubstr("detector wavelength")));
        } else {
            EXPECT_THAT(sChromatogram, HasSubstr("<userParam name=\"detector wavelength\" "
                                                 "type=\"xsd:int\" value=\"" +
                                                 sWavelength + sNm));
        }
    }
}

TEST_F(MzmlClients, EveryKindWithHostileValuesAndTexts) {
    AcquisitionBuilder acq("every");
    const std::string sUnt = WriteEveryKind(acq);
    for (const Options& options : s_AllOptions) {
        const std::string sBytes = ExportAndCheck(sUnt, "every", options, true);
        EXPECT_THAT(sBytes, HasSubstr("LC &lt;UV&gt; &amp; &quot;co&quot;"));
        EXPECT_THAT(sBytes, HasSubstr("DAD (DAD\xEF\xBF\xBD"
                                      "1)"));
        EXPECT_THAT(sBytes, HasSubstr("arrayLength=\"4\""));  // the trace whose lengths differ
        EXPECT_THAT(
            sBytes,
            HasSubstr("<userParam name=\"Name\" type=\"xsd:string\" value=\"a &amp; b\"/>"));
    }
}

TEST_F(MzmlClients, AnAcquisitionWithNothingDeclaredIsAPlainDocument) {
    AcquisitionBuilder acq("nothing");
    const std::string sUnt = WriteNothingDeclared(acq);
    const std::string sBytes = ExportAndCheck(sUnt, "nothing", s_AllOptions[0], false);
    EXPECT_EQ(sBytes.find("<indexedmzML"), std::string::npos);
    EXPECT_EQ(sBytes.find("<chromatogramList"), std::string::npos);
    EXPECT_THAT(sBytes, HasSubstr("</mzML>\n"));
}

TEST_F(MzmlClients, PumpTracesWithoutSpectraAndASampleFileThatIsNotReadable) {
    AcquisitionBuilder acq("pumps");
    const std::string sUnt = WritePumpsOnly(acq);
    for (const Options& options : s_AllOptions) {
        const std::string sBytes = ExportAndCheck(sUnt, "pumps", options, false);
        EXPECT_EQ(sBytes.find("<spectrumList"), std::string::npos);
        EXPECT_THAT(sBytes, HasSubstr("value=\"not read: the file is not well-formed XML\""));
        EXPECT_THAT(sBytes,
                    HasSubstr("<userParam name=\"sampleinfo.xml\" type=\"xsd:base64Binary\""));
    }
}

// A damaged acquisition: `--format mzml` fails exactly as `--format csv` does, and leaves nothing.
struct DamageCase {
    const char* pszName;
    const char* pszFile;  // of the demo
    double dWhere;        // the byte flipped, as a fraction of the file
};

void PrintTo(const DamageCase& c, std::ostream* pOut) {
    *pOut << c.pszName;
}

class MzmlDamaged : public MzmlClients, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(MzmlDamaged, FailsAsTheOtherFormatsDoAndWritesNothing) {
    const DamageCase& c = GetParam();
    const fs::path demo = Demo();
    const fs::path damaged = demo / c.pszFile;
    std::string sBytes = ReadFileBytes(damaged);
    const auto i = static_cast<std::size_t>(c.dWhere * static_cast<double>(sBytes.size()));
    sBytes[i] = static_cast<char>(sBytes[i] ^ 0x5A);
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << sBytes;
    const RunResult csv =
        RunDuzu2({"export", demo.string(), "-o", (m_scratch / "csv").string(), "--format", "csv"});
    const RunResult mzml = RunDuzu2(
        {"export", demo.string(), "-o", (m_scratch / "mzml").string(), "--format", "mzml"});
    EXPECT_EQ(mzml.iExitStatus, 1);
    EXPECT_EQ(mzml.iExitStatus, csv.iExitStatus);
    EXPECT_THAT(mzml.sErr, HasSubstr("duzu2: error: "));
    EXPECT_EQ(mzml.sErr, csv.sErr);
    std::size_t nFiles = 0;
    if (fs::exists(m_scratch / "mzml")) {
        for (const auto& entry : fs::directory_iterator(m_scratch / "mzml")) {
            ADD_FAILURE() << "left behind: " << entry.path();
            ++nFiles;
        }
    }
    EXPECT_EQ(nFiles, 0u);
}

const DamageCase s_DamageCases[] = {
    {"MethodBlock", "demo.unt", 0.0116},  // byte 700 of 60644: opening fails
    {"ATraceBlock", "demo.unt", 0.995},   // opening reads every trace once, and fails
    {"ASpectrum", "demo.u2", 0.5},        // fails with half the spectra written
};

INSTANTIATE_TEST_SUITE_P(Cases, MzmlDamaged, ::testing::ValuesIn(s_DamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.pszName);
                         });

}  // namespace
}  // namespace DuzU2Test
