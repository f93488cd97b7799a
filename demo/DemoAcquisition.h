// DemoAcquisition: the bundled demo acquisition, a small but realistic gradient run.
//
// Ten minutes of a 5-95 % B gradient at 0.4 mL/min: UV chromatograms at 254 and 280 nm, a DAD
// chromatogram, an MS total ion trace and an analog input (each with its time trace), both
// pump pressures, the column pressure, the flow and the four solvent traces; a .u2 file of DAD
// spectra from 190 to 600 nm in which five compounds elute with distinct absorption spectra; a
// .kws sample file with LC2 and MS offsets; a sampleinfo.xml. Deterministic: the same size gives
// the same bytes. The MS sees each compound later than the UV and DAD, by its delay volume over
// the flow rate; its time offset undoes that delay, so that with the offsets applied the apexes
// of a compound line up. Stateless functions, safe from any thread.
//
//   WriteDemoAcquisition("build/demo", DemoSize{});           // build/demo/demo.unt, ...
//   DemoContent content = BuildDemoContent(DemoSize{.iSpectra = 50});
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "component/AcquisitionWriter.h"

namespace Norv::Pevo::Tools {

// How large the demo is. The detector traces have iPointsPerTrace points, the MS trace half as
// many and the pump traces a quarter (each at least 2).
struct DemoSize {
    int iPointsPerTrace = 1200;    // 2 points per second over 10 minutes
    int iSpectra = 600;            // 1 spectrum per second
    int iPointsPerSpectrum = 206;  // 190 to 600 nm in 2 nm steps
};

// One trace the module declares, in declaration order: where its times and values are in
// the .unt file's list of traces, and how the module describes it.
struct DemoTrace {
    int iTimeTraceIndex = 0;
    int iDataTraceIndex = 0;
    std::string sDescription;
};

struct DemoContent {
    Component::UntContent unt;
    Component::U2Content u2;
    std::string sKws;                  // the .kws sample file
    std::string sSampleInfo;           // sampleinfo.xml
    std::vector<DemoTrace> arrTraces;  // the declared traces, in order
};

inline constexpr std::string_view s_DemoBaseName = "demo";
inline constexpr double s_DemoFlowRate = 0.4;  // mL/min, in the method record
// The .kws values, mL; divided by the flow rate they are the time offsets in minutes. The MS
// sits 0.04 mL downstream of the UV cells, so it sees each compound 0.1 min later than they do;
// its offset is the shift that lines its trace up with theirs: -0.04 mL, -0.1 min.
inline constexpr double s_DemoKwsOffsetLc2 = -0.002;
inline constexpr double s_DemoKwsOffsetMs = -0.04;
// How much later than the UV detectors the MS sees each compound, min.
inline constexpr double s_DemoMsDelayMinutes = -s_DemoKwsOffsetMs / s_DemoFlowRate;

// Raises std::invalid_argument for a size below 2 in any dimension.
DemoContent BuildDemoContent(const DemoSize& size);

// Writes demo.unt, demo.u2, demo.kws and sampleinfo.xml into `dir` (created when missing), each
// file atomically. Raises std::invalid_argument when `dir` already holds another acquisition's
// .unt or .kws file, std::system_error / std::filesystem::filesystem_error on I/O failure.
void WriteDemoAcquisition(const std::filesystem::path& dir, const DemoSize& size = DemoSize{});

}  // namespace Norv::Pevo::Tools
