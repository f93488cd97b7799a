// The mzML term table: every accession and name the writer uses exists, spelled the same, in the
// vocabularies Debian's openms-common ships (psi-ms.obo, unit.obo), each term sits where mzML
// wants it (chromatogram types, arrays, units the array allows), and each kind of declaration
// gets its row.
#include "export/mzml/MzmlTerms.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "records/TraceDeclaration.h"

namespace Norv::Pevo::Export::Mzml {
namespace {

using Lc::TraceType;
using Lc::Unit;
using Lc::DuzU2::TraceDeclaration;
using Lc::DuzU2::TraceDeclarationColumn;
using Lc::DuzU2::TraceDeclarationPump;
using Lc::DuzU2::TraceDeclarationPumpSolvent;

const std::filesystem::path s_CvDir = "/usr/share/openms/CV";

struct OboTerm {
    std::string sName;
    std::set<std::string> arrParents;  // is_a
    std::set<std::string> arrUnits;    // relationship: has_units
    bool bObsolete = false;
};

// The [Term] stanzas of an obo file, by id.
std::map<std::string, OboTerm> ReadObo(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::map<std::string, OboTerm> terms;
    std::string sLine, sId;
    bool bTerm = false;
    auto after = [&](std::string_view sKey) { return sLine.substr(sKey.size()); };
    auto firstWord = [](const std::string& s) { return s.substr(0, s.find(' ')); };
    while (std::getline(in, sLine)) {
        if (!sLine.empty() && sLine.back() == '\r') sLine.pop_back();
        if (sLine.starts_with("[")) {
            bTerm = sLine == "[Term]";
            sId.clear();
        } else if (bTerm && sLine.starts_with("id: ")) {
            sId = after("id: ");
        } else if (bTerm && !sId.empty()) {
            if (sLine.starts_with("name: "))
                terms[sId].sName = after("name: ");
            else if (sLine.starts_with("is_a: "))
                terms[sId].arrParents.insert(firstWord(after("is_a: ")));
            else if (sLine.starts_with("relationship: has_units "))
                terms[sId].arrUnits.insert(firstWord(after("relationship: has_units ")));
            else if (sLine == "is_obsolete: true")
                terms[sId].bObsolete = true;
        }
    }
    return terms;
}

class Vocabulary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pMs = std::make_unique<std::map<std::string, OboTerm>>(ReadObo(s_CvDir / "psi-ms.obo"));
        s_pUo = std::make_unique<std::map<std::string, OboTerm>>(ReadObo(s_CvDir / "unit.obo"));
    }
    static void TearDownTestSuite() {
        s_pMs.reset();
        s_pUo.reset();
    }

    static const OboTerm* Find(const CvTerm& term) {
        const auto& terms = term.sCvRef == "UO" ? *s_pUo : *s_pMs;
        const auto it = terms.find(std::string(term.sAccession));
        return it == terms.end() ? nullptr : &it->second;
    }
    // Whether `sId` is `sAncestor` or below it through is_a.
    static bool Descends(const std::string& sId, const std::string& sAncestor) {
        if (sId == sAncestor) return true;
        const auto it = s_pMs->find(sId);
        if (it == s_pMs->end()) return false;
        for (const auto& sParent : it->second.arrParents) {
            if (Descends(sParent, sAncestor)) return true;
        }
        return false;
    }

    static inline std::unique_ptr<std::map<std::string, OboTerm>> s_pMs;
    static inline std::unique_ptr<std::map<std::string, OboTerm>> s_pUo;
};

TEST_F(Vocabulary, TheFilesAreTheOnesOpenmsCommonShips) {
    ASSERT_GT(s_pMs->size(), 1000u) << "psi-ms.obo missing or unreadable (install openms-common)";
    ASSERT_GT(s_pUo->size(), 100u) << "unit.obo missing or unreadable";
}

TEST_F(Vocabulary, EveryTermExistsWithItsNameAndIsNotObsolete) {
    for (const CvTerm* pTerm : AllTerms()) {
        const OboTerm* pObo = Find(*pTerm);
        ASSERT_NE(pObo, nullptr) << pTerm->sAccession << " is not in the vocabulary";
        EXPECT_EQ(pObo->sName, pTerm->sName) << pTerm->sAccession;
        EXPECT_FALSE(pObo->bObsolete) << pTerm->sAccession;
        EXPECT_TRUE(pTerm->sAccession.starts_with(std::string(pTerm->sCvRef) + ":"))
            << pTerm->sAccession;
    }
}

TEST_F(Vocabulary, EachRowHasATypeAnArrayAndAUnitTheArrayAllows) {
    for (const TraceTerms& row : TraceTable()) {
        SCOPED_TRACE(std::string(row.sKind));
        EXPECT_TRUE(Descends(std::string(row.pChromatogramType->sAccession), "MS:1000626"));
        EXPECT_EQ(row.bFileContent,
                  Descends(std::string(row.pChromatogramType->sAccession), "MS:1000524"));
        EXPECT_TRUE(Descends(std::string(row.pValueArray->sAccession), "MS:1000513"));
        const OboTerm* pArray = Find(*row.pValueArray);
        ASSERT_NE(pArray, nullptr);
        if (row.pValueUnit && !pArray->arrUnits.empty()) {
            EXPECT_TRUE(pArray->arrUnits.contains(std::string(row.pValueUnit->sAccession)))
                << row.pValueUnit->sAccession;
        }
        // A fallback stands only where the vocabulary has no unit to give.
        EXPECT_TRUE(row.pValueUnit == nullptr || row.sUnitFallback.empty());
    }
    for (const CvTerm* pArray : {&Terms::s_TimeArray, &Terms::s_WavelengthArray}) {
        EXPECT_TRUE(Descends(std::string(pArray->sAccession), "MS:1000513"));
    }
    EXPECT_TRUE(Find(Terms::s_TimeArray)->arrUnits.contains("UO:0000010"));
    EXPECT_TRUE(Find(Terms::s_WavelengthArray)->arrUnits.contains("UO:0000018"));
    EXPECT_TRUE(Find(Terms::s_ScanStartTime)->arrUnits.contains("UO:0000010"));
    // With --minutes: the time array and the scan start time allow minutes too.
    EXPECT_TRUE(
        Find(Terms::s_TimeArray)->arrUnits.contains(std::string(Terms::s_Minute.sAccession)));
    EXPECT_TRUE(
        Find(Terms::s_ScanStartTime)->arrUnits.contains(std::string(Terms::s_Minute.sAccession)));
    // The spectra's intensities are absorbances, in the unit the intensity array allows.
    EXPECT_TRUE(Find(Terms::s_IntensityArray)
                    ->arrUnits.contains(std::string(Terms::s_AbsorbanceUnit.sAccession)));
    // The parameter files' format term is a file format, the sample name a sample attribute.
    EXPECT_TRUE(Descends(std::string(Terms::s_ParameterFile.sAccession), "MS:1000560"));
    EXPECT_TRUE(Descends(std::string(Terms::s_SampleName.sAccession), "MS:1000548"));
    EXPECT_TRUE(Descends("MS:1000806", "MS:1000559"));  // absorption spectrum is a spectrum type
}

TEST_F(Vocabulary, HasNoTermForTheFallbacks) {
    // Where these appear, the table's fallbacks must be revisited.
    for (const auto& [sId, term] : *s_pUo) {
        EXPECT_NE(term.sName, "milliabsorbance unit") << sId;
    }
}

struct KindCase {
    const char* pszName;
    std::shared_ptr<Lc::ITraceDeclaration> pDecl;
    MzmlTraceKind kind;
    const char* pszType;   // chromatogram type accession
    const char* pszArray;  // value array accession
};

void PrintTo(const KindCase& c, std::ostream* pOut) {
    *pOut << c.pszName;
}

class TraceKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(TraceKinds, EachDeclarationGetsItsRow) {
    const KindCase& c = GetParam();
    EXPECT_EQ(ClassifyTrace(*c.pDecl), c.kind);
    const TraceTerms& terms = TermsForTrace(*c.pDecl);
    EXPECT_EQ(terms.kind, c.kind);
    EXPECT_EQ(terms.pChromatogramType->sAccession, c.pszType);
    EXPECT_EQ(terms.pValueArray->sAccession, c.pszArray);
}

template <class T, class... Args>
std::shared_ptr<Lc::ITraceDeclaration> Decl(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

const KindCase s_KindCases[] = {
    {"Uv",
     Decl<TraceDeclaration>("UV (254nm)", "LC", "", 0.0, 0, TraceType::Chromatogram,
                            Unit::DetectorSignal),
     MzmlTraceKind::UvDetector, "MS:1000812", "MS:1000515"},
    {"UvOfCode128",
     Decl<TraceDeclaration>("UV (280nm)", "LC", "", 0.0, 0, TraceType::Chromatogram128,
                            Unit::DetectorSignal),
     MzmlTraceKind::UvDetector, "MS:1000812", "MS:1000515"},
    {"Dad",
     Decl<TraceDeclaration>("DAD (DAD1)", "LC", "", 0.0, 0, TraceType::DadChromatogram,
                            Unit::DetectorSignal),
     MzmlTraceKind::DadDetector, "MS:1000812", "MS:1000515"},
    {"Ms",
     Decl<TraceDeclaration>("MS (TIC)", "MS", "", 0.1, 0, TraceType::Chromatogram128,
                            Unit::DetectorSignal),
     MzmlTraceKind::MsDetector, "MS:1000235", "MS:1000515"},
    {"DadDescribedAsMs",
     Decl<TraceDeclaration>("MS (x)", "MS", "", 0.0, 0, TraceType::DadChromatogram,
                            Unit::DetectorSignal),
     MzmlTraceKind::MsDetector, "MS:1000235", "MS:1000515"},
    {"Analog",
     Decl<TraceDeclaration>("Analog Only", "Analog Input", "", 0.0, 0, TraceType::Chromatogram,
                            Unit::None),
     MzmlTraceKind::AnalogInput, "MS:1000811", "MS:1000515"},
    {"NoDetectorEntry",
     Decl<TraceDeclaration>("", "", "", 0.0, 0, TraceType::ChromatogramNoTimeTrace, Unit::None),
     MzmlTraceKind::DetectorWithoutEntry, "MS:1000811", "MS:1000515"},
    {"Pump1",
     Decl<TraceDeclarationPump>("LC Pump 1 Pressure", "", "", 0.0, 0, TraceType::Pressure,
                                Unit::Pressure, 1),
     MzmlTraceKind::Pump1Pressure, "MS:1003019", "MS:1000821"},
    {"Pump2",
     Decl<TraceDeclarationPump>("LC Pump 2 Pressure", "", "", 0.0, 0, TraceType::Pressure,
                                Unit::Pressure, 2),
     MzmlTraceKind::Pump2Pressure, "MS:1003019", "MS:1000821"},
    {"Column",
     Decl<TraceDeclarationColumn>("LC Column Pressure", "", "", 0.0, 0, TraceType::Pressure,
                                  Unit::Pressure, 1),
     MzmlTraceKind::ColumnPressure, "MS:1003019", "MS:1000821"},
    {"Flow", Decl<TraceDeclaration>("Flow", "", "", 0.0, 0, TraceType::Flow, Unit::Flow),
     MzmlTraceKind::Flow, "MS:1003020", "MS:1000820"},
    {"SolventA",
     Decl<TraceDeclarationPumpSolvent>("Solvent A", "", "", 0.0, 0, TraceType::SolventComposition,
                                       Unit::SolventComposition, 1, 1),
     MzmlTraceKind::SolventA, "MS:1003020", "MS:1000786"},
    {"SolventD",
     Decl<TraceDeclarationPumpSolvent>("Solvent D", "", "", 0.0, 0, TraceType::SolventComposition,
                                       Unit::SolventComposition, 1, 4),
     MzmlTraceKind::SolventD, "MS:1003020", "MS:1000786"},
    {"NoKindNoUnit",
     Decl<TraceDeclaration>("Unknown trace", "", "", 0.0, 0, TraceType::None, Unit::None),
     MzmlTraceKind::Other, "MS:1000811", "MS:1000515"},
    {"UnlistedUnit",
     Decl<TraceDeclaration>("x", "", "", 0.0, 0, static_cast<TraceType>(77), static_cast<Unit>(99)),
     MzmlTraceKind::Other, "MS:1000811", "MS:1000515"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TraceKinds, ::testing::ValuesIn(s_KindCases),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.pszName);
                         });

TEST(TraceTable, HasARowPerKindInOrder) {
    const auto table = TraceTable();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(MzmlTraceKind::Other) + 1);
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(table[i].kind), i);
}

TEST(TraceTable, NamesASolventArrayAfterItsDeclaration) {
    EXPECT_EQ(
        NonStandardArrayName(TraceDeclaration(
            "Solvent B", "", "", 0.0, 0, TraceType::SolventComposition, Unit::SolventComposition)),
        "Solvent B");
    EXPECT_EQ(NonStandardArrayName(TraceDeclaration(
                  "", "", "", 0.0, 0, TraceType::SolventComposition, Unit::SolventComposition)),
              "solvent composition");
}

TEST(TraceTable, PascalPerBarIsExactForEveryFloatPressure) {
    for (const float f : {0.0f, 1.0f, 123.456f, 1e-30f, 3.0e33f, 0.1f, 987654.3f, -5.5f}) {
        const double dPa = static_cast<double>(f) * s_PascalPerBar;
        EXPECT_EQ(dPa / s_PascalPerBar, static_cast<double>(f)) << f;
        EXPECT_EQ(std::fma(static_cast<double>(f), s_PascalPerBar, -dPa), 0.0)
            << f;  // the product is exact
    }
}

TEST(TraceTable, AbsorbanceUnitsGiveEveryFloatMauBack) {
    // The module's absorbances are floats widened to doubles; the quotient is one rounding away
    // from the exact AU, so its product with 1000, rounded to a float, is the float again.
    for (const float f : {0.0f, -0.0f, 1.0f, 123.456f, 0.1f, -2.5e-3f, FLT_TRUE_MIN, FLT_MIN,
                          FLT_MAX, -FLT_MAX, 987654.3f, 16777215.0f}) {
        const double dAu = static_cast<double>(f) / s_MauPerAu;
        EXPECT_EQ(static_cast<float>(dAu * s_MauPerAu), f) << f;
        EXPECT_EQ(std::signbit(dAu), std::signbit(f)) << f;
    }
}

}  // namespace
}  // namespace Norv::Pevo::Export::Mzml
