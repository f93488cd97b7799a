// AndiAttributes: the global attributes of an ANDI chromatography file (the administrative,
// sample, detection and raw-data categories of the template), from where each one comes, in
// one table (AndiGlobalAttributes) mirrored in docs/cli.md.
//
// What the acquisition says about the run (sampleinfo.xml's fields, the trace file's name and
// modification time) is read once per export into AndiRunInfo; each trace's file adds its
// declaration, the method's detector entry for it and how its times are written (AndiTraceInfo).
// Texts are UTF-8 as the sources give them, except the micro sign, which netCDF classic readers
// that take text for Latin-1 show garbled: it is written "u" ("uL"), see AndiText. Pure
// functions, safe from any thread.
//
//   const AndiRunInfo run = ReadAndiRunInfo(files, sampleInfoBytes);
//   for (const auto& attribute : AndiGlobalAttributes(run, decl, sVersion, trace)) ...
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "contracts/ITraceDeclaration.h"
#include "host/AcquisitionMethod.h"
#include "host/SampleInfoFields.h"  // s_MaxSampleInfoBytes: larger sample information is not parsed
#include "host/TimeScale.h"

namespace Norv::Pevo::Export {

// The fields of sampleinfo.xml an ANDI file has a place for; empty when the file lacks them.
struct AndiSampleInfo {
    std::string sName;             // <SampleName>
    std::string sId;               // <SampleID>
    std::string sType;             // <SampleType>
    std::string sOperator;         // <Operator>
    std::string sMethod;           // <Method>
    std::string sVial;             // <Vial>
    std::string sInjectionVolume;  // <InjectionVolume unit="µL">2</...>: "2 µL"
    std::string sComment;          // <Comment>
    // <InjectionVolume> in microlitres, when its text is a number >= 0 and its unit attribute a
    // volume unit (uL or µL, mL, nL, L in either letter case); none otherwise.
    std::optional<double> injectionVolumeMicroliters;
};

// The fields of a sample information document, read leniently: a document that is not
// well-formed gives what could be recovered of it, anything else nothing; elements are matched
// by local name whatever their letter case, the first one in document order counts, and its
// text is the text and CDATA directly inside it, trimmed. No entity is expanded, no DTD or
// network resource loaded. Never raises for the document's content.
AndiSampleInfo ReadAndiSampleInfo(std::span<const std::uint8_t> arrBytes);

// The standard's date-time stamp, YYYYMMDDhhmmss+0000, of a time in UTC.
std::string AndiDateTimeStamp(std::time_t time);

// What every file of one export shares.
struct AndiRunInfo {
    AndiSampleInfo sample;    // from sampleinfo.xml, empty without one
    std::string sStamp;       // the trace file's modification time, AndiDateTimeStamp form
    std::string sSourceFile;  // the trace file's name, without its directory
    std::string sBaseName;    // the trace file's name without extension ("demo")
};

// Reads the trace file's modification time (raises std::system_error when it cannot) and
// the sample information, when there is some.
AndiRunInfo ReadAndiRunInfo(const Lc::DuzU2::AcquisitionFiles& files,
                            const std::optional<std::vector<std::uint8_t>>& sampleInfo);

// How one file shows its trace, beyond the declaration.
struct AndiTraceInfo {
    const MethodDetector* pDetector = nullptr;  // the method's detector entry for it, or null
    TimeOptions times;                          // the unit of its times; its offset added or not
    bool bPeaks = false;                        // the file holds the trace's peak table (C2)
};

struct AndiAttribute {
    std::string_view sName;  // the template's name
    std::string sValue;      // empty where nothing is known
};

// The global text attributes of the file of one trace, in the template's order, each as AndiText
// gives it.
std::vector<AndiAttribute> AndiGlobalAttributes(const AndiRunInfo& run,
                                                const Lc::ITraceDeclaration& decl,
                                                std::string_view sNetcdfRevision,
                                                const AndiTraceInfo& trace = {});

// `s` with the micro sign (U+00B5, and the Greek mu U+03BC right before an ASCII letter, as in
// "μL") written as "u"; everything else as it is.
std::string AndiText(std::string_view s);

// The unit the values of a trace are in, for detector_unit: "mAU", "counts", "bar",
// "uL/min", "%", or "" where the trace's kind does not say.
std::string_view AndiDetectorUnit(const Lc::ITraceDeclaration& decl);

// What the trace is, for detection_method_name: "UV/VIS absorbance", "mass spectrometry",
// "analog input", "pump pressure", "column pressure", "flow", "solvent composition", ...
std::string AndiDetectionMethod(const Lc::ITraceDeclaration& decl);

}  // namespace Norv::Pevo::Export
