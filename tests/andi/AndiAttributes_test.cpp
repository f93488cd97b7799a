// The global attributes of the ANDI files: sampleinfo.xml read leniently and safely, the
// standard's date-time stamp, and the table of attributes per trace kind.
#include "export/andi/AndiAttributes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "records/TraceDeclaration.h"

namespace {

namespace E = Norv::Pevo::Export;
namespace L = Norv::Pevo::Lc;
using L::DuzU2::TraceDeclaration;
using L::DuzU2::TraceDeclarationColumn;
using L::DuzU2::TraceDeclarationPumpSolvent;

E::AndiSampleInfo Read(const std::string& sXml) {
    return E::ReadAndiSampleInfo(
        std::span(reinterpret_cast<const std::uint8_t*>(sXml.data()), sXml.size()));
}

TEST(ReadAndiSampleInfo, TakesTheFieldsOfTheDemoSampleInformation) {
    const E::AndiSampleInfo sample = Read(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SampleInfo>\n  <SampleName>DuzU2 demo "
        "mix</SampleName>\n"
        "  <Vial>P1-A-01</Vial>\n  <Method>Gradient 5-95 % B</Method>\n"
        "  <InjectionVolume unit=\"\xC2\xB5L\">2</InjectionVolume>\n  "
        "<Operator>demo</Operator>\n</SampleInfo>\n");
    EXPECT_EQ(sample.sName, "DuzU2 demo mix");
    EXPECT_EQ(sample.sVial, "P1-A-01");
    EXPECT_EQ(sample.sMethod, "Gradient 5-95 % B");
    EXPECT_EQ(sample.sInjectionVolume, "2 \xC2\xB5L");
    EXPECT_EQ(sample.injectionVolumeMicroliters, 2.0);
    EXPECT_EQ(sample.sOperator, "demo");
    EXPECT_EQ(sample.sId, "");
    EXPECT_EQ(sample.sType, "");
}

struct SampleCase {
    const char* pszName;
    std::string sXml;
    std::string sSampleName;  // what comes out as the sample name
    std::string sOperator;
};

void PrintTo(const SampleCase& c, std::ostream* pOut) {
    *pOut << c.pszName;
}

class ReadAndiSampleInfoCases : public ::testing::TestWithParam<SampleCase> {};

TEST_P(ReadAndiSampleInfoCases, ReadsWhatCanBeReadAndNothingElse) {
    const SampleCase& c = GetParam();
    const E::AndiSampleInfo sample = Read(c.sXml);
    EXPECT_EQ(sample.sName, c.sSampleName);
    EXPECT_EQ(sample.sOperator, c.sOperator);
}

const SampleCase s_SampleCases[] = {
    {"Empty", "", "", ""},
    {"NotXml", "sample: mix A\noperator: Lee\n", "", ""},
    {"AnyLetterCase", "<info><SAMPLENAME>A</SAMPLENAME><operator>Lee</operator></info>", "A",
     "Lee"},
    {"PrefixedNames", "<s:i xmlns:s=\"urn:x\"><s:SampleName>A</s:SampleName></s:i>", "A", ""},
    {"TheFirstCounts", "<i><SampleName>A</SampleName><x><SampleName>B</SampleName></x></i>", "A",
     ""},
    {"NestedDeeper", "<i><a><b><SampleName> A  </SampleName></b></a><Operator>Lee</Operator></i>",
     "A", "Lee"},
    {"OnlyDirectText", "<i><SampleName>A<b>B</b>C</SampleName></i>", "AC", ""},
    {"Cdata", "<i><SampleName><![CDATA[<A>]]></SampleName></i>", "<A>", ""},
    {"CharacterReferences", "<i><SampleName>A&amp;B &#x3bc;</SampleName></i>", "A&B \xCE\xBC", ""},
    {"EntitiesAreNotExpanded",
     "<!DOCTYPE i [<!ENTITY e \"expanded\">]><i><SampleName>&e;A</SampleName></i>", "A", ""},
    {"NoExternalEntityIsRead",
     "<!DOCTYPE i [<!ENTITY e SYSTEM "
     "\"file:///etc/hostname\">]><i><SampleName>&e;A</SampleName></i>",
     "A", ""},
    {"DamagedEnd", "<i><SampleName>A</SampleName><Operator>Lee<Unclosed>", "A", "Lee"},
    {"TooLarge",
     "<i><SampleName>A</SampleName>" + std::string(E::s_MaxSampleInfoBytes, ' ') + "</i>", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadAndiSampleInfoCases, ::testing::ValuesIn(s_SampleCases),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             return std::string(info.param.pszName);
                         });

TEST(ReadAndiSampleInfo, AnEntityExpansionBombIsNotExpanded) {
    const E::AndiSampleInfo sample = Read(
        "<!DOCTYPE i [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
        "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<i><SampleName>&d;&d;&d;&d;A</SampleName></i>");
    // libxml2 may give up on such a document (its amplification guard) or keep the text around
    // the references; never the expansion.
    EXPECT_TRUE(sample.sName == "A" || sample.sName.empty()) << sample.sName.substr(0, 40);
}

TEST(ReadAndiSampleInfo, ADeepDocumentDoesNotExhaustTheStack) {
    std::string sXml;
    for (int i = 0; i < 100000; ++i) sXml += "<a>";
    sXml += "<SampleName>deep</SampleName>";
    // libxml2 stops at its nesting limit and recovers what it had; either way nothing crashes.
    const E::AndiSampleInfo sample = Read(sXml);
    EXPECT_TRUE(sample.sName == "deep" || sample.sName.empty()) << sample.sName;
}

// The injection volume as a number in microlitres: only a number >= 0 in a volume unit.
TEST(ReadAndiSampleInfo, TakesTheInjectionVolumeInMicrolitresWhenItsUnitIsAVolume) {
    const struct {
        const char* pszElement;
        std::optional<double> expected;
    } arrCases[] = {
        {"<InjectionVolume unit=\"\xC2\xB5L\">2</InjectionVolume>", 2.0},
        {"<InjectionVolume unit=\"\xCE\xBCl\">2.5</InjectionVolume>", 2.5},
        {"<InjectionVolume unit=\" uL \">10</InjectionVolume>", 10.0},
        {"<injectionvolume unit=\"mL\">0.005</injectionvolume>", 5.0},
        {"<InjectionVolume unit=\"nl\">500</InjectionVolume>", 0.5},
        {"<InjectionVolume>2</InjectionVolume>", std::nullopt},              // no unit
        {"<InjectionVolume unit=\"mg\">2</InjectionVolume>", std::nullopt},  // not a volume
        {"<InjectionVolume unit=\"uL\">two</InjectionVolume>", std::nullopt},
        {"<InjectionVolume unit=\"uL\">2 uL</InjectionVolume>", std::nullopt},
        {"<InjectionVolume unit=\"uL\">-1</InjectionVolume>", std::nullopt},
        {"<InjectionVolume unit=\"uL\">nan</InjectionVolume>", std::nullopt},
        {"<InjectionVolume unit=\"uL\"></InjectionVolume>", std::nullopt},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(Read(std::string("<i>") + c.pszElement + "</i>").injectionVolumeMicroliters,
                  c.expected)
            << c.pszElement;
    }
}

TEST(AndiText, WritesTheMicroSignAsUAndLeavesOtherTextAsItIs) {
    EXPECT_EQ(E::AndiText("2 \xC2\xB5L, 5 \xCE\xBCg/mL"), "2 uL, 5 ug/mL");
    // Other letters stay UTF-8, and so does the mu of a Greek word.
    EXPECT_EQ(E::AndiText("M\xC3\xBCller \xCE\xBC\xCE\xAD\xCE\xBB\xCE\xB9"),
              "M\xC3\xBCller \xCE\xBC\xCE\xAD\xCE\xBB\xCE\xB9");
    EXPECT_EQ(E::AndiText("\xC2"), "\xC2");
}

TEST(AndiDateTimeStamp, IsTheStandardsFormInUtc) {
    EXPECT_EQ(E::AndiDateTimeStamp(0), "19700101000000+0000");
    EXPECT_EQ(E::AndiDateTimeStamp(1798112122), "20261224113522+0000");
}

std::map<std::string, std::string> AsMap(const std::vector<E::AndiAttribute>& arrAttributes) {
    std::map<std::string, std::string> map;
    for (const auto& attribute : arrAttributes) {
        EXPECT_TRUE(map.emplace(std::string(attribute.sName), attribute.sValue).second)
            << attribute.sName;
    }
    return map;
}

E::AndiRunInfo DemoRun() {
    E::AndiRunInfo run;
    run.sample.sName = "mix";
    run.sample.sOperator = "Lee";
    run.sample.sMethod = "Gradient";
    run.sample.sId = "S-1";
    run.sample.sInjectionVolume = "2 uL";
    run.sStamp = "20261224113522+0000";
    run.sSourceFile = "run7.unt";
    run.sBaseName = "run7";
    return run;
}

TEST(AndiGlobalAttributes, CarryTheTemplatesNamesAndWhereEachComesFrom) {
    const TraceDeclaration decl("UV (254nm)", "LC UV", "", 0.25, 3, L::TraceType::Chromatogram,
                                L::Unit::DetectorSignal);
    const auto map = AsMap(E::AndiGlobalAttributes(DemoRun(), decl, "4.9.0"));
    EXPECT_EQ(map.at("dataset_completeness"), "C1");
    EXPECT_EQ(map.at("aia_template_revision"), "1.0");
    EXPECT_EQ(map.at("netcdf_revision"), "4.9.0");
    EXPECT_EQ(map.at("languages"), "English");
    EXPECT_EQ(map.at("dataset_origin"), "");
    EXPECT_EQ(map.at("dataset_date_time_stamp"), "20261224113522+0000");
    EXPECT_EQ(map.at("injection_date_time_stamp"), "20261224113522+0000");
    EXPECT_EQ(map.at("experiment_title"), "mix: UV (254nm)");
    EXPECT_EQ(map.at("operator_name"), "Lee");
    EXPECT_EQ(map.at("company_method_name"), "Gradient");
    EXPECT_EQ(map.at("source_file_reference"), "run7.unt");
    EXPECT_EQ(map.at("sample_name"), "mix");
    EXPECT_EQ(map.at("sample_id"), "S-1");
    EXPECT_EQ(map.at("sample_id_comments"), "injection volume 2 uL");
    EXPECT_EQ(map.at("detector_name"), "UV (254nm)");
    EXPECT_EQ(map.at("detector_unit"), "mAU");
    EXPECT_EQ(map.at("detection_method_name"), "UV/VIS absorbance");
    EXPECT_THAT(map.at("detection_method_comments"),
                ::testing::HasSubstr("time offset 0.25 min (not added to the times)"));
    EXPECT_EQ(map.at("raw_data_table_name"), "UV (254nm) (trace 3)");
    EXPECT_EQ(map.at("retention_unit"), "Seconds");
}

// The method's detector entry names the detector and its wavelength; the times' unit and the
// offset are as the file writes them; the micro sign of a source is written "u".
TEST(AndiGlobalAttributes, CarryTheMethodsDetectorAndHowTheTimesAreWritten) {
    const TraceDeclaration decl("DAD (DAD1)", "LC", "", 0.25, 2, L::TraceType::DadChromatogram,
                                L::Unit::DetectorSignal);
    E::MethodDetector detector;
    detector.iEntry = 2;
    detector.iKind = 1;
    detector.sName = "DAD1";
    detector.sInstrument = "Demo LC";
    detector.iWavelength = 230;
    E::AndiRunInfo run = DemoRun();
    run.sample.sInjectionVolume = "2 \xC2\xB5L";
    const auto map =
        AsMap(E::AndiGlobalAttributes(run, decl, "4.9.0", {&detector, E::TimeOptions{true, true}}));
    EXPECT_EQ(map.at("detector_name"), "DAD1");
    EXPECT_EQ(map.at("detection_method_name"), "diode array absorbance at 230 nm");
    EXPECT_THAT(map.at("detection_method_comments"),
                ::testing::HasSubstr("detector DAD1 (method entry 2, LC1, instrument Demo LC, 230 "
                                     "nm), time offset 0.25 min (added to the times)"));
    EXPECT_EQ(map.at("retention_unit"), "Minutes");
    EXPECT_EQ(map.at("sample_id_comments"), "injection volume 2 uL");
    // An entry without a wavelength (an MS detector) adds none.
    detector.iKind = 3;
    EXPECT_EQ(
        AsMap(E::AndiGlobalAttributes(run, decl, "", {&detector, {}})).at("detection_method_name"),
        "diode array absorbance");
}

TEST(AndiGlobalAttributes, WithoutSampleInformationTheTitleIsTheFilesName) {
    E::AndiRunInfo run;
    run.sBaseName = "run7";
    const TraceDeclaration decl("", "", "", 0.0, 0, L::TraceType::Chromatogram, L::Unit::None);
    const auto map = AsMap(E::AndiGlobalAttributes(run, decl, "4.9.0"));
    EXPECT_EQ(map.at("experiment_title"), "run7");
    EXPECT_EQ(map.at("sample_name"), "");
    EXPECT_EQ(map.at("raw_data_table_name"), "trace 0");
}

struct UnitCase {
    const char* pszName;
    std::string sDescription;
    L::TraceType type;
    L::Unit unit;
    std::string sUnit;
    std::string sMethod;
};

void PrintTo(const UnitCase& c, std::ostream* pOut) {
    *pOut << c.pszName;
}

class AndiDetectorCases : public ::testing::TestWithParam<UnitCase> {};

TEST_P(AndiDetectorCases, MarkEachTraceForWhatItIs) {
    const UnitCase& c = GetParam();
    const TraceDeclaration decl(c.sDescription, "", "", 0.0, 0, c.type, c.unit);
    EXPECT_EQ(E::AndiDetectorUnit(decl), c.sUnit);
    EXPECT_EQ(E::AndiDetectionMethod(decl), c.sMethod);
}

const UnitCase s_UnitCases[] = {
    {"Uv", "UV (254nm)", L::TraceType::Chromatogram, L::Unit::DetectorSignal, "mAU",
     "UV/VIS absorbance"},
    {"Dad", "DAD (DAD1)", L::TraceType::DadChromatogram, L::Unit::DetectorSignal, "mAU",
     "diode array absorbance"},
    {"DadOnAUvCode", "DAD (DAD1)", L::TraceType::Chromatogram, L::Unit::DetectorSignal, "mAU",
     "diode array absorbance"},
    {"Ms", "MS (TIC)", L::TraceType::Chromatogram128, L::Unit::DetectorSignal, "counts",
     "mass spectrometry"},
    {"MsOnAUvCode", "MS (TIC)", L::TraceType::Chromatogram, L::Unit::DetectorSignal, "counts",
     "mass spectrometry"},
    {"Analog", "Analog Only", L::TraceType::Chromatogram, L::Unit::None, "", "analog input"},
    {"Pressure", "LC Pump 1 Pressure", L::TraceType::Pressure, L::Unit::Pressure, "bar",
     "pressure (not a detector)"},
    {"Flow", "Flow", L::TraceType::Flow, L::Unit::Flow, "uL/min", "flow (not a detector)"},
    {"Solvent", "Solvent A", L::TraceType::SolventComposition, L::Unit::SolventComposition, "%",
     "solvent composition (not a detector)"},
    {"Undescribed", "", L::TraceType::Chromatogram, L::Unit::None, "", "chromatogram"},
    {"UnknownKind", "", static_cast<L::TraceType>(77), static_cast<L::Unit>(9), "", "type_77"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AndiDetectorCases, ::testing::ValuesIn(s_UnitCases),
                         [](const ::testing::TestParamInfo<UnitCase>& info) {
                             return std::string(info.param.pszName);
                         });

TEST(AndiGlobalAttributes, NameTheColumnPumpAndSolventOfTheirTraces) {
    const TraceDeclarationColumn column("LC Column Pressure", "", "", 0.0, 7,
                                        L::TraceType::Pressure, L::Unit::Pressure, 1);
    EXPECT_THAT(AsMap(E::AndiGlobalAttributes({}, column, "")).at("detection_method_comments"),
                ::testing::HasSubstr("kind pressure, unit pressure, column 1"));
    const TraceDeclarationPumpSolvent solvent("Solvent B", "", "", 0.0, 10,
                                              L::TraceType::SolventComposition,
                                              L::Unit::SolventComposition, 1, 2);
    EXPECT_THAT(AsMap(E::AndiGlobalAttributes({}, solvent, "")).at("detection_method_comments"),
                ::testing::HasSubstr("pump 1, solvent 2"));
}

}  // namespace
