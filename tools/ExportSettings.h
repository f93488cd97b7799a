// ExportSettings: the export options `duzu2 export` and `duzu2 convert` share, and the export
// request (ExportEntry.h) made of them.
//
//   MzmlSettings mzml;
//   AddMzmlOptions(*sub, mzml);
//   ...
//   Export::ExportRequest request = ExportRequestOf(arrFormats, times, mzml, bSalvage);
//   Export::CheckExportRequest(request);  // before any work
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "export/ExportEntry.h"
#include "host/TimeScale.h"
#include "peaks/BandSignal.h"
#include "tools/PeakSettings.h"

namespace Norv::Pevo::Tools {

// --mzml-compression and --mzml-precision, as given.
struct MzmlSettings {
    std::string sCompression{"none"};     // --mzml-compression
    std::string sPrecision{"64"};         // --mzml-precision
    CLI::Option* pCompression = nullptr;  // given only with mzml among the formats
    CLI::Option* pPrecision = nullptr;
};

void AddMzmlOptions(CLI::App& sub, MzmlSettings& mzml);

// --peaks and the peak options (PeakSettings.h), each needing --peaks.
struct ExportPeakSettings {
    bool bPeaks = false;  // --peaks
    PeakSettings peaks;
};

void AddExportPeakOptions(CLI::App& sub, ExportPeakSettings& peaks);

// --wavelength, --bandwidth, --reference, --reference-bandwidth: the DAD band signal as one
// more trace, as `duzu2 signal` takes them.
struct ExportSignalSettings {
    std::optional<double> dWavelength;  // --wavelength
    std::optional<double> dReference;   // --reference
    Peaks::BandOptions band;            // --bandwidth, --reference-bandwidth
};

void AddExportSignalOptions(CLI::App& sub, ExportSignalSettings& signal);

// The request for these options: formats, times, the mzML arrays (and the mzML options given,
// refused without mzml among the formats), salvage, the peak tables; the rest of it is the
// caller's. Raises CliError (usage) for peak options out of their range.
Export::ExportRequest ExportRequestOf(const std::vector<std::string>& arrFormats,
                                      const Export::TimeOptions& times, const MzmlSettings& mzml,
                                      bool bSalvage, const ExportPeakSettings& peaks,
                                      const ExportSignalSettings& signal);

}  // namespace Norv::Pevo::Tools
