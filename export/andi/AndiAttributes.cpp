#include "export/andi/AndiAttributes.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "export/format/ExportVersion.h"
#include "host/HostNames.h"
#include "host/NumberFormat.h"
#include "host/SampleInfoFields.h"

namespace Norv::Pevo::Export {
namespace {

using Lc::ITraceDeclaration;
using Lc::TraceType;
using Lc::Unit;

std::string Trimmed(const std::string& s) {
    const auto nFirst = s.find_first_not_of(" \t\r\n");
    if (nFirst == std::string::npos) return {};
    return s.substr(nFirst, s.find_last_not_of(" \t\r\n") - nFirst + 1);
}

std::string FieldText(const SampleInfoDocument& doc, std::string_view sName) {
    const SampleInfoElement* p = FindSampleInfoElement(doc, sName, NameCase::Any);
    return p ? p->sText : std::string();
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool StartsWith(std::string_view s, std::string_view sPrefix) {
    return s.substr(0, sPrefix.size()) == sPrefix;
}

enum class DetectorKind { Uv, Dad, Ms, Analog, Pressure, Flow, Solvent, Other };

DetectorKind KindOf(const ITraceDeclaration& decl) {
    // A mass spectrometer's chromatogram is "MS (...)" whatever its code (a DAD or a code-128
    // trace on an MS entry included); a code-128 trace on an LC entry is a UV trace.
    if (IsMassSpectrometerTrace(decl)) return DetectorKind::Ms;
    switch (decl.Type()) {
        case TraceType::DadChromatogram:
            return DetectorKind::Dad;
        case TraceType::Pressure:
            return DetectorKind::Pressure;
        case TraceType::Flow:
            return DetectorKind::Flow;
        case TraceType::SolventComposition:
            return DetectorKind::Solvent;
        default:
            break;
    }
    // Chromatograms of other codes: the module's descriptions say which detector gave them.
    const std::string& sDescription = decl.Description();
    if (decl.TraceUnit() == Unit::DetectorSignal) {
        if (StartsWith(sDescription, "UV (")) return DetectorKind::Uv;
        if (StartsWith(sDescription, "DAD (")) return DetectorKind::Dad;
    }
    if (sDescription == "Analog Only") return DetectorKind::Analog;
    return DetectorKind::Other;
}

// Microlitres per one of the unit attribute's volume units, 0 for anything else.
double MicrolitersPer(std::string_view sUnit) {
    const std::string s = AndiText(sUnit);  // "µL" and "μL" are "uL" from here
    std::string sLower;
    for (const char c : s) sLower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (sLower == "ul") return 1.0;
    if (sLower == "ml") return 1e3;
    if (sLower == "nl") return 1e-3;
    if (sLower == "l") return 1e6;
    return 0.0;
}

// The volume of "2" in "uL" in microlitres, or none.
std::optional<double> InjectionVolume(const std::string& sText, std::string_view sUnit) {
    const double dPer = MicrolitersPer(sUnit);
    if (dPer == 0.0 || sText.empty()) return std::nullopt;
    double d = 0.0;
    const char* pEnd = sText.data() + sText.size();
    const auto [p, ec] = std::from_chars(sText.data(), pEnd, d);
    if (ec != std::errc() || p != pEnd || !std::isfinite(d) || d < 0.0) return std::nullopt;
    return d * dPer;
}

// The method's detector entry, its instrument only where the declaration names another.
std::string DetectorComment(const MethodDetector& detector, const ITraceDeclaration& decl) {
    std::string s = "detector " + detector.sName + " (method entry " +
                    std::to_string(detector.iEntry) + ", " + std::string(detector.KindName());
    if (!detector.sInstrument.empty() && detector.sInstrument != decl.Instrument())
        s += ", instrument " + detector.sInstrument;
    if (detector.HasWavelength()) s += ", " + std::to_string(detector.iWavelength) + " nm";
    return s + ")";
}

std::string DetectionComments(const ITraceDeclaration& decl, const AndiTraceInfo& trace) {
    std::string s = "trace " + std::to_string(decl.TraceId()) + ", kind " +
                    TraceTypeName(decl.Type()) + ", unit " + UnitName(decl.TraceUnit());
    if (const auto* pColumn = dynamic_cast<const Lc::ITraceDeclarationColumn*>(&decl)) {
        s += ", column " + std::to_string(pColumn->Column());
    }
    if (const auto* pPump = dynamic_cast<const Lc::ITraceDeclarationPump*>(&decl)) {
        s += ", pump " + std::to_string(pPump->Pump());
    }
    if (const auto* pSolvent = dynamic_cast<const Lc::ITraceDeclarationPumpSolvent*>(&decl)) {
        s += ", solvent " + std::to_string(pSolvent->Solvent());
    }
    if (!decl.Instrument().empty()) s += ", instrument " + decl.Instrument();
    if (!decl.InstrumentId().empty()) s += ", instrument id " + decl.InstrumentId();
    if (trace.pDetector) s += ", " + DetectorComment(*trace.pDetector, decl);
    s += ", time offset " + FormatNumber(decl.TimeOffset()) + " " + std::string(s_TimeOffsetUnit) +
         (trace.times.bApplyOffsets ? " (added to the times)" : " (not added to the times)");
    return s;
}

std::string JoinedComments(const AndiSampleInfo& sample) {
    std::string s = sample.sComment;
    if (!sample.sInjectionVolume.empty()) {
        if (!s.empty()) s += "; ";
        s += "injection volume " + sample.sInjectionVolume;
    }
    return s;
}

std::string ExperimentTitle(const AndiRunInfo& run, const ITraceDeclaration& decl) {
    const std::string& sRun = run.sample.sName.empty() ? run.sBaseName : run.sample.sName;
    return decl.Description().empty() ? sRun : sRun + ": " + decl.Description();
}

std::string TraceName(const ITraceDeclaration& decl) {
    const std::string sId = "trace " + std::to_string(decl.TraceId());
    return decl.Description().empty() ? sId : decl.Description() + " (" + sId + ")";
}

}  // namespace

AndiSampleInfo ReadAndiSampleInfo(std::span<const std::uint8_t> arrBytes) {
    AndiSampleInfo sample;
    const SampleInfoDocument doc = ReadSampleInfoDocument(arrBytes);
    sample.sName = FieldText(doc, "SampleName");
    sample.sId = FieldText(doc, "SampleID");
    sample.sType = FieldText(doc, "SampleType");
    sample.sOperator = FieldText(doc, "Operator");
    sample.sMethod = FieldText(doc, "Method");
    sample.sVial = FieldText(doc, "Vial");
    sample.sComment = FieldText(doc, "Comment");
    if (const SampleInfoElement* pVolume =
            FindSampleInfoElement(doc, "InjectionVolume", NameCase::Any)) {
        sample.sInjectionVolume = pVolume->sText;
        const SampleInfoAttribute* pUnit = FindSampleInfoAttribute(*pVolume, "unit", NameCase::Any);
        const std::string sUnit = pUnit ? Trimmed(pUnit->sValue) : std::string();
        sample.injectionVolumeMicroliters = InjectionVolume(pVolume->sText, sUnit);
        if (!sample.sInjectionVolume.empty() && !sUnit.empty())
            sample.sInjectionVolume += " " + sUnit;
    }
    return sample;
}

std::string AndiDateTimeStamp(std::time_t time) {
    std::tm parts{};
    if (!::gmtime_r(&time, &parts)) return {};
    std::array<char, 32> buffer{};
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), "%Y%m%d%H%M%S+0000", &parts);
    return std::string(buffer.data(), n);
}

AndiRunInfo ReadAndiRunInfo(const Lc::DuzU2::AcquisitionFiles& files,
                            const std::optional<std::vector<std::uint8_t>>& sampleInfo) {
    AndiRunInfo run;
    if (sampleInfo) run.sample = ReadAndiSampleInfo(*sampleInfo);
    struct stat info {};
    if (::stat(files.sUntPath.c_str(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot read the time of " + files.sUntPath);
    }
    run.sStamp = AndiDateTimeStamp(info.st_mtime);
    const std::filesystem::path unt(files.sUntPath);
    run.sSourceFile = unt.filename().string();
    run.sBaseName = unt.stem().string();
    return run;
}

std::string_view AndiDetectorUnit(const ITraceDeclaration& decl) {
    switch (decl.TraceUnit()) {
        case Unit::Pressure:
            return "bar";
        case Unit::Flow:
            return "uL/min";
        case Unit::SolventComposition:
            return "%";
        case Unit::DetectorSignal:
            switch (KindOf(decl)) {
                case DetectorKind::Uv:
                case DetectorKind::Dad:
                    return "mAU";
                case DetectorKind::Ms:
                    return "counts";
                default:
                    return "";
            }
        default:
            return "";
    }
}

std::string AndiDetectionMethod(const ITraceDeclaration& decl) {
    switch (KindOf(decl)) {
        case DetectorKind::Uv:
            return "UV/VIS absorbance";
        case DetectorKind::Dad:
            return "diode array absorbance";
        case DetectorKind::Ms:
            return "mass spectrometry";
        case DetectorKind::Analog:
            return "analog input";
        case DetectorKind::Pressure:
            return "pressure (not a detector)";
        case DetectorKind::Flow:
            return "flow (not a detector)";
        case DetectorKind::Solvent:
            return "solvent composition (not a detector)";
        case DetectorKind::Other:
            break;
    }
    return TraceTypeName(decl.Type());
}

std::string AndiText(std::string_view s) {
    std::string sOut;
    sOut.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool bMicro = s[i] == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xB5';
        const bool bMu =
            s[i] == '\xCE' && i + 2 < s.size() && s[i + 1] == '\xBC' && IsAsciiLetter(s[i + 2]);
        if (bMicro || bMu) {
            sOut += 'u';
            ++i;
        } else {
            sOut += s[i];
        }
    }
    return sOut;
}

std::vector<AndiAttribute> AndiGlobalAttributes(const AndiRunInfo& run,
                                                const ITraceDeclaration& decl,
                                                std::string_view sNetcdfRevision,
                                                const AndiTraceInfo& trace) {
    const AndiSampleInfo& sample = run.sample;
    const MethodDetector* pDetector = trace.pDetector;
    std::string sMethod = AndiDetectionMethod(decl);
    if (pDetector && pDetector->HasWavelength())
        sMethod += " at " + std::to_string(pDetector->iWavelength) + " nm";
    std::vector<AndiAttribute> arrAttributes{
        // Administrative information. C1: the raw data; C2: the peak results, with a peak table.
        {"dataset_completeness", trace.bPeaks ? "C1+C2" : "C1"},
        {"aia_template_revision", "1.0"},
        {"netcdf_revision", std::string(sNetcdfRevision)},
        {"languages", "English"},
        {"administrative_comments",
         "exported by duzu2 " + std::string(s_DuzU2Version) + " from " + run.sSourceFile},
        {"dataset_origin", ""},
        {"dataset_owner", ""},
        {"dataset_date_time_stamp", run.sStamp},
        {"injection_date_time_stamp", run.sStamp},
        {"experiment_title", ExperimentTitle(run, decl)},
        {"operator_name", sample.sOperator},
        {"separation_experiment_type", "liquid chromatography"},
        {"company_method_name", sample.sMethod},
        {"company_method_id", ""},
        {"pre_experiment_program_name", ""},
        {"post_experiment_program_name", ""},
        {"source_file_reference", run.sSourceFile},
        // Sample description.
        {"sample_id_comments", JoinedComments(sample)},
        {"sample_id", sample.sId},
        {"sample_name", sample.sName},
        {"sample_type", sample.sType},
        // Detection method.
        {"detection_method_table_name", ""},
        {"detection_method_comments", DetectionComments(decl, trace)},
        {"detection_method_name", sMethod},
        {"detector_name",
         pDetector && !pDetector->sName.empty() ? pDetector->sName : decl.Description()},
        {"detector_unit", std::string(AndiDetectorUnit(decl))},
        // Raw data.
        {"raw_data_table_name", TraceName(decl)},
        {"retention_unit", trace.times.bMinutes ? "Minutes" : "Seconds"},
    };
    for (auto& attribute : arrAttributes) attribute.sValue = AndiText(attribute.sValue);
    return arrAttributes;
}

}  // namespace Norv::Pevo::Export
