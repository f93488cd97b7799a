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
#include <string>
#include <vector>

#include "export/ExportEntry.h"
#include "host/TimeScale.h"

namespace Norv::Pevo::Tools {

// --mzml-compression and --mzml-precision, as given.
struct MzmlSettings {
    std::string sCompression{"none"};     // --mzml-compression
    std::string sPrecision{"64"};         // --mzml-precision
    CLI::Option* pCompression = nullptr;  // given only with mzml among the formats
    CLI::Option* pPrecision = nullptr;
};

void AddMzmlOptions(CLI::App& sub, MzmlSettings& mzml);

// The request for these options: formats, times, the mzML arrays (and the mzML options given,
// refused without mzml among the formats), salvage; the rest of it is the caller's.
Export::ExportRequest ExportRequestOf(const std::vector<std::string>& arrFormats,
                                      const Export::TimeOptions& times, const MzmlSettings& mzml,
                                      bool bSalvage);

}  // namespace Norv::Pevo::Tools
